#pragma once
// The chat benchmarks' console reporter: Google Benchmark's table, then each figure against one
// 16 ms frame.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

class ChatFrameReporter : public benchmark::ConsoleReporter {
 public:
  static constexpr double kFrameMs = 16.0;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const double ms = run.GetAdjustedRealTime();
      std::printf("%-28s %8.3f ms = %5.1f%% of a %.0f ms frame\n", run.benchmark_name().c_str(), ms,
                  100.0 * ms / kFrameMs, kFrameMs);
    }
  }
};
