// Streaming from a scripted camera: the format and rate set on the driver, four
// mapped buffers, frames copied once into the sample's layout, a stall ending the
// stream with an error, Stop waking a waiting nextFrame, and clean release.
#include "tests/v4l2/v4l2_fixture.h"

#include <thread>

using namespace devices;
using namespace devices::v4l2;
using namespace v4l2test;
using namespace std::chrono_literals;

namespace {

// Keeps the fixture's stall limit of 30 s, longer than the 10 s that next() waits by default, so a
// missing frame shows as a time-out and not as a stall.
class V4l2Streaming : public CameraFixture {};
class V4l2StallingCamera : public CameraFixture {
protected:
    // A limit of 150 ms lets a test live through a whole stall; the fixture's restart pauses add
    // only 10 + 20 + 40 = 70 ms before the stream is given up.
    V4l2StallingCamera() : CameraFixture(150ms) {}
};

// The outcome of one nextFrame call. The bytes are filled for status Ok only.
struct Frame {
    FrameStatus status = FrameStatus::Timeout;
    std::vector<std::uint8_t> bytes;
    REFERENCE_TIME time = 0;
    HRESULT error = S_OK;
};

// Makes one nextFrame call with a buffer far larger than the small frames used here. The 0xCD fill
// makes a byte that was never written stand out from black pixels and zero padding, and the copy
// is cut to the length reported.
Frame next(CaptureDevice& d, std::chrono::milliseconds timeout = 10s) {
    Frame f;
    std::vector<std::uint8_t> buffer(4096, 0xCD);
    std::size_t length = 0;
    f.status = d.nextFrame(timeout, buffer.data(), buffer.size(), &length, &f.time, &f.error);
    if (f.status == FrameStatus::Ok)
        f.bytes.assign(buffer.begin(), buffer.begin() + std::ptrdiff_t(length));
    return f;
}

// The expected sample of bgr24Picture(marker): bottom row first, rows of 12 bytes.
std::vector<std::uint8_t> dibOf(std::uint8_t marker) {
    // Two rows of 4 pixels at 3 bytes each give 24 bytes. A row of 12 bytes is already a multiple
    // of 4, so the DIB needs no padding, while the camera's own lines have 16.
    std::vector<std::uint8_t> dib(24, 0);
    // The marker sits at offset 16 in the camera's picture, where its bottom row begins. Here that
    // row comes first, so the marker moves to offset 0.
    dib[0] = marker;
    const std::uint8_t top[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    std::copy(std::begin(top), std::end(top), dib.begin() + 12);
    return dib;
}

} // namespace

TEST_F(V4l2Streaming, SetsFormatAndRateAndMapsFourBuffers) {
    ASSERT_TRUE(camera);
    FrameFormat wanted = formatOf(MEDIASUBTYPE_RGB24);
    // The scripted camera offers 30, 15 and 5 frames per second for this format, so asking for 15
    // shows that the wanted rate reaches the driver.
    wanted.frameInterval = intervalFromFraction(1, 15);
    ASSERT_EQ(camera->open(wanted), S_OK);
    const v4l2_pix_format set = io->lastFormat(node);
    EXPECT_EQ(set.pixelformat, std::uint32_t(V4L2_PIX_FMT_BGR24));
    EXPECT_EQ(set.width, 4u);
    EXPECT_EQ(set.height, 2u);
    const Fraction rate = io->lastTimePerFrame(node);
    // Compared as an interval, so that an equal fraction in other terms would pass too. 10,000,000
    // units of 100 ns divided by 15 are 666,666.67, rounded to 666667.
    EXPECT_EQ(intervalFromFraction(rate.numerator, rate.denominator), 666667);
    EXPECT_EQ(io->mappedBuffers(), 4);
    EXPECT_EQ(io->openNodeDescriptors(), 1);

    ASSERT_EQ(camera->start(), S_OK);
    EXPECT_EQ(io->streamOnCount(node), 1);
    EXPECT_EQ(io->queuedBuffers(node), 4);

    // Closed while streaming, without a stop before it: close alone must unmap the buffers and
    // give back the descriptor.
    camera->close();
    EXPECT_EQ(io->mappedBuffers(), 0);
    EXPECT_EQ(io->openNodeDescriptors(), 0);
}

TEST_F(V4l2Streaming, FramesArriveAsBottomUpDibsInOrder) {
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_RGB24)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    REFERENCE_TIME last = 0;
    for (std::uint8_t round = 0; round < 3; ++round) {
        // More frames than buffers over the rounds: each buffer must go back to the driver.
        for (std::uint8_t i = 0; i < 3; ++i)
            ASSERT_TRUE(io->pushFrame(node, bgr24Picture(std::uint8_t(round * 10 + i))));
        for (std::uint8_t i = 0; i < 3; ++i) {
            const Frame f = next(*camera);
            ASSERT_EQ(f.status, FrameStatus::Ok);
            // The markers run 0, 1, 2, 10, 11, 12, 20, 21, 22, so a lost, repeated or swapped
            // frame shows as a wrong first byte.
            EXPECT_EQ(f.bytes, dibOf(std::uint8_t(round * 10 + i)));
            // Equal times are allowed between neighbouring frames; going backwards is not.
            EXPECT_GE(f.time, last);
            EXPECT_GT(f.time, 0);
            last = f.time;
        }
        // Once the round's frames are read, all four buffers must be with the driver again; one
        // kept back per round would soon leave none to fill.
        EXPECT_EQ(io->queuedBuffers(node), 4);
    }
}

