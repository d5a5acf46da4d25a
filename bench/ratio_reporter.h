// A console reporter that also keeps each benchmark's real time per iteration and,
// at the end, prints the ratio of each library benchmark to the baseline beside it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Pairs of (library benchmark, baseline benchmark) by name.
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // title: what the ratios are of (printed above them).
    void PrintRatios(const char *title) const {
        printf("\n%s\n%-26s %-30s %8s\n", title, "library", "baseline", "ratio");
        for (const auto &[mine, theirs] : pairs_) {
            auto a = times_.find(mine), b = times_.find(theirs);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            printf("%-26s %-30s %8.2f\n", mine.c_str(), theirs.c_str(), a->second / b->second);
        }
    }

  private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, double> times_;
};

// The main of a ratio benchmark program.
inline int RunWithRatios(int argc, char **argv, const char *title,
                         std::vector<std::pair<std::string, std::string>> pairs) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(title);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
