// The six calibration texts of set.ini (keys h50, w50, h110, w110, h200, w200)
// that the measurement view shows in its lens panel. The main window reads them at
// start-up and hands them in, as this folder may not reach up to the main window.
#pragma once

#include <QString>

#include <functional>

struct TCalibrationTexts {
    QString H50, W50;
    QString H110, W110;
    QString H200, W200;
};

// Installs the source every new measurement view takes its texts from (the main
// window calls this once at start-up); an empty function makes the texts empty.
// GUI thread only.
void setCalibrationTextsProvider(std::function<TCalibrationTexts()> provider);
// The provider's texts, or empty texts when none is installed.
TCalibrationTexts currentCalibrationTexts();
