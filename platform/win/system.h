// Small system services: the tick counter, file existence, starting programs, and
// the screen size host. Tests replace the tick source, the program starter and the
// screen size through the setters here.
#pragma once

#include "platform/types/types.h"

#include <QSize>
#include <QString>

#include <functional>

class QScreen;

// Milliseconds since an arbitrary start, 32 bits, wrapping.
DWORD GetTickCount();
// Replaces the tick source; an empty function restores the real clock.
void setTickCountSource(std::function<DWORD()> source);

bool FileExists(const QString& path);

inline constexpr UINT SW_HIDE = 0;
inline constexpr UINT SW_SHOWNORMAL = 1;
inline constexpr UINT SW_SHOWMAXIMIZED = 3;
inline constexpr UINT SW_SHOW = 5;
inline constexpr UINT ERROR_FILE_NOT_FOUND = 2;
inline constexpr UINT ERROR_PATH_NOT_FOUND = 3;
inline constexpr UINT ERROR_BAD_FORMAT = 11;

// Splits a command line the way the platform's programs split theirs: white space
// separates arguments, double quotes group, 2n backslashes before a quote give n
// backslashes and a quote that groups, 2n+1 give n backslashes and a literal quote.
QStringList splitCommandLine(const QString& commandLine);

// Starts the program named by the command line's first argument with the rest as
// its arguments, directly (no shell) and detached. Backslashes in the program's
// path separate folders, as they do on the platform the command lines come from. More than 31 on
// success; 0 for an empty command line, ERROR_FILE_NOT_FOUND when the program cannot be started.
UINT WinExec(const QString& commandLine, UINT showCmd);
// Replaces the program starter (tests record command lines); empty restores it.
void setWinExecHandler(std::function<UINT(const QString& commandLine, UINT showCmd)> handler);

// Size of a screen in device pixels, the primary one when none is named (a test
// override when set).
QSize screenSize(const QScreen* screen = nullptr);
// Fixes the screen size for tests; an empty size restores the real screen.
void setScreenSizeOverride(QSize size);
// False where the window system keeps window positions to itself (Wayland): there
// a program's move() is not asked for at all, and a full-screen request stands in
// for placing a window at a screen's origin.
bool platformPlacesWindows();
