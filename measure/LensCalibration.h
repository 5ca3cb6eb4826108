// Calibration of the three lenses: the administrator's default in set.ini (keys
// scale50, scale250 or scale110, scale650 or scale200: millimetres of one grid
// division, a fifth of the view's height) and the sane range every calibration
// must lie in. A lens without a usable value keeps the built-in scale of the lens
// table, to the last bit. The operator's own calibration is in UserCalibration.h.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Millimetres per division a calibration may give: a field between a few
// micrometres and metres. Anything outside is refused.
inline constexpr double MinMmPerDivision = 0.001;
inline constexpr double MaxMmPerDivision = 100.0;
bool saneMmPerDivision(double mm);

struct TLensCalibration {
    // Millimetres per division by lens index (0: 50X, 1: 250X, 2: 650X); 0 where
    // the lens table's own value applies.
    double MmPerDivision[3] = {0, 0, 0};
    bool fromSetIni(int index) const;
};

// The set.ini keys by lens index, named after the on-screen captions, and the
// same keys named after the lens texts burned into the result (and the h/w keys).
extern const char* const LensCalibrationKeys[3];
extern const char* const LensCalibrationAliases[3];

// Reads the three texts as set.ini holds them. An absent or empty text means the
// built-in value; so does one that is not a finite number with a decimal point '.'
// inside the sane range, and that one is logged on capture.measure and shown to
// the operator once (OperatorNotice.h).
TLensCalibration parseLensCalibration(const QString texts[3]);

// The calibration of set.ini given its key names (in file order) and a lookup of a
// key's value: each lens takes its caption key, or its alias when that is absent.
// Every other key starting with "scale" is logged once as unknown.
TLensCalibration lensCalibrationFromSetIni(const QStringList& keyNames,
                                           const std::function<QString(const QString&)>& value);

// Millimetres per picture pixel: the calibrated mm per division over the exact
// Height / 5, or lensScale(index, height) where the lens is not calibrated.
double lensScale(int index, int height, const TLensCalibration& calibration);
double scaleOfDivision(double mmPerDivision, int height);

// The calibration every new measurement view takes (the main window installs it at
// start-up, as this folder may not reach up to it); none calibrated without one.
// GUI thread only.
void setLensCalibrationProvider(std::function<TLensCalibration()> provider);
TLensCalibration currentLensCalibration();
