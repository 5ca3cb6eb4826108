// TForm1: the capture program's main window. Its creation reads set.ini, finds the
// microscope camera and starts the live picture; its commands freeze a frame, open
// the measurement view on it, return to the live picture and save the frozen
// picture as JPEG or BMP in three variants. GUI thread only.
#pragma once

// Out of moc's sight: uic writes this header in the same build step in which moc
// reads this one, and what moc makes of it must not depend on which came first.
#ifndef Q_MOC_RUN
#include "ui_Unit1.h"
#endif

#include "measure/CalibrationTexts.h"
#include "measure/LensCalibration.h"
#include "measure/MeasureJournal.h"
#include "vcap/CaptureRecords.h"

#include "platform/types/types.h"
#include "platform/vcl/forms.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class TFm_showStretch;

class QLabel;
class TCameraSettingsForm;
class TBitmap;
class TCapturedBitmap;
class TFormStorage;
class TImage;
class TSaveDialog;
class TTimer;
struct TMsg;

// The components of the form description (VideoCapture1, Image1, Freeze1, ...) are
// members through the generated class, with their design-time settings.
class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT
public:
    // Sets the global Form1 and runs FormCreate; a failure in FormCreate goes to the
    // application's default exception box and the window is made all the same.
    explicit TForm1(QWidget* Owner = nullptr);
    // Runs FormDestroy.
    ~TForm1() override;

    // Components made in code.
    TSaveDialog* SaveDialog1;
    TTimer* Timer1;
    std::unique_ptr<TFormStorage> FormStorage1;
    QList<QIcon> ImageList1;

    // Handler names of the description that matched no method (empty when all bound).
    const QStringList& unboundHandlers() const { return FUnboundHandlers; }

    // The status bar's panels (0: the command's status, 1: refusals the operator
    // must see, e.g. a set.ini value not used or a journal not written).
    QString statusText(int Panel) const;
    void setStatusText(int Panel, const QString& Text);
    // A refusal in panel 1, readable whatever its length: every refusal of the run
    // shows whole, a line each (the bar grows by the lines it needs).
    void showRefusal(const QString& Text);

    // What start-up found, for the measurement view and for tests.
    TCalibrationTexts calibrationTexts() const;
    // The lenses' scales from set.ini's optional scale50, scale250 and scale650.
    const TLensCalibration& lensCalibration() const { return FLensCalibration; }
    const QString& cameraName() const { return FCameraName; }
    // True when start-up searched for the microscope camera and did not find it.
    bool cameraMissing() const { return FCameraMissing; }
    const TGraphConfig* graphConfig() const { return FGraphConfig.get(); }
    TBitmap* measureResult() const { return FMeasureResult.get(); }
    TImage* scaledImage() const { return FScaledImage.get(); }
    DWORD lastActivity() const { return FLastActivity; }
    // The idle playback's waiting time and file, set by the Configuration command.
    std::int32_t idleMinutes() const { return FIdleMinutes; }
    const QString& aviFile() const { return FAviFile; }

    // The application's message hook while the window is shown: key presses and
    // mouse movements in any window of the program are the operator's activity.
    void AppMessage(TMsg& Msg, bool& Handled);

    // True when a video input device with the microscope's USB ids is present; the
    // friendly name of the last device looked at goes to cameraName().
    bool FindCameraDevice();
    void MakeGraphConfig();

    // How long Freeze waits for the armed frame at most.
    static constexpr int FrameWaitMs = 1000;

public Q_SLOTS:
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void FormDestroy(QObject* Sender);
    void Freeze1Click(QObject* Sender);
    void BitBtn1Click(QObject* Sender);
    void Preview1Click(QObject* Sender);
    void BitBtn2Click(QObject* Sender);
    void SavetoJPG1Click(QObject* Sender);
    void SavetoBMP1Click(QObject* Sender);
    void SavetoTIFF1Click(QObject* Sender);
    void Configuration1Click(QObject* Sender);
    void AboutVORN1Click(QObject* Sender);
    void Exit1Click(QObject* Sender);
    void ToolButton4Click(QObject* Sender);
    // Capture > Camera Settings...: the non-modal dialog of the camera's own settings
    // (Unit1CameraSettings.cpp).
    void CameraSettings1Click(QObject* Sender);
    void Timer1Timer(QObject* Sender);

