// The capture program's entry: the application with COM on the GUI thread, the
// media framework's classes, the main window and the message loop.
#include "Unit1.h"

#include "platform/com/com.h"
#include "platform/dshow/registration.h"
#include "platform/vcl/application.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    // The name the settings, the X11 window class and the desktop entry go by; a
    // desktop shell groups the windows under the entry's name and icon. No display
    // name: Qt would append it to every window title, and the main window's caption
    // is set.ini's Caption exactly (the desktop entry's Name shows in the shell).
    QApplication::setApplicationName(QStringLiteral("capture"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vorn.capture"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/app/icons/48x48/org.vorn.capture.png"));
    icon.addFile(QStringLiteral(":/app/icons/256x256/org.vorn.capture.png"));
    QApplication::setWindowIcon(icon);
    // The window ends the program through the quit request or its own closing.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    registerMediaClasses();
    int exitCode = 0;
    {
        TForm1 form;
        if (!Application->Terminated()) {
            form.show();
            exitCode = Application->Run();
        }
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitCode;
}
