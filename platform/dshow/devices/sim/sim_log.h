// The logging category of the simulated cameras ("capture.sim"). Quiet by default: warnings
// only; debug detail with QT_LOGGING_RULES="capture.sim.debug=true".
#pragma once

#include <QLoggingCategory>

namespace devices {
Q_DECLARE_LOGGING_CATEGORY(lcSim)
} // namespace devices