public:
    void VideoCapture1BitmapGrabbed(TCapturedBitmap* CapturedImage);
    // The camera stalled, aborted, went away or came back (OnCameraStatus).
    void VideoCapture1CameraStatus(QObject* Sender);
    // The bound camera gets its kept settings (OnApplyCameraSettings): at binding and
    // after each return, before its preview runs.
    void VideoCapture1ApplyCameraSettings(QObject* Sender);
    // The Camera Settings dialog once opened (null before).
    TCameraSettingsForm* cameraSettingsForm() const { return FCameraSettingsForm; }
    // Fills scaledImage() with Image's picture resampled to the screen's height and
    // 4/3 of it as width (32 bits a pixel). A picture it already holds of the same
    // frame at the same size (the measurement view's, kept by Freeze) is kept.
    void ResampleToScreen(TImage* Image);

private:
    void setUpComponents();
    // Runs the message loop until the armed frame came, the wait bound passed, the
    // application is ending or the window was closed.
    void waitForFrame();
    // The save dialog for one format: opens in the last save folder; false when
    // cancelled or when there is no picture to save.
    bool askSaveFile(const QString& defaultExt, const QString& filter);
    // A measurement view on this window's screen, placed and ready for its frame.
    std::unique_ptr<TFm_showStretch> makeMeasurementView();
    // The view made ahead (FSpareView) on this window's screen, or a new one.
    std::unique_ptr<TFm_showStretch> takeMeasurementView();
    // Makes FSpareView a little later, when the window is idle.
    void scheduleSpareView();
    // The picture a save writes for the dialog's filter index.
    const TBitmap* saveVariant(int FilterIndex);
    // Keeps `scaled`, the frame of `source` resampled to the screen, as scaledImage().
    void keepScaledFrame(const TBitmap* source, const TBitmap* scaled);

    QLabel* statusPanel(int Panel) const;
    // Status panel 0 and the Preview command after what the camera did
    // (Unit1Camera.cpp).
    void showCameraState();
    QStringList FUnboundHandlers;
    TCameraSettingsForm* FCameraSettingsForm = nullptr; // a child of the window

    QString FH50, FW50, FH110, FW110, FH200, FW200;
    TLensCalibration FLensCalibration;
    QString FCameraName;
    bool FCameraMissing = false;
    std::unique_ptr<TGraphConfig> FGraphConfig;
    std::unique_ptr<TBitmap> FMeasureResult;
    // What the measurement result shows: its JPEG comment and its measurement (none
    // when the view kept no length).
    QString FMeasureComment;
    std::optional<TJournalMeasurement> FMeasureShown;
    // The last view's scale in mm per view pixel (0: no lens was chosen) and its
    // height, from which each saved variant's pixel size follows.
    double FViewScale = 0;
    int FViewHeight = 0;
    // The pixel size of the picture a save writes for the filter index; 0 for none.
    double variantMmPerPixel(int FilterIndex);
    std::unique_ptr<TImage> FScaledImage;
    // What scaledImage() holds: the cache key of the frame it was resampled from and
    // its size; empty when it holds nothing known.
    qint64 FScaledSourceKey = 0;
    QSize FScaledSize;
    DWORD FLastActivity = 0;
    std::int32_t FIdleMinutes = 0;
    QString FAviFile;
    bool FFrameGrabbed = false;
    bool FClosed = false;
    // Set while Freeze runs: its frame wait runs the event loop with the operator's
    // input, and a second Freeze from there would open a second view over the first.
    bool FFreezing = false;
    QStringList FRefusals;
    // A measurement view made ahead in idle time (after start-up and after each
    // Freeze, else while Freeze awaits its frame): placed, with its window and its
    // picture's memory, so that Freeze only resamples into it and shows it. Never
    // shown before its Freeze; unshown, it stores nothing.
    std::unique_ptr<TFm_showStretch> FSpareView;
};

// The main window, set while it exists; the measurement view takes the set.ini
// texts, the lens calibration and the camera's name through it.
extern TForm1* Form1;
