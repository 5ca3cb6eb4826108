// Small queries on any filter or pin through their COM interfaces, shared by the
// graph and the capture graph builder.
#pragma once

#include "platform/com/comptr.h"
#include "platform/dshow/interfaces/filters.h"

#include <vector>

namespace dshow {

std::vector<ComPtr<IPin>> pinsOf(IBaseFilter* filter);
ComPtr<IBaseFilter> filterOf(IPin* pin);
bool directionIs(IPin* pin, PIN_DIRECTION dir);
ComPtr<IPin> peerOf(IPin* pin);
// The first unconnected pin of that direction (null when none).
ComPtr<IPin> firstFreePin(IBaseFilter* filter, PIN_DIRECTION dir);
// Whether the pin offers, or is connected with, a type of this major type.
bool pinCarries(IPin* pin, const GUID& majortype);

} // namespace dshow
