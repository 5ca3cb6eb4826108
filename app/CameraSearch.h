// The search for the microscope camera among the video input devices: the first
// device whose path carries the camera's USB vendor id and one of its product ids.
#pragma once

#include <QString>

struct CameraSearchResult {
    bool found = false;
    // The camera's friendly name; without a camera, the name of the last device
    // looked at (empty when there was none).
    QString name;
    QString path;
};

CameraSearchResult findMicroscopeCamera();
