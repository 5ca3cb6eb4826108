// A second run of the program as far as the measurement view goes: opens a view on
// the registry file given, prints the restored lens choice and, when a radio button
// is named, picks it and closes the view with Enter so the choice is saved.
#include "measure/uFm_showStretch.h"
#include "platform/win/registry.h"
#include "platform/win/system.h"

#include <QApplication>
#include <QFrame>
#include <QRadioButton>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    registry::SetFilePath(QString::fromLocal8Bit(argv[1]));
    SetScreenSizeOverride(QSize(1024, 768));

    TBitmap frame;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::gray);
    frame.SetImage(image, pf24bit);

    TFm_showStretch view;
    view.PrepareView(&frame);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 3;
    std::printf("jr50=%d jr250=%d jr650=%d lens=%s\n", view.jr50->isChecked(),
                view.jr250->isChecked(), view.jr650->isChecked(), qPrintable(view.LensText()));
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
