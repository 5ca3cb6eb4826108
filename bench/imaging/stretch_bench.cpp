// Stretch from a 640 x 480 RGB24 camera frame to the screen sizes the
// measurement view uses, single thread, next to a plain scalar evaluation of
// the same filter and, when built in, ImageMagick's Spline and OpenCV's cubic.
// Run bin/imaging_bench from the build folder; the closing table has the ratios.
#include "bench/imaging/naive_bspline.h"
#include "bench/imaging/summary_reporter.h"
#include "platform/imaging/kernels.h"
#include "platform/imaging/stretch.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#ifdef IMAGING_BENCH_MAGICK
#include <Magick++.h>
#endif
#ifdef IMAGING_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using imaging::detail::KernelPath;

// Registers one benchmark per implementation and target size, runs them all on the same synthetic
// camera frame, and hands the results to a reporter that prints the comparison table. Benchmark
// names are the link between the two halves: each is an implementation name, a slash and the text
// from name(), and the reporter looks medians up by exactly that string. The kernel choice is
// process-wide state, so the Stretch variants set it before their loop and put it back afterwards.
struct Size {
    int width, height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// Enlargements of the 640 x 480 frame by 1.6, 2.25 and 4.5, all 4:3. The reporter's fixed time
// targets look up 1440x1080 and 2880x2160 by name, so changing those sizes drops their lines.
const Size targetSizes[] = {{1024, 768}, {1440, 1080}, {2880, 2160}};

// Something like a micrometer under the microscope: fine stripes, a soft
// gradient and sensor noise, so no pass can take a shortcut on flat areas.
QImage cameraFrame() {
    QImage frame(640, 480, QImage::Format_RGB888);
    // A fixed seed gives every implementation, and every run, the same noise.
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (int y = 0; y < frame.height(); ++y) {
        uchar* line = frame.scanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            // The first two columns of every 16 are 90 darker. At x = 0 the sine is 0, so the
            // channels start from 30, 50 and 70 before noise.
            const double stripe = (x % 16 < 2) ? -90.0 : 0.0;
            const double base = 120.0 + 60.0 * std::sin(x * 0.01) * std::cos(y * 0.013) + stripe;
            for (int ch = 0; ch < 3; ++ch)
                line[x * 3 + ch] =
                    static_cast<uchar>(std::clamp(base + ch * 20.0 + noise(random), 0.0, 255.0));
        }
    }
    return frame;
}

const QImage& frame() {
    static const QImage f = cameraFrame();
    return f;
}

// Serves four of the table's columns: the automatic path with a kept or a fresh target, and the
// forced SSE2 and scalar paths.
void stretchOn(benchmark::State& state, Size size, KernelPath path, bool freshTarget) {
    imaging::detail::forceKernelPath(path);
    QImage target;
    for (auto _ : state) {
        // Dropping the picture each time puts the cost of obtaining a new one into the
        // measurement; otherwise the target of the previous iteration is passed in again.
        if (freshTarget)
            target = QImage();
        if (!Stretch(size.width, size.height, sfSpline, 0.0, frame(), target))
            state.SkipWithError("Stretch failed");
        benchmark::DoNotOptimize(target.constBits());
    }
    // Without this, benchmarks that run later would inherit the forced path.
    imaging::detail::forceKernelPath(KernelPath::Automatic);
}

