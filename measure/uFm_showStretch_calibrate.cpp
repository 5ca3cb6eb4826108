// The measurement view's calibration keys: K calibrates the lens in force from the
// completed measurement (or, left without OK, checks it), Shift+K returns that lens
// to its default. The operator's calibration goes to the per-user registry.
#include "uFm_showStretch.h"

#include "CalibrateDialog.h"
#include "Lenses.h"
#include "MeasureLog.h"
#include "UserCalibration.h"

#include "platform/win/messages.h"
#include "platform/win/msgbox.h"

#include <QDate>

void TFm_showStretch::calibrateLens() {
    if (FMeasuring || FResults.empty()) {
        qCInfo(lcMeasure) << "K: no completed measurement to calibrate with";
        return;
    }
    const int lens = currentLens();
    TCalibrateDialog dialog(this, lensCaptionText(lens), FResults.last().Pixels,
                            FResults.last().Millimetres, FCalibrationSource, FHeight);
    const int outcome = runCalibrateDialog(dialog);
    if (outcome == TCalibrateDialog::DefaultChosen) {
        resetLensCalibration();
        return;
    }
    if (outcome != QDialog::Accepted)
        return;
    const std::optional<double> mm = dialog.mmPerDivision();
    if (!mm)
        return;
    if (!writeUserCalibration(lens, *mm, QDate::currentDate()))
        qCWarning(lcMeasure).noquote()
            << "the calibration of" << lensCaptionText(lens) << "could not be stored";
    else
        qCInfo(lcMeasure).noquote()
            << lensCaptionText(lens) << "calibrated:" << *mm << "mm per division";
    ApplyLens();
}

// Shift+K: a calibration is the operator's work of minutes; a slipped key must not
// throw it away.
void TFm_showStretch::askResetLensCalibration() {
    const int lens = currentLens();
    if (!readUserCalibration(lens).valid())
        return resetLensCalibration();
    const QString text =
        QStringLiteral("Remove the calibration of %1 (%2) and return to its default?")
            .arg(lensCaptionText(lens), FCalibrationSource);
    if (MessageBox(::windowHandle(this), text, QStringLiteral("Calibration"),
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        resetLensCalibration();
}

void TFm_showStretch::resetLensCalibration() {
    const int lens = currentLens();
    if (!clearUserCalibration(lens))
        qCWarning(lcMeasure).noquote()
            << "the calibration of" << lensCaptionText(lens) << "could not be removed";
    ApplyLens();
}
