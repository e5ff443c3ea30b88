#pragma once
// Interleaved measurement of a benchmark against its baseline.
//
// RegisterPairs registers `pairs` rounds of (ours, baseline), each round one run of each, so a
// slow phase of the machine hits both sides alike. PairReporter keeps every run's time per
// iteration and prints, per pair name, the median of the per-round ratios baseline/ours and
// their spread (lowest and highest), plus any counter of the last round of ours.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vorlan::bench {

constexpr int kDefaultPairs = 5;

// Registers "<name>/ours/<round>" and "<name>/baseline/<round>" for each argument (Google
// Benchmark appends "/<arg>"); the reporter's stem is "<name>" or "<name>/<arg>".
inline void RegisterPairs(const std::string& name, void (*ours)(benchmark::State&),
                          void (*baseline)(benchmark::State&), std::vector<long> args = {},
                          int pairs = kDefaultPairs,
                          const std::function<void(benchmark::internal::Benchmark*)>& tune = {}) {
  if (args.empty()) args.push_back(-1);
  for (long arg : args) {
    for (int round = 0; round < pairs; ++round) {
      for (int side = 0; side < 2; ++side) {
        auto* b = benchmark::RegisterBenchmark((name + (side == 0 ? "/ours/" : "/baseline/") + std::to_string(round)).c_str(),
                                               side == 0 ? ours : baseline);
        if (arg >= 0) b->Arg(arg);
        if (tune) tune(b);
      }
    }
  }
}

class PairReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto parts = Split(run.benchmark_name());
      std::size_t sideAt = parts.size();
      for (std::size_t i = parts.size(); i-- > 0;)
        if (parts[i] == "ours" || parts[i] == "baseline") {
          sideAt = i;
          break;
        }
      if (sideAt == parts.size() || sideAt + 1 >= parts.size()) continue;
      std::string stem;
      for (std::size_t i = 0; i < sideAt; ++i) stem += (i ? "/" : "") + parts[i];
      // Arguments follow the round; Google Benchmark's own suffixes ("real_time", ...) are dropped.
      for (std::size_t i = sideAt + 2; i < parts.size(); ++i)
        if (!parts[i].empty() && parts[i].find_first_not_of("0123456789") == std::string::npos) stem += "/" + parts[i];
      Entry& e = entries_[stem];
      (parts[sideAt] == "ours" ? e.ours : e.baseline).push_back(run.GetAdjustedRealTime());
      if (parts[sideAt] == "ours") e.counters = run.counters;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Median ratio baseline/ours over the rounds (>1: ours is faster); 0 when not measured.
  double MedianRatio(const std::string& stem) const {
    auto ratios = Ratios(stem);
    return ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
  }
  double MedianOurs(const std::string& stem) const { return Median(Find(stem).ours); }
  double MedianBaseline(const std::string& stem) const { return Median(Find(stem).baseline); }
  double Counter(const std::string& stem, const std::string& counter) const {
    const auto& c = Find(stem).counters;
    auto it = c.find(counter);
    return it == c.end() ? 0.0 : static_cast<double>(it->second);
  }

  // "<what>: median <r> over <n> pairs (spread <lo>-<hi>) (target <target>)".
  void PrintRatio(const char* what, const std::string& stem, const char* target) const {
    auto ratios = Ratios(stem);
    if (ratios.empty()) return;
    std::printf("%s: median %.3f over %zu pairs (spread %.3f-%.3f) (target %s)\n", what, ratios[ratios.size() / 2],
                ratios.size(), ratios.front(), ratios.back(), target);
  }

 private:
  struct Entry {
    std::vector<double> ours, baseline;
    benchmark::UserCounters counters;
  };
  static std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i)
      if (i == s.size() || s[i] == '/') {
        out.push_back(s.substr(start, i - start));
        start = i + 1;
      }
    return out;
  }
  static double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  const Entry& Find(const std::string& stem) const {
    static const Entry empty;
    auto it = entries_.find(stem);
    return it == entries_.end() ? empty : it->second;
  }
  std::vector<double> Ratios(const std::string& stem) const {
    const Entry& e = Find(stem);
    std::vector<double> r;
    for (std::size_t i = 0; i < e.ours.size() && i < e.baseline.size(); ++i)
      if (e.ours[i] > 0) r.push_back(e.baseline[i] / e.ours[i]);
    std::sort(r.begin(), r.end());
    return r;
  }
  std::map<std::string, Entry> entries_;
};

}  // namespace vorlan::bench
