// Small queries on any filter or pin through their COM interfaces, shared by the
// graph and the capture graph builder.
#pragma once

#include "platform/com/comptr.h"
#include "platform/dshow/filters.h"

#include <vector>

namespace dshow {

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter);
ComPtr<IBaseFilter> FilterOf(IPin* pin);
bool DirectionIs(IPin* pin, PIN_DIRECTION dir);
ComPtr<IPin> PeerOf(IPin* pin);
// The first unconnected pin of that direction (null when none).
ComPtr<IPin> FirstFreePin(IBaseFilter* filter, PIN_DIRECTION dir);
// Whether the pin offers, or is connected with, a type of this major type.
bool PinCarries(IPin* pin, const GUID& majortype);

} // namespace dshow
