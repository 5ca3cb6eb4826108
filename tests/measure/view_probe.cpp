// A second run of the program as far as the measurement view goes: opens a view on
// the registry file given, prints the restored lens choice and, when a radio button
// is named, picks it and closes the view with Enter so the choice is saved. With
// "--density" it reports instead how the view maps itself onto the real (offscreen)
// screen: picture size, window geometry, pixel ratio, where two clicks land and the
// length between them in picture pixels.
#include "measure/uFm_showStretch.h"
#include "platform/win/registry.h"
#include "platform/win/system.h"

#include <QApplication>
#include <QFrame>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    registry::setFilePath(QString::fromLocal8Bit(argv[1]));
    const bool density = argc > 2 && QByteArray(argv[2]) == "--density";
    const bool share = argc > 2 && QByteArray(argv[2]) == "--burn-share";
    if (!density && !share)
        setScreenSizeOverride(QSize(1024, 768));

    TBitmap frame;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::gray);
    frame.setImage(image, pf24bit);

    TFm_showStretch view;
    view.PrepareView(&frame);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 3;
    if (share) {
        // How much of the picture the burned-in labels take: the right end of what
        // Enter drew over the plain grey frame, as a share of the width.
        view.jr50->setChecked(true);
        view.ApplyLens();
        QTest::keyClick(&view, Qt::Key_Return);
        const QImage& burned = view.resultBitmap()->Image();
        const QRgb grey = view.stretchedFrame()->Image().pixel(0, burned.height() / 2);
        int right = 0, bottom = 0;
        for (int y = 0; y < burned.height() / 2; ++y)
            for (int x = 0; x < burned.width(); ++x)
                if (burned.pixel(x, y) != grey) {
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        std::printf("width=%.3f height=%.3f\n", double(right + 1) / burned.width(),
                    double(bottom + 1) / burned.height());
        return 0;
    }
    if (density) {
        view.jr50->setChecked(true);
        view.ApplyLens();
        QTest::keyClick(&view, Qt::Key_M);
        QTest::mouseClick(view.StretchedImage, Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
        const TPoint first = view.firstPoint();
        QTest::mouseClick(view.StretchedImage, Qt::LeftButton, Qt::NoModifier, QPoint(150, 60));
        const TPoint second = view.secondPoint();
        // The length in whole picture pixels: millimetres over millimetres per pixel.
        const double pixels = view.LineLength(first, second) / view.scale();
        const QRect g = view.geometry();
        std::printf("picture=%dx%d bitmap=%dx%d window=%d,%d,%dx%d ratio=%g first=%d,%d "
                    "second=%d,%d pixels=%g\n",
                    view.pictureSize().width(), view.pictureSize().height(),
                    view.resultBitmap()->Width(), view.resultBitmap()->Height(), g.x(), g.y(),
                    g.width(), g.height(), view.devicePixelRatioF(), first.X, first.Y, second.X,
                    second.Y, pixels);
        return 0;
    }
    std::printf("jr50=%d jr250=%d jr650=%d lens=%s\n", view.jr50->isChecked(),
                view.jr250->isChecked(), view.jr650->isChecked(), qPrintable(view.lensText()));
    if (argc > 2) {
        auto* radio = view.findChild<QRadioButton*>(QString::fromLocal8Bit(argv[2]));
        if (!radio)
            return 4;
        view.JvPanel1->show();
        QTest::mouseClick(radio, Qt::LeftButton);
        QTest::keyClick(&view, Qt::Key_Return);
    }
    return view.isVisible() && argc > 2 ? 5 : 0;
}
