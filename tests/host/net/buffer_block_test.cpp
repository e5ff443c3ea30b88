/*
 * Checks a growable byte buffer and the cursors that read and write it. Data is the whole array
 * while Bytes counts the part in use, so the tests compare the two separately after appending,
 * reserving, resetting or adopting an array. Reader and writer cursors are bound to a buffer by
 * Init and keep their own totals, while the pointer cursors at the end work on raw memory handed
 * over by Set.
 */
#include "host/net/buffer_block.h"

#include <gtest/gtest.h>

#include <numeric>

#include "host/net/buffer_block_cursors.h"

using NetLib::BufferBlock;

TEST(BufferBlock, GrowsByDoublingFrom1024AndKeepsUsedBytes) {
  BufferBlock buf;
  EXPECT_EQ(buf.Capacity(), 0);
  const std::uint8_t one = 7;
  ASSERT_TRUE(buf.AppendData(&one, 1));
  EXPECT_EQ(buf.Capacity(), 1024);
  // One used byte plus 1024 new ones need 1025, just over the first array, so the capacity doubles
  // once to 2048. The iota values wrap at 256, so the last byte, more[1023], is 1023 % 256 = 255.
  std::vector<std::uint8_t> more(1024);
  std::iota(more.begin(), more.end(), 0);
  ASSERT_TRUE(buf.AppendData(more));
  EXPECT_EQ(buf.Bytes, 1025);
  EXPECT_EQ(buf.Capacity(), 2048);
  EXPECT_EQ(buf.Data[0], 7);
  EXPECT_EQ(buf.Data[1], 0);
  EXPECT_EQ(buf.Data[1024], static_cast<std::uint8_t>(1023));
}

TEST(BufferBlock, HoldReservesWithoutCountingAndCommitCounts) {
  BufferBlock buf;
  // Doubling runs from 1024 through 2048 to 4096, the first size that holds 3000. Bytes stays 0
  // until Commit, so a caller can write straight into Data and count just what it filled.
  ASSERT_TRUE(buf.Hold(3000));
  EXPECT_EQ(buf.Capacity(), 4096);
  EXPECT_EQ(buf.Bytes, 0);
  buf.Data[0] = 'x';
  buf.Commit(1);
  EXPECT_EQ(buf.GetString(), "x");
}

TEST(BufferBlock, GrowthBeyondTheLimitFailsAndLeavesTheBufferAlone) {
  BufferBlock buf;
  buf.AppendData("abc");
  EXPECT_FALSE(buf.Hold(static_cast<std::int32_t>(BufferBlock::kMaxCapacity)));
  EXPECT_EQ(buf.Bytes, 3);
  EXPECT_EQ(buf.Capacity(), 1024);
  EXPECT_EQ(buf.GetString(), "abc");
}

TEST(BufferBlock, ResetDropsOnlyArraysLargerThanMax) {
  BufferBlock big;
  big.Hold(16384);
  big.Commit(10);
  big.Reset(8192);
  EXPECT_TRUE(big.Data.empty());
  EXPECT_EQ(big.Bytes, 0);

  BufferBlock exact;
  exact.Hold(8192);
  exact.Reset(8192);
  EXPECT_EQ(exact.Capacity(), 8192);
}

TEST(BufferBlock, SizedConstructorReportsZeroedUsedBytes) {
  BufferBlock buf(16);
  EXPECT_EQ(buf.Bytes, 16);
  for (std::uint8_t byte : buf.Used()) EXPECT_EQ(byte, 0);
}

TEST(BufferBlock, AdoptedArrayIsWrittenInPlaceWhileItHasRoom) {
  std::vector<std::uint8_t> array(10, 0);
  BufferBlock buf(std::move(array), 2);
  const std::uint8_t* before = buf.Data.data();
  buf.AppendData("ab");
  EXPECT_EQ(buf.Data.data(), before);
  EXPECT_EQ(buf.Bytes, 4);
  EXPECT_EQ(buf.Capacity(), 10);
}

TEST(BufferBlock, TextEncodings) {
  BufferBlock buf;
  // The accented letter takes two bytes in UTF-8, so Bytes is 3 and the ASCII reading shows two
  // question marks.
  buf.SetData("h\xc3\xa9");
  EXPECT_EQ(buf.Bytes, 3);
  EXPECT_EQ(buf.GetString(), "h\xc3\xa9");
  EXPECT_EQ(buf.GetString(NetLib::TextEncoding::ASCII), "h??");
  buf.Clear();
  EXPECT_EQ(buf.Bytes, 0);
  EXPECT_EQ(buf.GetString(), "");
}

TEST(BufferBlockCursors, MessageIdIsLittleEndianAndReadsBack) {
  BufferBlock buf;
  BufferBlockWriter writer;
  writer.Init(&buf);
  ASSERT_TRUE(writer.writeMessageId(0x0102030405060708ull));
  EXPECT_EQ(writer.GetTotalWrite(), 8);
  const std::vector<std::uint8_t> expected{8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(std::vector<std::uint8_t>(buf.Used().begin(), buf.Used().end()), expected);

  BufferBlockReader reader;
  reader.Init(&buf);
  EXPECT_EQ(reader.readMessageId(), 0x0102030405060708ull);
  EXPECT_TRUE(reader.End());
}

TEST(BufferBlockCursors, ReadsRefuseWhatIsNotThere) {
  BufferBlock buf;
  buf.AppendData("abcde");
  BufferBlockReader reader;
  reader.Init(&buf);
  auto empty = reader.read(0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(reader.read(6).has_value());
  EXPECT_FALSE(reader.read(-1).has_value());
  EXPECT_EQ(reader.GetTotalRead(), 0);
  // An id takes 8 bytes and there are 5, so the read is refused as a whole and the position stays
  // at 0.
  EXPECT_FALSE(reader.readMessageId().has_value());
  EXPECT_EQ(reader.GetTotalRead(), 0);
  auto three = reader.read(3);
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(std::string(three->begin(), three->end()), "abc");
  EXPECT_EQ(reader.GetLeftLength(), 2);
  EXPECT_FALSE(reader.End());
}

TEST(BufferBlockCursors, WriterAppendsAfterExistingBytes) {
  BufferBlock buf;
  buf.AppendData("x");
  BufferBlockWriter writer;
  writer.Init(&buf);
  const std::vector<std::uint8_t> payload{1, 2, 3};
  EXPECT_TRUE(writer.write(payload));
  EXPECT_EQ(writer.GetTotalWrite(), 3);
  EXPECT_EQ(buf.Bytes, 4);
}

TEST(IntPtrCursors, ReaderAdvancesWriterClampsToRoom) {
  const std::uint8_t native[] = {1, 2, 3, 4, 5};
  NetLib::IntPtrReader reader;
  reader.Set(native);
  std::uint8_t out[8] = {};
  reader.Read(out, 2, 3);
  reader.Read(out, 5, 2);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(out[4], 3);
  EXPECT_EQ(out[6], 5);

  std::uint8_t room[4] = {};
  NetLib::IntPtrWriter writer;
  writer.Set(room, 4);
  const std::uint8_t source[] = {9, 8, 7, 6, 5, 4};
  // The last argument is where the source ends, not a count: from index 1 there are 6 - 1 = 5
  // bytes, clamped to the 4 of room. From index 4 there are 6 - 4 = 2.
  EXPECT_EQ(writer.Write(source, 1, 6), 4);
  EXPECT_EQ(room[0], 8);
  EXPECT_EQ(room[3], 5);
  EXPECT_EQ(writer.Write(source, 4, 6), 2);
  EXPECT_EQ(room[0], 5);  // Memory does not advance
}
