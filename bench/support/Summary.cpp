#include "benchsupport/Summary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace bench_support {
namespace {

std::string Format(const char* format, double a, double b, double c) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// A time in the unit that keeps three to four digits.
std::string Time(double seconds) {
    char text[32];
    if (seconds >= 1.0)
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f ns", seconds * 1e9);
    return text;
}

// "  goal at most 3: met", or nothing without a goal.
std::string Judged(Goal goal, double target, double value) {
    const char* what = nullptr;
    bool met = true;
    switch (goal) {
    case Goal::kNone:
        return {};
    case Goal::kAtMost:
        what = "at most";
        met = value <= target;
        break;
    case Goal::kAtLeast:
        what = "at least";
        met = value >= target;
        break;
    case Goal::kBelow:
        what = "below";
        met = value < target;
        break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "  goal %s %g: %s", what, target, met ? "met" : "NOT met");
    return text;
}

} // namespace

LoadAverage CurrentLoad() {
    double values[3];
    if (::getloadavg(values, 3) != 3)
        return {};
    return {values[0], values[1], values[2]};
}

std::string Describe(const LoadAverage& load) {
    if (load.one < 0)
        return "load unknown";
    return Format("load %.2f / %.2f / %.2f (1/5/15 min)", load.one, load.five, load.fifteen);
}

SummaryReporter::SummaryReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

bool SummaryReporter::ReportContext(const Context& context) {
    start_ = CurrentLoad();
    const bool ok = ConsoleReporter::ReportContext(context);
    std::fprintf(stdout, "machine %s at the start\n", Describe(start_).c_str());
    return ok;
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    const LoadAverage load = CurrentLoad();
    for (const Run& run : runs) {
        if (run.error_occurred || run.iterations <= 0)
            continue;
        const std::string name = run.run_name.str();
        const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        Median& median = results_[name];
        median.load = load;
        if (run.run_type == Run::RT_Iteration) {
            // Until the median aggregate arrives (or when there is none: a single repetition), the
            // median of the repetitions seen.
            std::vector<double>& seen = repetitionSeconds_[name];
            seen.push_back(seconds);
            std::vector<double> sorted = seen;
            std::sort(sorted.begin(), sorted.end());
            const size_t n = sorted.size();
            median.seconds = n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
            median.repetitions = static_cast<int>(n);
            if (n == 1)
                for (const auto& [key, counter] : run.counters)
                    median.counters[key] = counter.value;
            for (const auto& [key, counter] : run.counters) {
                const auto [it, added] = median.maxima.emplace(key, counter.value);
                if (!added)
                    it->second = std::max(it->second, static_cast<double>(counter.value));
            }
        } else if (run.aggregate_name == "max") {
            for (const auto& [key, counter] : run.counters)
                median.maxima[key] = counter.value;
        } else if (run.aggregate_name == "median") {
            median.seconds = seconds;
            median.repetitions = std::max(median.repetitions, static_cast<int>(run.repetitions));
            for (const auto& [key, counter] : run.counters)
                median.counters[key] = counter.value;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

const Median* SummaryReporter::Find(const std::string& name) const {
    if (const auto exact = results_.find(name); exact != results_.end())
        return &exact->second;
    const std::string prefix = name + "/";
    for (auto it = results_.lower_bound(prefix); it != results_.end() && it->first.rfind(prefix, 0) == 0;
         ++it)
        return &it->second;
    return nullptr;
}

void SummaryReporter::PrintMedians() const {
    std::printf("\nmedians (real time per iteration; %s at the start)\n", Describe(start_).c_str());
    for (const auto& [name, median] : results_) {
        std::printf("  %-56s %12s  %d rep  load %.2f", name.c_str(), Time(median.seconds).c_str(),
                    median.repetitions, median.load.one);
        for (const auto& [key, value] : median.counters)
            std::printf("  %s=%.4g", key.c_str(), value);
        std::printf("\n");
    }
}

void SummaryReporter::PrintValue(const std::string& what, double value, const std::string& unit, Goal goal,
                                 double target) const {
    std::printf("%-64s %9.3f%s%s%s  (medians; %s)\n", what.c_str(), value, unit.empty() ? "" : " ",
                unit.c_str(), Judged(goal, target, value).c_str(), Describe(CurrentLoad()).c_str());
}

void SummaryReporter::PrintRatio(const std::string& what, const std::string& numerator,
                                 const std::string& denominator, Goal goal, double target) const {
    const Median* a = Find(numerator);
    const Median* b = Find(denominator);
    if (!a || !b || b->seconds <= 0)
        return;
    const double value = a->seconds / b->seconds;
    std::printf("%-64s %9.3f%s  (medians of %d and %d; load %.2f and %.2f)\n", what.c_str(), value,
                Judged(goal, target, value).c_str(), a->repetitions, b->repetitions, a->load.one,
                b->load.one);
}

bool Run(int* argc, char*** argv, SummaryReporter& summary, const Defaults& defaults) {
    // The strings and the new argument vector live for the whole run, as Google Benchmark expects.
    static std::vector<std::string> added;
    static std::vector<char*> args;
    added = {"--benchmark_repetitions=" + std::to_string(defaults.repetitions),
             "--benchmark_display_aggregates_only=true"};
    if (defaults.interleave)
        added.push_back("--benchmark_enable_random_interleaving=true");
    args.assign(*argv, *argv + *argc);
    for (size_t i = 0; i < added.size(); ++i)
        args.insert(args.begin() + 1 + static_cast<std::ptrdiff_t>(i), added[i].data());
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    benchmark::Initialize(argc, *argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, *argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    summary.PrintMedians();
    return true;
}

double MedianOf(std::vector<double>& samples) {
    if (samples.empty())
        return 0.0;
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

} // namespace bench_support
