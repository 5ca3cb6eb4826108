// Frames and their pool: buffers come back and go out again, the pool may die
// first; stream times from the device's clock, and the clock where it is wrong.
#include "platform/frames/grab_tap.h"
#include "platform/frames/stream_clock.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using frames::FramePool;
using frames::FrameRef;
using frames::Ticks;

// Walks one buffer of a two-frame pool through its whole life: filled, shared, released, handed
// out again. Every field set here on the first frame is given a value other than its reset one, so
// a field the pool forgets to wipe shows up in the second half.
TEST(FramePool, AFrameGoesBackWithItsLastReferenceAndOutAgainWiped) {
    FramePool pool(64, 2);
    FrameRef a = pool.acquire();
    ASSERT_TRUE(a);
    const std::uint8_t* buffer = a->data();
    a->setLength(10);
    a->setTimes(5, 6);
    a->setDeviceTime(7);
    a->setShape({4, 2, 12, 3, true});
    FrameRef shared = a; // a stage keeps it: not back yet
    FrameRef b = pool.acquire();
    ASSERT_TRUE(b);
    // An empty pool answers with an empty reference; it neither waits nor allocates a third
    // buffer.
    EXPECT_FALSE(pool.acquire()) << "two of two are out";
    EXPECT_EQ(pool.outstanding(), 2);
    a.reset();
    EXPECT_EQ(pool.outstanding(), 2);
    shared.reset();
    EXPECT_EQ(pool.outstanding(), 1);

    // The second frame, b, is still out, so the only buffer free is the one a and shared had. That
    // is why the address can be compared with certainty.
    FrameRef again = pool.acquire();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data(), buffer) << "no allocation once the pool holds enough";
    EXPECT_EQ(again->length(), 0u);
    EXPECT_FALSE(again->hasTime());
    EXPECT_EQ(again->deviceTime(), 0);
    EXPECT_EQ(again->width(), 0);
    EXPECT_EQ(again->capacity(), 64u);
    EXPECT_EQ(again->length(), 0u);
    again->setLength(1000);
    EXPECT_EQ(again->length(), 64u) << "a length past the buffer is cut to it";
}

// The inner scope ends the pool while its three frames are still referenced, so each frame must
// manage without it from then on.
TEST(FramePool, FramesOutliveTheirPool) {
    std::vector<FrameRef> out;
    {
        FramePool pool(16, 3);
        for (int i = 0; i < 3; ++i)
            out.push_back(pool.acquire());
    }
    for (FrameRef& f : out) {
        f->data()[15] = 1; // still its own buffer
        f.reset();         // freed, not pooled (sanitizer builds check both)
    }
    // A frame can also be made with no pool at all; it has the capacity asked for.
    FrameRef own = frames::Frame::make(8);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->capacity(), 8u);
}

// One run of a clock: the steps go in order through the same StreamClock, since what it accepts
// depends on the times it took before.
struct ClockCase {
    const char* name;
    struct Step {
        // The device time and now are absolute, on the steady clock; expected counts from the
        // run's start.
        Ticks device, now, expected;
        bool kept; // the device time was taken
    };
    std::vector<Step> steps;
    bool fellBack;
};

// Far from zero, because a device time of 0 stands for none.
constexpr Ticks kStart = 1'000'000'000; // the run's start on the steady clock
constexpr Ticks kMs = 10'000;

// Follow "going back": 30 ms is taken, 20 ms is behind it and gives way to the clock's 32 ms, then
// 33 ms is taken again. fellBack stays true after that recovery. In the age case, 1011 - 10 = 1001
// ms, just past the one-second limit.
const ClockCase kClockCases[] = {
    {"device times are kept, not the arrival",
     {{kStart + 10 * kMs, kStart + 40 * kMs, 10 * kMs, true},
      {kStart + 43 * kMs, kStart + 70 * kMs, 43 * kMs, true}},
     false},
    {"no device time: the clock",
     {{0, kStart + 5 * kMs, 5 * kMs, false}, {kStart + 6 * kMs, kStart + 9 * kMs, 6 * kMs, true}},
     true},
    {"ahead of the clock: the clock",
     {{kStart + 50 * kMs, kStart + 20 * kMs, 20 * kMs, false}},
     true},
    {"more than a second old: the clock",
     {{kStart + 10 * kMs, kStart + 1011 * kMs, 1011 * kMs, false}},
     true},
    {"going back: the clock for that frame, the device's again after",
     {{kStart + 30 * kMs, kStart + 31 * kMs, 30 * kMs, true},
      {kStart + 20 * kMs, kStart + 32 * kMs, 32 * kMs, false},
      {kStart + 33 * kMs, kStart + 34 * kMs, 33 * kMs, true}},
     true},
    {"captured before the run began: its start",
     {{kStart - 5 * kMs, kStart + 1 * kMs, 0, true}},
     false},
};

class StreamTimes : public ::testing::TestWithParam<ClockCase> {};

TEST_P(StreamTimes, FromTheDeviceWhenSaneElseFromTheClock) {
    frames::StreamClock clock(kStart);
    for (const auto& step : GetParam().steps) {
        // Starts at -1, which no case expects, so a clock that leaves it unwritten fails. A
        // refused device time must be reported as 0.
        Ticks used = -1;
        EXPECT_EQ(clock.streamTime(step.device, step.now, &used), step.expected)
            << "device " << step.device << " now " << step.now;
        EXPECT_EQ(used, step.kept ? step.device : 0) << "device " << step.device;
    }
    EXPECT_EQ(clock.fellBack(), GetParam().fellBack);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamTimes, ::testing::ValuesIn(kClockCases),
                         [](const auto& info) { return testsupport::caseName(info.param.name); });

TEST(GrabTap, ShowsEachFrameUnchangedUntilShut) {
    std::vector<const frames::Frame*> shown;
    frames::GrabTap tap([&](const frames::Frame& f) { shown.push_back(&f); });
    FramePool pool(8, 2);
    FrameRef frame = pool.acquire();
    frames::Frame* original = frame.get();
    EXPECT_TRUE(tap.process(frame));
    EXPECT_EQ(frame.get(), original);
    tap.shut();
    EXPECT_FALSE(tap.process(frame));
    tap.open();
    EXPECT_TRUE(tap.process(frame));
    // Two entries for three calls: the call made while shut did not reach the callback. Comparing
    // addresses shows that it saw the frame itself and not a copy.
    EXPECT_EQ(shown, (std::vector<const frames::Frame*>{original, original}));
}

} // namespace
