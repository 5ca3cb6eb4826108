// The camera's controls through V4L2 against the fake kernel: how each kind of
// control the driver reports is shown (or left out), what a write does and how a
// refusal comes back, inactive flags following their automatic control, and a
// control call on a camera that has gone.
#include "tests/v4l2/v4l2_fixture.h"

#include "platform/dshow/devices/controls.h"

#include <optional>
#include <thread>

using namespace devices;
using namespace v4l2test;

namespace {

class V4l2Controls : public CameraFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(camera);
        controls = camera->controls();
        ASSERT_TRUE(controls);
    }
    std::vector<ControlInfo> list() {
        std::vector<ControlInfo> c;
        EXPECT_EQ(controls->queryControls(&c), S_OK);
        return c;
    }
    std::optional<ControlInfo> find(std::uint32_t id) {
        for (const ControlInfo& c : list())
            if (c.id == id)
                return c;
        return std::nullopt;
    }
    CameraControls* controls = nullptr;
};

} // namespace

TEST_F(V4l2Controls, EachKindIsShownAsTheDriverDescribesIt) {
    struct Row {
        std::uint32_t id;
        ControlType type;
        std::int32_t min, max, step, def, value;
        bool readOnly, writeOnly, inactive;
    };
    const Row rows[] = {
        {V4L2_CID_BRIGHTNESS, ControlType::Integer, -64, 64, 1, 0, 5, false, false, false},
        {V4L2_CID_CONTRAST, ControlType::Integer, 0, 100, 4, 32, 32, false, false, false},
        {V4L2_CID_AUTO_WHITE_BALANCE, ControlType::Boolean, 0, 1, 1, 1, 1, false, false, false},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE, ControlType::Integer, 2800, 6500, 10, 4600, 4600,
         false, false, true},
        {V4L2_CID_USER_BASE + 0x1001, ControlType::Integer, 0, 100, 1, 0, 41, true, false, false},
        {V4L2_CID_EXPOSURE_AUTO, ControlType::Menu, 0, 3, 1, 3, 3, false, false, false},
        {V4L2_CID_EXPOSURE_ABSOLUTE, ControlType::Integer, 3, 2047, 1, 250, 250, false, false,
         true},
        // Write-only: shown at its default, never read.
        {V4L2_CID_PAN_RELATIVE, ControlType::Integer, -4, 4, 1, 0, 0, false, true, false},
    };
    // In id order, as the driver walks them.
    const std::vector<ControlInfo> got = list();
    // The class entry, the button and the disabled hue are left out.
    ASSERT_EQ(got.size(), std::size(rows));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(got[i].name.toStdString());
        const Row& r = rows[i];
        EXPECT_EQ(got[i].id, r.id);
        EXPECT_EQ(got[i].type, r.type);
        EXPECT_EQ(got[i].minimum, r.min);
        EXPECT_EQ(got[i].maximum, r.max);
        EXPECT_EQ(got[i].step, r.step);
        EXPECT_EQ(got[i].defaultValue, r.def);
        EXPECT_EQ(got[i].value, r.value);
        EXPECT_EQ(got[i].readOnly, r.readOnly);
        EXPECT_EQ(got[i].writeOnly, r.writeOnly);
        EXPECT_EQ(got[i].inactive, r.inactive);
    }
    // The menu's gaps are not entries.
    const std::vector<ControlMenuItem> menu = {{1, QStringLiteral("Manual Mode")},
                                               {3, QStringLiteral("Aperture Priority Mode")}};
    EXPECT_EQ(got[5].menu, menu);
    EXPECT_EQ(got[0].name, QStringLiteral("Brightness"));
    EXPECT_EQ(io->openNodeDescriptors(), 0) << "a control call keeps no descriptor";
}

