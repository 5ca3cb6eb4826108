// Stretch on the form toolkit's bitmaps: the target becomes a pf32bit bitmap of
// the requested size holding the same pixels as the picture overload gives, and
// refused calls change nothing, not even through the target's change event.
#include "platform/imaging/stretch_bitmap.h"
#include "platform/vcl/bitmap.h"

#include "tests/imaging/test_images.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Holds the bitmap overload of Stretch to the picture overload, whose result for the same source
// is the expected one. The sources are seeded 24-bit noise, so each run sees the same pixels.
// Change events are counted by a handler on the target, set only after the target has its first
// picture, so that just the events raised by Stretch are counted.
std::unique_ptr<TBitmap> frameBitmap(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setImage(imagingtest::noiseImage(width, height, QImage::Format_RGB888, 12), pf24bit);
    return bitmap;
}

TEST(StretchBitmap, TargetBecomes32BitOfTheRequestedSize) {
    const auto source = frameBitmap(64, 48);
    TBitmap target;
    // The target starts with another size and pixel format, so the values checked below can only
    // come from the call.
    target.setImage(imagingtest::noiseImage(3, 2, QImage::Format_RGB888, 1), pf8bit);
    int changes = 0;
    target.OnChange = [&] { ++changes; };

    ASSERT_TRUE(Stretch(133, 100, sfSpline, 0.0, source.get(), &target));

    EXPECT_EQ(target.PixelFormat(), pf32bit);
    EXPECT_EQ(target.Width(), 133);
    EXPECT_EQ(target.Height(), 100);
    // One change event is required; further ones are allowed.
    EXPECT_GE(changes, 1);
    QImage expected;
    ASSERT_TRUE(Stretch(133, 100, sfSpline, 0.0, source->Image(), expected));
    EXPECT_EQ(target.Image(), expected);
}

TEST(StretchBitmap, SourceMayBeTheTarget) {
    const auto bitmap = frameBitmap(40, 30);
    QImage expected;
    // The expected picture has to be made first, because the next call overwrites its source.
    ASSERT_TRUE(Stretch(80, 60, sfSpline, 0.0, bitmap->Image(), expected));
    ASSERT_TRUE(Stretch(80, 60, sfSpline, 0.0, bitmap.get(), bitmap.get()));
    EXPECT_EQ(bitmap->Image(), expected);
}

struct RefusedBitmapCase {
    const char* name;
    bool emptySource, nullSource, nullTarget;
    int width;
};

void PrintTo(const RefusedBitmapCase& c, std::ostream* os) {
    *os << c.name;
}

class StretchBitmapRefuses : public ::testing::TestWithParam<RefusedBitmapCase> {};

TEST_P(StretchBitmapRefuses, LeavesTargetUntouched) {
    const RefusedBitmapCase c = GetParam();
    const auto source = c.emptySource ? std::make_unique<TBitmap>() : frameBitmap(16, 12);
    const auto target = frameBitmap(5, 4);
    // A deep copy, so that a write to the target's pixels could not change the reference as well.
    const QImage before = target->Image().copy();
    int changes = 0;
    target->OnChange = [&] { ++changes; };

    // For the null cases the bitmaps still exist and are merely not passed, so the checks below
    // work for each case.
    EXPECT_FALSE(Stretch(c.width, 20, sfSpline, 0.0, c.nullSource ? nullptr : source.get(),
                         c.nullTarget ? nullptr : target.get()));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(target->PixelFormat(), pf24bit);
    EXPECT_EQ(target->Image(), before);
}

// Each case breaks a single condition, which ties the refusal to that condition.
INSTANTIATE_TEST_SUITE_P(Cases, StretchBitmapRefuses,
                         ::testing::Values(RefusedBitmapCase{"empty_source", true, false, false,
                                                             30},
                                           RefusedBitmapCase{"null_source", false, true, false, 30},
                                           RefusedBitmapCase{"null_target", false, false, true, 30},
                                           RefusedBitmapCase{"zero_width", false, false, false, 0}),
                         [](const ::testing::TestParamInfo<RefusedBitmapCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
