// Shared set-up of the measurement view tests: a fixed screen size, a private
// registry file, known calibration texts, a recorder for message boxes and a
// plain grey frame as the main window would hand it in.
#pragma once

#include "measure/uFm_showStretch.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "platform/win/system.h"
#include "tests/support/test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace viewtest {

inline constexpr int kGrey = 128;

inline TCalibrationTexts texts() {
    return {"h50t", "w50t", "h110t", "w110t", "h200t", "w200t"};
}

// A frame of one colour, 640 x 480 in 24 bits, as the camera delivers.
inline std::unique_ptr<TBitmap> frame(QColor colour = QColor(kGrey, kGrey, kGrey)) {
    auto b = std::make_unique<TBitmap>();
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(colour);
    b->setImage(image, pf24bit);
    return b;
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        registryFile = testsupport::freshTempDir("view-registry") + "/registry.ini";
        registry::setFilePath(registryFile);
        setScreenSizeOverride(QSize(1024, 768));
        setCalibrationTextsProvider([] { return texts(); });
    }
    void TearDown() override {
        view.reset();
        setCalibrationTextsProvider({});
        setScreenSizeOverride(QSize());
        registry::setFilePath(QString());
    }

    // A prepared view, shown (not modally) and ready for input.
    TFm_showStretch& open(QSize screen = QSize(1024, 768)) {
        setScreenSizeOverride(screen);
        view.reset(); // saves its lens choice before the next one restores it
        view = std::make_unique<TFm_showStretch>();
        frame = viewtest::frame();
        view->PrepareView(frame.get());
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }

    TColor pixel(int x, int y) { return view->resultBitmap()->Canvas()->pixel(x, y); }

    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(view.get(), static_cast<Qt::Key>(key), mods);
    }
    void click(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(view->StretchedImage, button, Qt::NoModifier, p);
    }
    // Moves the pointer over the picture (through the window, so a move without a
    // button is delivered). Qt drops a move to where the pointer already is, so the
    // pointer first steps beside the target.
    void move(QPoint p) {
        QTest::mouseMove(view->windowHandle(), p + QPoint(1, 1));
        QTest::mouseMove(view->windowHandle(), p);
    }

    QString registryFile;
    MessageBoxRecorder boxes;
    std::unique_ptr<TBitmap> frame;
    std::unique_ptr<TFm_showStretch> view;
};

} // namespace viewtest
