// The grab tap: shows each frame, unchanged, to one function on the streaming
// thread, and ends the path once shut (a one-shot grab that has had its shot).
#pragma once

#include "platform/frames/chain.h"

#include <atomic>
#include <functional>

namespace frames {

class GrabTap final : public FrameStage {
public:
    using Tap = std::function<void(const Frame&)>;

    // The tap is set once here: the streaming thread calls it with no lock.
    explicit GrabTap(Tap tap) : tap_(std::move(tap)) {}

    // Streaming thread: false (the frame goes no further) while shut.
    bool process(FrameRef& frame) override;

    // Any thread: frames end here from now on / pass again.
    void shut() { shut_.store(true, std::memory_order_relaxed); }
    void open() { shut_.store(false, std::memory_order_relaxed); }
    bool isShut() const { return shut_.load(std::memory_order_relaxed); }

private:
    Tap tap_;
    std::atomic<bool> shut_{false};
};

} // namespace frames
