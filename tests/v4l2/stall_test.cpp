// A camera that goes quiet, read the way the capture source reads it (nextFrame
// again and again on its own thread): nothing counts as a stall before a run's
// first whole frame; after that a stall restarts the stream, and only a stream
// that no restart brings back ends with the stall error, once.
#include "tests/v4l2/v4l2_fixture.h"

#include <cctype>
#include <thread>

using namespace devices;
using namespace devices::v4l2;
using namespace v4l2test;
using namespace std::chrono_literals;

namespace {

// Calls nextFrame until the stream ends, as the capture source's loop does.
class Reader {
public:
    explicit Reader(CaptureDevice& camera)
        : camera_(camera), thread_([this, &camera] {
              std::vector<std::uint8_t> buffer(4096);
              for (;;) {
                  std::size_t length = 0;
                  REFERENCE_TIME t = 0;
                  HRESULT error = S_OK;
                  const FrameStatus s =
                      camera.nextFrame(20ms, buffer.data(), buffer.size(), &length, &t, &error);
                  if (s == FrameStatus::Ok)
                      ++frames;
                  else if (s == FrameStatus::Timeout)
                      ++timeouts;
                  else {
                      if (s == FrameStatus::Error) {
                          lastError = error;
                          ++errors;
                      }
                      ended = true;
                      return;
                  }
              }
          }) {}
    ~Reader() {
        camera_.stop(); // ends the loop, should a failed assertion leave it running
        thread_.join();
    }

    std::atomic<int> frames{0};
    std::atomic<int> timeouts{0};
    std::atomic<int> errors{0};
    std::atomic<HRESULT> lastError{S_OK};
    std::atomic<bool> ended{false};

private:
    CaptureDevice& camera_;
    std::thread thread_;
};

enum class Quiet { Silent, Damaged };

struct StallCase {
    const char* what;
    bool framesFirst; // whole frames flowed before the camera went quiet
    Quiet quiet;
    int healedAtRestart; // the restart after which frames come again; 0: none does
    int restarts;        // stream restarts expected
    int errors;          // stall errors expected
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.what;
}

class V4l2Stall : public CameraFixture, public testing::WithParamInterface<StallCase> {
protected:
    V4l2Stall() : CameraFixture(200ms) {}
};

TEST_P(V4l2Stall, RestartsTheStreamBeforeItGivesUp) {
    const StallCase& c = GetParam();
    ASSERT_TRUE(camera);
    auto* v4l2 = dynamic_cast<V4l2Camera*>(camera.get());
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_RGB24)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    if (c.healedAtRestart > 0) // a STREAMON count: the run's own one comes first
        io->frameAtStreamOn(node, c.healedAtRestart + 1, bgr24Picture(9));
    Reader reader(*camera);
    if (c.framesFirst) {
        ASSERT_TRUE(io->pushFrame(node, bgr24Picture(1)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return reader.frames.load() == 1; }));
    }

    // Quiet: nothing, or only damaged frames, for many stall limits' worth of calls
    // (the limit is 200 ms here), or until the stream is healed
    // or given up.
    std::atomic<bool> quietOver{false};
    std::thread damage([&] {
        while (c.quiet == Quiet::Damaged && !quietOver.load()) {
            io->pushFrame(node, bgr24Picture(2), /*damaged=*/true);
            std::this_thread::sleep_for(5ms);
        }
    });
    const int framesBefore = reader.frames.load();
    const int timeoutsBefore = reader.timeouts.load();
    testsupport::waitUntil(
        [&] {
            return reader.ended.load() || reader.frames.load() > framesBefore ||
                   (!c.framesFirst && reader.timeouts.load() > timeoutsBefore + 60);
        },
        20s);
    quietOver = true;
    damage.join();

    // Then whole frames again, unless the stream has ended; they keep coming until
    // the stop, so that no later stall muddles the count.
    std::atomic<bool> stopped{false};
    std::thread whole([&] {
        while (!reader.ended.load() && !stopped.load()) {
            io->pushFrame(node, bgr24Picture(3));
            std::this_thread::sleep_for(5ms);
        }
    });
    if (c.errors == 0) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return reader.frames.load() > framesBefore; }))
            << c.what << ": frames flow again";
    }
    camera->stop();
    stopped = true;
    whole.join();
    EXPECT_TRUE(testsupport::waitUntil([&] { return reader.ended.load(); }));
    EXPECT_EQ(v4l2->streamRestarts(), c.restarts) << c.what;
    EXPECT_EQ(io->streamOnCount(node), 1 + c.restarts) << c.what;
    EXPECT_EQ(reader.errors.load(), c.errors) << c.what;
    if (c.errors) {
        EXPECT_EQ(reader.lastError.load(), kStallError) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Quiet, V4l2Stall,
    testing::Values(StallCase{"a slow first frame", false, Quiet::Silent, 0, 0, 0},
                    StallCase{"only damaged frames at first", false, Quiet::Damaged, 0, 0, 0},
                    StallCase{"a stall the first restart heals", true, Quiet::Silent, 1, 1, 0},
                    StallCase{"a stall the last restart heals", true, Quiet::Silent, 3, 3, 0},
                    StallCase{"damaged frames a restart heals", true, Quiet::Damaged, 1, 1, 0},
                    StallCase{"a stall no restart heals", true, Quiet::Silent, 0, 3, 1},
                    StallCase{"damaged frames no restart heals", true, Quiet::Damaged, 0, 3, 1}),
    [](const testing::TestParamInfo<StallCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

// Stop cuts a restart's pause short: the pause here is far longer than the test.
class V4l2LongPause : public CameraFixture {
protected:
    V4l2LongPause() : CameraFixture(100ms) {}
    std::shared_ptr<V4l2Provider> makeLongPauseProvider() {
        V4l2Options o;
        o.sysfsRoot = sysfs.classRoot();
        o.devRoot = sysfs.devRoot();
        o.io = io;
        o.stall.limit = 100ms;
        o.stall.restartPauses = {10min};
        return std::make_shared<V4l2Provider>(o);
    }
};

TEST_F(V4l2LongPause, StopEndsAPauseBeforeARestart) {
    camera->close();
    camera.reset();
    provider = makeLongPauseProvider();
    camera = theCamera();
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_RGB24)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    std::atomic<FrameStatus> result{FrameStatus::Timeout};
    std::atomic<bool> returned{false};
    ASSERT_TRUE(io->pushFrame(node, bgr24Picture(1)));
    std::thread streaming([&] {
        std::vector<std::uint8_t> buffer(4096);
        std::size_t length = 0;
        REFERENCE_TIME t = 0;
        HRESULT error = S_OK;
        FrameStatus s = camera->nextFrame(1s, buffer.data(), buffer.size(), &length, &t, &error);
        if (s == FrameStatus::Ok) // then quiet: stalled, stopped, pausing
            s = camera->nextFrame(20min, buffer.data(), buffer.size(), &length, &t, &error);
        result = s;
        returned = true;
    });
    // The stream is switched off for the pause (the fake counts no queued buffer).
    EXPECT_TRUE(testsupport::waitUntil([&] { return io->queuedBuffers(node) == 0; }));
    camera->stop();
    EXPECT_TRUE(testsupport::waitUntil([&] { return returned.load(); }, 20s));
    streaming.join();
    EXPECT_EQ(result.load(), FrameStatus::Stopped);
    EXPECT_EQ(io->streamOnCount(node), 1) << "no restart after the stop";
    ASSERT_EQ(camera->start(), S_OK) << "a new run starts at once";
    ASSERT_TRUE(io->pushFrame(node, bgr24Picture(2)));
}

} // namespace
