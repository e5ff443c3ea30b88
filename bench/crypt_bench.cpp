// Scrambling throughput on 64 MiB beside memcpy of the same size, single-thread and split over
// all cores in the same 1 MiB batches, each in interleaved pairs; the ratios are memcpy's time
// over ours (1.0: as fast as copying the bytes).
#include <benchmark/benchmark.h>

#include <cstdio>

#include <cstring>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "engine/core/jobs.h"
#include "engine/core/log.h"
#include "host/common/config.h"
#include "host/content/crypt.h"

namespace {

constexpr std::size_t kSize = 64u * 1024u * 1024u;

// Does its setup once and returns at once on later calls. The benchmarks that need the key call it
// ahead of their timed loop, so parsing the config is not measured.
void UseKey() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::Log::SetStderr(false);  // the parallel form logs its timing stamp each run
  std::string error;
  auto config = vorlan::Config::Parse(
      "[content]\ncontent_key = \"qND6QRM$@}zIp2)WPI{q-:2%<L!AIIXV=_s{xRWB~*mDRFS@>h6Y{*yS%M}fV\"\n", "bench", &error);
  vorlan::Config::SetCurrent(*config);
}

// Filled on the first call, then shared by the benchmarks. They only read it: those that scramble
// in place work on their own copy, so each run starts from the same bytes.
std::vector<std::uint8_t>& Source() {
  static std::vector<std::uint8_t> data(kSize, 0x5a);
  return data;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint8_t> target(kSize);
  for (auto _ : state) {
    std::memcpy(target.data(), Source().data(), kSize);
    // Nothing reads the copied bytes, so without these two calls the compiler could drop the
    // memcpy.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

void BM_CryptBytes(benchmark::State& state) {
  UseKey();
  std::vector<std::uint8_t> data = Source();
  for (auto _ : state) {
    vorlan::Crypt::CryptBytes(std::span<std::uint8_t>(data));
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

void BM_MemcpyAllCores(benchmark::State& state) {
  std::vector<std::uint8_t> target(kSize);
  const std::uint8_t* source = Source().data();
  std::uint8_t* out = target.data();
  for (auto _ : state) {
    // Each range [b, e) lands at the offset it came from, so ranges that do not overlap in the
    // source do not overlap in the target, and the copies need no lock.
    engine::Jobs::ParallelFor(kSize, vorlan::Crypt::kParallelBatch,
                              [&](std::size_t b, std::size_t e) { std::memcpy(out + b, source + b, e - b); });
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

void BM_CryptBytesParallel(benchmark::State& state) {
  UseKey();
  std::vector<std::uint8_t> data = Source();
  for (auto _ : state) {
    vorlan::Crypt::CryptBytesParallel(std::span<std::uint8_t>(data));
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

// The byte loop with a running key index, for reference.
void BM_ByteLoopReference(benchmark::State& state) {
  UseKey();
  const std::string key = vorlan::Crypt::key();
  std::vector<std::uint8_t> data = Source();
  for (auto _ : state) {
    // The key index restarts at 0 on each pass, so a second pass XORs the same key byte into each
    // position and undoes the first.
    std::size_t k = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
      data[i] ^= static_cast<std::uint8_t>(key[k]);
      // Wraps without a division: with a 4-byte key k runs 0, 1, 2, 3, 0, so byte 5 meets key[1].
      // The key must hold at least one byte, or k would never wrap.
      k = k + 1 == key.size() ? 0 : k + 1;
    }
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

}  // namespace

int main(int argc, char** argv) {
  // Wall-clock time, because the CPU time of the calling thread would leave out work done on other
  // threads.
  const auto tune = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
  vorlan::bench::RegisterPairs("CryptBytes", &BM_CryptBytes, &BM_Memcpy, {}, 9, tune);
  vorlan::bench::RegisterPairs("CryptBytesParallel", &BM_CryptBytesParallel, &BM_MemcpyAllCores, {}, 9, tune);
  vorlan::bench::RegisterPairs("ByteLoopReference", &BM_ByteLoopReference, &BM_Memcpy, {}, 1, tune);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A ratio of 0.9 means memcpy took 9 ms where CryptBytes took 10 ms.
  reporter.PrintRatio("CryptBytes / memcpy, one thread", "CryptBytes", "at least 0.9");
  reporter.PrintRatio("CryptBytesParallel / memcpy split the same way", "CryptBytesParallel", "at least 0.9");
  reporter.PrintRatio("plain byte loop / memcpy, for reference", "ByteLoopReference", "none");
  benchmark::Shutdown();
  return 0;
}
