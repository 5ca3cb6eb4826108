// Optional calibration of the three lenses from set.ini: keys scale50, scale250 and
// scale650 give the millimetres of one grid division (a fifth of the view's
// height) for the lenses captioned "50X", "250X" and "650X". A lens without a
// usable value keeps the built-in scale of the lens table, to the last bit.
#pragma once

#include <QString>

#include <functional>

struct TLensCalibration {
    // Millimetres per division by lens index (0: 50X, 1: 250X, 2: 650X); 0 where
    // the lens table's own value applies.
    double MmPerDivision[3] = {0, 0, 0};
    bool fromSetIni(int index) const;
};

// The set.ini keys, by lens index.
extern const char* const LensCalibrationKeys[3];

// Reads the three texts as set.ini holds them. An absent or empty text means the
// built-in value; so does one that is not a positive finite number with a decimal
// point '.', and that one is named once on capture.measure.
TLensCalibration parseLensCalibration(const QString texts[3]);

// Millimetres per picture pixel: the calibrated mm per division over the exact
// Height / 5, or lensScale(index, height) where the lens is not calibrated.
double lensScale(int index, int height, const TLensCalibration& calibration);

// The calibration every new measurement view takes (the main window installs it at
// start-up, as this folder may not reach up to it); none calibrated without one.
// GUI thread only.
void setLensCalibrationProvider(std::function<TLensCalibration()> provider);
TLensCalibration currentLensCalibration();
