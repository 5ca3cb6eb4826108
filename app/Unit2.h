// The text shown when the microscope camera cannot be found. It is assigned when
// the main window asks for it during start-up and cleared when the program ends.
#pragma once

#include <QString>

extern QString DeviceMissingText;

// Gives DeviceMissingText its wording.
void assignDeviceMissingText();
