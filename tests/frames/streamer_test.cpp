// The streaming thread over a scripted device: each frame reaches the chain with
// the device's capture time and the format's layout; loss and failure are told;
// a chain that holds every pooled frame does not stop the device being read.
#include "platform/frames/stream_clock.h"
#include "platform/frames/streamer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>

namespace {

using devices::FrameStatus;
using frames::FrameRef;
using frames::Ticks;

// A device that hands out what the test scripts, one step per nextFrame.
class ScriptedDevice final : public devices::CaptureDevice {
public:
    // What one nextFrame call answers. The defaults give a good frame of zero bytes with no
    // capture time.
    struct Step {
        FrameStatus status = FrameStatus::Ok;
        std::uint8_t fill = 0;
        Ticks captured = 0;
        std::int32_t error = 0;
    };

    // The lock is let go before the notify, so the woken reader does not run straight into a held
    // mutex.
    void push(Step step) {
        {
            std::lock_guard lock(mutex_);
            steps_.push_back(step);
        }
        wake_.notify_all();
    }
    // Steps not yet taken. Zero means the last one was handed to the reader, not that the chain is
    // done with it.
    std::size_t waiting() {
        std::lock_guard lock(mutex_);
        return steps_.size();
    }

    QString friendlyName() const override { return QStringLiteral("Scripted"); }
    QString devicePath() const override { return QStringLiteral("scripted"); }
    bool isPresent() const override { return true; }
    std::vector<devices::FrameFormat> formats() const override { return {format()}; }
    // Static, so that Running and the tests can use the format without a device. A row is 4 x 3 =
    // 12 bytes, already a multiple of four, so two rows make 24.
    static devices::FrameFormat format() {
        return devices::makeFormat(MEDIASUBTYPE_RGB24, 4, 2, 30);
    }
    HRESULT open(const devices::FrameFormat&) override { return S_OK; }
    HRESULT start() override {
        std::lock_guard lock(mutex_);
        stopped_ = false;
        return S_OK;
    }
    void stop() override {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
    }
    void close() override {}
    // Waits for a step or a stop, up to the timeout. A stop wins over steps still queued, which
    // then stay in the queue.
    FrameStatus nextFrame(std::chrono::milliseconds timeout, std::uint8_t* buffer,
                          std::size_t capacity, std::size_t* length,
                          devices::REFERENCE_TIME* timestamp, HRESULT* error) override {
        std::unique_lock lock(mutex_);
        // The predicate covers a push or stop made before the wait began, as well as spurious
        // wake-ups.
        wake_.wait_for(lock, timeout, [this] { return stopped_ || !steps_.empty(); });
        if (stopped_)
            return FrameStatus::Stopped;
        if (steps_.empty())
            return FrameStatus::Timeout;
        // Copied, because pop_front destroys the element.
        const Step step = steps_.front();
        steps_.pop_front();
        if (step.status == FrameStatus::Ok) {
            // Fills all the capacity given, so the length a stage sees tells how large a buffer
            // the streamer passed.
            std::memset(buffer, step.fill, capacity);
            *length = capacity;
            *timestamp = step.captured;
        }
        *error = step.error;
        return step.status;
    }
    void addEvents(devices::DeviceEvents*) override {}
    void removeEvents(devices::DeviceEvents*) override {}

private:
    std::mutex mutex_; // guards steps_ and stopped_; wake_ waits on it
    std::condition_variable wake_;
    std::deque<Step> steps_;
    bool stopped_ = false;
};

// The chain's one stage: keeps what it saw (and, when asked, the frames too).
class RecordingStage final : public frames::FrameStage {
public:
    // Values copied out of the frame, so they can be checked after its buffer has gone back to the
    // pool.
    struct Seen {
        std::uint8_t fill;
        Ticks start, deviceTime;
        frames::FrameShape shape;
        std::size_t length;
    };
    bool process(FrameRef& frame) override {
        std::lock_guard lock(mutex);
        seen.push_back({frame->data()[0], frame->start(), frame->deviceTime(), frame->shape(),
                        frame->length()});
        // Keeping a reference holds the buffer out of the pool; this is how a test runs the pool
        // dry.
        if (keepFrames)
            kept.push_back(frame);
        return false;
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
    std::mutex mutex; // guards seen and kept
    std::vector<Seen> seen;
    std::vector<FrameRef> kept;
    bool keepFrames = false; // set before the stream starts
};

// A stream running for the length of a test. The streamer is declared last: its callbacks write
// losses and failure through this, so those must be built before it and destroyed after it.
struct Running {
    explicit Running(bool keepFrames = false) {
        // Written without the lock, so it must come before the streamer starts.
        stage->keepFrames = keepFrames;
        device->start();
        frames::FrameChain chain;
        chain.append(stage);
        streamer.start(ScriptedDevice::format(), shape, std::move(chain));
    }
    // Tests also stop the streamer themselves, so this is often a second stop and has to be
    // harmless.
    ~Running() { streamer.stop(); }