TEST_F(V4l2Controls, WritesAndRefusalsComeBackAsTheCameraKeepsThem) {
    struct Case {
        const char* what;
        std::uint32_t id;
        std::int32_t value;
        int kernelError; // what S_EXT_CTRLS is made to answer (0: the driver decides)
        HRESULT result;
        std::int64_t kept; // the value the camera holds afterwards
    };
    const Case cases[] = {
        {"integer", V4L2_CID_BRIGHTNESS, 40, 0, S_OK, 40},
        {"integer above its range is clamped", V4L2_CID_BRIGHTNESS, 500, 0, S_OK, 64},
        {"stepped integer is rounded", V4L2_CID_CONTRAST, 33, 0, S_OK, 32},
        {"boolean", V4L2_CID_AUTO_WHITE_BALANCE, 0, 0, S_OK, 0},
        {"menu entry", V4L2_CID_EXPOSURE_AUTO, 1, 0, S_OK, 1},
        {"menu gap", V4L2_CID_EXPOSURE_AUTO, 2, 0, E_INVALIDARG, 1},
        {"read-only", V4L2_CID_USER_BASE + 0x1001, 50, 0, E_ACCESSDENIED, 41},
        {"busy", V4L2_CID_BRIGHTNESS, 10, -EBUSY, HRESULT_DEVICE_BUSY, 64},
        {"out of range", V4L2_CID_BRIGHTNESS, 10, -ERANGE, E_INVALIDARG, 64},
        {"input/output error", V4L2_CID_BRIGHTNESS, 10, -EIO, HRESULT_IO_DEVICE, 64},
        {"unknown control", V4L2_CID_ZOOM_ABSOLUTE, 1, 0, E_INVALIDARG, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io->setControlError(node, c.id, c.kernelError);
        EXPECT_EQ(controls->setControl(c.id, c.value), c.result);
        EXPECT_EQ(io->controlValue(node, c.id), c.kept);
        std::int32_t back = 0;
        if (c.kept >= 0 && c.id != V4L2_CID_PAN_RELATIVE) {
            EXPECT_EQ(controls->getControl(c.id, &back), S_OK);
            EXPECT_EQ(back, c.kept);
        }
        io->setControlError(node, c.id, 0);
    }
    EXPECT_EQ(io->openNodeDescriptors(), 0);
}

TEST_F(V4l2Controls, InactiveFlagsFollowTheirAutomaticControl) {
    EXPECT_TRUE(find(V4L2_CID_EXPOSURE_ABSOLUTE)->inactive);
    ASSERT_EQ(controls->setControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL), S_OK);
    EXPECT_FALSE(find(V4L2_CID_EXPOSURE_ABSOLUTE)->inactive);
    ASSERT_EQ(controls->setControl(V4L2_CID_AUTO_WHITE_BALANCE, 0), S_OK);
    EXPECT_FALSE(find(V4L2_CID_WHITE_BALANCE_TEMPERATURE)->inactive);
    ASSERT_EQ(controls->setControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY), S_OK);
    EXPECT_TRUE(find(V4L2_CID_EXPOSURE_ABSOLUTE)->inactive);
}

TEST_F(V4l2Controls, WhileStreamingAControlCallDoesNotWaitForAFrame) {
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_YUY2)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    std::atomic<bool> done{false};
    std::thread streaming([&] {
        std::vector<std::uint8_t> buffer(4096);
        std::size_t length = 0;
        REFERENCE_TIME t = 0;
        HRESULT error = S_OK;
        // Waits with the session held until a frame comes or Stop.
        camera->nextFrame(std::chrono::minutes(2), buffer.data(), buffer.size(), &length, &t,
                          &error);
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return io->pollWaiters() == 1; }));
    EXPECT_EQ(controls->setControl(V4L2_CID_BRIGHTNESS, 12), S_OK);
    EXPECT_EQ(io->controlValue(node, V4L2_CID_BRIGHTNESS), 12);
    EXPECT_FALSE(done.load());
    camera->stop();
    streaming.join();
}

TEST_F(V4l2Controls, OnACameraThatHasGoneCallsFailCleanly) {
    NoticeCounter notices;
    camera->addEvents(&notices);
    // The node goes before the hot-plug watch has told anyone: the control call is
    // the first to find out, and reports the loss once.
    io->unplug(node);
    std::vector<ControlInfo> got;
    EXPECT_EQ(controls->queryControls(&got), HRESULT_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !camera->isPresent(); }));
    EXPECT_EQ(controls->setControl(V4L2_CID_BRIGHTNESS, 1), HRESULT_DEVICE_NOT_CONNECTED);
    std::int32_t v = 0;
    EXPECT_EQ(controls->getControl(V4L2_CID_BRIGHTNESS, &v), HRESULT_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(testsupport::waitUntil([&] { return notices.lost.load() == 1; }));
    EXPECT_EQ(notices.lost.load(), 1);
    EXPECT_EQ(io->openNodeDescriptors(), 0);
    camera->removeEvents(&notices);
}
