// The back end's logging category and the warnings a person can act on.
#include "platform/dshow/devices/v4l2/v4l2_log.h"

#include <cerrno>
#include <cstring>

namespace devices::v4l2 {

// Only warnings and above are logged by default, so the back end's qCDebug detail stays silent
// until logging rules enable this category.
Q_LOGGING_CATEGORY(lcV4l2, "capture.v4l2", QtWarningMsg)

void warnOpenFailure(const QString& path, int error) {
    // strerror takes positive codes, so the sign is flipped: -EACCES is looked up as EACCES.
    const QString reason = QString::fromLocal8Bit(std::strerror(-error));
    // The tests compare with negated constants; a positive errno would match neither and get the
    // plain message.
    if (error == -EACCES || error == -EPERM)
        qCWarning(lcV4l2).noquote()
            << QStringLiteral("cannot open %1: %2. Camera devices belong to the 'video' group: "
                              "add the user to it (sudo usermod -aG video $USER) and log in again.")
                   .arg(path, reason);
    else if (error == -EBUSY)
        qCWarning(lcV4l2).noquote()
            << QStringLiteral("cannot use %1: %2. Another program is using the camera.")
                   .arg(path, reason);
    else
        qCWarning(lcV4l2).noquote() << QStringLiteral("cannot open %1: %2").arg(path, reason);
}

} // namespace devices::v4l2
