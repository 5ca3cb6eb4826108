// The DV video decoder (IIPDVDec chooses the output size: 720 x 576, 360 x 288,
// 180 x 144 or 88 x 72, RGB24 bottom-up) and the DV splitter (interleaved in;
// the DV video and a PCM audio stream out). They read our stand-in DV frames.
#pragma once

#include "platform/dshow/base/filter.h"
#include "platform/dshow/base/sample.h"
#include "platform/dshow/interfaces/capture.h"
#include "platform/frames/chain.h"

namespace dshow {

// The decoder's stage: the frame becomes its decoded picture (bottom-up RGB24) in
// a buffer of the stage's pool; the path ends for a frame that does not decode,
// while every buffer is still downstream, or while stopped.
class DvDecodeStage final : public frames::FrameStage {
public:
    void start(int width, int height); // GUI thread, at Run
    void stop();
    bool process(frames::FrameRef& frame) override;

private:
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<frames::FramePool> pool_;
};

class DvDecoder final : public FilterBase, public IIPDVDec {
public:
    DvDecoder();

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return FilterBase::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return FilterBase::AddRef(); }
    ULONG Release() override { return FilterBase::Release(); }

    HRESULT get_IPDisplay(int* displayPix) override;
    HRESULT put_IPDisplay(int displayPix) override;

    HRESULT CheckInputType(InputPin* pin, const MediaType& type) override;
    HRESULT getOutputType(OutputPin* pin, int index, MediaType* type) override;
    // Streaming thread: through its stage, the decoded picture on to the output.
    HRESULT Receive(InputPin* pin, IMediaSample* sample) override;
    // Its stage: the frame becomes its decoded picture.
    bool frameRoute(InputPin* in, FrameRoute* route) override;

protected:
    HRESULT queryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT onRun(REFERENCE_TIME start) override;
    void onStop() override;

private:
    InputPin* input_;
    OutputPin* output_;
    int display_ = DVRESOLUTION_HALF;
    DvDecodeStage stage_;
};

class DvSplitter final : public FilterBase {
public:
    DvSplitter();

    HRESULT CheckInputType(InputPin* pin, const MediaType& type) override;
    HRESULT getOutputType(OutputPin* pin, int index, MediaType* type) override;
    HRESULT Receive(InputPin* pin, IMediaSample* sample) override;
    // No stage while the audio output is unconnected: the frame goes on as video.
    // With audio connected the path ends in its input pin (Receive feeds both).
    bool frameRoute(InputPin* in, FrameRoute* route) override;

protected:
    HRESULT onRun(REFERENCE_TIME start) override;
    void onStop() override;

private:
    InputPin* input_;
    OutputPin* video_;
    OutputPin* audio_;
    std::unique_ptr<SamplePool> audioPool_;
};

// Output size of a display code; false for codes other than 1000 to 1003.
bool dvDisplaySize(int code, int* width, int* height);

} // namespace dshow
