/*
 * Checks Base32 in its integer and byte forms, then a list pool, a two-key dictionary and an MD5
 * helper. The byte form has two stages: Encode cuts bytes into values of 0 to 31, and MapAlphabet
 * turns those into symbols in place. Decoding runs the stages backwards, UnmapAlphabet first. The
 * integer form goes straight between a number and its text.
 */
#include "host/common/base32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/common/small_containers.h"

namespace vorlan {
namespace {

// Builds the expected text from alphabet positions, so the vectors state bit groups and not
// particular letters.
std::string Symbols(std::initializer_list<int> indices) {
  std::string s;
  for (int i : indices) s.push_back(Base32::alphabet()[static_cast<std::size_t>(i)]);
  return s;
}

TEST(Base32Test, IntegerFormVectors) {
  struct Case {
    std::int32_t value;
    std::string symbols;
  };
  // The lowest byte goes first, high bits leading: 1 is 00000001 and then zeros, cut into 00000,
  // 00100 = 4 and zeros. Seven symbols carry 35 bits for 32, so the last group ends in three zero
  // bits; for -1 it is 11000 = 24.
  const Case cases[] = {
      {1, Symbols({0, 4, 0, 0, 0, 0, 0})},
      {-1, Symbols({31, 31, 31, 31, 31, 31, 24})},
      {0, Symbols({0, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base32::Encode(c.value, false), c.symbols) << c.value;
    EXPECT_EQ(Base32::Encode(c.value, true), c.symbols + "=") << c.value;
    EXPECT_EQ(Base32::Decode(c.symbols), c.value);
    EXPECT_EQ(Base32::Decode(c.symbols + "="), c.value);
    EXPECT_EQ(Base32::Decode(c.symbols + "=="), c.value);
  }
}

TEST(Base32Test, ByteFormEncodesBlocksAndTails) {
  const std::vector<std::uint8_t> ff{0xFF};
  std::vector<std::uint8_t> out(2, 99);
  ASSERT_EQ(Base32::Encode(ff, 0, 1, out, 0), 2);
  // 0xFF is cut into 11111 = 31 and 111 padded to 11100 = 28.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{31, 28}));
  // Tails of 1..4 bytes give 2, 4, 5, 7 values; a full block 8.
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(Base32::GetEncode32Length(n), (n * 8 + 4) / 5);
  // Only whole bytes count: 7 values hold 35 bits, which is 4 bytes, and a single value holds too
  // few bits for one.
  EXPECT_EQ(Base32::GetDecode32Length(7), 4);
  EXPECT_EQ(Base32::GetDecode32Length(1), 0);
}

TEST(Base32Test, TextsOutsideTheAlphabetDecodeToZero) {
  std::string lower = Base32::Encode(123456, false);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Keeps the full seven characters, so the foreign symbol alone causes the refusal and not the
  // length.
  const std::string foreign = Base32::Encode(123456, false).substr(0, 6) + "!";
  const std::string shortText = Base32::Encode(123456, false).substr(0, 6);
  // Zero is also the result for a correctly encoded 0, so a caller cannot tell bad text from that
  // number by the result.
  for (const std::string& text : {lower, foreign, shortText, std::string(), std::string("=======")})
    EXPECT_EQ(Base32::Decode(text), 0) << text;
}

TEST(Base32Test, ArgumentChecksWriteNothing) {
  const std::vector<std::uint8_t> in{1, 2, 3, 4, 5, 6};
  std::vector<std::uint8_t> out(9, 77);
  const std::vector<std::uint8_t> untouched = out;
  EXPECT_EQ(Base32::Encode(in, 0, 6, out, 0), -1);  // needs 10
  EXPECT_EQ(Base32::Encode(in, 0, 6, out, 9), -1);  // start past the end
  EXPECT_EQ(Base32::Encode(in, 6, 0, out, 0), -1);  // start past the input
  EXPECT_EQ(Base32::Encode(in, 2, 5, out, 0), -1);  // range past the input
  EXPECT_EQ(Base32::Encode({}, 0, 0, out, 0), -1);
  // The first two values already complete a byte, yet the bad third one must leave the output
  // untouched.
  const std::vector<std::uint8_t> bad{1, 2, 40};
  EXPECT_EQ(Base32::Decode(bad, 0, 3, out, 0), -1);
  EXPECT_EQ(out, untouched);
  std::vector<std::uint8_t> values{1, 2, 33, 4};
  // Unlike Encode and Decode, the mapping works in place and stops at the bad value, so after a
  // false the buffer is partly mapped.
  EXPECT_FALSE(Base32::MapAlphabet(values, 0, 4));
  EXPECT_EQ(values[0], static_cast<std::uint8_t>(Base32::alphabet()[1]));  // earlier ones already mapped
  EXPECT_EQ(values[2], 33);
}

TEST(Base32Test, RoundTripsRandomBytesAndIntegers) {
  // The fixed seed repeats the same inputs on every run.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bytes(1 + random() % 40);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> values(static_cast<std::size_t>(Base32::GetEncode32Length(static_cast<std::int32_t>(bytes.size()))));
    const auto n = static_cast<std::int32_t>(bytes.size());
    ASSERT_EQ(Base32::Encode(bytes, 0, n, values, 0), static_cast<std::int32_t>(values.size()));
    ASSERT_TRUE(Base32::MapAlphabet(values, 0, static_cast<std::int32_t>(values.size())));
    ASSERT_TRUE(Base32::UnmapAlphabet(values, 0, static_cast<std::int32_t>(values.size())));
    std::vector<std::uint8_t> back(bytes.size());
    ASSERT_EQ(Base32::Decode(values, 0, static_cast<std::int32_t>(values.size()), back, 0), n);
    EXPECT_EQ(back, bytes);
    const auto value = static_cast<std::int32_t>(random());
    EXPECT_EQ(Base32::Decode(Base32::Encode(value, round % 2 == 0)), value);
  }
}

TEST(SmallContainersTest, ListPoolDictionaryAndDigest) {
  using Pool = ListPool<int>;
  // The pool is shared by the whole process, so lists left by other code would upset the count
  // below.
  Pool::Clear();
  auto a = Pool::Get();
  auto b = Pool::Get();
  a->push_back(1);
  Pool::Recycle(a);
  Pool::Recycle(b);
  Pool::Recycle(b);
  Pool::Recycle(nullptr);
  EXPECT_EQ(Pool::spareCount(), 2u);
  // The last list recycled comes out first. The second recycling of b and the null one added
  // nothing.
  EXPECT_EQ(Pool::Get(), b);
  auto again = Pool::Get();
  EXPECT_EQ(again, a);
  EXPECT_TRUE(again->empty());

  MultiKeyDictionary<std::string, int, std::string> d;
  EXPECT_FALSE(d.ContainsKey("x", 1));
  EXPECT_TRUE(d.empty());
  // Reading a missing first key with [] inserts it, while ContainsKey above left the dictionary
  // empty.
  d["x"];
  EXPECT_EQ(d.size(), 1u);
  d["x"][1] = "one";
  EXPECT_TRUE(d.ContainsKey("x", 1));
  EXPECT_FALSE(d.ContainsKey("x", 2));

  EXPECT_EQ(StringHelper::GetMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(StringHelper::GetMD5("岛"), StringHelper::GetMD5("\xE5\xB2\x9B"));
  EXPECT_EQ(StringHelper::GetMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace vorlan