TEST_F(V4l2Streaming, DamagedFramesAreSkipped) {
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_RGB24)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    ASSERT_TRUE(io->pushFrame(node, bgr24Picture(1), /*damaged=*/true));
    ASSERT_TRUE(io->pushFrame(node, {1, 2, 3})); // short: a partial frame
    ASSERT_TRUE(io->pushFrame(node, bgr24Picture(2)));
    // A single call passes over both bad frames and returns the third, without reporting them to
    // the caller.
    const Frame f = next(*camera);
    ASSERT_EQ(f.status, FrameStatus::Ok);
    EXPECT_EQ(f.bytes, dibOf(2));
    // The buffers of the skipped frames must be queued again as well, not just that of the good
    // one.
    EXPECT_EQ(io->queuedBuffers(node), 4);
}

TEST_F(V4l2Streaming, CompressedFramesKeepTheirLength) {
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_MJPG)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    // Seven bytes between the JPEG start and end markers. They must arrive unflipped and unpadded,
    // with the length the driver filled in, not a size worked out from width and height.
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
    ASSERT_TRUE(io->pushFrame(node, jpeg));
    const Frame f = next(*camera);
    ASSERT_EQ(f.status, FrameStatus::Ok);
    EXPECT_EQ(f.bytes, jpeg);
}

TEST_F(V4l2Streaming, NoFrameWithinTheCallsTimeOutIsATimeout) {
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_YUY2)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    // A time-out of the call leaves the stream running: the frame pushed next is delivered by the
    // following call.
    EXPECT_EQ(next(*camera, 20ms).status, FrameStatus::Timeout);
    // YUY2 takes 2 bytes a pixel, so a line is 4 x 2 = 8 bytes plus 4 of padding, and two lines
    // make 24. The sample keeps 2 x 8 = 16.
    ASSERT_TRUE(io->pushFrame(node, std::vector<std::uint8_t>(24, 9)));
    const Frame f = next(*camera);
    ASSERT_EQ(f.status, FrameStatus::Ok);
    EXPECT_EQ(f.bytes, std::vector<std::uint8_t>(16, 9)) << "line padding dropped";
}

