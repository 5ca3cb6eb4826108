// Faults scripted in CAPTURE_SIMULATED_CAMERAS: reading the options, the identity of
// a scripted camera, and the faults themselves reaching the device and the capture
// source at their times.
#include "graph_helpers.h"

#include "platform/dshow/devices/sim/fault_script.h"
#include "platform/dshow/devices/sim/simulated.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace dshowtest;
using devices::FaultAction;
using devices::FaultStep;
using namespace std::chrono_literals;

namespace {

// The parser is checked first, as a table of texts with the presets and timed steps each must
// give. The later tests set the environment variable and take the first listed camera, then either
// compare camera objects, read frames straight from the device, or run a whole preview graph. The
// variable has to be set before the cameras are listed, because its text decides which camera
// object comes back. Faults strike by the clock while the test is running, so the tests poll with
// generous deadlines and check the order of what happens, not the exact moment.
struct ParseCase {
    const char* text;
    // Per entry: preset name and its steps.
    std::vector<std::pair<QString, std::vector<FaultStep>>> entries;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseSimulatedCamerasTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseSimulatedCamerasTest, GivesPresetsAndTimedFaults) {
    const ParseCase& c = GetParam();
    const auto entries = devices::parseSimulatedCameras(QString::fromUtf8(c.text));
    // Must end the test on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(entries.size(), c.entries.size()) << c.text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].preset, c.entries[i].first) << c.text;
        EXPECT_EQ(entries[i].faults, c.entries[i].second) << c.text << " entry " << i;
    }
}

constexpr auto U = FaultAction::Unplug;
constexpr auto R = FaultAction::Replug;
constexpr auto S = FaultAction::Stall;
// G is Resume, as R already means Replug.
constexpr auto G = FaultAction::Resume;
constexpr auto A = FaultAction::Abort;

// Empty items give no entry, so " Microscope , webcam,," yields two cameras. In the case with
// unreadable options five of the six are dropped: an unknown action, a time without a number, a
// negative time, an unknown unit and an empty value; only unplug=1s is left. In the reordered case
// the steps 900 ms and 300 ms come out as 300 ms, then 900 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSimulatedCamerasTest,
    ::testing::Values(
        ParseCase{"microscope", {{"microscope", {}}}},
        ParseCase{" Microscope , webcam,,", {{"microscope", {}}, {"webcam", {}}}},
        ParseCase{"microscope:unplug=5s,replug=8s", {{"microscope", {{U, 5s}, {R, 8s}}}}},
        // Options to the next item without '='; times in s, ms, fractions or plain seconds.
        ParseCase{"microscope:unplug=250ms,replug=1.5s,webcam,dv:abort=2",
                  {{"microscope", {{U, 250ms}, {R, 1500ms}}}, {"webcam", {}}, {"dv", {{A, 2s}}}}},
        // Case and spaces do not matter; steps are put in time order.
        ParseCase{"MICROSCOPE: Resume = 900MS, Stall=300ms",
                  {{"microscope", {{S, 300ms}, {G, 900ms}}}}},
        // Unreadable options are skipped, the camera stays.
        ParseCase{"microscope:explode=5s,unplug=soon,unplug=-1s,unplug=5h,replug=,unplug=1s",
                  {{"microscope", {{U, 1s}}}}},
        // An option with no preset taking options before it belongs to nobody.
        ParseCase{"unplug=5s,webcam,replug=3s,microscope", {{"webcam", {}}, {"microscope", {}}}},
        // Unknown presets are kept here; the provider skips them.
        ParseCase{"toaster:unplug=1s,microscope:", {{"toaster", {{U, 1s}}}, {"microscope", {}}}}));

// Asks the provider anew on each call, so a changed variable takes effect. Gives null when no
// camera is listed.
std::shared_ptr<devices::CaptureDevice> firstSimulated() {
    auto list = devices::simulatedProvider()->devices();
    return list.empty() ? nullptr : list.front();
}

class SimulatedFaultsTest : public ::testing::Test {
protected:
    MediaEnvironment env;
    RecordingCallback cb;
};

