// The capture program's entry: the command line, the application with COM on the
// GUI thread, the media framework's classes, the main window and the message loop.
#include "AppLog.h"
#include "CommandLine.h"
#include "Unit1.h"

#include "platform/com/com.h"
#include "platform/dshow/registration.h"
#include "platform/vcl/application.h"
#include "platform/win/registry.h"
#include "platform/win/steptiming.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

QtMessageHandler g_qtHandler = nullptr;

const char kNoDisplay[] = "capture: no display (DISPLAY or WAYLAND_DISPLAY not set, or the "
                          "display cannot be opened)\n";

// Qt ends a program whose display cannot be opened with abort() (status 134, a
// core dump) and advice to reinstall it; the operator learns the real cause and a
// script a status of its own.
void endWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        std::fputs(kNoDisplay, stderr);
        std::fflush(stderr);
        std::_Exit(ExitNoDisplay);
    }
    if (g_qtHandler)
        g_qtHandler(type, context, text);
}

// Without any display named, Qt would only find that out after its own warnings.
bool noDisplayNamed(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0 ||
            std::strcmp(argv[i], "-display") == 0)
            return false;
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
           qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv) {
    // Before the application object: without a display it would abort, and help,
    // version and a wrong option need none.
    const int answered = answerCommandLine(argc, argv, CAPTURE_VERSION, std::cout, std::cerr);
    if (answered >= 0)
        return answered;
    installLogLevelFilter();
#if defined(__GLIBC__)
    // Pictures (frames, the view's screen-size picture) are megabytes each and come
    // and go with every Freeze. A fixed threshold keeps each of them in its own
    // mapping, returned to the system when freed; glibc's sliding threshold would
    // move them into the heap, where freed holes stay resident.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    if (noDisplayNamed(argc, argv)) {
        std::fputs(kNoDisplay, stderr);
        return ExitNoDisplay;
    }
    g_qtHandler = qInstallMessageHandler(endWithoutDisplay);
    // Litter of this user's killed runs (private copies of the settings file).
    registry::removeLitter();
    StepTimer timing("start");
    QApplication qtApp(argc, argv);
    timing.step("application");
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
    int exitCode = ExitOk;
    {
        TForm1 form;
        timing.step("main-window");
        if (!Application->Terminated()) {
            form.show();
            timing.step("show");
            exitCode = Application->Run();
        }
        // The missing-camera box has been answered and the program ends: a script or
        // a desktop's launcher learns why from the status.
        if (form.cameraMissing())
            exitCode = ExitNoCamera;
    }
    // Settings that met another program's lock while the window was open: the
    // window has gone, so a short wait holds nobody up.
    if (!registry::flushPending(2000) && !registry::lastError().isEmpty())
        std::cerr << "capture: " << registry::lastError().toStdString() << '\n';
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitCode;
}
