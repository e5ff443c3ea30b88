// Lookups in the data tables against plain std::unordered_map finds, on 5,000-entry lists.
//
// GetConfig: one short-name lookup in a ResConfigMap; the baseline finds the same std::string
// key in an std::unordered_map<std::string, ResConfig>. Chain: the UI element's lookup (list
// by name, element name to resource name, resource name to entry); the baseline does the same
// three finds in plain maps. Keys are prepared once and visited in a shuffled order; every
// lookup hits. "allocs_per_lookup" comes from a replaced operator new and must be 0. Each
// figure is the median of interleaved pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "host/content/data_resource.h"

namespace {

constexpr int kEntries = 5000;
constexpr std::string_view kList = "ImageFileConfig";

// Holds the same entries twice, in the tables of DataResource and in plain maps, so both sides of
// a pair search equal data. The constructor also fills the static members of DataResource, which
// the measured lookups read.
struct Tables {
  std::vector<std::string> shortNames;    // shuffled
  std::vector<std::string> elementNames;  // shuffled
  // The baseline's plain maps.
  std::unordered_map<std::string, vorlan::ResConfig> plainConfigs;
  std::unordered_map<std::string, std::string> plainNames;
  // The values point at plainConfigs in this same object, so a Tables must not be copied or moved
  // once built.
  std::unordered_map<std::string, std::unordered_map<std::string, vorlan::ResConfig>*> plainLists;
  // A ready-made std::string, since find on this map takes no string_view and building a key per
  // lookup would add to the baseline's time.
  std::string plainList{kList};

  Tables() {
    vorlan::ResConfigList list;
    vorlan::ElementNameMapConfigList names;
    // Entry 42 is "sprite_42" with reference "guid-42", reached from "element_42". The index makes
    // every name unique, so emplace drops nothing.
    for (int i = 0; i < kEntries; ++i) {
      vorlan::ResConfig c{"sprite_" + std::to_string(i), std::make_shared<engine::AssetReference>("guid-" + std::to_string(i))};
      list.resConfigList.push_back(c);
      plainConfigs.emplace(c.shortName, c);
      names.Configs.push_back({"element_" + std::to_string(i), c.shortName});
      plainNames.emplace("element_" + std::to_string(i), c.shortName);
      shortNames.push_back(c.shortName);
      elementNames.push_back("element_" + std::to_string(i));
    }
    // Every known list name gets the same entries, so the search by list name runs among equally
    // many names on both sides.
    for (std::string_view name : vorlan::DataResource::kResourceConfigLists) {
      vorlan::DataResource::ConfigMap.insert_or_assign(std::string(name), std::make_shared<vorlan::ResConfigMap>(list, name));
      plainLists.emplace(std::string(name), &plainConfigs);
    }
    vorlan::DataResource::ElementNameMap = std::make_shared<vorlan::ElementNameMap>(names, "ElementNameMapConfig");
    // The fixed seed repeats the same order on each run. Shuffling keeps the lookups from
    // following the order of insertion.
    std::mt19937 rng(7);
    std::shuffle(shortNames.begin(), shortNames.end(), rng);
    std::shuffle(elementNames.begin(), elementNames.end(), rng);
  }
};

Tables& T() {
  static Tables tables;
  return tables;
}

// The lookup is a template parameter, not a std::function, so the compiler can inline it and
// neither side pays for an indirect call.
template <typename F>
void Measure(benchmark::State& state, const std::vector<std::string>& keys, F lookup) {
  std::size_t found = 0;
  long long lookups = 0;
  const auto before = vorlan::bench::CppAllocations();
  for (auto _ : state) {
    for (const std::string& key : keys) found += lookup(key) != nullptr;
    lookups += static_cast<long long>(keys.size());
  }
  // Read before the counters are set, because adding those may allocate and would be charged to
  // the lookups.
  const auto allocs = vorlan::bench::CppAllocations() - before;
  benchmark::DoNotOptimize(found);
  // Each hit adds 1, so 3 passes over 5,000 keys must find 15,000. A single miss voids the run, as
  // a failed search costs a different time.
  if (found != static_cast<std::size_t>(lookups)) state.SkipWithError("a lookup missed");
  state.counters["allocs_per_lookup"] = lookups ? static_cast<double>(allocs) / static_cast<double>(lookups) : 0;
  // The rate is inverted into seconds per lookup: 5,000,000 lookups in 0.1 s are 50,000,000 a
  // second, or 20 ns each.
  state.counters["ns_per_lookup"] =
      benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void GetConfig(benchmark::State& state) {
  // The map is fetched once, outside the timing, and dereferenced unchecked: the tables must
  // already be filled and kList must be among kResourceConfigLists.
  const vorlan::ResConfigMap& map = *vorlan::DataResource::FindConfigMap(kList);
  Measure(state, T().shortNames, [&](const std::string& key) { return map.GetConfig(key); });
}
void PlainGetConfig(benchmark::State& state) {
  const auto& map = T().plainConfigs;
  Measure(state, T().shortNames, [&](const std::string& key) -> const vorlan::ResConfig* {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
  });
}

void Chain(benchmark::State& state) {
  // The list is searched again for every key, as in the baseline. The return type is spelled out
  // because nullptr and the pointer would otherwise deduce different types.
  Measure(state, T().elementNames, [](const std::string& element) -> const vorlan::ResConfig* {
    const vorlan::ResConfigMap* map = vorlan::DataResource::FindConfigMap(kList);
    if (!map) return nullptr;
    return map->GetConfig(vorlan::DataResource::ElementNameMap->GetResourceName(element));
  });
}
void PlainChain(benchmark::State& state) {
  Tables& t = T();
  Measure(state, t.elementNames, [&t](const std::string& element) -> const vorlan::ResConfig* {
    auto list = t.plainLists.find(t.plainList);
    if (list == t.plainLists.end()) return nullptr;
    auto name = t.plainNames.find(element);
    // An element without a mapping is searched under its own name. Binding a reference avoids
    // copying the string on each lookup.
    const std::string& resource = name == t.plainNames.end() ? element : name->second;
    auto it = list->second->find(resource);
    return it == list->second->end() ? nullptr : &it->second;
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the benchmarks run: GetConfig searches DataResource before its own call to
  // T(), and would find the tables unfilled.
  T();
  vorlan::bench::RegisterPairs("GetConfig", &GetConfig, &PlainGetConfig);
  vorlan::bench::RegisterPairs("Chain", &Chain, &PlainChain);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The bound is 1 / 1.2: 20 ns for the plain find against 24 ns for GetConfig gives 0.833.
  reporter.PrintRatio("plain find / GetConfig, 5,000 entries", "GetConfig", "at least 0.833: at most 1.2x plain");
  reporter.PrintRatio("plain finds / element, resource, config chain", "Chain", "at least 0.833: at most 1.2x plain");
  std::printf("allocations per lookup: GetConfig %.3f, chain %.3f (target 0)\n",
              reporter.Counter("GetConfig", "allocs_per_lookup"), reporter.Counter("Chain", "allocs_per_lookup"));
  benchmark::Shutdown();
  return 0;
}
