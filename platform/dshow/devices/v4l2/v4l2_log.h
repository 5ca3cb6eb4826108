// The logging category of the V4L2 back end ("capture.v4l2"): warnings a person
// can act on (rights, a busy camera), debug detail otherwise.
#pragma once

#include <QLoggingCategory>

namespace devices::v4l2 {
Q_DECLARE_LOGGING_CATEGORY(lcV4l2)

// Logs why a node could not be opened or taken, with its path; permission
// failures name the 'video' group, a busy device the other program. error: -errno.
void warnOpenFailure(const QString& path, int error);
} // namespace devices::v4l2
