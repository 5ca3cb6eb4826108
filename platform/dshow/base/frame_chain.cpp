// Building the running frame path from the pin connections.
#include "platform/dshow/base/frame_chain.h"

#include "platform/dshow/base/filter.h"

namespace dshow {

FrameChain buildFrameChain(OutputPin* from) {
    FrameChain chain;
    OutputPin* out = from;
    while (out && out->IsConnected()) {
        InputPin* in = out->peerPin();
        OutputPin* next = nullptr;
        if (!in || !in->filter()->appendFrameStages(in, chain, &next)) {
            // A filter that only knows Receive: the path ends in its input pin.
            chain.append([input = out->peerInput()](FrameRef& frame) {
                input->Receive(frame.Get());
                return false;
            });
            break;
        }
        out = next;
    }
    return chain;
}

} // namespace dshow