    std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
    std::shared_ptr<RecordingStage> stage = std::make_shared<RecordingStage>();
    const frames::FrameShape shape{4, 2, 12, 3, true};
    std::atomic<int> losses{0};
    std::atomic<std::int32_t> failure{0};
    frames::Streamer streamer{
        device, {[this] { ++losses; }, [this](std::int32_t code) { failure = code; }}};
};

TEST(Streamer, FramesReachTheChainWithTheDevicesCaptureTimeAndTheFormatsLayout) {
    Running run;
    // Captured after the run began, and before they are read.
    const Ticks first = frames::steadyNow();
    run.device->push({FrameStatus::Ok, 1, first});
    const Ticks second = frames::steadyNow() + 1;
    run.device->push({FrameStatus::Ok, 2, second});
    run.device->push({FrameStatus::Ok, 3, 0}); // none: the clock stands in
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.stage->count() == 3; }));
    // After the stop no thread adds to seen, so it is read below without its mutex.
    run.streamer.stop();

    const auto& seen = run.stage->seen;
    EXPECT_EQ(seen[0].fill, 1);
    EXPECT_EQ(seen[0].deviceTime, first);
    EXPECT_EQ(seen[1].deviceTime, second);
    // The run's start is not known here, so only the distance between two stream times can be
    // checked exactly.
    EXPECT_EQ(seen[1].start - seen[0].start, second - first);
    EXPECT_EQ(seen[2].deviceTime, 0);
    EXPECT_GT(seen[2].start, seen[1].start);
    for (const auto& s : seen) {
        EXPECT_EQ(s.length, ScriptedDevice::format().sampleSize);
        EXPECT_EQ(s.shape.width, 4);
        EXPECT_EQ(s.shape.stride, 12u);
        EXPECT_TRUE(s.shape.bottomUp);
    }
}

TEST(Streamer, ALossIsToldAndReadingGoesOnAFailureEndsTheStream) {
    Running run;
    run.device->push({FrameStatus::Lost});
    run.device->push({FrameStatus::Ok, 7, 0});
    // The loss is queued ahead of this frame, so once the frame has arrived the loss must have
    // been counted.
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.stage->count() == 1; }));
    EXPECT_EQ(run.losses.load(), 1);

    run.device->push({FrameStatus::Error, 0, 0, std::int32_t(0x80070015)});
    // Queued behind the failure as a marker: it must still be waiting at the end, and the stage's
    // count must stay at 1.
    run.device->push({FrameStatus::Ok, 8, 0});
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.failure.load() != 0; }));
    EXPECT_EQ(run.failure.load(), std::int32_t(0x80070015));
    run.streamer.stop(); // joins the thread that has already ended
    EXPECT_EQ(run.stage->count(), 1u);
    EXPECT_EQ(run.device->waiting(), 1u) << "nothing read after the failure";
}

TEST(Streamer, AChainHoldingEveryPooledFrameDoesNotStopTheDeviceBeingRead) {
    Running run(true);
    for (int i = 0; i < 12; ++i)
        run.device->push({FrameStatus::Ok, std::uint8_t(i), 0});
    // Waits on the device's queue, as the stage's count stops at 8 and would never reach 12. The
    // last four frames find no free buffer and must still be read.
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.device->waiting() == 0; }));
    run.streamer.stop();
    EXPECT_EQ(run.stage->count(), 8u) << "the pool's eight; the rest read and dropped";
}

} // namespace
