// Window handles and posted messages. A handle is an id from a thread-safe table
// of live windows, never a pointer; PostMessage may be called from any thread and
// the message reaches the window's handler on the GUI thread, in posting order.
#pragma once

#include "platform/types/types.h"

#include <functional>

class QObject;
class QWidget;

using HWND = std::uintptr_t; // 0 is no window
using OAHWND = std::intptr_t;

inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_USER = 0x0400;

// Handler of a window's messages, called on the GUI thread.
using MessageHandler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

// The handle of `window`, registering it on first request. Its messages go to the
// handler set with setMessageHandler (none: they are dropped). The handle dies with
// the object. GUI thread only.
HWND windowHandle(QObject* window);

// Routes the messages of `window` (registering it if needed) to `handler`. GUI thread only.
HWND setMessageHandler(QObject* window, MessageHandler handler);

// The object behind a live handle, null for an unknown or destroyed one. GUI thread only.
QObject* windowObject(HWND hwnd);
QWidget* windowWidget(HWND hwnd);

// True while hwnd names a live window. Any thread.
bool IsWindow(HWND hwnd);

// Queues a message for hwnd's handler. Any thread. False, and nothing queued, for an
// unknown or destroyed handle.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Calls hwnd's handler at once. GUI thread only. 0 for an unknown handle.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The handle of the application's active window, 0 when it has none. GUI thread only.
HWND GetForegroundWindow();
