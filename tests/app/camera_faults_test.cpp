// The main window through the simulated camera's scripted faults: what status
// panel 0 says during an abort, a stall and an unplug, Preview enabled whenever the
// live picture is not running, the unplug box closed by itself once the preview is
// back, and one box at a time in a storm of unplugs.
#include "app_fixture.h"

#include "vcap/VCap.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <chrono>

namespace {

using apptest::AppTest;
using namespace std::chrono_literals;

const QString NoPicture = "No picture from the camera";
const QString Disconnected = "Camera disconnected";
const QString RunBox = "Error 8007048F: Cannot run preview graph!";

// What the window showed after a camera event: panel 0, and whether Preview (menu
// item and toolbar button alike) was enabled.
struct Shown {
    QString status;
    bool preview;
    friend bool operator==(const Shown&, const Shown&) = default;
};

class CameraFaultsTest : public AppTest {
protected:
    TForm1* makeWatchedForm() {
        TForm1* f = makeForm();
        auto showing = f->VideoCapture1->OnCameraStatus;
        f->VideoCapture1->OnCameraStatus = [this, f, showing](QObject* sender) {
            showing(sender);
            EXPECT_EQ(f->Preview1->isEnabled(), f->BitBtn2->isEnabled());
            shown.push_back({f->statusText(0), f->Preview1->isEnabled()});
        };
        return f;
    }

    bool sawShown(const Shown& s) const {
        return std::find(shown.begin(), shown.end(), s) != shown.end();
    }

    // The live state's controls with the preview running.
    bool isLive() const {
        return form->VideoCapture1->previewing() && !form->Preview1->isEnabled() &&
               !form->BitBtn2->isEnabled();
    }

    std::vector<Shown> shown;
};

struct WindowCase {
    const char* name;
    const char* cameras;
    Shown during;        // shown while the fault lasts
    bool pressPreview;   // the toolbar's Preview pressed once the fault shows
    QString statusAtEnd; // panel 0 with the live picture back
    QStringList boxes;   // each closed by itself (held open until then)
};

// The Done-means cases of the issue at a tenth of their times.
TEST_F(CameraFaultsTest, StatusBarAndPreviewFollowTheCamera) {
    const WindowCase cases[] = {
        {"abort", "microscope:abort=300ms", {NoPicture, true}, true, "Starting Preview", {}},
        // The frame watch looks every 250 ms and calls 1 s without a frame a stall:
        // it is seen 1 to 1.5 s after the last frame, and the stall lasts longer than
        // that by a margin a busy machine (a sanitizer build beside others) keeps.
        {"stall then resume",
         "microscope:stall=300ms,resume=2600ms",
         {NoPicture, false},
         false,
         "",
         {}},
        {"unplug then replug",
         "microscope:unplug=300ms,replug=900ms",
         {Disconnected, true},
         false,
         "",
         {RunBox}},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        shown.clear();
        boxes.boxes.clear();
        boxes.holdOpen = 20s; // as an operator who does not answer
        QString statusUnderBox;
        boxes.whileOpen = [&](std::size_t) { statusUnderBox = form->statusText(0); };
        useCameras(c.cameras);
        TForm1* f = makeWatchedForm();
        f->show();
        ASSERT_TRUE(f->VideoCapture1->previewing());
        ASSERT_TRUE(testsupport::waitUntil([&] { return sawShown(c.during); }))
            << f->statusText(0).toStdString();
        if (c.pressPreview) {
            EXPECT_EQ(f->statusText(0), c.during.status);
            QTest::mouseClick(f->BitBtn2, Qt::LeftButton);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return isLive(); }));
        EXPECT_TRUE(waitForLivePicture());
        testsupport::pumpEvents(300ms); // the frame watch has seen the frames
        EXPECT_EQ(f->statusText(0), c.statusAtEnd);
        EXPECT_TRUE(isLive());
        EXPECT_TRUE(f->Freeze1->isEnabled());
        QStringList texts;
        for (const auto& box : boxes.boxes) {
            texts << box.text;
            EXPECT_TRUE(box.closedByProgram) << box.text.toStdString();
        }
        EXPECT_EQ(texts, c.boxes);
        if (!c.boxes.isEmpty()) {
            EXPECT_EQ(statusUnderBox, c.during.status) << "told while the box is open";
        }
        boxes.whileOpen = nullptr;
    }
}

