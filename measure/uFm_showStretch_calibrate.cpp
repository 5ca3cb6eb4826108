// The measurement view's calibration keys: K calibrates the lens in force from the
// completed measurement (or, left without OK, checks it), Shift+K returns that lens
// to its default. The operator's calibration goes to the per-user registry.
#include "uFm_showStretch.h"

#include "CalibrateDialog.h"
#include "Lenses.h"
#include "MeasureLog.h"
#include "UserCalibration.h"

#include <QDate>

void TFm_showStretch::calibrateLens() {
    if (FMeasuring || !FHasResult) {
        qCInfo(lcMeasure) << "K: no completed measurement to calibrate with";
        return;
    }
    const int lens = currentLens();
    TCalibrateDialog dialog(this, lensCaptionText(lens), FLastResult.Pixels,
                            FLastResult.Millimetres, FCalibrationSource, FHeight);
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

void TFm_showStretch::resetLensCalibration() {
    const int lens = currentLens();
    if (!clearUserCalibration(lens))
        qCWarning(lcMeasure).noquote()
            << "the calibration of" << lensCaptionText(lens) << "could not be removed";
    ApplyLens();
}
