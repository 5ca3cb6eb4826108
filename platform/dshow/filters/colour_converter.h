// The colour converter that intelligent connection inserts: YUY2, MJPG, RGB32
// and RGB24 in; RGB24 or RGB32 bottom-up DIB out (offered in that order), same
// size, rows padded to four bytes. Output buffers come from its own pool.
#pragma once

#include "platform/dshow/base/filter.h"
#include "platform/dshow/base/frame_chain.h"

namespace dshow {

class ColourConverter final : public FilterBase {
public:
    ColourConverter();

    HRESULT CheckInputType(InputPin* pin, const MediaType& type) override;
    HRESULT getOutputType(OutputPin* pin, int index, MediaType* type) override;
    HRESULT CompleteConnect(PinBase* pin) override;
    HRESULT Receive(InputPin* pin, IMediaSample* sample) override;
    // Its stage: the frame becomes its converted copy.
    bool appendFrameStages(InputPin* in, FrameChain& chain, OutputPin** next) override;

    // Streaming thread: the frame in the output format, in a buffer of the
    // converter's pool; null when the frame is short or damaged, when every buffer
    // is still downstream, or while the converter is not running.
    FrameRef convert(IMediaSample* sample);

protected:
    HRESULT onRun(REFERENCE_TIME start) override;
    void onStop() override;

private:
    InputPin* input_;
    OutputPin* output_;
    std::unique_ptr<SamplePool> pool_;
    // Fixed while running: taken from the connections at Run.
    GUID inSubtype_{};
    int width_ = 0;
    int height_ = 0;
    bool inTopDown_ = false;
    int inBpp_ = 0;
    int outBpp_ = 0;
    std::size_t outSize_ = 0;
};

} // namespace dshow
