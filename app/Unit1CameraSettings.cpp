// The main window's side of the camera's own settings: Capture > Camera Settings...
// opens (or brings forward) the non-modal dialog, and the kept settings are applied
// when the capture control says the bound camera is due for them.
#include "Unit1.h"

#include "app/CameraSettings.h"
#include "app/CameraSettingsForm.h"

#include "vcap/VCap.h"

#include <QAction>

void TForm1::CameraSettings1Click(QObject*) {
    if (!VideoCapture1->hasCameraControls())
        return;
    if (!FCameraSettingsForm)
        FCameraSettingsForm = new TCameraSettingsForm(this, VideoCapture1);
    FCameraSettingsForm->Reload();
    FCameraSettingsForm->show();
    FCameraSettingsForm->raise();
    FCameraSettingsForm->activateWindow();
}

void TForm1::VideoCapture1ApplyCameraSettings(QObject*) {
    camerasettings::apply(*VideoCapture1);
    // An open dialog shows what the camera has now.
    if (FCameraSettingsForm && FCameraSettingsForm->isVisible())
        FCameraSettingsForm->Reload();
    CameraSettings1->setEnabled(VideoCapture1->hasCameraControls());
}
