// Game text lookups and the game's composite formatting against plain equivalents.
//
// GetText: 1,000 keys written in mixed case with a leading and a trailing blank, looked up in a
// GameTextModel of 5,000 texts (lower-cased, trimmed, found, copied into a reused string); the
// baseline finds the already normalised keys in the same kind of map and copies the text.
// "allocs_per_lookup" comes from a replaced operator new and must be 0.
// Format: CompositeFormat of a text into a reused string; the baseline is fmt::format_to of the
// same text written for fmt, its format string given at run time. Two texts: one integer
// ("{0}") and an integer with a two-decimal double ("{1:0.00}"). Each figure is the median of
// interleaved pairs.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/core/clock.h"
#include "engine/core/player.h"
#include "host/localization/game_text_model.h"

namespace {

constexpr int kTexts = 5000;
constexpr int kLookups = 1000;

struct Fixture {
  std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(std::make_unique<engine::ManualClock>());
  engine::Ref<GameTextModel> model;
  vorlan::StringMap<std::string> plain;
  std::vector<std::string> mixedKeys;       // " Item_Name_17 "
  std::vector<std::string> normalisedKeys;  // "item_name_17"

  Fixture() {
    model = engine::SceneObject::Create("texts")->AddComponent<GameTextModel>();
    std::string json = "{";
    for (int i = 0; i < kTexts; ++i) {
      const std::string key = "Item_Name_" + std::to_string(i);
      json += (i ? ",\"" : "\"") + key + "\":\"The text of item number " + std::to_string(i) + "\"";
    }
    json += "}";
    model->LoadText(json, false, "bench.json");
    // The same texts inserted in the same order, so both maps lay out their nodes alike.
    for (int i = 0; i < kTexts; ++i)
      plain.emplace("item_name_" + std::to_string(i), "The text of item number " + std::to_string(i));
    std::mt19937 rng(7);
    for (int i = 0; i < kLookups; ++i) {
      const int n = static_cast<int>(rng() % kTexts);
      std::string key = "Item_Name_" + std::to_string(n);
      for (char& c : key)
        if (rng() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      mixedKeys.push_back(" " + key + " ");
      normalisedKeys.push_back("item_name_" + std::to_string(n));
    }
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void GetText(benchmark::State& state) {
  Fixture& f = F();
  std::string out;
  out.reserve(64);
  GameTextModel* model = f.model.Get();
  std::uint64_t allocs = 0;
  long long lookups = 0;
  for (auto _ : state) {
    const auto before = vorlan::bench::CppAllocations();
    for (const auto& key : f.mixedKeys) {
      model->GetText(key, {}, out);
      benchmark::DoNotOptimize(out.data());
    }
    allocs += vorlan::bench::CppAllocations() - before;
    lookups += kLookups;
  }
  state.counters["allocs_per_lookup"] = lookups ? static_cast<double>(allocs) / static_cast<double>(lookups) : 0;
}

void PlainFind(benchmark::State& state) {
  Fixture& f = F();
  std::string out;
  out.reserve(64);
  for (auto _ : state) {
    for (const auto& key : f.normalisedKeys) {
      auto it = f.plain.find(std::string_view(key));
      if (it != f.plain.end()) out.assign(it->second);
      benchmark::DoNotOptimize(out.data());
    }
  }
}

// state.range(0): 0 = "{0}", 1 = "{1:0.00}".
struct FormatCase {
  const char* ours;
  const char* fmt;
};
constexpr FormatCase kCases[] = {
    {"You gained {0} gold coins from the island's market today", "You gained {} gold coins from the island's market today"},
    {"You gained {0} gold coins in {1:0.00} seconds at the market", "You gained {} gold coins in {:.2f} seconds at the market"},
};

void CompositeFormat(benchmark::State& state) {
  const FormatCase& c = kCases[state.range(0)];
  const std::vector<vorlan::FormatArg> args{std::int64_t{1234}, 12.3456};
  std::string out;
  out.reserve(128);
  std::uint64_t allocs = 0;
  long long calls = 0;
  for (auto _ : state) {
    const auto before = vorlan::bench::CppAllocations();
    vorlan::CompositeFormat(c.ours, args, out);
    allocs += vorlan::bench::CppAllocations() - before;
    ++calls;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["allocs_per_format"] = calls ? static_cast<double>(allocs) / static_cast<double>(calls) : 0;
}

void FmtFormat(benchmark::State& state) {
  std::string spec = kCases[state.range(0)].fmt;  // a run-time format string
  benchmark::DoNotOptimize(spec.data());
  std::string out;
  out.reserve(128);
  for (auto _ : state) {
    out.clear();
    fmt::format_to(std::back_inserter(out), fmt::runtime(spec), std::int64_t{1234}, 12.3456);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  vorlan::bench::RegisterPairs("GetText", &GetText, &PlainFind);
  vorlan::bench::RegisterPairs("Format", &CompositeFormat, &FmtFormat, {0, 1});
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  F();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("plain find of normalised keys / GetText of 1,000 mixed-case keys with blanks", "GetText",
                      "at least 0.333: at most 3x plain");
  std::printf("allocations per GetText: %.3f (target 0)\n", reporter.Counter("GetText", "allocs_per_lookup"));
  reporter.PrintRatio("fmt::format_to / CompositeFormat, \"{0}\"", "Format/0", "at least 0.667: at most 1.5x fmt");
  reporter.PrintRatio("fmt::format_to / CompositeFormat, \"{0}\" and \"{1:0.00}\"", "Format/1",
                      "at least 0.667: at most 1.5x fmt");
  std::printf("allocations per format: \"{0}\" %.3f, \"{1:0.00}\" %.3f\n", reporter.Counter("Format/0", "allocs_per_format"),
              reporter.Counter("Format/1", "allocs_per_format"));
  benchmark::Shutdown();
  return 0;
}
