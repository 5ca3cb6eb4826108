// Pin queries over the public interfaces.
#include "platform/dshow/graph/pin_util.h"

#include "platform/dshow/mediatype_util.h"

namespace dshow {

std::vector<ComPtr<IPin>> pinsOf(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> e;
    if (!filter || filter->EnumPins(e.ReleaseAndGetAddressOf()) != S_OK || !e)
        return pins;
    IPin* pin = nullptr;
    // Next hands over each pin already AddRef'd, so Attach adopts that reference; adding another
    // would leak the pin.
    while (e->Next(1, &pin, nullptr) == S_OK)
        pins.push_back(ComPtr<IPin>::Attach(pin));
    return pins;
}

ComPtr<IBaseFilter> filterOf(IPin* pin) {
    PIN_INFO info;
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return nullptr;
    // QueryPinInfo leaves the receiver a reference in pFilter, and the returned pointer takes over
    // releasing it.
    return ComPtr<IBaseFilter>::Attach(info.pFilter);
}

bool directionIs(IPin* pin, PIN_DIRECTION dir) {
    PIN_DIRECTION d;
    // d is read only once QueryDirection has succeeded, since it starts uninitialised.
    return pin && SUCCEEDED(pin->QueryDirection(&d)) && d == dir;
}

ComPtr<IPin> peerOf(IPin* pin) {
    IPin* peer = nullptr;
    if (!pin || FAILED(pin->ConnectedTo(&peer)))
        return nullptr;
    return ComPtr<IPin>::Attach(peer);
}

ComPtr<IPin> firstFreePin(IBaseFilter* filter, PIN_DIRECTION dir) {
    // A pin whose ConnectedTo fails has a null peer and so counts as free.
    for (auto& pin : pinsOf(filter))
        if (directionIs(pin.Get(), dir) && !peerOf(pin.Get()))
            return pin;
    return nullptr;
}

// Needs a non-null pin. A connected pin is judged by its connection's type alone; offered types
// count only otherwise.
bool pinCarries(IPin* pin, const GUID& majortype) {
    AM_MEDIA_TYPE mt;
    if (pin->ConnectionMediaType(&mt) == S_OK) {
        const bool same = mt.majortype == majortype;
        freeMediaTypeContents(mt);
        return same;
    }
    ComPtr<IEnumMediaTypes> e;
    if (pin->EnumMediaTypes(e.ReleaseAndGetAddressOf()) != S_OK || !e)
        return false;
    AM_MEDIA_TYPE* t = nullptr;
    bool found = false;
    // Testing found first stops the loop before another record is fetched, so each one fetched is
    // also deleted.
    while (!found && e->Next(1, &t, nullptr) == S_OK) {
        found = t->majortype == majortype;
        deleteMediaTypeRecord(t);
    }
    return found;
}

} // namespace dshow
