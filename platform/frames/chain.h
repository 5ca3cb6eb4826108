// The running frame path as a plain list of stages called in order on the
// streaming thread. Each stage is one object that a filter of the media graph
// owns and hands over; the filter's own Receive calls the same object.
#pragma once

#include "platform/frames/frame.h"

#include <memory>
#include <vector>

namespace frames {

// One stage: sees the frame, may replace it with one it made (the converter's
// output), and says whether the path goes on for this frame.
class FrameStage {
public:
    virtual ~FrameStage() = default;
    virtual bool process(FrameRef& frame) = 0;
};

class FrameChain {
public:
    // The stage's owner keeps it (and whatever the stage needs) alive while the
    // chain holds it.
    void append(std::shared_ptr<FrameStage> stage) { stages_.push_back(std::move(stage)); }
    std::size_t size() const { return stages_.size(); }
    bool empty() const { return stages_.empty(); }

    // Streaming thread: the frame through each stage in order until one ends its
    // path (the preview always does).
    void run(FrameRef frame) const {
        for (const auto& stage : stages_)
            if (!stage->process(frame))
                return;
    }

private:
    std::vector<std::shared_ptr<FrameStage>> stages_;
};

// A side branch (the tee's capture output): the frame runs through it, then the
// main path goes on with the same frame.
class BranchStage final : public FrameStage {
public:
    explicit BranchStage(FrameChain branch) : branch_(std::move(branch)) {}
    bool process(FrameRef& frame) override {
        branch_.run(frame);
        return true;
    }

private:
    FrameChain branch_;
};

} // namespace frames
