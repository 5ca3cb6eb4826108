// The capture program's entry: the application with COM on the GUI thread, the
// media framework's classes, the main window and the message loop.
#include "Unit1.h"

#include "platform/com/com.h"
#include "platform/dshow/registration.h"
#include "platform/vcl/application.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    // The window ends the program through the quit request or its own closing.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RegisterMediaClasses();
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
