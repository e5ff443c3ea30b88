// Queued jobs make progress without anyone waiting, also with oneTBB limited to one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/jobs.h"

#include <tbb/global_control.h>

namespace {

// Polls until `done` holds or ten seconds have passed; never calls WaitAll (which must not be
// what makes the work run).
template <typename F>
bool PollUntil(F done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

void ExpectQueuedWorkRuns() {
  std::atomic<int> ran{0};
  for (int i = 0; i < 8; ++i) engine::Jobs::Run([&ran] { ran.fetch_add(1); });
  EXPECT_TRUE(PollUntil([&] { return ran.load() == 8; })) << ran.load() << " of 8 jobs ran";
  engine::Jobs::WaitAll();
  EXPECT_EQ(ran.load(), 8);

  // A parallel loop inside a job (as the content code unscrambles inside its load jobs).
  std::atomic<std::size_t> sum{0};
  std::atomic<bool> finished{false};
  engine::Jobs::Run([&] {
    engine::Jobs::ParallelFor(1000, 10, [&](std::size_t b, std::size_t e) { sum.fetch_add(e - b); });
    finished = true;
  });
  EXPECT_TRUE(PollUntil([&] { return finished.load(); }));
  EXPECT_EQ(sum.load(), 1000u);
}

TEST(JobsTest, QueuedWorkRunsWithoutAWaiter) { ExpectQueuedWorkRuns(); }

TEST(JobsTest, QueuedWorkRunsWithOneThreadAllowed) {
  tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  ExpectQueuedWorkRuns();
}

}  // namespace
