/*
 * Checks the stamp list that TimeStamp keeps in static state: stamps are created, ended on one or
 * several threads, then looked up by index or label. A stamp enters the list when it ends, and a
 * later one of the same label replaces the earlier.
 */
#include <gtest/gtest.h>

#include <thread>

#include "host/diagnostics/time_stamp.h"
#include "fixtures/engine_fixture.h"

namespace {

class TimeStampTest : public ::testing::Test {
 protected:
  // The list outlives a test, so each one starts by emptying it.
  TimeStampTest() { TimeStamp::ClearForTests(); }
  vorlan::testing::LogCapture log;
};

TEST_F(TimeStampTest, EndsOnceAndKeepsTheLastOfALabel) {
  auto a = TimeStamp::Create("Load");
  auto b = TimeStamp::Create("Load");
  auto other = TimeStamp::Create("Other");
  EXPECT_EQ(a->time(), -1.0f);
  EXPECT_FALSE(a->isValid());
  a->End();
  const auto span = a->timeSpan();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  a->End();
  EXPECT_EQ(a->timeSpan(), span);
  EXPECT_EQ(log.Count("End time stamp Load in "), 1);
  other->End();
  b->End();
  // b ended after other, so a's entry is gone and b sits at the end: the order follows End, not
  // Create.
  ASSERT_EQ(TimeStamp::count(), 2);
  EXPECT_EQ(TimeStamp::IndexOf(0), other);
  EXPECT_EQ(TimeStamp::IndexOf(1), b);
  EXPECT_EQ(TimeStamp::Get("Load"), b);
  EXPECT_EQ(TimeStamp::IndexOf(2), nullptr);
  EXPECT_EQ(TimeStamp::IndexOf(-1), nullptr);
  EXPECT_EQ(TimeStamp::Get("never"), nullptr);
  EXPECT_EQ(log.Count("Create time stamp Load at "), 2);
}

TEST_F(TimeStampTest, SpanFormatHasSevenFractionalDigits) {
  using namespace std::chrono;
  EXPECT_EQ(TimeStamp::FormatSpan(milliseconds(1500)), "00:00:01.5000000");
  // 4 microseconds are 40 units of 100 ns, hence 0000040.
  EXPECT_EQ(TimeStamp::FormatSpan(hours(1) + minutes(2) + seconds(3) + microseconds(4)), "01:02:03.0000040");
}

TEST_F(TimeStampTest, StampsEndedOnManyThreadsAreAllRecorded) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // t * 50 + i runs from 0 to 199 without repeats, so no stamp replaces another and a lost one
      // would show in the count.
      for (int i = 0; i < 50; ++i) TimeStamp::Create("s" + std::to_string(t * 50 + i))->End();
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(TimeStamp::count(), 200);
}

}  // namespace
