/*
 * Checks the XOR transform of content bytes in its sequential, parallel, awaitable, offset, text
 * and file forms, mostly by comparing one form with another or with a plain loop written in the
 * test. Because XOR undoes itself, applying a form twice must give the input back. CryptTest
 * installs a configuration with both keys before each test, since the transforms take their keys
 * from the current Config; the tests without the fixture need no key from it.
 */
#include "host/content/crypt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "content_test_support.h"
#include "host/content/currency_crypt.h"
#include "host/content/text_encoding.h"
#include "host/diagnostics/time_stamp.h"

namespace vorlan {
namespace {

class CryptTest : public ::testing::Test {
 protected:
  void SetUp() override { test::UseContentConfig(); }
};

std::string RandomBytes(std::size_t n, unsigned seed = 7) {
  // A fixed seed with mt19937 gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST_F(CryptTest, KeyComesFromTheConfiguration) {
  EXPECT_EQ(Crypt::key(), test::kContentKey);
  EXPECT_EQ(Crypt::key().size(), Crypt::kKeyLength);
}

TEST_F(CryptTest, TwoHundredBytesUseTheKeyIndexModSixtyOne) {
  // 200 bytes wrap the key three times: byte 60 meets key[60], byte 61 starts again at key[0], and
  // byte 199 meets key[16].
  const std::string plain = RandomBytes(200);
  std::string bytes = plain;
  ASSERT_TRUE(Crypt::CryptBytes(bytes));
  const std::string key = test::kContentKey;
  for (std::size_t i = 0; i < plain.size(); ++i)
    ASSERT_EQ(static_cast<unsigned char>(bytes[i]),
              static_cast<unsigned char>(plain[i] ^ key[i % 61]))
        << i;
  ASSERT_TRUE(Crypt::CryptBytes(bytes));
  EXPECT_EQ(bytes, plain);
}

TEST_F(CryptTest, ParallelMatchesSequentialForEveryLength) {
  // The lengths sit on edges: empty, one key length and one more, 3904 = 64 * 61 and one more,
  // then sizes in the megabytes. A parallel slice that restarted the key at its own first byte
  // would differ from the sequential result.
  for (std::size_t n : {0u, 1u, 61u, 62u, 3904u, 3905u, 1048576u, 5u * 1048576u + 17u}) {
    const std::string plain = RandomBytes(n, static_cast<unsigned>(n));
    std::string sequential = plain;
    std::string parallel = plain;
    ASSERT_TRUE(Crypt::CryptBytes(sequential));
    ASSERT_TRUE(Crypt::CryptBytesParallel(parallel));
    EXPECT_EQ(sequential, parallel) << "length " << n;
    // reference: the plain byte loop
    std::string reference = plain;
    const std::string key = test::kContentKey;
    for (std::size_t i = 0; i < reference.size(); ++i) reference[i] ^= key[i % 61];
    EXPECT_EQ(sequential, reference) << "length " << n;
  }
}

TEST_F(CryptTest, ParallelFormIsTimed) {
  // Stamps are shared by the process, so an earlier one must be cleared or it would satisfy the
  // check below.
  TimeStamp::ClearForTests();
  std::string bytes(100, 'x');
  ASSERT_TRUE(Crypt::CryptBytesParallel(bytes));
  auto stamp = TimeStamp::Get("CryptBytesParallel");
  ASSERT_TRUE(stamp);
  EXPECT_GE(stamp->time(), 0.0f);
}

TEST_F(CryptTest, AwaitableParallelFormIsDoneAtOnce) {
  std::string bytes = RandomBytes(3000);
  std::string expected = bytes;
  Crypt::CryptBytes(expected);
  auto task = Crypt::CryptBytesParallelAsync(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  // No frame or wait comes before this, so the work must be finished when the call returns.
  ASSERT_TRUE(task.IsDone());
  EXPECT_TRUE(task.Result());
  EXPECT_EQ(bytes, expected);
}

TEST_F(CryptTest, SliceAtAnOffsetContinuesTheKey) {
  const std::string plain = RandomBytes(5000);
  std::string whole = plain;
  Crypt::CryptBytes(whole);
  std::string tail = plain.substr(1234);
  // The second argument is the slice's position in the whole: 1234 % 61 = 14, so the tail's first
  // byte meets key[14].
  Crypt::CryptBytesAt(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(tail.data()), tail.size()), 1234);
  EXPECT_EQ(tail, whole.substr(1234));
}

TEST_F(CryptTest, MissingKeyLeavesBytesAndFails) {
  // A default Config has no content key; the transform must then report failure and not touch the
  // buffer.
  Config::SetCurrent(Config());
  std::string bytes = "abc";
  EXPECT_FALSE(Crypt::CryptBytes(bytes));
  EXPECT_EQ(bytes, "abc");
}

TEST(CryptIsEncrypted, PlainJsonRules) {
  struct Case {
    std::string bytes;
    bool encrypted;
  };
  // Plain means that the first byte after spaces, tabs, CR and LF is { or [. Vertical tab, form
  // feed and a byte order mark are not skipped, and empty or all-blank input counts as encrypted.
  const Case cases[] = {
      {"  \r\n{", false}, {"\v{", true},    {"[1]", false}, {"", true},         {" \t\r\n", true},
      {"\xEF\xBB\xBF{", true}, {"\f[", true}, {"x{", true},   {"\t\t[\"a\"]", false}, {"{", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Crypt::IsEncryptedBytes(c.bytes), c.encrypted) << c.bytes;
  EXPECT_FALSE(Crypt::IsEncrypted(nullptr, 0));
}

TEST(CryptIsEncrypted, TextForm) {
  const std::u16string empty;
  const std::u16string json = u"\n [ ]";
  // A no-break space is not among the skipped blanks, so the brace after it does not count.
  const std::u16string text = u"\u00a0{";
  EXPECT_TRUE(Crypt::IsEncrypted(&empty));
  EXPECT_FALSE(Crypt::IsEncrypted(static_cast<const std::u16string*>(nullptr)));
  EXPECT_FALSE(Crypt::IsEncrypted(&json));
  EXPECT_TRUE(Crypt::IsEncrypted(&text));
}

// Unit i is XORed with key unit i % 2 here, so index 5 meets 'b': 0x4e16 ^ 0x62 = 0x4e74. An empty
// key gives no result.
TEST(CryptStringWithKey, XorsUnitsWithTheKey) {
  const auto out = Crypt::CryptStringWithKey(u"hello\u4e16", u"ab");
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 6u);
  EXPECT_EQ((*out)[0], u'h' ^ u'a');
  EXPECT_EQ((*out)[1], u'e' ^ u'b');
  EXPECT_EQ((*out)[5], static_cast<char16_t>(0x4e16 ^ u'b'));
  EXPECT_EQ(*Crypt::CryptStringWithKey(*out, u"ab"), u"hello\u4e16");
  EXPECT_FALSE(Crypt::CryptStringWithKey(u"x", u""));
}

TEST_F(CryptTest, CurrencyRoundTripsAnyText) {
  for (const std::u16string& s : {std::u16string(), std::u16string(u"12345"), std::u16string(u"金币 💰 €"),
                                 std::u16string(100, u'Q')}) {
    const std::u16string scrambled = CurrencyCrypt::Encrypt(s);
    // The text keeps its number of UTF-16 units, surrogate pairs included.
    EXPECT_EQ(scrambled.size(), s.size());
    EXPECT_EQ(CurrencyCrypt::Decrypt(scrambled), s);
  }
  EXPECT_NE(CurrencyCrypt::Encrypt(u"1000"), u"1000");
  EXPECT_EQ(CurrencyCrypt::Encrypt(static_cast<const std::u16string*>(nullptr)), u"");
  const std::string utf8 = "宝石 9999 ✓";
  EXPECT_EQ(CurrencyCrypt::DecryptUtf8(CurrencyCrypt::EncryptUtf8(utf8)), utf8);
}

TEST_F(CryptTest, CryptFileWithMissingSourceCreatesNoTarget) {
  test::TempDir dir;
  const auto target = dir.path() / "out.bytes";
  std::string error;
  EXPECT_FALSE(Crypt::CryptFile(dir.path() / "missing.txt", target, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(CryptTest, CryptFileTransformsAndReplaces) {
  test::TempDir dir;
  const auto source = dir.path() / "in.txt";
  const auto target = dir.path() / "out.bytes";
  const std::string plain = RandomBytes(1000);
  // The temporary stream closes at the end of the statement, so the bytes are on disk before
  // CryptFile reads them.
  std::ofstream(source, std::ios::binary) << plain;
  // The old target is longer than the new content; a write without truncation would leave 4000
  // bytes of x behind, which the size check would show.
  std::ofstream(target, std::ios::binary) << std::string(5000, 'x');
  ASSERT_TRUE(Crypt::CryptFile(source, target));
  ASSERT_TRUE(Crypt::CryptFile(target, dir.path() / "back.txt"));
  std::ifstream back(dir.path() / "back.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), plain);
  EXPECT_EQ(std::filesystem::file_size(target), 1000u);
}

TEST(TextEncoding, RoundTripsAndReplacesInvalid) {
  const std::string s = "a\xC3\xA9\xE4\xB8\x96\xF0\x9F\x92\xB0";
  EXPECT_EQ(Utf8ToUtf16(s), u"a\u00e9\u4e16\U0001F4B0");
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  EXPECT_TRUE(IsValidUtf8(s));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  EXPECT_EQ(Utf8ToUtf16("\xFFz"), u"\uFFFDz");
  const std::u16string lone = u"\xD800x";
  // An unpaired surrogate survives the round trip, whereas an invalid byte such as 0xFF turns into
  // U+FFFD.
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(lone)), lone);
}

}  // namespace
}  // namespace vorlan
