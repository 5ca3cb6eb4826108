// The resampler's insides: the filters behind each number, the fixed-point
// weight tables, and the vector kernels giving the very same pictures as the
// portable ones on every path this processor can run.
#include "platform/imaging/contributions.h"
#include "platform/imaging/filters.h"
#include "platform/imaging/fixedpoint.h"
#include "platform/imaging/kernels.h"
#include "platform/imaging/stretch.h"

#include "tests/imaging/test_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using imaging::detail::KernelPath;
using imagingtest::noiseImage;

// Checks the resampler from the inside out: single filter values, then the integer weight tables
// built from those filters, then whole pictures stretched on one kernel path after another. The
// case structs feed the parameterised suites, and their PrintTo overloads make a failing case
// readable. The scalar path serves as the reference, and the vector paths must equal it bit for
// bit. The forced path outlives the call that sets it, so the path tests share that state and have
// to put it back.
struct FilterPoint {
    int filter;
    double x;
    double value;
};

void PrintTo(const FilterPoint& p, std::ostream* os) {
    *os << "filter " << p.filter << " at " << p.x;
}

class FilterNumbers : public ::testing::TestWithParam<FilterPoint> {};

TEST_P(FilterNumbers, SelectTheUsualFilters) {
    const FilterPoint p = GetParam();
    const imaging::FilterInfo* info = imaging::filterInfo(p.filter);
    ASSERT_NE(info, nullptr);
    // The tolerance is there because values such as 2/3 and 23/48 have no exact binary form.
    EXPECT_NEAR(info->function(p.x), p.value, 1e-12);
    EXPECT_NEAR(info->function(-p.x), p.value, 1e-12) << "filters are even";
}

// The points sit on both sides of the joins between a filter's pieces. For the spline at 0.5 the
// inner piece gives 0.0625 - 0.25 + 2/3 = 23/48, and at 1.5 the outer piece gives 0.125 / 6 =
// 1/48.
INSTANTIATE_TEST_SUITE_P(
    Points, FilterNumbers,
    ::testing::Values(FilterPoint{sfBox, 0.25, 1.0}, FilterPoint{sfBox, 0.75, 0.0},
                      FilterPoint{sfTriangle, 0.25, 0.75}, FilterPoint{sfTriangle, 1.5, 0.0},
                      FilterPoint{sfHermite, 0.5, 0.5}, FilterPoint{sfHermite, 0.25, 0.84375},
                      FilterPoint{sfBell, 0.0, 0.75}, FilterPoint{sfBell, 1.0, 0.125},
                      FilterPoint{sfSpline, 0.0, 2.0 / 3.0}, FilterPoint{sfSpline, 1.0, 1.0 / 6.0},
                      FilterPoint{sfSpline, 0.5, 23.0 / 48.0},
                      FilterPoint{sfSpline, 1.5, 1.0 / 48.0}, FilterPoint{sfSpline, 2.0, 0.0},
                      FilterPoint{sfLanczos3, 0.0, 1.0}, FilterPoint{sfLanczos3, 2.0, 0.0},
                      FilterPoint{sfLanczos3, 3.5, 0.0}, FilterPoint{sfMitchell, 0.0, 8.0 / 9.0},
                      FilterPoint{sfMitchell, 1.0, 1.0 / 18.0}, FilterPoint{sfMitchell, 2.0, 0.0}));

TEST(FilterNumbers, DefaultSupports) {
    // Entry f belongs to filter number f, so the order must follow the filter constants, and the
    // array needs as many entries as filterCount.
    const double supports[] = {0.5, 1.0, 1.0, 1.5, 2.0, 3.0, 2.0};
    for (int f = 0; f < imaging::filterCount; ++f)
        EXPECT_EQ(imaging::filterInfo(f)->defaultSupport, supports[f]) << "filter " << f;
    EXPECT_EQ(imaging::filterInfo(imaging::filterCount), nullptr);
}

struct TableCase {
    int src, dst, filter;
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.src << " -> " << c.dst << ", filter " << c.filter;
}

class WeightTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(WeightTables, SumExactlyToOneAndStayInsideTheSource) {
    const TableCase c = GetParam();
    const imaging::FilterInfo& f = *imaging::filterInfo(c.filter);
    const imaging::Contributions table =
        imaging::computeContributions(c.src, c.dst, f, f.defaultSupport, 4);
    ASSERT_EQ(table.stride % 4, 0);
    ASSERT_EQ(static_cast<int>(table.first.size()), c.dst);
    for (int i = 0; i < c.dst; ++i) {
        // The taps of output i are first[i] up to first[i] + count[i] - 1. With a source of one
        // pixel these checks leave only first 0 and count 1.
        ASSERT_GE(table.first[i], 0);
        ASSERT_GE(table.count[i], 1);
        ASSERT_LE(table.count[i], table.stride);
        ASSERT_LE(table.first[i] + table.count[i], c.src);
        // Rows lie one after another in a flat array, stride apart. The cast comes before the
        // multiplication so that the offset is computed in size_t.
        const int16_t* w = &table.weights[static_cast<size_t>(i) * table.stride];
        // The sum has to be exact, since a total one step off could shift a flat colour. Adding up
        // starts from an int, so the 16-bit weights cannot overflow it.
        EXPECT_EQ(std::accumulate(w, w + table.stride, 0), imaging::fixedpoint::weightOne)
            << "output " << i;
        // Slots past count are padding and must be zero, so a loop over the whole stride gets the
        // same sum as one over count.
        for (int k = table.count[i]; k < table.stride; ++k)
            EXPECT_EQ(w[k], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeightTables,
    ::testing::Values(TableCase{640, 1440, sfSpline}, TableCase{480, 2160, sfSpline},
                      TableCase{1440, 37, sfSpline}, TableCase{1, 9, sfSpline},
                      TableCase{9, 1, sfSpline}, TableCase{100, 333, sfLanczos3},
                      TableCase{333, 100, sfMitchell}, TableCase{10, 25, sfBox}));

TEST(WeightTables, UpscaledSplineUsesAtMostFourTaps) {
    const imaging::FilterInfo& f = *imaging::filterInfo(sfSpline);
    const imaging::Contributions table = imaging::computeContributions(640, 1440, f, 2.0, 4);
    // A support of 2 spans four source pixels. A fifth could only touch the edge of the span,
    // where the spline is already 0.
    EXPECT_EQ(table.maxCount, 4);
    EXPECT_EQ(table.stride, 4);
}

struct PathCase {
    const char* name;
    QImage::Format format;
    int srcWidth, srcHeight, dstWidth, dstHeight;
    int filter;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class KernelPaths : public ::testing::TestWithParam<PathCase> {
protected:
    // Runs after a failed or skipped body too, so a forced path never leaks into the next test.
    void TearDown() override { imaging::detail::forceKernelPath(KernelPath::Automatic); }
};

QImage stretchOn(KernelPath path, const PathCase& c, const QImage& source) {
    imaging::detail::forceKernelPath(path);
    // Without this check a path that was not taken up would go unnoticed and the comparison would
    // prove nothing. It is an EXPECT because ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(imaging::detail::activeKernelPath(), path);
    QImage target;
    EXPECT_TRUE(Stretch(c.dstWidth, c.dstHeight, c.filter, 0.0, source, target));
    return target;
}

TEST_P(KernelPaths, VectorPathsMatchScalarExactly) {
    const PathCase c = GetParam();
    const QImage source = noiseImage(c.srcWidth, c.srcHeight, c.format, 21);
    const QImage scalar = stretchOn(KernelPath::Scalar, c, source);
    // Two null pictures compare equal, so the size is settled before any comparison.
    ASSERT_EQ(scalar.size(), QSize(c.dstWidth, c.dstHeight));
    EXPECT_EQ(stretchOn(KernelPath::Sse2, c, source), scalar) << "SSE2";
    // The skip leaves the test here, which is why the SSE2 comparison comes first.
    if (!imaging::detail::kernelPathAvailable(KernelPath::Avx2))
        GTEST_SKIP() << "no AVX2 on this processor; SSE2 checked";
    EXPECT_EQ(stretchOn(KernelPath::Avx2, c, source), scalar) << "AVX2";
}

// Widths that leave every kind of remainder after the 4-, 8- and 32-value steps.
INSTANTIATE_TEST_SUITE_P(
    Cases, KernelPaths,
    ::testing::Values(
        PathCase{"rgb24_camera_to_screen", QImage::Format_RGB888, 640, 480, 1024, 768, sfSpline},
        PathCase{"bgr24_odd_up", QImage::Format_BGR888, 61, 47, 203, 151, sfSpline},
        PathCase{"rgb32_odd_down", QImage::Format_RGB32, 203, 151, 61, 47, sfSpline},
        PathCase{"rgb24_narrow", QImage::Format_RGB888, 5, 3, 7, 9, sfSpline},
        PathCase{"column", QImage::Format_RGB888, 1, 40, 3, 90, sfSpline},
        PathCase{"far_down", QImage::Format_RGB888, 1200, 90, 7, 5, sfSpline},
        PathCase{"lanczos_overshoot", QImage::Format_RGB888, 37, 29, 111, 87, sfLanczos3},
        PathCase{"mitchell_down", QImage::Format_RGB32, 111, 87, 37, 29, sfMitchell},
        PathCase{"box", QImage::Format_BGR888, 37, 29, 73, 57, sfBox},
        PathCase{"bell", QImage::Format_RGB888, 37, 29, 73, 57, sfBell}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(KernelPaths, AutomaticPicksTheBestAvailable) {
    imaging::detail::forceKernelPath(KernelPath::Automatic);
    // SSE2 is the floor here: only AVX2 is asked for.
    const KernelPath expected = imaging::detail::kernelPathAvailable(KernelPath::Avx2)
                                    ? KernelPath::Avx2
                                    : KernelPath::Sse2;
    EXPECT_EQ(imaging::detail::activeKernelPath(), expected);
}

} // namespace
