// Result codes, graph event codes and small constants of the media framework,
// with their standard values (callers compare and show them in hexadecimal).
#pragma once

#include "platform/com/hresult.h"

// Success codes
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = MakeHResult(0x00040103);
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = MakeHResult(0x0004022D);
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = MakeHResult(0x00040237);

// Failure codes
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHResult(0x80040200);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHResult(0x80040204);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHResult(0x80040207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHResult(0x80040208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHResult(0x80040209);
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = MakeHResult(0x80040203);
inline constexpr HRESULT VFW_E_NOT_FOUND = MakeHResult(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeHResult(0x80040217);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = MakeHResult(0x80040218);
inline constexpr HRESULT VFW_E_NOT_STOPPED = MakeHResult(0x80040224);
inline constexpr HRESULT VFW_E_WRONG_STATE = MakeHResult(0x80040227);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHResult(0x8004022A);
inline constexpr HRESULT VFW_E_TIMEOUT = MakeHResult(0x8004022E);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = MakeHResult(0x8004023D);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeHResult(0x8004025F);

// A device that has been unplugged (HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED)).
inline constexpr HRESULT HRESULT_DEVICE_NOT_CONNECTED = MakeHResult(0x8007048F);
// A device another graph is streaming from (HRESULT_FROM_WIN32(ERROR_BUSY)).
inline constexpr HRESULT HRESULT_DEVICE_BUSY = MakeHResult(0x800700AA);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);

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
