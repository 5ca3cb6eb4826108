// printf-style fixed-point formatting with the locale's decimal separator.
#include "LocaleFormat.h"

#include <QLocale>

QString formatFixed(double value, int width, int decimals) {
    // printf always writes '.', whatever the process's C locale, because Qt's
    // asprintf does its own number formatting; only the separator is swapped.
    QString text = QString::asprintf("%*.*f", width, decimals, value);
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}
