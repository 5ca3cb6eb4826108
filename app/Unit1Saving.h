// What the main window's saves share: the measurement result's filter index, the
// names of the three variants, and the logged run of one save.
#pragma once

#include "AppLog.h"

#include "platform/vcl/application.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>

#include <exception>

namespace saving {

// The save dialog's filter index of the measurement result; saving it is journalled.
inline constexpr int MeasureResultVariant = 3;

inline const char* variantName(int filterIndex) {
    switch (filterIndex) {
    case 2:
        return "max. size";
    case MeasureResultVariant:
        return "measure result";
    default:
        return "as grabbed";
    }
}

// Runs one save and logs it (or its failure, which then goes on to the error box), so
// the log tells which file holds which picture and how long writing it took.
template <class Save>
inline void loggedSave(const char* format, int filterIndex, const QString& path, Save save) {
    QElapsedTimer timer;
    timer.start();
    try {
        save();
    } catch (const std::exception& e) {
        qCInfo(lcApp).noquote() << "save failed:" << format << variantName(filterIndex) << path
                                << "-" << TApplication::messageOf(e);
        throw;
    }
    qCInfo(lcApp).noquote() << "saved" << format << variantName(filterIndex) << path
                            << QFileInfo(path).size() << "bytes in" << timer.elapsed() << "ms";
}
} // namespace saving
