// The closing table: medians side by side, the ratios against Stretch and
// whether the targets for the measurement view are met in this run.
#include "bench/imaging/summary_reporter.h"

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace imagingbench {
namespace {

double toMilliseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond:
        return value / 1e6;
    case benchmark::kMicrosecond:
        return value / 1e3;
    case benchmark::kMillisecond:
        return value;
    case benchmark::kSecond:
        return value * 1e3;
    }
    return value;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT MET";
}

} // namespace

SummaryReporter::SummaryReporter(std::vector<std::string> implementations,
                                 std::vector<std::string> sizes)
    // Colour only on a terminal, so that saved output stays plain text.
    : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular),
      implementations_(std::move(implementations)), sizes_(std::move(sizes)) {}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred)
            continue;
        const double ms = toMilliseconds(run.GetAdjustedCPUTime(), run.time_unit);
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            medians_[run.run_name.function_name] = ms;
        else if (run.run_type == Run::RT_Iteration)
            singles_[run.run_name.function_name] = ms;
    }
    ConsoleReporter::ReportRuns(runs);
}

double SummaryReporter::median(const std::string& implementation, const std::string& size) const {
    const std::string name = implementation + "/" + size;
    if (auto it = medians_.find(name); it != medians_.end())
        return it->second;
    // Run with one repetition: there is no aggregate, the single run stands in.
    if (auto it = singles_.find(name); it != singles_.end())
        return it->second;
    return -1.0;
}

void SummaryReporter::Finalize() {
    ConsoleReporter::Finalize();
    // Processor time of the one benchmark thread: on shared machines it moves far
    // less with other load than wall time does, and nothing here runs in parallel.
    std::printf("\nMedian CPU time per call in ms, one thread; (x) = time / Stretch time\n");
    std::printf("%-10s", "size");
    for (const std::string& impl : implementations_)
        std::printf(" %22s", impl.c_str());
    std::printf("\n");
    for (const std::string& size : sizes_) {
        const double ours = median(implementations_.front(), size);
        std::printf("%-10s", size.c_str());
        for (const std::string& impl : implementations_) {
            const double t = median(impl, size);
            if (t < 0)
                std::printf(" %22s", "-");
            else if (ours > 0)
                std::printf(" %12.3f (%6.2fx)", t, t / ours);
            else
                std::printf(" %12.3f %9s", t, "");
        }
        std::printf("\n");
    }

    const std::string& stretch = implementations_.front();
    std::printf("\nTargets:\n");
    if (const double t = median(stretch, "1440x1080"); t > 0)
        std::printf("  %s 1440x1080 <= 4 ms: %.3f ms, %s\n", stretch.c_str(), t, verdict(t <= 4.0));
    if (const double t = median(stretch, "2880x2160"); t > 0)
        std::printf("  %s 2880x2160 <= 12 ms: %.3f ms, %s\n", stretch.c_str(), t,
                    verdict(t <= 12.0));
    for (const std::string& size : sizes_) {
        const double ours = median(stretch, size);
        if (ours <= 0)
            continue;
        if (const double magick = median("MagickSpline", size); magick > 0)
            std::printf("  %s: >= 12x faster than MagickSpline: %.1fx, %s\n", size.c_str(),
                        magick / ours, verdict(magick / ours >= 12.0));
        if (const double cv = median("OpenCVCubic", size); cv > 0)
            std::printf("  %s: speed >= 0.75 x OpenCVCubic: %.2f x, %s\n", size.c_str(), cv / ours,
                        verdict(cv / ours >= 0.75));
    }
    std::fflush(stdout);
}

} // namespace imagingbench
