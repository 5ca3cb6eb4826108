// The colour converter that intelligent connection inserts: YUY2, MJPG, RGB32
// and RGB24 in; RGB24 or RGB32 bottom-up DIB out (offered in that order), same
// size, rows padded to four bytes. Output buffers come from its own pool.
#pragma once

#include "platform/dshow/base/filter.h"
#include "platform/frames/convert.h"

namespace dshow {

class ColourConverter final : public FilterBase {
public:
    ColourConverter();

    HRESULT CheckInputType(InputPin* pin, const MediaType& type) override;
    HRESULT getOutputType(OutputPin* pin, int index, MediaType* type) override;
    HRESULT CompleteConnect(PinBase* pin) override;
    // Streaming thread: through its stage, the converted frame on to the output.
    HRESULT Receive(InputPin* pin, IMediaSample* sample) override;
    // Its stage: the frame becomes its converted copy.
    bool frameRoute(InputPin* in, FrameRoute* route) override;

protected:
    HRESULT onRun(REFERENCE_TIME start) override;
    void onStop() override;

private:
    InputPin* input_;
    OutputPin* output_;
    // Set up from the connections at Run, stopped at Stop.
    frames::ConvertStage stage_;
};

} // namespace dshow
