// Stretch as its callers see it: the cubic B-spline result against a direct
// evaluation of the formula, constant pictures staying constant, the size and
// format of the result, and the cases that must leave the target alone.
#include "platform/imaging/stretch.h"

#include "tests/imaging/test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using imagingtest::noiseImage;

// The cubic B-spline, written out once more so the check does not lean on the
// code under test.
double bspline(double x) {
    x = std::fabs(x);
    // The two pieces meet at 1: the inner gives 1/2 - 1 + 2/3 = 1/6 and the outer 1/6 as well. At
    // whole distances the weights are therefore 1/6, 2/3 and 1/6, which add up to one.
    if (x < 1.0)
        return x * x * x / 2.0 - x * x + 2.0 / 3.0;
    if (x < 2.0)
        return (2.0 - x) * (2.0 - x) * (2.0 - x) / 6.0;
    return 0.0;
}

// Normalised B-spline weights of one output pixel on a source of srcSize
// pixels (centres aligned, taps past an edge read the edge pixel).
std::vector<double> referenceWeights(int output, int srcSize, int dstSize) {
    const double scale = static_cast<double>(dstSize) / srcSize;
    // Maps the centre of the output pixel into source coordinates. Going from 8 to 16 pixels,
    // output 0 lands at 0.5 / 2 - 0.5 = -0.25, left of the first source centre, so taps beyond the
    // edge are normal even for valid outputs.
    const double centre = (output + 0.5) / scale - 0.5;
    // Enlarging keeps the filter at its own width, while shrinking widens it so that no source
    // pixel is passed over. From 90 to 40 pixels the scale is 0.444 and the half width grows from
    // 2 to 4.5.
    const double stretch = std::min(scale, 1.0);
    const double width = 2.0 / stretch;
    std::vector<double> w(srcSize, 0.0);
    double sum = 0.0;
    // Rounding outwards may visit a tap too many at either end, which does no harm because bspline
    // is 0 there.
    for (int j = static_cast<int>(std::floor(centre - width));
         j <= static_cast<int>(std::ceil(centre + width)); ++j) {
        const double v = bspline((centre - j) * stretch);
        // Adds instead of assigning, since several taps can fold onto the same edge pixel. With a
        // source of one pixel they all end up in w[0].
        w[std::clamp(j, 0, srcSize - 1)] += v;
        sum += v;
    }
    // Brings the total to one. When shrinking, the raw sum is well above that, about 2.25 for 90
    // to 40 pixels.
    for (double& v : w)
        v /= sum;
    return w;
}

// Every output pixel as the full double-precision sum over the source.
QImage referenceBspline(const QImage& source, int dstWidth, int dstHeight) {
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    QImage out(dstWidth, dstHeight, QImage::Format_RGB32);
    for (int y = 0; y < dstHeight; ++y) {
        const std::vector<double> wy = referenceWeights(y, src.height(), dstHeight);
        for (int x = 0; x < dstWidth; ++x) {
            const std::vector<double> wx = referenceWeights(x, src.width(), dstWidth);
            double r = 0, g = 0, b = 0;
            for (int j = 0; j < src.height(); ++j)
                for (int i = 0; i < src.width(); ++i) {
                    // The two-dimensional weight is the product of the row and column weights; as
                    // each set sums to one, so do the products. Every output pixel visits the
                    // whole source, so the cases need small pictures: 40x32 to 90x72 already takes
                    // 6480 * 1280, about 8.3 million steps.
                    const double w = wx[i] * wy[j];
                    const QRgb p = src.pixel(i, j);
                    r += w * qRed(p);
                    g += w * qGreen(p);
                    b += w * qBlue(p);
                }
            // Rounds once, at the very end, so the reference carries no intermediate rounding. The
            // limits are long because std::lround returns long and std::clamp needs a single type.
            auto toByte = [](double v) {
                return static_cast<int>(std::clamp(std::lround(v), 0L, 255L));
            };
            out.setPixel(x, y, qRgb(toByte(r), toByte(g), toByte(b)));
        }
    }
    return out;
}

// Gives the largest difference in any colour channel of any pixel; alpha is not compared. The
// loops follow the size of a, so b must have the same size.
int maxChannelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