TEST_F(SimulatedFaultsTest, AScriptIsPartOfTheCamerasIdentityAndStartsAfreshWhenRelisted) {
    qputenv("CAPTURE_SIMULATED_CAMERAS", "microscope:unplug=1s");
    // Held to the end of the test: while this pointer keeps the old camera alive, a new one cannot
    // get the same address, so the comparisons by pointer are sound.
    const auto scripted = firstSimulated();
    ASSERT_TRUE(scripted);
    EXPECT_EQ(firstSimulated(), scripted) << "the same entry lists the same camera";
    qputenv("CAPTURE_SIMULATED_CAMERAS", "microscope");
    const auto plain = firstSimulated();
    EXPECT_NE(plain, scripted);
    // The script does not show in the device path, so two different camera objects can share one
    // path.
    EXPECT_EQ(plain->devicePath(), scripted->devicePath());
    qputenv("CAPTURE_SIMULATED_CAMERAS", "microscope:unplug=1s");
    // Listing the plain camera in between is what makes the provider drop the scripted one; the
    // same text then gives a new object.
    EXPECT_NE(firstSimulated(), scripted) << "left the list, so a new camera with a new clock";
}

TEST_F(SimulatedFaultsTest, StallResumeAndAbortReachTheStreamInTurn) {
    qputenv("CAPTURE_SIMULATED_CAMERAS", "microscope:stall=50ms,resume=800ms,abort=1100ms");
    const auto device = firstSimulated();
    ASSERT_TRUE(device);
    const auto formats = device->formats();
    const auto small = std::find_if(formats.begin(), formats.end(), [](const auto& f) {
        return f.subtype == MEDIASUBTYPE_RGB24 && f.width == 320;
    });
    ASSERT_NE(small, formats.end());
    ASSERT_EQ(device->open(*small), S_OK);
    ASSERT_EQ(device->start(), S_OK);
    // Sized for one whole frame of the chosen format, and reused by each call of next.
    std::vector<std::uint8_t> buffer(small->sampleSize);
    // At 30 frames/s a 50 ms wait always ends with a frame unless the camera stalls.
    auto next = [&](HRESULT* error = nullptr) {
        std::size_t length = 0;
        REFERENCE_TIME stamp = 0;
        HRESULT e = S_OK;
        // A caller that passes no error pointer still needs somewhere for the code to go, hence
        // the local e.
        const auto status = device->nextFrame(50ms, buffer.data(), buffer.size(), &length, &stamp,
                                              error ? error : &e);
        return status;
    };
    // Skips any other status, so frames before the stall and timeouts before the resume do no
    // harm. Gives false after ten seconds.
    auto until = [&](devices::FrameStatus wanted) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline)
            if (next() == wanted)
                return true;
        return false;
    };
    // The stall lasts from 50 ms to 800 ms, room for about fifteen waits of 50 ms, so it cannot
    // slip by between two calls.
    EXPECT_TRUE(until(devices::FrameStatus::Timeout)) << "no stall";
    EXPECT_TRUE(until(devices::FrameStatus::Ok)) << "no resume";
    HRESULT error = S_OK;
    devices::FrameStatus status = devices::FrameStatus::Ok;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Stricter than until: the first status other than Ok ends the loop, so a timeout between
    // resume and abort fails the test.
    while (status == devices::FrameStatus::Ok && std::chrono::steady_clock::now() < deadline)
        status = next(&error);
    EXPECT_EQ(status, devices::FrameStatus::Error) << "no abort";
    EXPECT_EQ(error, E_FAIL);
    // No graph owns the device here, so the test closes what it opened.
    device->close();
}

TEST_F(SimulatedFaultsTest, ScriptedUnplugAndReplugReachTheCaptureSourceAndItRunsAgain) {
    qputenv("CAPTURE_SIMULATED_CAMERAS", "microscope:unplug=200ms,replug=600ms");
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    ASSERT_TRUE(g.capture && g.config);
    ASSERT_TRUE(selectFormat(g.config.Get(), MEDIASUBTYPE_RGB24, 320, 240));
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(g.graph.As(&events), S_OK);
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);

    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // Waits up to 10000 ms in GetEvent itself, as no notify window is set.
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 10000), S_OK);
    EXPECT_EQ(code, EC_DEVICE_LOST);
    EXPECT_EQ(reinterpret_cast<IUnknown*>(p1), static_cast<IUnknown*>(g.capture.Get()));
    EXPECT_EQ(p2, 0) << "the unplug comes first";
    events->FreeEventParams(code, p1, p2);
    ASSERT_EQ(stopGraph(g.graph.Get()), S_OK);

    // The return is reported although the graph is stopped, so a caller can wait for it before
    // running again.
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 10000), S_OK);
    EXPECT_EQ(code, EC_DEVICE_LOST);
    EXPECT_EQ(p2, 1) << "then the return";
    events->FreeEventParams(code, p1, p2);
    // Frames from before the unplug are already counted, so the second run has to add two of its
    // own.
    const int before = cb.calls();
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] { return cb.calls() >= before + 2; }, 10s));
    stopGraph(g.graph.Get());
}

} // namespace
