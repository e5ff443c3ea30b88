// One million results from four producer threads drained by the main thread in per-frame
// steps: the SDK manager's queue (SdkQueue) against a mutex-guarded std::deque whose consumer
// swaps the whole deque out under the lock, in interleaved pairs; and the allocations of the
// manager's drain itself when no Lua handler is attached.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/core/player.h"
#include "host/platform/sdk_manager.h"
#include "host/platform/sdk_queue.h"

namespace {

constexpr int kProducers = 4;
constexpr int kTotal = 1'000'000;
using Event = Tarrow::AdReadyEventArgs;
double gAllocsPerEvent = -1;  // of the drain's last run

// The baseline: producers lock and push; the consumer takes everything queued in one swap and
// delivers it outside the lock, then swaps again until the deque is empty (the same drain rule
// as ours: what is present plus what arrives meanwhile).
class LockedDeque {
 public:
  void push(const Event& e) {
    std::lock_guard lock(mutex_);
    items_.push_back(e);
  }
  template <typename Deliver>
  void DrainFrame(Deliver deliver) {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return;
        taken_.swap(items_);
      }
      for (const Event& e : taken_) deliver(e);
      taken_.clear();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<Event> items_;
  std::deque<Event> taken_;  // consumer only
};

class OurQueue {
 public:
  void push(const Event& e) { queue_.push(e); }
  template <typename Deliver>
  void DrainFrame(Deliver deliver) {
    Event e;
    while (queue_.try_pop(e)) deliver(e);
  }

 private:
  Tarrow::SdkQueue<Event> queue_;
};

// Producers start together; the main thread runs frames (each one drain) until every event
// has been delivered.
template <typename Queue>
void Run(benchmark::State& state) {
  std::int64_t frames = 0;
  for (auto _ : state) {
    Queue queue;
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&queue, &go] {
        while (!go.load(std::memory_order_acquire)) {
        }
        for (int i = 0; i < kTotal / kProducers; ++i) queue.push(Event{(i & 1) != 0});
      });
    }
    go.store(true, std::memory_order_release);
    int delivered = 0, ready = 0;
    while (delivered < kTotal) {
      queue.DrainFrame([&](const Event& e) {
        ++delivered;
        ready += e.Ready;
      });
      ++frames;
    }
    for (auto& t : producers) t.join();
    benchmark::DoNotOptimize(ready);
  }
  state.SetItemsProcessed(state.iterations() * kTotal);
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

void Ours(benchmark::State& state) { Run<OurQueue>(state); }
void Baseline(benchmark::State& state) { Run<LockedDeque>(state); }

// The manager's drain with results queued and only the empty handlers attached.
void DrainAllocations(benchmark::State& state) {
  engine::Player player;
  Tarrow::SDKManager* sdk = Tarrow::SDKManager::Instance();
  sdk->Drain();  // the first drain creates the sign-in client
  std::uint64_t allocations = 0, delivered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 1000; ++i) {
      sdk->adReadyEventArgsQueue.push(Tarrow::AdReadyEventArgs{true});
      sdk->purchaseEventArgsQueue.push(Tarrow::PurchaseEventArgs{0, "gem_pack_small", "", "ok", "{}", "sig"});
    }
    state.ResumeTiming();
    const std::uint64_t before = vorlan::bench::CppAllocations();
    sdk->Drain();
    allocations += vorlan::bench::CppAllocations() - before;
    delivered += 2000;
  }
  gAllocsPerEvent = static_cast<double>(allocations) / static_cast<double>(delivered);
  state.counters["allocs_per_event"] = gAllocsPerEvent;
}

}  // namespace

int main(int argc, char** argv) {
  vorlan::bench::RegisterPairs("Queue", &Ours, &Baseline, {}, vorlan::bench::kDefaultPairs,
                               [](benchmark::internal::Benchmark* b) {
                                 b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
                               });
  benchmark::RegisterBenchmark("DrainAllocations", &DrainAllocations);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("swapped mutex deque / SdkQueue, 1,000,000 events from 4 producers", "Queue",
                      "at least 2: twice the deque's throughput");
  if (gAllocsPerEvent >= 0) std::printf("allocations per delivered event in the drain: %.3f (target 0)\n", gAllocsPerEvent);
  benchmark::Shutdown();
  return 0;
}
