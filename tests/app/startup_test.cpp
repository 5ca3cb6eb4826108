// Start-up with set.ini and camera discovery that succeed: which camera is taken,
// the configuration handed to the capture control, and the set.ini texts reaching
// the window and the measurement view. Also an unreadable set.ini, after which
// every command stays safe.
#include "app_fixture.h"

#include "measure/CalibrationTexts.h"

#include "vcap/Utils.h"

#include "platform/dshow/uuids.h"
#include "platform/vcl/image.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

using apptest::AppTest;

struct CameraCase {
    const char* name;
    const char* simulated;                  // CAPTURE_SIMULATED_CAMERAS
    std::vector<const char*> scriptedPaths; // scripted devices, named "Scripted 1", ...
    const char* expectedCamera;
};

void PrintTo(const CameraCase& c, std::ostream* os) {
    *os << c.name;
}

class Discovery : public AppTest, public testing::WithParamInterface<CameraCase> {};

TEST_P(Discovery, FindsTheMicroscopeAndStartsItsLivePicture) {
    const CameraCase& c = GetParam();
    useCameras(c.simulated);
    int n = 0;
    for (const char* path : c.scriptedPaths) {
        devices::ScriptedDeviceSetup setup;
        setup.friendlyName = QString("Scripted %1").arg(++n);
        setup.devicePath = path;
        devices::addScriptedDevice(setup);
    }
    TForm1* f = makeForm();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(f->cameraName(), c.expectedCamera);
    EXPECT_FALSE(f->cameraMissing());
    ASSERT_NE(f->graphConfig(), nullptr);
    EXPECT_EQ(f->graphConfig()->VideoDevice, c.expectedCamera);
    EXPECT_TRUE(f->VideoCapture1->previewing());
    EXPECT_TRUE(waitForLivePicture());
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, Discovery,
    testing::Values(
        CameraCase{"microscope", "microscope", {}, "Simulated Microscope Camera"},
        CameraCase{"microscope_c212", "microscope-c212", {}, "Simulated Microscope Camera C212"},
        CameraCase{"after_a_webcam", "webcam,microscope", {}, "Simulated Microscope Camera"},
        CameraCase{
            "first_of_two", "microscope-c212,microscope", {}, "Simulated Microscope Camera C212"},
        CameraCase{"c213_then_c212",
                   "",
                   {"\\\\?\\usb#vid_055f&pid_c213#1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}",
                    "\\\\?\\usb#vid_055f&pid_c212#2#{65e8773d-8f56-11d0-a3b9-00a0c9223196}"},
                   "Scripted 2"}),
    [](const testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

TEST_F(AppTest, GraphConfigAsksForRgb24Preview) {
    TForm1* f = makeForm();
    const TGraphConfig* c = f->graphConfig();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(SameGUID(c->VCapMode.SubType, MEDIASUBTYPE_RGB24));
    EXPECT_TRUE(SameGUID(c->VCapMode.MajorType, GUID{}));
    EXPECT_EQ(c->VCapMode.Width, 640);
    EXPECT_EQ(c->VCapMode.Height, 480);
    EXPECT_EQ(c->VCapMode.BitCount, 24);
    EXPECT_EQ(c->VCapMode.FrameRate, 10.0);
    EXPECT_EQ(c->VCapMode.MinFrameRate, 0.0);
    EXPECT_EQ(c->VCapMode.MaxFrameRate, 0.0);
    EXPECT_TRUE(c->WantPreview);
    EXPECT_TRUE(c->WantBitmaps);
    EXPECT_FALSE(c->WantCapture);
    EXPECT_FALSE(c->WantAudio);
    EXPECT_FALSE(c->WantDVAudio);
    EXPECT_FALSE(c->WantAudioPreview);
    EXPECT_FALSE(c->DoPreallocFile);
    EXPECT_FALSE(c->UseTempFile);
    EXPECT_EQ(c->PreallocFileSize, 0u);
    EXPECT_TRUE(c->CaptureFileName.isEmpty());
    EXPECT_TRUE(c->TempCaptureFileName.isEmpty());
    EXPECT_EQ(c->DVResolution, dvrDontWorry);
    EXPECT_EQ(c->BitmapPixelFormat, pf24bit);
    EXPECT_TRUE(c->AudioDevice.isEmpty());
    EXPECT_TRUE(c->VideoCompressor.isEmpty());
    EXPECT_TRUE(c->AudioCompressor.isEmpty());
    EXPECT_TRUE(c->VideoCompressorState.isEmpty());
    // The control took the configuration's choices.
    EXPECT_FALSE(f->VideoCapture1->WantCapture());
    EXPECT_FALSE(f->VideoCapture1->WantAudio());
    EXPECT_TRUE(f->VideoCapture1->WantBitmaps());
    EXPECT_FALSE(f->VideoCapture1->UseFrameRate());
}

TEST_F(AppTest, SetIniTextsReachTheWindowAndTheMeasurementView) {
    writeSetIni("caption=Bench 3\nH50=a\nw50=b=c\nh110 =ignored\nh110=d\nw110=e\nh200= f \r"
                "w200=g\nh50=second\n");
    TForm1* f = makeForm();
    EXPECT_EQ(f->windowTitle(), "Bench 3");
    const TCalibrationTexts t = currentCalibrationTexts();
    EXPECT_EQ(t.H50, "a");
    EXPECT_EQ(t.W50, "b=c");
    EXPECT_EQ(t.H110, "d");
    EXPECT_EQ(t.W110, "e");
    EXPECT_EQ(t.H200, " f ");
    EXPECT_EQ(t.W200, "g");
}

TEST_F(AppTest, SetIniWithoutCaptionEmptiesTheCaption) {
    writeSetIni("h50=1\r\n");
    TForm1* f = makeForm();
    EXPECT_TRUE(f->windowTitle().isEmpty());
    EXPECT_TRUE(currentCalibrationTexts().W50.isEmpty());
}

// Keeps what the program says on its own logging category while alive: its
// warnings, and with `withInfo` its start-up notes too.
class AppLogLines {
public:
    explicit AppLogLines(bool withInfo = false) : withInfo_(withInfo) {
        log_ = this;
        if (withInfo_)
            QLoggingCategory::setFilterRules(QStringLiteral("capture.app.info=true"));
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& ctx, const QString& text) {
                if (ctx.category && QLatin1String(ctx.category) == "capture.app")
                    log_->lines << text;
            });
    }
    ~AppLogLines() {
        qInstallMessageHandler(previous_);
        if (withInfo_)
            QLoggingCategory::setFilterRules(QString());
        log_ = nullptr;
    }
    QStringList lines;

private:
    static inline AppLogLines* log_ = nullptr;
    QtMessageHandler previous_;
    bool withInfo_;
};

