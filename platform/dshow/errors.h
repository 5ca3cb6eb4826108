// Graph event codes and small constants of the media framework, with their
// standard values; its result codes (VFW_..., the device codes) are in
// platform/types/hresult.h, which this header includes.
#pragma once

#include "platform/types/hresult.h"

// Graph event codes (IMediaEvent::GetEvent)
inline constexpr LONG EC_COMPLETE = 0x01;    // param1: HRESULT, param2: unused
inline constexpr LONG EC_USERABORT = 0x02;   // no parameters
inline constexpr LONG EC_ERRORABORT = 0x03;  // param1: HRESULT of the failure, param2: 0
inline constexpr LONG EC_DEVICE_LOST = 0x1F; // param1: IUnknown of the device's filter
                                             // (released by FreeEventParams); param2: 0
                                             // removed, 1 returned
inline constexpr LONG EC_DISPLAY_CHANGED = 0x16;

// IIPDVDec display codes: decoded picture size of a DV stream
inline constexpr int DVRESOLUTION_FULL = 1000;    // 720 x 576
inline constexpr int DVRESOLUTION_HALF = 1001;    // 360 x 288
inline constexpr int DVRESOLUTION_QUARTER = 1002; // 180 x 144
inline constexpr int DVRESOLUTION_DC = 1003;      // 88 x 72

// Automation-style booleans of IVideoWindow
inline constexpr LONG OATRUE = -1;
inline constexpr LONG OAFALSE = 0;

// Window styles understood by IVideoWindow::put_WindowStyle
inline constexpr LONG WS_CHILD = 0x40000000;
inline constexpr LONG WS_CLIPSIBLINGS = 0x04000000;
inline constexpr LONG WS_CLIPCHILDREN = 0x02000000;
inline constexpr LONG WS_VISIBLE = 0x10000000;
inline constexpr LONG WS_OVERLAPPEDWINDOW = 0x00CF0000;
