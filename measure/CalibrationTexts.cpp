// The process-wide source of the set.ini calibration texts for new views.
#include "CalibrationTexts.h"

namespace {
std::function<TCalibrationTexts()>& provider() {
    static std::function<TCalibrationTexts()> p;
    return p;
}
} // namespace

void setCalibrationTextsProvider(std::function<TCalibrationTexts()> p) {
    provider() = std::move(p);
}

TCalibrationTexts currentCalibrationTexts() {
    return provider() ? provider()() : TCalibrationTexts{};
}
