// The measurement view's keys for several measurements on one picture: Backspace
// takes the last one back, L shows the list of lengths, B the scale bar; and the
// result panel, list and bar after every change of the measurements or the lens.
#include "uFm_showStretch.h"

#include "LocaleFormat.h"
#include "MeasureLog.h"
#include "ScaleBar.h"

#include <QLabel>

void TFm_showStretch::undoMeasurement() {
    // A started line is taken back with Escape; its picture is not the one the
    // completed measurements' patches were kept from.
    if (FMeasuring && FPointState == 2)
        return;
    if (!FResults.undo(pictureCanvas()))
        return;
    if (FResults.empty()) {
        JvLabel8->clear();
        if (!FMeasuring)
            FPointState = 0;
    }
    showMeasurements();
}

void TFm_showStretch::toggleScaleBar() {
    FBarShown = !FBarShown;
    if (!FBarShown && !LensSelected())
        qCInfo(lcMeasure) << "B: no scale bar without a lens";
    showMeasurements();
}

bool TFm_showStretch::lengthListShown() const {
    return FLengthList && FLengthList->isVisible();
}

void TFm_showStretch::toggleLengthList() {
    if (!FLengthList) {
        FLengthList = new QLabel(this);
        FLengthList->setObjectName(QStringLiteral("LengthList"));
        FLengthList->setAutoFillBackground(true);
        FLengthList->setPalette(JvPanel3->palette());
        FLengthList->setStyleSheet(JvPanel3->styleSheet());
        FLengthList->setFrameShape(QFrame::Panel);
        FLengthList->setFrameShadow(QFrame::Raised);
        FLengthList->setMargin(8);
        FLengthList->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        FLengthList->hide();
    }
    FLengthList->setVisible(!FLengthList->isVisible());
    showMeasurements();
}

void TFm_showStretch::showMeasurements() {
    if (FResults.empty()) {
        if (!FMeasuring)
            JvPanel3->setVisible(false);
    } else {
        JvLabel8->setText(QStringLiteral("(") + formatFixed(FResults.last().Millimetres, 8, 4) +
                          QStringLiteral("     mm)"));
        if (!FMeasuring)
            JvPanel3->setVisible(true);
    }
    if (FLengthList && FLengthList->isVisible()) {
        QStringList lines;
        for (int i = 0; i < FResults.count(); ++i)
            lines << QStringLiteral("%1: %2 mm")
                         .arg(i + 1)
                         .arg(formatFixed(FResults.at(i).Millimetres, 0, 4));
        FLengthList->setText(lines.isEmpty() ? QStringLiteral("No lengths") : lines.join(u'\n'));
        FLengthList->adjustSize();
        // Above the result panel's corner, clear of the picture's top corners.
        const int right = JvPanel3->geometry().right();
        FLengthList->move(right - FLengthList->width() + 1,
                          JvPanel3->geometry().top() - 8 - FLengthList->height());
        FLengthList->raise();
    }
    if (!FBarOverlay)
        FBarOverlay = new TScaleBarOverlay(StretchedImage);
    auto* overlay = static_cast<TScaleBarOverlay*>(FBarOverlay);
    if (!FBarShown || FWidth <= 0) {
        overlay->hide();
        return;
    }
    if (!LensSelected()) {
        overlay->showBar(std::nullopt, QStringLiteral("No scale bar: select a lens (S)"),
                         QSize(FWidth, FHeight), screenRatio());
        return;
    }
    overlay->showBar(scaleBarFor(FScale, FWidth), QString(), QSize(FWidth, FHeight), screenRatio());
}
