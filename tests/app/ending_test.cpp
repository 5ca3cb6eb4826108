// Start-ups that end the program: no microscope camera among the devices (the
// missing-camera box, the quit request, and what the capture control then
// reports), and the toolbar's end button, which skips the close handler. Every
// case here ends the application, so they share a test program of their own.
#include "app_fixture.h"

#include "vcap/VCapStrings.h"

#include <QToolButton>

namespace {

using apptest::AppTest;

const QString MissingCamera = "Cannot find Vorn machine, application will be closed.";

struct MissingCase {
    const char* name;
    const char* simulated;
    const char* scriptedPath; // null: no scripted device
    const char* expectedName; // FriendlyName of the last device looked at
    bool filterBox;           // the control's box for a missing capture filter follows
};

void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

class MissingCamera_ : public AppTest, public testing::WithParamInterface<MissingCase> {};

TEST_P(MissingCamera_, TellsTheOperatorAndEndsTheProgram) {
    const MissingCase& c = GetParam();
    useCameras(c.simulated);
    if (c.scriptedPath) {
        devices::ScriptedDeviceSetup setup;
        setup.friendlyName = "Scripted Camera";
        setup.devicePath = c.scriptedPath;
        devices::addScriptedDevice(setup);
    }
    TForm1* f = makeForm();
    ASSERT_GE(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, MissingCamera);
    EXPECT_EQ(boxes.boxes[0].caption, Application->Title());
    EXPECT_EQ(boxes.boxes[0].type, MB_OK);
    EXPECT_EQ(f->cameraName(), c.expectedName);
    EXPECT_TRUE(f->cameraMissing()); // the program's exit status becomes 1
    if (c.filterBox) {
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[1].caption, VCapStrings::SCaption);
        EXPECT_EQ(boxes.boxes[1].text,
                  "Error 0.\r\nCan't create video capture filter - propably you havn't video "
                  "capture device!");
        EXPECT_FALSE(f->VideoCapture1->hasGraph());
    } else {
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    // Start-up went on after the box; the quit request ends the message loop.
    EXPECT_NE(f->scaledImage(), nullptr);
    EXPECT_NE(f->graphConfig(), nullptr);
    EXPECT_TRUE(testsupport::waitUntil([] { return Application->Terminated(); }));
    EXPECT_EQ(Application->Run(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, MissingCamera_,
    testing::Values(
        MissingCase{"webcam_only", "webcam", nullptr, "Simulated Webcam", false},
        MissingCase{"nothing_at_all", "", nullptr, "", true},
        MissingCase{"ids_in_capitals", "",
                    "\\\\?\\usb#VID_055F&PID_C211#1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}",
                    "Scripted Camera", false},
        MissingCase{"product_c213", "",
                    "\\\\?\\usb#vid_055f&pid_c213#1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}",
                    "Scripted Camera", false}),
    [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

TEST_F(AppTest, EndButtonEndsWithoutTheCloseHandler) {
    TForm1* f = makeForm();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    QTest::mouseClick(f->ToolButton4, Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitUntil([] { return Application->Terminated(); }));
    // FormClose did not run: the screen-size picture is still there.
    EXPECT_NE(f->scaledImage(), nullptr);
    EXPECT_TRUE(f->isVisible());
}

} // namespace