void naive(benchmark::State& state, Size size) {
    QImage target;
    for (auto _ : state) {
        // Only the first call allocates the target, so this compares with the Stretch runs that
        // keep theirs.
        imagingbench::naiveBsplineStretch(frame(), size.width, size.height, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

#ifdef IMAGING_BENCH_MAGICK
void magickSpline(benchmark::State& state, Size size) {
    const QImage& f = frame();
    // Rows of a QImage are padded to 4 bytes; 640 * 3 needs none.
    const Magick::Image source(f.width(), f.height(), "RGB", Magick::CharPixel, f.constBits());
    Magick::Geometry geometry(size.width, size.height);
    geometry.aspect(true); // exactly this size, like Stretch
    for (auto _ : state) {
        // resize() changes the image in place, so each iteration has to start again from the
        // unscaled source. The copy shares its pixels with source until then, which keeps it
        // cheap.
        Magick::Image image = source;
        image.filterType(Magick::SplineFilter);
        image.resize(geometry);
        benchmark::DoNotOptimize(image.columns());
    }
}
#endif

#ifdef IMAGING_BENCH_OPENCV
void opencvCubic(benchmark::State& state, Size size) {
    const QImage& f = frame();
    // Wraps the frame's own memory without copying; the const_cast is needed only because cv::Mat
    // takes a non-const pointer, and resize just reads it. The channels are in RGB order, which
    // does not matter as each is filtered alike.
    const cv::Mat source(f.height(), f.width(), CV_8UC3, const_cast<uchar*>(f.constBits()),
                         static_cast<size_t>(f.bytesPerLine()));
    cv::Mat target;
    for (auto _ : state) {
        // OpenCV's cubic is a sharper kernel than the B-spline, so this column compares speed, not
        // equal pictures.
        cv::resize(source, target, cv::Size(size.width, size.height), 0, 0, cv::INTER_CUBIC);
        benchmark::DoNotOptimize(target.data);
    }
}
#endif

// Eleven repetitions give the median a true middle value, and the median aggregate is what the
// reporter collects for its table.
benchmark::internal::Benchmark* configure(benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMillisecond)
        ->MinTime(0.2)
        ->Repetitions(11)
        ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv) {
    // Everything single-threaded, the libraries compared included.
    setenv("OMP_NUM_THREADS", "1", 1);
#ifdef IMAGING_BENCH_MAGICK
    // Has to come before any other use of the library.
    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::thread(1);
#endif
#ifdef IMAGING_BENCH_OPENCV
    cv::setNumThreads(1);
#endif

    // Column order of the table. The first entry is the one all ratios are taken against, and each
    // name must match the part before the slash in the registrations below.
    std::vector<std::string> implementations = {"Stretch", "Stretch_fresh_target", "Stretch_sse2",
                                                "Stretch_scalar_kernels", "NaiveScalarBspline"};
    for (const Size& size : targetSizes) {
        const std::string s = "/" + size.name();
        configure(benchmark::RegisterBenchmark(("Stretch" + s).c_str(), stretchOn, size,
                                               KernelPath::Automatic, false));
        configure(benchmark::RegisterBenchmark(("Stretch_fresh_target" + s).c_str(), stretchOn,
                                               size, KernelPath::Automatic, true));
        configure(benchmark::RegisterBenchmark(("Stretch_sse2" + s).c_str(), stretchOn, size,
                                               KernelPath::Sse2, false));
        configure(benchmark::RegisterBenchmark(("Stretch_scalar_kernels" + s).c_str(), stretchOn,
                                               size, KernelPath::Scalar, false));
        configure(benchmark::RegisterBenchmark(("NaiveScalarBspline" + s).c_str(), naive, size));
#ifdef IMAGING_BENCH_MAGICK
        configure(benchmark::RegisterBenchmark(("MagickSpline" + s).c_str(), magickSpline, size));
#endif
#ifdef IMAGING_BENCH_OPENCV
        configure(benchmark::RegisterBenchmark(("OpenCVCubic" + s).c_str(), opencvCubic, size));
#endif
    }
#ifdef IMAGING_BENCH_MAGICK
    // Added under the same condition as the registration, so a build without the library has no
    // empty column.
    implementations.push_back("MagickSpline");
#endif
#ifdef IMAGING_BENCH_OPENCV
    implementations.push_back("OpenCVCubic");
#endif

    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv; anything left over is a typing mistake
    // and ends the program before the long run starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::vector<std::string> sizes;
    for (const Size& size : targetSizes)
        sizes.push_back(size.name());
    // The sizes come from the same name() as the registrations, so the reporter's lookups match.
    imagingbench::SummaryReporter reporter(implementations, sizes);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
