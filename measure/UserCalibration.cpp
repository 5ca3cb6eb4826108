// The operator's calibration in the per-user registry.
#include "measure/UserCalibration.h"

#include "measure/LensCalibration.h"
#include "measure/Lenses.h"
#include "measure/MeasureLog.h"
#include "measure/OperatorNotice.h"

#include "platform/win/registry.h"

#include <algorithm>

// Stores one scale per lens in the registry, as text, together with the day it was made. The lens
// index selects a pair of value names under this key, and reading, writing and clearing all work
// on that pair. A stored scale is checked on every read; one that fails gives the same empty
// result as none at all, with a log warning each time and a notice to the operator once per lens
// in a run.
const char UserCalibrationKey[] = "software\\vorn\\capture\\Calibration";

namespace {
// An index outside 0 to 2 is moved to the nearest lens, so 5 reads, writes or clears the values of
// lens 2.
QString valueName(int lens) {
    return QLatin1String(LensCalibrationKeys[std::clamp(lens, 0, 2)]);
}
QString dateName(int lens) {
    return valueName(lens) + QStringLiteral("_date");
}
} // namespace

TUserCalibration readUserCalibration(int lens) {
    const QString key = QLatin1String(UserCalibrationKey);
    const std::optional<QString> text = registry::readString(key, valueName(lens));
    // A missing or empty value is the normal case of a lens without its own calibration, so it
    // passes without a warning.
    if (!text || text->isEmpty())
        return {};
    bool ok = false;
    const double mm = text->toDouble(&ok); // QString::toDouble is C notation
    if (!ok || !saneMmPerDivision(mm)) {
        qCWarning(lcMeasure).noquote() << "registry" << key << valueName(lens) << "=" << *text
                                       << "is no usable calibration; the lens keeps its default";
        // A lens that silently measured with another scale than the operator's own.
        noticeOnce(QStringLiteral("calibration ") + valueName(lens),
                   QStringLiteral("Your calibration of %1 (%2=%3) refused (%4); %1 measures "
                                  "with its default scale")
                       .arg(lensCaptionText(lens), valueName(lens), *text,
                            ok ? QStringLiteral("outside 0.001 to 100 mm per division")
                               : QStringLiteral("not a number of millimetres with a '.'")));
        return {};
    }
    TUserCalibration c;
    c.MmPerDivision = mm;
    // A missing or unreadable date gives an invalid QDate, but the scale is still used.
    c.Date = QDate::fromString(registry::readString(key, dateName(lens)).value_or(QString()),
                               Qt::ISODate);
    return c;
}

bool writeUserCalibration(int lens, double mmPerDivision, const QDate& date) {
    // Seventeen significant digits bring back exactly the same double when the text is read again.
    return registry::writeStrings(QLatin1String(UserCalibrationKey),
                                  {{valueName(lens), QString::number(mmPerDivision, 'g', 17)},
                                   {dateName(lens), date.toString(Qt::ISODate)}});
}

bool clearUserCalibration(int lens) {
    const QString key = QLatin1String(UserCalibrationKey);
    // Both deletions run before the results are combined, so a failure of the first does not leave
    // the date untried.
    const bool value = registry::deleteValue(key, valueName(lens));
    const bool date = registry::deleteValue(key, dateName(lens));
    return value && date;
}
