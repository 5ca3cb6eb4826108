// The simulated cameras, switched on by the environment variable
// CAPTURE_SIMULATED_CAMERAS: a comma-separated list of preset names (microscope,
// microscope-c212, webcam, yuy2-only, unconvertible, dv), listed in that order, each
// with optional scripted faults ("microscope:unplug=5s,replug=8s", fault_script.h).
// Read by the device enumerator (through the simulated provider) only.
#pragma once

#include "platform/dshow/devices/device.h"
#include "platform/dshow/devices/sim/fault_script.h"

#include <QStringList>

namespace devices {

// The preset names known, in a fixed order.
QStringList simulatedPresetNames();

// A new device of the preset (null for an unknown name). `instance` numbers the
// devices of one list so that repeated presets get distinct device paths.
std::shared_ptr<CaptureDevice> makeSimulatedDevice(const QString& preset, int instance);
// The same with scripted faults (see fault_script.h), timed from its first Start.
std::shared_ptr<CaptureDevice> makeSimulatedDevice(const QString& preset, int instance,
                                                   std::vector<FaultStep> faults);

// The provider that reads CAPTURE_SIMULATED_CAMERAS each time it lists its devices
// (unknown names are skipped; a device object stays the same while its entry does,
// and is forgotten when a listing no longer has it).
std::shared_ptr<DeviceProvider> simulatedProvider();

} // namespace devices
