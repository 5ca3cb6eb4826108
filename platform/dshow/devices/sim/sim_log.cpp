// The logging category of the simulated cameras.
#include "platform/dshow/devices/sim/sim_log.h"

namespace devices {
Q_LOGGING_CATEGORY(lcSim, "capture.sim", QtWarningMsg)
} // namespace devices
