// A measurement view made ahead (PrepareWindow before its frame, as Freeze makes it
// in idle time) is the view that PrepareView alone makes: the same picture, size,
// place and panels, also after the screen changed in between; unshown, it stores
// nothing.
#include "view_fixture.h"

#include <QPainter>

namespace {

using viewtest::ViewTest;

// A frame with detail in both directions, so that any difference in resampling shows.
std::unique_ptr<TBitmap> texturedFrame() {
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
    auto b = std::make_unique<TBitmap>();
    b->setImage(image, pf24bit);
    return b;
}

struct Placed {
    QImage picture;
    QRect geometry;
    QPoint panel1, panel2, panel3;
    QSize pictureSize;
};

Placed placedOf(TFm_showStretch& v) {
    return {v.resultBitmap()->Image(), v.geometry(),      v.JvPanel1->pos(),
            v.JvPanel2->pos(),         v.JvPanel3->pos(), v.pictureSize()};
}

void expectSame(const Placed& ahead, const Placed& plain) {
    EXPECT_EQ(ahead.pictureSize, plain.pictureSize);
    EXPECT_EQ(ahead.geometry, plain.geometry);
    EXPECT_EQ(ahead.panel1, plain.panel1);
    EXPECT_EQ(ahead.panel2, plain.panel2);
    EXPECT_EQ(ahead.panel3, plain.panel3);
    EXPECT_EQ(ahead.picture.convertToFormat(QImage::Format_RGB32),
              plain.picture.convertToFormat(QImage::Format_RGB32));
}

struct ScreenCase {
    QSize preparedFor; // the screen when the view was made ahead
    QSize frozenOn;    // the screen at the Freeze
};

class PreparedViewTest : public ViewTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(PreparedViewTest, IsTheViewPrepareViewAloneMakes) {
    const ScreenCase c = GetParam();
    const auto frame = texturedFrame();

    setScreenSizeOverride(c.frozenOn);
    TFm_showStretch plain;
    plain.PrepareView(frame.get());

    setScreenSizeOverride(c.preparedFor);
    TFm_showStretch ahead;
    ahead.PrepareWindow();
    setScreenSizeOverride(c.frozenOn);
    ahead.PrepareView(frame.get());

    ASSERT_EQ(plain.pictureSize(), QSize(c.frozenOn.height() * 4 / 3, c.frozenOn.height()));
    expectSame(placedOf(ahead), placedOf(plain));
    // The view keeps its plain picture for the screen-size save, as before.
    ASSERT_NE(ahead.stretchedFrame(), nullptr);
    EXPECT_EQ(ahead.stretchedFrame()->Image().convertToFormat(QImage::Format_RGB32),
              plain.stretchedFrame()->Image().convertToFormat(QImage::Format_RGB32));
}

INSTANTIATE_TEST_SUITE_P(Screens, PreparedViewTest,
                         ::testing::Values(ScreenCase{QSize(1024, 768), QSize(1024, 768)},
                                           ScreenCase{QSize(1920, 1080), QSize(1920, 1080)},
                                           ScreenCase{QSize(1280, 1024), QSize(1280, 1024)},
                                           ScreenCase{QSize(1024, 768), QSize(1920, 1080)},
                                           ScreenCase{QSize(1920, 1080), QSize(1280, 1024)}));

// Shown, the view made ahead paints the frame as the plain one does.
TEST_F(ViewTest, PreparedAheadShowsItsFrame) {
    const auto frame = texturedFrame();
    TFm_showStretch plain;
    plain.PrepareView(frame.get());
    view = std::make_unique<TFm_showStretch>();
    view->PrepareWindow();
    view->PrepareView(frame.get());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = plain.resultBitmap()->Image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), expected.size());
    EXPECT_EQ(shown, expected);
}

// A view made ahead and dropped unshown (a Freeze whose frame never came, a window
// closed) leaves the stored lens choice as it was.
TEST_F(ViewTest, PreparedAheadAndDroppedStoresNothing) {
    const QString key = QStringLiteral("software\\vorn\\capture\\Fm_showStretch");
    registry::writeString(key, "jr250_Checked", "True");
    registry::writeString(key, "jr50_Checked", "False");
    registry::writeString(key, "jr650_Checked", "False");
    {
        TFm_showStretch dropped;
        dropped.PrepareWindow();
    }
    EXPECT_EQ(registry::readString(key, "jr250_Checked").value_or("?"), "True");
    EXPECT_EQ(registry::readString(key, "jr50_Checked").value_or("?"), "False");
    EXPECT_EQ(registry::readString(key, "jr650_Checked").value_or("?"), "False");
}

} // namespace
