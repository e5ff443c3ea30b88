#pragma once
// A console reporter that keeps each benchmark's median time, so a program can print the
// ratios against its baselines after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vorlan::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.aggregate_name == "median") medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints "<what>: <baseline time / our time> (target <target>)" when both were measured.
  void PrintRatio(const char* what, const char* ours, const char* baseline, const char* target) {
    const double mine = medians_[ours];
    const double raw = medians_[baseline];
    if (mine > 0 && raw > 0) std::printf("%s: %.3f (target %s)\n", what, raw / mine, target);
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace vorlan::bench
