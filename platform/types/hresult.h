// Result codes: negative means failure. COM's general codes first, then those of the
// media framework and its devices.
#pragma once

#include "types.h"

using HRESULT = std::int32_t;

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

constexpr HRESULT makeHResult(std::uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = makeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = makeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = makeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = makeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = makeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = makeHResult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = makeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = makeHResult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = makeHResult(0x80040110);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = makeHResult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = makeHResult(0x800401F0);
inline constexpr HRESULT RPC_E_CHANGED_MODE = makeHResult(0x80010106);

// Result codes of the media framework and its devices, with their standard values
// (callers compare and show them in hexadecimal).

// Success codes
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = makeHResult(0x00040103);
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = makeHResult(0x0004022D);
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = makeHResult(0x00040237);

// Failure codes
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = makeHResult(0x80040200);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = makeHResult(0x80040204);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = makeHResult(0x80040207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = makeHResult(0x80040208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = makeHResult(0x80040209);
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = makeHResult(0x80040203);
inline constexpr HRESULT VFW_E_NOT_FOUND = makeHResult(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = makeHResult(0x80040217);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = makeHResult(0x80040218);
inline constexpr HRESULT VFW_E_NOT_STOPPED = makeHResult(0x80040224);
inline constexpr HRESULT VFW_E_WRONG_STATE = makeHResult(0x80040227);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = makeHResult(0x8004022A);
inline constexpr HRESULT VFW_E_TIMEOUT = makeHResult(0x8004022E);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = makeHResult(0x8004023D);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = makeHResult(0x8004025F);

// A device that has been unplugged (HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED)).
inline constexpr HRESULT HRESULT_DEVICE_NOT_CONNECTED = makeHResult(0x8007048F);
// A device another graph is streaming from (HRESULT_FROM_WIN32(ERROR_BUSY)).
inline constexpr HRESULT HRESULT_DEVICE_BUSY = makeHResult(0x800700AA);
inline constexpr HRESULT E_ACCESSDENIED = makeHResult(0x80070005);