struct ReferenceCase {
    int srcWidth, srcHeight, dstWidth, dstHeight;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.srcWidth << "x" << c.srcHeight << " -> " << c.dstWidth << "x" << c.dstHeight;
}

class StretchAgainstFormula : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(StretchAgainstFormula, MatchesDirectEvaluationWithinRounding) {
    const ReferenceCase c = GetParam();
    const QImage source = noiseImage(c.srcWidth, c.srcHeight, QImage::Format_RGB888, 7);
    QImage target;
    ASSERT_TRUE(Stretch(c.dstWidth, c.dstHeight, sfSpline, 0.0, source, target));
    const QImage expected = referenceBspline(source, c.dstWidth, c.dstHeight);
    // Fixed-point weights may move a channel by one step, never more.
    EXPECT_LE(maxChannelDifference(target, expected), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StretchAgainstFormula,
                         ::testing::Values(ReferenceCase{7, 5, 19, 13}, // up, odd ratios
                                           ReferenceCase{8, 6, 16, 12}, // up, twice
                                           // weights repeating every 9 outputs
                                           ReferenceCase{40, 32, 90, 72},
                                           ReferenceCase{90, 72, 40, 32},
                                           ReferenceCase{23, 17, 9, 6}, // down
                                           ReferenceCase{12, 9, 20, 4}, // up across, down along
                                           ReferenceCase{1, 6, 5, 11},  // one column
                                           ReferenceCase{9, 1, 4, 3})); // one row

// The B-spline does not pass through its samples, so even an unscaled copy is
// smoothed; a copy that came out unchanged would mean the filter is not applied.
TEST(Stretch, SameSizeStillSmoothsNoise) {
    const QImage source = noiseImage(16, 12, QImage::Format_RGB32, 3);
    QImage target;
    ASSERT_TRUE(Stretch(16, 12, sfSpline, 0.0, source, target));
    // A difference above 20 is far more than rounding could cause. At equal size a pixel keeps
    // just 2/3 * 2/3 = 4/9 of its own value, and the rest comes from its neighbours. The next
    // check then shows that this is the right smoothing.
    EXPECT_GT(maxChannelDifference(target, source), 20);
    EXPECT_LE(maxChannelDifference(target, referenceBspline(source, 16, 12)), 1);
}

struct ConstantCase {
    const char* name;
    QImage::Format format;
    int srcWidth, srcHeight, dstWidth, dstHeight;
    int filter;
};

// Builds a picture of one colour and reports through expected what each output pixel must be.
// Indexed and grey pictures need their own branches because they cannot hold the colour directly.
QImage constantImage(const ConstantCase& c, QRgb* expected) {
    if (c.format == QImage::Format_Indexed8) {
        QImage image(c.srcWidth, c.srcHeight, QImage::Format_Indexed8);
        // The picture uses entry 1 and entry 0 is black, so resampling the indices instead of the
        // colours they stand for would show.
        image.setColorTable({qRgb(0, 0, 0), qRgb(201, 17, 94)});
        image.fill(1);
        *expected = qRgb(201, 17, 94);
        return image;
    }
    if (c.format == QImage::Format_Grayscale8) {
        QImage image(c.srcWidth, c.srcHeight, QImage::Format_Grayscale8);
        // Equal channels survive the conversion to grey unchanged, so 77 goes in and 77 is
        // expected back.
        image.fill(QColor(77, 77, 77));
        *expected = qRgb(77, 77, 77);
        return image;
    }
    QImage image(c.srcWidth, c.srcHeight, c.format);
    // The three channels differ, so a mix-up of red and blue in the RGB and BGR layouts would be
    // noticed.
    image.fill(QColor(201, 17, 94));
    *expected = qRgb(201, 17, 94);
    return image;
}

void PrintTo(const ConstantCase& c, std::ostream* os) {
    *os << c.name;
}

class StretchConstant : public ::testing::TestWithParam<ConstantCase> {};

TEST_P(StretchConstant, StaysConstantWithExactSizeAndFormat) {
    const ConstantCase c = GetParam();
    QRgb colour = 0;
    const QImage source = constantImage(c, &colour);
    QImage target;
    ASSERT_TRUE(Stretch(c.dstWidth, c.dstHeight, c.filter, 0.0, source, target));
    ASSERT_EQ(target.format(), QImage::Format_RGB32);
    ASSERT_EQ(target.width(), c.dstWidth);
    ASSERT_EQ(target.height(), c.dstHeight);
    // ASSERT stops at the first wrong pixel; a 139x101 result could otherwise report 14039
    // failures. The comparison allows no tolerance and includes alpha, which is opaque in both
    // values.
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            ASSERT_EQ(target.pixel(x, y), colour) << "at " << x << "," << y;
}

// Besides the formats, the cases cover sources and targets one pixel wide or high. The filter
// cases go from 30x20 to 71x13, which enlarges across and shrinks down in the same call.
INSTANTIATE_TEST_SUITE_P(
    Formats, StretchConstant,
    ::testing::Values(ConstantCase{"rgb24_up", QImage::Format_RGB888, 64, 48, 139, 101, sfSpline},
                      ConstantCase{"bgr24_down", QImage::Format_BGR888, 97, 71, 13, 9, sfSpline},
                      ConstantCase{"rgb32_up", QImage::Format_RGB32, 40, 30, 97, 71, sfSpline},
                      ConstantCase{"argb32_down", QImage::Format_ARGB32, 97, 71, 31, 22, sfSpline},
                      ConstantCase{"grey8_up", QImage::Format_Grayscale8, 20, 15, 53, 40, sfSpline},
                      ConstantCase{"indexed8_down", QImage::Format_Indexed8, 53, 40, 20, 15,
                                   sfSpline},
                      ConstantCase{"column_1xN", QImage::Format_RGB888, 1, 37, 9, 80, sfSpline},
                      ConstantCase{"row_Nx1", QImage::Format_RGB888, 37, 1, 80, 9, sfSpline},
                      ConstantCase{"to_column", QImage::Format_RGB888, 37, 29, 1, 50, sfSpline},
                      ConstantCase{"to_row", QImage::Format_RGB32, 37, 29, 50, 1, sfSpline},
                      ConstantCase{"single_pixel", QImage::Format_RGB888, 1, 1, 7, 5, sfSpline},
                      ConstantCase{"box", QImage::Format_RGB888, 30, 20, 71, 13, sfBox},
                      ConstantCase{"triangle", QImage::Format_RGB888, 30, 20, 71, 13, sfTriangle},
                      ConstantCase{"hermite", QImage::Format_RGB888, 30, 20, 71, 13, sfHermite},
                      ConstantCase{"bell", QImage::Format_RGB888, 30, 20, 71, 13, sfBell},
                      ConstantCase{"lanczos3", QImage::Format_RGB888, 30, 20, 71, 13, sfLanczos3},
                      ConstantCase{"mitchell", QImage::Format_RGB888, 30, 20, 71, 13, sfMitchell}),
    [](const ::testing::TestParamInfo<ConstantCase>& info) {
        // GoogleTest makes this part of the test's name, so case names must be unique within the
        // suite and use only letters, digits and underscores.
        return std::string(info.param.name);
    });

struct RefusedCase {
    const char* name;
    bool emptySource;
    int width, height, filter;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class StretchRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(StretchRefuses, LeavesTargetUntouched) {
    const RefusedCase c = GetParam();
    const QImage source = c.emptySource ? QImage() : noiseImage(8, 8, QImage::Format_RGB888, 1);
    // ARGB32 differs from the RGB32 of a successful call, so even a mere change of format would be
    // seen.
    QImage target = noiseImage(5, 4, QImage::Format_ARGB32, 2);
    const QImage before = target.copy();
    // The cache key changes when a QImage is modified or replaced, so it also catches a write that
    // happens to leave equal pixels behind.
    const qint64 key = target.cacheKey();
    EXPECT_FALSE(Stretch(c.width, c.height, c.filter, 0.0, source, target));
    EXPECT_EQ(target.cacheKey(), key);
    EXPECT_EQ(target, before);
}

// Filter numbers -1 and 7 lie just outside the valid range on either side.
INSTANTIATE_TEST_SUITE_P(Cases, StretchRefuses,
                         ::testing::Values(RefusedCase{"empty_source", true, 20, 10, sfSpline},
                                           RefusedCase{"zero_width", false, 0, 10, sfSpline},
                                           RefusedCase{"negative_height", false, 20, -3, sfSpline},
                                           RefusedCase{"filter_below_range", false, 20, 10, -1},
                                           RefusedCase{"filter_above_range", false, 20, 10, 7}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Stretch, NullSizedSourceLeavesTargetUntouched) {
    QImage target = noiseImage(5, 4, QImage::Format_RGB32, 2);
    const QImage before = target.copy();
    // Qt makes a null picture of a 0x0 size even though a format is given.
    EXPECT_FALSE(Stretch(20, 10, sfSpline, 0.0, QImage(0, 0, QImage::Format_RGB888), target));
    EXPECT_EQ(target, before);
}

TEST(Stretch, RadiusOutsideTheFilterSupportSelectsThatSupport) {
    const QImage source = noiseImage(13, 11, QImage::Format_RGB888, 5);
    QImage ownSupport;
    // 2.0 is the spline's own support, so this picture is the reference for each radius in the
    // loop.
    ASSERT_TRUE(Stretch(29, 23, sfSpline, 2.0, source, ownSupport));
    // The list holds zero, a negative, values that are too large and NaN. Ordered comparisons with
    // NaN are false, so a range check has to be worded to catch it as well.
    for (double radius : {0.0, -1.0, 5.0, 1e300, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()}) {
        QImage target;
        ASSERT_TRUE(Stretch(29, 23, sfSpline, radius, source, target)) << radius;
        EXPECT_EQ(target, ownSupport) << "radius " << radius;
    }
    // A narrower radius cuts the filter short and gives another picture.
    QImage narrow;
    // 1.0 lies inside the support, so it is used as given and the taps between 1 and 2 drop out.
    ASSERT_TRUE(Stretch(29, 23, sfSpline, 1.0, source, narrow));
    EXPECT_NE(narrow, ownSupport);
}

TEST(Stretch, WritesIntoItsOwnSource) {
    QImage image = noiseImage(12, 10, QImage::Format_RGB32, 9);
    // A deep copy keeps the input for the expected result. The picture already has the size and
    // format of the result, so nothing but the shared source and target calls for separate memory.
    const QImage original = image.copy();
    QImage expected;
    ASSERT_TRUE(Stretch(12, 10, sfSpline, 0.0, original, expected));
    ASSERT_TRUE(Stretch(12, 10, sfSpline, 0.0, image, image));
    EXPECT_EQ(image, expected);
}

TEST(Stretch, LeavesPicturesSharingTheTargetAlone) {
    const QImage source = noiseImage(12, 10, QImage::Format_RGB888, 4);
    // Size and format already fit the result, the case in which writing straight into the existing
    // pixels would be tempting and would reach the sharer too.
    QImage target = noiseImage(30, 20, QImage::Format_RGB32, 8);
    const QImage sharer = target; // shares target's pixels
    // Another plain assignment would share the same pixels and change along with them, so the
    // comparison needs its own copy.
    const QImage sharerBefore = sharer.copy();
    ASSERT_TRUE(Stretch(30, 20, sfSpline, 0.0, source, target));
    EXPECT_EQ(sharer, sharerBefore);
    // Shows that the call did write, without which the check above would mean little.
    EXPECT_NE(target, sharer);
}

TEST(Stretch, ReusedTargetGetsTheSameResultAsAFreshOne) {
    const QImage source = noiseImage(21, 15, QImage::Format_RGB888, 6);
    QImage fresh;
    ASSERT_TRUE(Stretch(40, 30, sfSpline, 0.0, source, fresh));
    // The old noise fills the whole target, so any pixel left unwritten or blended with the old
    // content would break the equality below.
    QImage reused = noiseImage(40, 30, QImage::Format_RGB32, 11);
    ASSERT_TRUE(Stretch(40, 30, sfSpline, 0.0, source, reused));
    EXPECT_EQ(reused, fresh);
}

} // namespace
