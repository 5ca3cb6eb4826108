// The conversion stage: a camera frame (YUY2, MJPG, RGB24 or RGB32) becomes a
// bottom-up RGB24 or RGB32 frame of the same size, rows padded to four bytes,
// in a buffer of the stage's own pool.
#pragma once

#include "platform/frames/chain.h"

#include <memory>

namespace frames {

enum class CameraLayout { Yuy2, Mjpg, Bgr24, Bgr32 };

struct ConvertSettings {
    CameraLayout in = CameraLayout::Bgr24;
    int width = 0;
    int height = 0;
    bool inTopDown = false;   // RGB input rows: top row first (YUY2 always is)
    int outBytesPerPixel = 3; // 3: RGB24, 4: RGB32
};

class ConvertStage final : public FrameStage {
public:
    // GUI thread, before frames flow / after they stopped.
    void start(const ConvertSettings& settings);
    void stop();

    // Streaming thread: the frame becomes its converted copy; the path ends for a
    // frame that is dropped.
    bool process(FrameRef& frame) override;
    // The frame in the output layout, with the input's times; null when it is short
    // or damaged, when every buffer is still downstream, or while stopped.
    FrameRef convert(const Frame& in);

private:
    ConvertSettings settings_;
    FrameShape outShape_;
    std::unique_ptr<FramePool> pool_;
};

} // namespace frames
