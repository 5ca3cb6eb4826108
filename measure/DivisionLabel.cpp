// The division label: one horizontal division is Width div 7 pixels, one vertical
// division Height / 5 pixels, as the grid draws them.
#include "DivisionLabel.h"

#include "Lenses.h"
#include "LocaleFormat.h"

QString divisionLabel(int lens, const TCalibrationTexts& texts, double scale, int width, int height,
                      const QString& source) {
    // set.ini's words describe the built-in scale only.
    if (height <= 0 || scale == lensScale(lens, height))
        return lensCaption(lens, texts);
    const double horizontal = scale * (width / 7);
    const double vertical = scale * (height / 5.0);
    return QStringLiteral("HOR. %1mm/DIV   VERT. %2mm/DIV (%3)")
        .arg(formatFixed(horizontal, 0, 2), formatFixed(vertical, 0, 2), source);
}
