// The camera's own settings from the main window on the simulated microscope: the
// Camera Settings dialog changes the live picture at once, shows refusals and
// inactive controls as the camera reports them, keeps the values per camera; kept
// values are applied at start-up and after a replug, and never to another camera.
#include "app_fixture.h"

#include "app/CameraSettings.h"
#include "app/CameraSettingsForm.h"

#include "vcap/VCap.h"

#include "platform/dshow/devices/controls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

namespace {

using apptest::AppTest;
using apptest::ModalAnswerer;
namespace cid = devices::cid;

const QString MicroscopeKey = "vid_055f&pid_c211&SM211-0001";

class CameraSettingsTest : public AppTest {
protected:
    // Makes the window with the apply handler counted, and waits for the picture.
    TForm1* start() {
        TForm1* f = makeForm();
        auto applying = f->VideoCapture1->OnApplyCameraSettings;
        f->VideoCapture1->OnApplyCameraSettings = [this, applying](QObject* sender) {
            ++applied;
            appliedWhilePreviewing = appliedWhilePreviewing || form->VideoCapture1->previewing();
            applying(sender);
        };
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
        EXPECT_TRUE(waitForLivePicture());
        return f;
    }

    std::int32_t cameraValue(std::uint32_t id) {
        QList<TCameraControl> controls;
        EXPECT_EQ(form->VideoCapture1->CameraControls(controls), TControlStatus::Applied);
        for (const TCameraControl& c : controls)
            if (c.Id == id)
                return c.Value;
        ADD_FAILURE() << "no control " << id;
        return -1;
    }

    // The mean grey level of a frozen frame; the live picture runs again afterwards.
    double frozenMean() {
        EXPECT_TRUE(freezeAndMeasure(false));
        const QImage frame = form->Image1->Picture()->Bitmap()->Image();
        double sum = 0;
        for (int y = 0; y < frame.height(); y += 2)
            for (int x = 0; x < frame.width(); x += 2)
                sum += qGray(frame.pixel(x, y));
        form->Preview1->trigger();
        EXPECT_TRUE(waitForLivePicture());
        return sum / ((frame.height() / 2) * (frame.width() / 2));
    }

    TCameraSettingsForm* openDialog() {
        EXPECT_TRUE(form->CameraSettings1->isEnabled());
        form->CameraSettings1->trigger();
        TCameraSettingsForm* dialog = form->cameraSettingsForm();
        EXPECT_TRUE(dialog && dialog->isVisible());
        EXPECT_FALSE(dialog && dialog->isModal());
        return dialog;
    }

    int applied = 0;
    bool appliedWhilePreviewing = false;
};

TEST_F(CameraSettingsTest, BrightnessFromTheDialogRaisesThePictureAndIsKept) {
    start();
    const double before = frozenMean();
    TCameraSettingsForm* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->unboundHandlers().isEmpty())
        << dialog->unboundHandlers().join(", ").toStdString();
    auto* brightness = qobject_cast<QSlider*>(dialog->editorOf(cid::Brightness));
    ASSERT_TRUE(brightness);
    EXPECT_EQ(brightness->minimum(), -64);
    EXPECT_EQ(brightness->maximum(), 64);
    brightness->setValue(60);
    EXPECT_EQ(cameraValue(cid::Brightness), 60);
    EXPECT_TRUE(waitForLivePicture());
    const double after = frozenMean();
    EXPECT_GT(after, before + 30) << "before " << before << ", after " << after;
    // Kept for this camera, under its USB ids and serial number.
    const QList<QPair<std::uint32_t, std::int32_t>> kept = camerasettings::load(MicroscopeKey);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].first, cid::Brightness);
    EXPECT_EQ(kept[0].second, 60);
    // The dialog stays usable while the frame is frozen.
    EXPECT_TRUE(freezeAndMeasure(false));
    EXPECT_TRUE(form->CameraSettings1->isEnabled());
}

