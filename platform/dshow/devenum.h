// Device enumeration: the system device enumerator lists the devices of a
// category as monikers; a moniker gives the device's property bag
// ("FriendlyName", "DevicePath") and binds to its capture source filter.
// GUI thread only.
#pragma once

#include "platform/dshow/interfaces/filters.h"

#include <QString>

struct IBindCtx; // never used: callers pass null
using LPCOLESTR = const wchar_t*;

// Named text values of a device. Values are QString (the program reads text only).
struct IPropertyBag : IUnknown {
    static constexpr IID iid{
        0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
    // S_OK and the value; E_INVALIDARG (value untouched) when the device has no such
    // property; E_POINTER for null arguments. pErrorLog is ignored.
    virtual HRESULT Read(LPCOLESTR pszPropName, QString* pValue, IUnknown* pErrorLog) = 0;
};

struct IMoniker : IUnknown {
    static constexpr IID iid{
        0x0000000F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    // riid IBaseFilter: a new capture source filter for the device (one reference).
    // HRESULT_DEVICE_NOT_CONNECTED when the device has gone, E_NOINTERFACE otherwise.
    virtual HRESULT BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult,
                                 void** ppvResult) = 0;
    // riid IPropertyBag: the device's properties.
    virtual HRESULT BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid,
                                  void** ppvObj) = 0;
    // A stable text naming the device (task memory, the caller's).
    virtual HRESULT GetDisplayName(IBindCtx* pbc, IMoniker* pmkToLeft, LPWSTR* ppszDisplayName) = 0;
};

struct IEnumMoniker : IUnknown {
    static constexpr IID iid{
        0x00000102, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    // S_OK when celt monikers were returned (each AddRef'd), S_FALSE when fewer.
    virtual HRESULT Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** ppenum) = 0;
};

struct ICreateDevEnum : IUnknown {
    static constexpr IID iid{
        0x29840822, 0x5B84, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
    // The devices of one category, as they are now: real devices first, then the
    // simulated ones. S_FALSE and a null enumerator when the category is empty.
    virtual HRESULT CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker,
                                          DWORD dwFlags) = 0;
};
