#pragma once
// The summary a benchmark program prints after its table: each benchmark's median over its
// repetitions (kept also when only the aggregates are reported), the machine's load average beside
// it, and ratios of medians against the project's goals.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench_support {

// The 1-, 5- and 15-minute load averages of the machine; negative when unknown.
struct LoadAverage {
    double one = -1.0;
    double five = -1.0;
    double fifteen = -1.0;
};
LoadAverage CurrentLoad();
// "load 1.02 / 3.99 / 6.33 (1/5/15 min)"
std::string Describe(const LoadAverage& load);

// One benchmark as the summary sees it: medians over its repetitions.
struct Median {
    double seconds = 0.0; // real time per iteration (or the manual time where the benchmark sets it)
    std::map<std::string, double> counters;
    // Each counter's largest value over the repetitions: from the repetitions themselves where they reach
    // the reporter, else from a "max" statistic the benchmark computes (ComputeStatistics).
    std::map<std::string, double> maxima;
    int repetitions = 0;
    LoadAverage load; // when its last repetition ended
};

enum class Goal { kNone, kAtMost, kAtLeast, kBelow };

// The console table, plus what the summary needs of every run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    SummaryReporter();
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;

    // The benchmark named as in the table (without an aggregate's suffix); failing that, the first
    // whose name continues name with "/"; nullptr when it did not run.
    const Median* Find(const std::string& name) const;
    // Every benchmark that ran, by name.
    const std::map<std::string, Median>& Results() const { return results_; }

    // Each benchmark's median time per iteration in ms, its counters and the load when it ended.
    void PrintMedians() const;
    // "what: value (goal …: met / NOT met)" for a value worked out from medians.
    void PrintValue(const std::string& what, double value, const std::string& unit, Goal goal = Goal::kNone,
                    double target = 0.0) const;
    // Time of one benchmark over the time of another, both medians; nothing when either is missing.
    void PrintRatio(const std::string& what, const std::string& numerator, const std::string& denominator,
                    Goal goal = Goal::kNone, double target = 0.0) const;

private:
    std::map<std::string, Median> results_;
    std::map<std::string, std::vector<double>> repetitionSeconds_;
    LoadAverage start_;
};

struct Defaults {
    int repetitions = 5;
    // Repetitions of different benchmarks take turns, so that peers see the same load.
    bool interleave = false;
};

// Runs the benchmarks the command line selects into summary, with these defaults put in front of the
// command line (whose own flags win) and the table showing only the aggregates, then prints the
// medians; false after an unknown argument.
bool Run(int* argc, char*** argv, SummaryReporter& summary, const Defaults& defaults);

// The median of samples timed within one run (reorders them); 0 for none.
double MedianOf(std::vector<double>& samples);

} // namespace bench_support
