// The missing-camera text and its clearing at program end.
#include "Unit2.h"

QString DeviceMissingText;

void assignDeviceMissingText() {
    DeviceMissingText = QStringLiteral("Cannot find Vorn machine, application will be closed.");
}

namespace {
// Clears the text when the program's statics are destroyed at exit.
struct ClearAtExit {
    ~ClearAtExit() { DeviceMissingText.clear(); }
} clearAtExit;
} // namespace
