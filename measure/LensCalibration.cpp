// Parsing the per-lens calibration of set.ini and the scale that follows from it.
#include "measure/LensCalibration.h"

#include "measure/Lenses.h"
#include "measure/MeasureLog.h"

#include <algorithm>
#include <charconv>
#include <cmath>

const char* const LensCalibrationKeys[3] = {"scale50", "scale250", "scale650"};

namespace {

std::function<TLensCalibration()>& provider() {
    static std::function<TLensCalibration()> p;
    return p;
}

// A plain decimal number ("0.3", "1.25e-1"), spaces around it allowed; 0 when the
// text is anything else or not a positive finite number.
double positiveNumber(const QString& text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty())
        return 0;
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0)
        return 0;
    return value;
}

} // namespace

bool TLensCalibration::fromSetIni(int index) const {
    return index >= 0 && index < 3 && MmPerDivision[index] > 0;
}

TLensCalibration parseLensCalibration(const QString texts[3]) {
    TLensCalibration calibration;
    for (int i = 0; i < 3; ++i) {
        if (texts[i].isEmpty())
            continue;
        calibration.MmPerDivision[i] = positiveNumber(texts[i]);
        if (calibration.MmPerDivision[i] <= 0)
            qCWarning(lcMeasure).noquote()
                << "set.ini:" << LensCalibrationKeys[i] << "=" << texts[i]
                << "is not a positive number of millimetres; the lens keeps its built-in scale";
    }
    return calibration;
}

double lensScale(int index, int height, const TLensCalibration& calibration) {
    const int i = std::clamp(index, 0, 2);
    if (!calibration.fromSetIni(i))
        return lensScale(i, height);
    const long double division = static_cast<long double>(height) / 5.0L;
    return static_cast<double>(static_cast<long double>(calibration.MmPerDivision[i]) / division);
}

void setLensCalibrationProvider(std::function<TLensCalibration()> p) {
    provider() = std::move(p);
}

TLensCalibration currentLensCalibration() {
    return provider() ? provider()() : TLensCalibration{};
}
