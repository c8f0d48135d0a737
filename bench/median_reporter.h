#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tovanel {

// Prints as usual and keeps each benchmark's median (its only run when it has no repetitions), so a
// program can sum up at the end with ratios against a baseline measured in the same run.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    using Summary = std::function<void(const MedianReporter&)>;

    explicit MedianReporter(Summary summary)
        : summary_(std::move(summary))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !medians_.count(name)))
                medians_[name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (summary_)
            summary_(*this);
    }

    // In the benchmark's own time unit; -1 when it did not run.
    double median(const std::string& name) const
    {
        const auto found = medians_.find(name);
        return found == medians_.end() ? -1.0 : found->second;
    }

    // "what 1.234 ms, floor 0.400 ms: 3.09x" when both ran.
    void printRatio(const char* what, const std::string& name, const char* floor,
        const std::string& floorName, const char* unit) const
    {
        const double measured = median(name);
        const double base = median(floorName);
        if (measured < 0 || base <= 0)
            return;
        std::printf(
            "%s %.3f %s, %s %.3f %s: %.2fx\n", what, measured, unit, floor, base, unit, measured / base);
    }

private:
    Summary summary_;
    std::map<std::string, double> medians_;
};

} // namespace tovanel
