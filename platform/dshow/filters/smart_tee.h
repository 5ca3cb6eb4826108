// The smart tee: one input, two outputs ("Capture" and "Preview") carrying the
// input's type; every sample goes to both outputs as the same object.
#pragma once

#include "platform/dshow/base/filter.h"

namespace dshow {

class SmartTee final : public FilterBase {
public:
    SmartTee();

    HRESULT CheckInputType(InputPin* pin, const MediaType& type) override;
    HRESULT getOutputType(OutputPin* pin, int index, MediaType* type) override;
    HRESULT Receive(InputPin* pin, IMediaSample* sample) override;
    // No stage of its own: the same frame goes on; with both branches connected
    // the "Capture" branch runs first as a stage, then the path goes on to "Preview".
    bool frameRoute(InputPin* in, FrameRoute* route) override;

private:
    InputPin* input_;
    OutputPin* outputs_[2];
};

} // namespace dshow
