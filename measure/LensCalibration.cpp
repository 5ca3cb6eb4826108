// Parsing the per-lens calibration of set.ini and the scale that follows from it.
#include "measure/LensCalibration.h"

#include "measure/Lenses.h"
#include "measure/MeasureLog.h"
#include "measure/OperatorNotice.h"

#include <algorithm>
#include <charconv>
#include <cmath>

const char* const LensCalibrationKeys[3] = {"scale50", "scale250", "scale650"};
// Lens 0 has the same name in both tables, so the fallback to an alias matters for lenses 1 and 2
// only.
const char* const LensCalibrationAliases[3] = {"scale50", "scale110", "scale200"};

namespace {

std::function<TLensCalibration()>& provider() {
    static std::function<TLensCalibration()> p;
    return p;
}

// A plain decimal number ("0.3", "1.25e-1"), spaces around it allowed; NaN when the
// text is anything else.
double plainNumber(const QString& text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    // from_chars ignores the locale, so the point is the decimal sign everywhere; it takes no
    // leading '+'.
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    // The whole text must be used up: "0,3" stops at the comma and is refused instead of being
    // read as 0. The finite test is needed because "inf" and "nan" parse without an error.
    if (bytes.isEmpty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nan("");
    return value;
}

void refuse(int lens, const QString& text, const char* why) {
    const QString message =
        QStringLiteral("set.ini: %1=%2 refused (%3); %4 keeps its built-in scale")
            .arg(QLatin1String(LensCalibrationKeys[lens]), text, QLatin1String(why),
                 lensCaptionText(lens));
    qCWarning(lcMeasure).noquote() << message;
    noticeOnce(QStringLiteral("set.ini ") + QLatin1String(LensCalibrationKeys[lens]), message);
}

} // namespace

bool saneMmPerDivision(double mm) {
    return std::isfinite(mm) && mm >= MinMmPerDivision && mm <= MaxMmPerDivision;
}

// The index is tested before the array is read, and 0 marks a lens without a calibration.
bool TLensCalibration::fromSetIni(int index) const {
    return index >= 0 && index < 3 && MmPerDivision[index] > 0;
}

// Each lens is judged alone: a refused text leaves its entry at 0 and the other two still count.
TLensCalibration parseLensCalibration(const QString texts[3]) {
    TLensCalibration calibration;
    for (int i = 0; i < 3; ++i) {
        if (texts[i].isEmpty())
            continue;
        const double value = plainNumber(texts[i]);
        // Tested before the range so that the reason fits: "0" or "abc" is no positive number,
        // while "150" is one but lies outside the range.
        if (std::isnan(value) || value <= 0)
            refuse(i, texts[i], "not a positive number of millimetres with a '.'");
        else if (!saneMmPerDivision(value))
            refuse(i, texts[i], "outside 0.001 to 100 mm per division");
        else
            calibration.MmPerDivision[i] = value;
    }
    return calibration;
}

TLensCalibration lensCalibrationFromSetIni(const QStringList& keyNames,
                                           const std::function<QString(const QString&)>& value) {
    auto named = [&](const char* key) {
        return keyNames.contains(QLatin1String(key), Qt::CaseInsensitive);
    };
    QString texts[3];
    for (int i = 0; i < 3; ++i) {
        // The caption key wins by being present, even with an empty value: an empty scale250 hides
        // scale110, and the lens keeps its built-in scale.
        const char* key =
            named(LensCalibrationKeys[i]) ? LensCalibrationKeys[i] : LensCalibrationAliases[i];
        // The alias was chosen without knowing that it exists; if it doesn't, the text stays
        // empty, which means built-in.
        if (named(key))
            texts[i] = value(QLatin1String(key));
    }
    QStringList unknown;
    for (const QString& name : keyNames) {
        // Names already reported are skipped regardless of case, so a repeated key gives one
        // warning.
        if (!name.startsWith(QLatin1String("scale"), Qt::CaseInsensitive) ||
            unknown.contains(name, Qt::CaseInsensitive))
            continue;
        bool known = false;
        for (int i = 0; i < 3; ++i)
            known =
                known ||
                name.compare(QLatin1String(LensCalibrationKeys[i]), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String(LensCalibrationAliases[i]), Qt::CaseInsensitive) == 0;
        if (known)
            continue;
        unknown << name;
        qCWarning(lcMeasure).noquote()
            << "set.ini: unknown key" << name
            << "ignored; the lens keys are scale50, scale250 (or scale110), scale650 (or scale200)";
    }
    return parseLensCalibration(texts);
}

// Works in extended precision and rounds once at the end, as the built-in lensScale() does. For
// 0.25 mm per division at height 1000 a division is 200 px, giving 0.00125 mm per pixel.
double scaleOfDivision(double mmPerDivision, int height) {
    const long double division = static_cast<long double>(height) / 5.0L;
    return static_cast<double>(static_cast<long double>(mmPerDivision) / division);
}

double lensScale(int index, int height, const TLensCalibration& calibration) {
    // Clamped as in the lens table, so an index out of range takes the nearest lens in both
    // branches.
    const int i = std::clamp(index, 0, 2);
    if (!calibration.fromSetIni(i))
        return lensScale(i, height);
    return scaleOfDivision(calibration.MmPerDivision[i], height);
}

void setLensCalibrationProvider(std::function<TLensCalibration()> p) {
    provider() = std::move(p);
}

// The provider is asked on each call and nothing is kept here; without one all entries are 0, so
// each lens has its built-in scale.
TLensCalibration currentLensCalibration() {
    return provider() ? provider()() : TLensCalibration{};
}
