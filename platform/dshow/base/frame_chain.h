// The running frame path: the stages a frame passes between the capture source
// and the renderer, as a plain list of typed calls made in order on the
// streaming thread. Pins and filters stay for building the graph; once it runs,
// frames take this path and no interface call per stage.
#pragma once

#include "platform/com/comptr.h"
#include "platform/dshow/base/sample.h"

#include <functional>
#include <vector>

namespace dshow {

class OutputPin;

// A frame on the path: a pooled sample, counted; its buffer goes back to its pool
// with the last reference.
using FrameRef = ComPtr<Sample>;

// One stage: sees the frame, may replace it with one it made (the converter's
// output), and says whether the path goes on for this frame.
using FrameStage = std::function<bool(FrameRef& frame)>;

class FrameChain {
public:
    void append(FrameStage stage) { stages_.push_back(std::move(stage)); }
    std::size_t size() const { return stages_.size(); }
    bool empty() const { return stages_.empty(); }

    // Streaming thread: the frame through each stage in order until one ends its
    // path (the renderer always does).
    void run(FrameRef frame) const {
        for (const FrameStage& stage : stages_)
            if (!stage(frame))
                return;
    }

private:
    std::vector<FrameStage> stages_;
};

// The stages downstream of a connected output pin, in the order the connections
// give them: each filter of ours adds its own typed stages and names the output
// the path goes on from; a filter without stages gets its input pin's Receive as
// the path's last stage. Empty for an unconnected pin. GUI thread, while the
// connections stand still (the graph is running or about to).
FrameChain buildFrameChain(OutputPin* from);

} // namespace dshow
