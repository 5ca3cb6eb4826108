// The division label of the lens panel and the burned-in picture: set.ini's text
// while the lens has its built-in scale, else worked out from the scale in use and
// naming where that scale came from, so the picture never states another scale.
#pragma once

#include "CalibrationTexts.h"

#include <QString>

// `scale` millimetres per picture pixel on a picture `width` x `height`, `source`
// the scale's origin ("calibrated 2026-12-18", "set.ini", "built-in").
QString divisionLabel(int lens, const TCalibrationTexts& texts, double scale, int width, int height,
                      const QString& source);
