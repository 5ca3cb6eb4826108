// Building the running frame path from the pin connections the graph builder
// made: each filter of ours hands over the one stage object it owns (its Receive
// calls the same object) and names the output the path goes on from.
#pragma once

#include "platform/frames/chain.h"

#include <memory>

namespace dshow {

class FilterBase;
class OutputPin;

// The filter's stage as the chain holds it: the chain's reference keeps the filter
// (and so the stage it owns) alive.
std::shared_ptr<frames::FrameStage> handOverStage(FilterBase* owner, frames::FrameStage* stage);

// The stages downstream of a connected output pin, in the order the connections
// give them; a filter without a stage of its own that takes part only through its
// pins gets its input pin's Receive as the path's last stage. Empty for an
// unconnected pin. GUI thread, while the connections stand still (the graph is
// running or about to).
frames::FrameChain buildFrameChain(OutputPin* from);

} // namespace dshow