TEST_F(V4l2Streaming, StopWakesAWaitingNextFrame) {
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_YUY2)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    Frame result;
    std::atomic<bool> returned{false};
    std::thread streaming([&] {
        result = next(*camera, 2min);
        returned = true;
    });
    // Stop must come only once the other thread is really waiting in poll; sooner, it could pass
    // without waking anything.
    EXPECT_TRUE(testsupport::waitUntil([&] { return io->pollWaiters() == 1; }));
    std::thread stopper([&] { camera->stop(); });
    // The 20 s limit is well below the 2 minutes given to nextFrame, so returning in time can only
    // come from the stop. The plain `result` is read after the join.
    EXPECT_TRUE(testsupport::waitUntil([&] { return returned.load(); }, 20s));
    stopper.join();
    streaming.join();
    EXPECT_EQ(result.status, FrameStatus::Stopped);
    // After a stop, even a call that does not wait answers Stopped, not Timeout.
    EXPECT_EQ(next(*camera, 0ms).status, FrameStatus::Stopped);

    // Started again, the same buffers stream again.
    ASSERT_EQ(camera->start(), S_OK);
    ASSERT_TRUE(io->pushFrame(node, std::vector<std::uint8_t>(24, 3)));
    EXPECT_EQ(next(*camera).status, FrameStatus::Ok);
}

TEST_F(V4l2StallingCamera, NoFrameForTheStallTimeEndsTheStream) {
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_RGB24)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    // A stall counts only after a run's first whole frame, so one must be delivered before the
    // silence can end the stream.
    ASSERT_TRUE(io->pushFrame(node, bgr24Picture(1)));
    ASSERT_EQ(next(*camera).status, FrameStatus::Ok);
    // The camera goes quiet; the caller's own time-out is much longer.
    const Frame stalled = next(*camera, 60s);
    EXPECT_EQ(stalled.status, FrameStatus::Error);
    EXPECT_EQ(stalled.error, kStallError);
    EXPECT_EQ(next(*camera, 0ms).status, FrameStatus::Stopped) << "the stream is over";
    // A stream that ended by itself still holds its buffers and descriptor until close, which must
    // release them in this state too.
    camera->close();
    EXPECT_EQ(io->mappedBuffers(), 0);
    EXPECT_EQ(io->openNodeDescriptors(), 0);
}

TEST_F(V4l2Streaming, OpenFailuresReleaseEverything) {
    struct Case {
        const char* what;
        FakeCamera camera;
        GUID subtype;
        HRESULT expected;
    };
    // formats[1] is the BGR24 entry, which is why this row asks for RGB24. A second size, 2 x 2,
    // is put before the 4 x 2 one that open asks for.
    FakeCamera adjusts = microscopeCamera();
    adjusts.adjustsSize = true;
    adjusts.formats[1].sizes.insert(adjusts.formats[1].sizes.begin(), discrete(2, 2, {30}));
    FakeCamera busy = microscopeCamera();
    busy.setFormatError = -EBUSY;
    FakeCamera denied = microscopeCamera();
    denied.openError = -EACCES;
    const Case cases[] = {
        {"driver answers another size", adjusts, MEDIASUBTYPE_RGB24, VFW_E_TYPE_NOT_ACCEPTED},
        {"another program has it", busy, MEDIASUBTYPE_YUY2, kDeviceBusy},
        {"rights taken away", denied, MEDIASUBTYPE_YUY2, E_ACCESSDENIED},
        {"format not offered", microscopeCamera(), MEDIASUBTYPE_NV12, VFW_E_INVALIDMEDIATYPE},
    };
    for (const Case& c : cases) {
        // The camera object stays the fixture's own; each row changes just the scripted device
        // behind its node.
        io->addNode(node, c.camera);
        // A valid YUY2 format serves as the base, and the row's subtype is written over it.
        // Looking up NV12 with formatOf would find nothing and give an empty format.
        FrameFormat f = formatOf(MEDIASUBTYPE_YUY2);
        f.subtype = c.subtype;
        f.bitCount = c.subtype == MEDIASUBTYPE_RGB24 ? 24 : f.bitCount;
        EXPECT_EQ(camera->open(f), c.expected) << c.what;
        // After a failed open there is nothing to start, and start must say so.
        EXPECT_EQ(camera->start(), E_UNEXPECTED) << c.what;
        EXPECT_EQ(io->mappedBuffers(), 0) << c.what;
        EXPECT_EQ(io->openNodeDescriptors(), 0) << c.what;
        // A refused open does not mean that the camera is gone.
        EXPECT_TRUE(camera->isPresent()) << c.what;
    }
}
