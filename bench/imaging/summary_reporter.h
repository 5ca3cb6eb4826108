// Console output of Google Benchmark plus, at the end, one table of the median
// times per picture size with the ratios to Stretch and the speed targets.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace imagingbench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Benchmarks are named "<implementation>/<size>"; the table has one row
    // per size and one column per implementation, in the orders given.
    SummaryReporter(std::vector<std::string> implementations, std::vector<std::string> sizes);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    double median(const std::string& implementation, const std::string& size) const;

    std::vector<std::string> implementations_;
    std::vector<std::string> sizes_;
    std::map<std::string, double> medians_; // name -> median CPU time in ms
    std::map<std::string, double> singles_; // name -> time of a single run, in ms
};

} // namespace imagingbench