// The stuck case: Preview pressed after a Freeze while the camera is away
// fails with its box, leaves Preview enabled, and the return brings the live
// picture back by itself.
TEST_F(CameraFaultsTest, PreviewPressedWhileTheCameraIsAwayComesBackOnItsReturn) {
    devices::ScriptedDeviceSetup setup;
    setup.friendlyName = "Unplugged Microscope";
    setup.devicePath = "\\\\?\\usb#vid_055f&pid_c211#away#{65e8773d-8f56-11d0-a3b9-00a0c9223196}";
    auto camera = devices::addScriptedDevice(setup);
    useCameras("");
    TForm1* f = makeWatchedForm();
    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeAndMeasure(false));
    ASSERT_TRUE(f->Panel1->isVisibleTo(f));

    camera->unplug();
    ASSERT_TRUE(testsupport::waitUntil([&] { return f->statusText(0) == Disconnected; }));
    EXPECT_TRUE(boxes.boxes.empty()) << "nothing wanted the stopped preview";
    f->Preview1->trigger();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(f->Panel1->isVisibleTo(f));
    EXPECT_TRUE(f->Preview1->isEnabled()) << "the operator can try again";
    EXPECT_TRUE(f->BitBtn2->isEnabled());
    EXPECT_EQ(f->statusText(0), Disconnected);

    camera->replug();
    ASSERT_TRUE(testsupport::waitUntil([&] { return isLive(); }));
    EXPECT_TRUE(waitForLivePicture());
    EXPECT_EQ(f->statusText(0), "");
    EXPECT_EQ(f->focusWidget(), f->BitBtn1);
}

// An unplug and replug every 300 ms, with Preview pressed whenever a box is open:
// never more than one box at a time, each closed by itself when the preview is
// back, and the live picture at the end.
TEST_F(CameraFaultsTest, UnplugStormLeavesAtMostOneBoxOpen) {
    QByteArray script = "microscope:";
    const int cycles = 12;
    for (int i = 0; i < cycles; ++i)
        script += QByteArray("unplug=") + QByteArray::number(300 + 300 * i) +
                  "ms,replug=" + QByteArray::number(450 + 300 * i) + "ms,";
    script.chop(1);
    boxes.holdOpen = 8s;
    boxes.whileOpen = [&](std::size_t) {
        // Not from a box in a box (the fault this test looks for): that would
        // press again and again.
        if (boxes.openNow == 1 && form->Preview1->isEnabled())
            form->Preview1->trigger();
    };
    useCameras(script.constData());
    QElapsedTimer sinceStart;
    sinceStart.start();
    TForm1* f = makeWatchedForm();
    f->show();
    // The script has run out (its last replug is due 3.75 s after the first start)
    // and the live picture is back.
    const qint64 scriptEnd = 450 + 300 * (cycles - 1);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return sinceStart.elapsed() > scriptEnd + 100 && boxes.openNow == 0 && isLive(); },
        30s));
    EXPECT_TRUE(waitForLivePicture());
    EXPECT_TRUE(sawShown({Disconnected, true}));
    EXPECT_NE(f->statusText(0), Disconnected);
    EXPECT_GE(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.mostOpen, 1);
    for (const auto& box : boxes.boxes) {
        EXPECT_EQ(box.text, RunBox);
        EXPECT_TRUE(box.closedByProgram);
    }
    boxes.whileOpen = nullptr;
}

} // namespace