TEST_F(CameraSettingsTest, InactiveControlsFollowTheirAutomaticModeAndRefusalsShowTheirReason) {
    start();
    TCameraSettingsForm* dialog = openDialog();
    ASSERT_TRUE(dialog);
    QWidget* exposure = dialog->editorOf(cid::ExposureAbsolute);
    QWidget* temperature = dialog->editorOf(cid::WhiteBalanceTemperature);
    auto* autoExposure = qobject_cast<QComboBox*>(dialog->editorOf(cid::ExposureAuto));
    auto* autoWhite = qobject_cast<QCheckBox*>(dialog->editorOf(cid::AutoWhiteBalance));
    ASSERT_TRUE(exposure && temperature && autoExposure && autoWhite);
    EXPECT_FALSE(exposure->isEnabled());
    EXPECT_FALSE(temperature->isEnabled());
    EXPECT_EQ(autoExposure->currentData().toInt(), devices::kExposureAperturePriority);

    autoExposure->setCurrentIndex(autoExposure->findData(devices::kExposureManual));
    emit autoExposure->activated(autoExposure->currentIndex());
    EXPECT_TRUE(exposure->isEnabled());
    autoWhite->setChecked(false);
    EXPECT_TRUE(temperature->isEnabled());

    // A menu value the camera does not have: refused with its reason, the list back
    // at what the camera keeps.
    dialog->ChangeControl(cid::ExposureAuto, 2);
    EXPECT_TRUE(dialog->StatusLabel->text().contains("does not accept"))
        << dialog->StatusLabel->text().toStdString();
    EXPECT_EQ(autoExposure->currentData().toInt(), devices::kExposureManual);
    EXPECT_EQ(cameraValue(cid::ExposureAuto), devices::kExposureManual);

    // Defaults puts every control back and forgets what was kept.
    ASSERT_FALSE(camerasettings::load(MicroscopeKey).isEmpty());
    dialog->DefaultsButton->click();
    EXPECT_EQ(cameraValue(cid::ExposureAuto), devices::kExposureAperturePriority);
    EXPECT_EQ(cameraValue(cid::AutoWhiteBalance), 1);
    EXPECT_FALSE(exposure->isEnabled());
    EXPECT_TRUE(camerasettings::load(MicroscopeKey).isEmpty());
    EXPECT_TRUE(dialog->StatusLabel->text().isEmpty()) << dialog->StatusLabel->text().toStdString();
}

TEST_F(CameraSettingsTest, KeptValuesReachTheirCameraAtStartOnly) {
    ASSERT_TRUE(camerasettings::store(MicroscopeKey, cid::Brightness, 50));
    // Another model (other USB ids) does not receive them.
    useCameras("microscope-c212");
    start();
    EXPECT_EQ(cameraValue(cid::Brightness), 0);
    form.reset();

    // A fresh camera (the listing above forgot the first one) with its defaults.
    useCameras("microscope");
    start();
    EXPECT_EQ(cameraValue(cid::Brightness), 50);
    const double kept = frozenMean();
    ASSERT_TRUE(camerasettings::forget(MicroscopeKey));
    form.reset();
    useCameras("microscope-c212");
    start();
    form.reset();
    useCameras("microscope");
    start();
    EXPECT_EQ(cameraValue(cid::Brightness), 0);
    EXPECT_LT(frozenMean(), kept - 30);
}

TEST_F(CameraSettingsTest, AReplugBringsTheKeptValuesBack) {
    ASSERT_TRUE(camerasettings::store(MicroscopeKey, cid::Brightness, 40));
    ASSERT_TRUE(camerasettings::store(MicroscopeKey, cid::Gain, 20));
    useCameras("microscope:unplug=300ms,replug=900ms");
    start();
    EXPECT_EQ(cameraValue(cid::Brightness), 40);
    // The camera forgets its settings when unplugged; its return applies them again
    // before the preview runs on it.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return applied == 1 && form->VideoCapture1->previewing(); },
                               std::chrono::seconds(20)));
    EXPECT_FALSE(appliedWhilePreviewing);
    EXPECT_EQ(cameraValue(cid::Brightness), 40);
    EXPECT_EQ(cameraValue(cid::Gain), 20);
}

} // namespace

namespace {

// Alt+C, S from the keyboard opens the dialog.
TEST_F(CameraSettingsTest, AltCThenSOpensTheDialog) {
    TForm1* f = start();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    QTest::keyClick(f, Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return f->Capture1->isVisible(); }));
    QTest::keyClick(f->Capture1, Qt::Key_S);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return f->cameraSettingsForm() && f->cameraSettingsForm()->isVisible(); }));
}

} // namespace
