// The pin category interface: pins that belong to a category (PIN_CATEGORY_CAPTURE,
// ...) say so through it; the capture graph builder finds pins by it.
#pragma once

#include "platform/dshow/interfaces/filters.h"

namespace dshow {

struct IPinCategory : IUnknown {
    static constexpr IID iid{
        0x7E1C2A55, 0x3D0F, 0x4B8E, {0xA9, 0x61, 0x2F, 0x0D, 0x5C, 0x8B, 0x44, 0x19}};
    virtual HRESULT GetCategory(GUID* category) = 0;
};

} // namespace dshow
