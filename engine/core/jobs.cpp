#include "engine/core/jobs.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

namespace engine {
namespace {
tbb::task_group& Pool() {
  static tbb::task_group* group = new tbb::task_group();
  return *group;
}
}  // namespace

void Jobs::ParallelFor(std::size_t count, std::size_t batchSize,
                       const std::function<void(std::size_t, std::size_t)>& body) {
  if (count == 0) return;
  if (batchSize == 0) batchSize = 1;
  const std::size_t batches = (count + batchSize - 1) / batchSize;
  if (batches == 1) {
    body(0, count);
    return;
  }
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, batches, 1),
      [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t b = r.begin(); b != r.end(); ++b) {
          const std::size_t begin = b * batchSize;
          const std::size_t end = begin + batchSize < count ? begin + batchSize : count;
          body(begin, end);
        }
      },
      tbb::simple_partitioner());
}

void Jobs::Run(std::function<void()> work) { Pool().run(std::move(work)); }
void Jobs::WaitAll() { Pool().wait(); }
unsigned Jobs::WorkerCount() { return static_cast<unsigned>(tbb::info::default_concurrency()); }

}  // namespace engine
