// The three lenses of the measurement view: what each stands for on the picture
// (millimetres per grid division) and the texts that go with it. Rows are tested in
// order; the last row also applies when no lens is selected.
#pragma once

#include "CalibrationTexts.h"

#include <QString>

struct TLensRow {
    const char* LensText;      // burned into the result
    long double MmPerDivision; // one grid division is Height / 5 picture pixels
};

// The caption under the lens's radio button ("50X", "250X", "650X").
QString lensCaptionText(int index);

// Index 0 for jr50, 1 for jr250, 2 for jr650 or none selected.
const TLensRow& lensRow(int index);

// Millimetres per picture pixel: mm per division over the exact Height / 5.
double lensScale(int index, int height);

// "HOR. <h>/DIV   VERT. <w>/DIV" with the texts of the lens's set.ini keys, inserted
// as they are.
QString lensCaption(int index, const TCalibrationTexts& texts);
