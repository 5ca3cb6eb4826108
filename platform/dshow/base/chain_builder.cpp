// Building the running frame path from the pin connections.
#include "platform/dshow/base/chain_builder.h"

#include "platform/dshow/base/filter.h"
#include "platform/dshow/base/sample.h"

namespace dshow {

namespace {

// The end of the path at a filter that only knows Receive.
class PinReceiveStage final : public frames::FrameStage {
public:
    explicit PinReceiveStage(ComPtr<IMemInputPin> input) : input_(std::move(input)) {}
    bool process(frames::FrameRef& frame) override {
        // The wrapped sample carries a reference that is released below once Receive returns;
        // without a sample nothing is delivered.
        if (Sample* sample = Sample::wrap(frame)) {
            input_->Receive(sample);
            sample->Release();
        }
        return false;
    }

private:
    ComPtr<IMemInputPin> input_;
};

} // namespace

std::shared_ptr<frames::FrameStage> handOverStage(FilterBase* owner, frames::FrameStage* stage) {
    owner->AddRef();
    // The returned pointer addresses the stage but shares this pointer's count, so dropping the
    // last copy releases the filter and never deletes the stage itself.
    std::shared_ptr<FilterBase> keep(owner, [](FilterBase* f) { f->Release(); });
    return std::shared_ptr<frames::FrameStage>(std::move(keep), stage);
}

frames::FrameChain buildFrameChain(OutputPin* from) {
    frames::FrameChain chain;
    OutputPin* out = from;
    while (out && out->IsConnected()) {
        InputPin* in = out->peerPin();
        FrameRoute route;
        // For a source joined to filter B, which has a stage and a next output, and then to C,
        // which gives no route, the chain is B's stage followed by Receive on C's pin.
        if (!in || !in->filter()->frameRoute(in, &route)) {
            chain.append(std::make_shared<PinReceiveStage>(out->peerInput()));
            break;
        }
        if (route.stage)
            chain.append(std::move(route.stage));
        // A null next output ends the loop with the stages gathered so far.
        out = route.next;
    }
    return chain;
}

} // namespace dshow
