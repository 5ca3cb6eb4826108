// The lens table and the calibration caption.
#include "Lenses.h"

#include <algorithm>

namespace {
const TLensRow kRows[3] = {{"50X", 1.0L}, {"110X", 0.3L}, {"200X", 0.13L}};
int clampIndex(int index) {
    return std::clamp(index, 0, 2);
}
} // namespace

QString lensCaptionText(int index) {
    static const char* const captions[3] = {"50X", "250X", "650X"};
    return QLatin1String(captions[clampIndex(index)]);
}

const TLensRow& lensRow(int index) {
    return kRows[clampIndex(index)];
}

double lensScale(int index, int height) {
    // Extended precision as the calibration was worked out, stored as a double.
    const long double division = static_cast<long double>(height) / 5.0L;
    return static_cast<double>(lensRow(index).MmPerDivision / division);
}

QString lensCaption(int index, const TCalibrationTexts& texts) {
    const QString* h[3] = {&texts.H50, &texts.H110, &texts.H200};
    const QString* w[3] = {&texts.W50, &texts.W110, &texts.W200};
    const int i = clampIndex(index);
    // Multi-argument arg() substitutes in one pass, so a "%1" inside a text stays.
    return QStringLiteral("HOR. %1/DIV   VERT. %2/DIV").arg(*h[i], *w[i]);
}
