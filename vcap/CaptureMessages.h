// Messages posted to the capture control's window.
#pragma once

#include "platform/win/messages.h"

inline constexpr UINT WM_GRAPHNOTIFY = WM_USER + 1;   // graph events are queued
inline constexpr UINT WM_SAMPLEGRABBED = WM_USER + 2; // the armed grab copied a frame
inline constexpr UINT WM_FRAMERENDERED = WM_USER + 3; // a sample passed the grabber
