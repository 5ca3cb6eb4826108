// Interfaces of the capture-to-file branch that the control holds but that no
// configuration of this program ever obtains (multiplexer, file writer, video
// compressor dialogs). Only the calls the control makes are declared.
#pragma once

#include "platform/dshow/interfaces/filters.h"

struct IConfigAviMux : IUnknown {
    static constexpr IID iid{
        0x5ACD6AA0, 0xF482, 0x11CE, {0x8B, 0x67, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6}};
    virtual HRESULT SetMasterStream(LONG iStream) = 0;
};

struct IFileSinkFilter : IUnknown {
    static constexpr IID iid{
        0xA2104830, 0x7C70, 0x11CF, {0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6}};
    virtual HRESULT SetFileName(LPCWSTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
};

struct IAMVfwCompressDialogs : IUnknown {
    static constexpr IID iid{
        0xD8D715A3, 0x6E5E, 0x11D0, {0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
    virtual HRESULT SetState(void* pState, int cbState) = 0;
};
