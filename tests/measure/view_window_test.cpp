// The measurement view as a window: size and place per screen, panels, window
// settings, handler binding, and how it ends (Enter, close, Escape, no picture).
#include "view_fixture.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

namespace {

using viewtest::ViewTest;

struct Placement {
    QSize screen;
    QRect view; // device pixels, relative to the screen
};

void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.screen.width() << 'x' << p.screen.height();
}

class ViewPlacementTest : public ViewTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(ViewPlacementTest, SizeAndPlaceFollowTheScreenHeight) {
    const Placement& p = GetParam();
    TFm_showStretch& v = open(p.screen);
    EXPECT_EQ(v.pictureSize(), p.view.size());
    EXPECT_EQ(v.geometry(), p.view);
    EXPECT_EQ(v.resultBitmap()->Width(), p.view.width());
    EXPECT_EQ(v.resultBitmap()->Height(), p.view.height());
    EXPECT_EQ(v.resultBitmap()->PixelFormat(), pf32bit);
    EXPECT_EQ(v.StretchedImage->geometry(), QRect(QPoint(0, 0), p.view.size()));

    const int h = p.view.height();
    // The corner panels end at the view's right edge, or at the screen's where the
    // view overhangs it (1280 x 1024: 1280, not 1365): the picture keeps its size.
    const int right = std::min(p.view.right(), p.screen.width() - 1) - p.view.left() + 1;
    // The lens panel is 20 pixels higher than its design for the calibration line.
    EXPECT_EQ(v.JvPanel1->geometry(), QRect(1, h - 117, 305, 117));
    EXPECT_EQ(v.JvPanel2->geometry(), QRect(right - 201, h - 65, 201, 65));
    EXPECT_EQ(v.JvPanel3->geometry(), QRect(right - 169, h - 49, 169, 49));
    const QRect screen(QPoint(0, 0), p.screen);
    for (QFrame* panel : {v.JvPanel1, v.JvPanel2, v.JvPanel3})
        EXPECT_TRUE(screen.contains(panel->geometry().translated(p.view.topLeft())))
            << panel->objectName().toStdString();
    for (QFrame* panel : {v.JvPanel1, v.JvPanel2, v.JvPanel3})
        EXPECT_FALSE(panel->isVisible()) << panel->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, ViewPlacementTest,
                         ::testing::Values(Placement{{1024, 768}, {0, 0, 1024, 768}},
                                           Placement{{1920, 1080}, {240, 0, 1440, 1080}},
                                           // wider than the screen: left edge, overhanging
                                           Placement{{1280, 1024}, {0, 0, 1365, 1024}},
                                           Placement{{1280, 800}, {107, 0, 1066, 800}}));