// Missing calibration keys stay empty labels without a box; one log line names
// them. A key written with an empty value is there and is not named.
TEST_F(AppTest, MissingCalibrationKeysAreNamedOnceInTheLog) {
    const struct {
        const char* name;
        QByteArray setIni;
        QStringList missing;
    } cases[] = {
        {"all present", apptest::DefaultSetIni, {}},
        {"some missing",
         "Caption=x\r\nh50=1\r\nw50=\r\nH110=3\r\nw200 =4\r\n",
         {"w110", "h200", "w200"}},
        {"none", "Caption=x\r\n", {"h50", "w50", "h110", "w110", "h200", "w200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSetIni(c.setIni);
        AppLogLines log;
        form.reset();
        TForm1* f = makeForm();
        EXPECT_TRUE(boxes.boxes.empty());
        if (c.missing.isEmpty()) {
            EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
        const QString line = log.lines.first();
        EXPECT_TRUE(line.contains(dir + "/set.ini")) << line.toStdString();
        EXPECT_TRUE(line.contains(c.missing.join(", "))) << line.toStdString();
        for (const char* key : {"h50", "w50", "h110", "w110", "h200", "w200"}) {
            if (c.missing.contains(QLatin1String(key)))
                continue;
            const QRegularExpression named(QStringLiteral("\\b%1\\b").arg(key));
            EXPECT_FALSE(line.contains(named)) << key;
        }
        // The labels themselves stay as the file has them: empty.
        EXPECT_TRUE(f->calibrationTexts().W200.isEmpty());
    }
}

// An installed program reads the set.ini beside it, which links to the administrator's
// copy; the start-up log says both, the camera taken and the mode it runs in.
TEST_F(AppTest, StartUpLogsTheSetIniWhereItReallyIsTheCameraAndItsMode) {
    ASSERT_TRUE(QDir(dir).mkdir("etc"));
    ASSERT_TRUE(QFile::rename(dir + "/set.ini", dir + "/etc/set.ini"));
    ASSERT_TRUE(QFile::link(dir + "/etc/set.ini", dir + "/set.ini"));
    useCameras("webcam,microscope-c212");
    AppLogLines log(true);
    makeForm();
    const QString real = QFileInfo(dir + "/etc/set.ini").canonicalFilePath();
    EXPECT_TRUE(log.lines.contains("read set.ini " + dir + "/set.ini = " + real))
        << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.lines
                  .filter(QRegularExpression(
                      "^camera Simulated Microscope Camera C212 at .*vid_055f&pid_c212"))
                  .size(),
              1)
        << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.lines.contains("mode 640 x 480, 24 bits, RGB24 (live picture running)"))
        << log.lines.join('\n').toStdString();
}

// A set.ini that is a FIFO gives its box at once instead of blocking start-up in
// open(); a caption longer than any title bar is cut, and the log says so.
TEST_F(AppTest, AFifoSetIniGivesItsBoxAndALongCaptionIsCut) {
    const QString fifo = dir + "/fifo/set.ini";
    ASSERT_TRUE(QDir(dir).mkdir("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    setSetIniPathOverride(fifo);
    TForm1* f = makeForm();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              QString("Cannot open file \"%1\". It is a FIFO, not a regular file").arg(fifo));
    EXPECT_EQ(f->windowTitle(), "Selmarin Capture");

    boxes.boxes.clear();
    form.reset();
    setSetIniPathOverride(dir + "/set.ini");
    writeSetIni("Caption=" + QByteArray(300, 'c') + "\r\n" + apptest::DefaultSetIni);
    AppLogLines log(false);
    f = makeForm();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(f->windowTitle(), QString(256, 'c'));
    EXPECT_TRUE(
        log.lines.contains("set.ini's Caption has 300 characters; the window takes the first 256"))
        << log.lines.join('\n').toStdString();
}

TEST_F(AppTest, UnreadableSetIniShowsOneBoxAndLeavesEveryCommandSafe) {
    const QString missing = dir + "/elsewhere/set.ini";
    setSetIniPathOverride(missing);
    TForm1* f = makeForm();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              QString("Cannot open file \"%1\". No such file or directory").arg(missing));
    EXPECT_EQ(boxes.boxes[0].caption, Application->Title());
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
    // Stopped before the search: default caption, no camera, no graph.
    EXPECT_EQ(f->windowTitle(), "Selmarin Capture");
    EXPECT_TRUE(f->cameraName().isEmpty());
    EXPECT_FALSE(f->cameraMissing()); // not searched for: the program does not end by itself
    EXPECT_EQ(f->graphConfig(), nullptr);
    EXPECT_FALSE(f->VideoCapture1->hasGraph());
    ASSERT_NE(f->scaledImage(), nullptr);
    ASSERT_NE(f->measureResult(), nullptr);

    f->Freeze1->trigger();
    EXPECT_EQ(f->statusText(0), "The camera delivered no picture");
    EXPECT_TRUE(f->Freeze1->isEnabled());
    f->Preview1Click(f->Preview1); // the menu item is disabled while live
    EXPECT_EQ(f->statusText(0), "Starting Preview");
    f->ResampleToScreen(f->Image1);
    EXPECT_EQ(f->scaledImage()->Picture()->Bitmap()->Width(), 1024);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(Application->Terminated());
}

} // namespace
