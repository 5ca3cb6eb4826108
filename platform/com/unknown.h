// IUnknown and the interface-id convention: every interface struct carries its
// IID as `static constexpr IID iid`, so ComPtr and QueryInterface can find it.
#pragma once

#include "platform/types/guid.h"
#include "platform/types/hresult.h"

struct IUnknown {
    static constexpr IID iid{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Objects die through Release, never through delete on an interface.
    ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = IUnknown::iid;

// The IID of interface I.
template <class I> constexpr const IID& IID_OF() {
    return I::iid;
}