TEST_F(ViewTest, WindowSettingsAndDesignTexts) {
    TFm_showStretch& v = open();
    EXPECT_TRUE(v.unboundHandlers().isEmpty()) << v.unboundHandlers().join(',').toStdString();
    EXPECT_TRUE(v.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(v.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(v.windowTitle(), "Fm_showStretch");
    EXPECT_EQ(v.JvLabel2->text(), "50X");
    EXPECT_EQ(v.JvLabel3->text(), "250X");
    EXPECT_EQ(v.JvLabel4->text(), "650X");
    EXPECT_EQ(v.JvLabel8->text(), "(0.5     mm)");
    EXPECT_EQ(v.JvLabel9->text(), "Length:");
    EXPECT_TRUE(v.JvLabel5->text().isEmpty());
    for (QRadioButton* r : {v.jr50, v.jr250, v.jr650}) {
        EXPECT_TRUE(r->text().isEmpty());
        EXPECT_EQ(r->parentWidget(), v.JvPanel1);
    }
    EXPECT_EQ(v.Timer1->Interval(), 100);
    EXPECT_FALSE(v.Timer1->Enabled());
    EXPECT_FALSE(v.gridShown());
    EXPECT_FALSE(v.measuring());
    EXPECT_EQ(v.pointState(), 0);
}

// Runs the view modally and lets `input` act on it once it is shown.
int runModal(TFm_showStretch& v, const std::function<void()>& input) {
    QTimer::singleShot(0, &v, [&v, input] {
        if (QTest::qWaitForWindowExposed(&v))
            input();
    });
    return v.ShowModal();
}

TEST_F(ViewTest, EnterEndsWithOkAndCloseWithCancel) {
    struct Case {
        const char* name;
        std::function<void(TFm_showStretch&)> input;
        int result;
    };
    const Case cases[] = {
        {"Enter", [](TFm_showStretch& v) { QTest::keyClick(&v, Qt::Key_Return); }, mrOk},
        {"keypad Enter", [](TFm_showStretch& v) { QTest::keyClick(&v, Qt::Key_Enter); }, mrOk},
        {"window manager close", [](TFm_showStretch& v) { v.close(); }, mrCancel},
        {"Escape is ignored",
         [](TFm_showStretch& v) {
             QTest::keyClick(&v, Qt::Key_Escape);
             QTest::keyClick(&v, Qt::Key_X);
             EXPECT_TRUE(v.isVisible());
             v.close();
         },
         mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFm_showStretch v;
        auto f = viewtest::frame();
        v.PrepareView(f.get());
        EXPECT_EQ(runModal(v, [&] { c.input(v); }), c.result);
        EXPECT_FALSE(v.isVisible());
    }
}

TEST_F(ViewTest, FrameWithoutPictureEndsWithCancelOnceShown) {
    TImage image; // the main window's image before anything was grabbed
    TFm_showStretch v;
    v.PrepareView(&image);
    EXPECT_EQ(v.ShowModal(), mrCancel);
    EXPECT_TRUE(v.resultBitmap()->Empty());
}

TEST_F(ViewTest, PreparedFromTheMainWindowsImage) {
    TImage image;
    auto f = viewtest::frame(QColor(10, 200, 30));
    image.Picture()->Assign(f.get());
    TFm_showStretch v;
    v.PrepareView(&image);
    EXPECT_EQ(v.resultBitmap()->Width(), 1024);
    EXPECT_EQ(v.resultBitmap()->Canvas()->pixel(512, 384), RGB(10, 200, 30));
    EXPECT_EQ(image.Picture()->Width(), 640); // the caller's frame is left as it was
}

} // namespace

namespace {

// Under a dark desktop theme the panels keep their own colours: the button face
// behind black (measuring, result) and red (lens) text.
TEST_F(ViewTest, PanelColoursDoNotFollowADarkTheme) {
    const QPalette previous = QApplication::palette();
    // A bluish dark theme: no mix of the panels' own grey, black and red is bluish.
    QPalette dark;
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
        dark.setColor(role, QColor(40, 44, 60));
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(role, QColor(200, 220, 255));
    dark.setColor(QPalette::Light, QColor(70, 74, 90));
    dark.setColor(QPalette::Dark, QColor(20, 22, 30));
    QApplication::setPalette(dark);
    TFm_showStretch& v = open();
    v.JvLabel9->setText("Length:   1.2345  mm");
    const struct {
        QFrame* panel;
        QLabel* label;
        QColor text;
    } cases[] = {{v.JvPanel1, v.JvLabel2, QColor(255, 0, 0)},
                 {v.JvPanel2, v.JvLabel9, QColor(0, 0, 0)},
                 {v.JvPanel3, v.JvLabel8, QColor(0, 0, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel->objectName().toStdString());
        c.panel->show();
        const QImage panel = c.panel->grab().toImage();
        // Inside the raised edge, beside the labels.
        EXPECT_EQ(QColor(panel.pixel(3, 3)), QColor(240, 240, 240));
        EXPECT_EQ(QColor(panel.pixel(panel.width() - 4, panel.height() - 4)),
                  QColor(240, 240, 240));
        // The text's own colour is there, and nothing of the theme's colours.
        const QRect label = c.label->geometry();
        bool textColour = false, themeText = false;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x) {
                const QColor px(panel.pixel(x, y));
                textColour |= px == c.text;
                themeText |= px.blue() > px.red() + 8;
            }
        EXPECT_TRUE(textColour);
        EXPECT_FALSE(themeText);
        c.panel->hide();
    }
    QApplication::setPalette(previous);
}

} // namespace
