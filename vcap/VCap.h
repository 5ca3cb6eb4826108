// TVideoCapture: the windowed control that owns one media graph for one video
// capture device: binding it by name, matching its format, building the preview
// graph with the sample grabber, running it, reacting to graph events and handing
// out single frames. Every member runs on the GUI thread.
#pragma once

#include "vcap/CameraControlRecords.h"
#include "vcap/CaptureRecords.h"
#include "vcap/CapturedBitmap.h"

#include "platform/com/comptr.h"
#include "platform/vcl/color.h"
#include "platform/vcl/dib.h"
#include "platform/win/messages.h"

#include <QWidget>

#include <memory>
#include <optional>

class QTimer;
class TSampleGrabberCB;
// The media framework's interfaces the control holds; a file that calls them
// includes platform/dshow/dshow.h itself.
struct IAMStreamConfig;
struct IAMVfwCompressDialogs;
struct IBaseFilter;
struct ICameraControls;
struct ICaptureGraphBuilder2;
struct IConfigAviMux;
struct IFileSinkFilter;
struct IGraphBuilder;
struct IMediaEventEx;
struct IMoniker;
struct ISampleGrabber;
struct IVideoWindow;

// The control's graph states; see graphState().
enum class TGraphState { NoGraph, Bound, Built, Previewing };

// What the camera does as far as the control can tell, for the operator; see
// cameraStatus().
enum class TCameraStatus {
    Ok,           // nothing known to be wrong
    NoPicture,    // previewing without frames for a while, or the stream aborted
    Disconnected, // the device reported its loss and has not returned
};

class TVideoCapture : public QWidget {
    Q_OBJECT
    // The design-time settings, set from the form description.
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(TDVResolution DVResolution READ DVResolution WRITE SetDVResolution)
    Q_PROPERTY(bool WantBitmaps READ WantBitmaps WRITE SetWantBitmaps)
    Q_PROPERTY(TPixelFormat BitmapPixelFormat READ BitmapPixelFormat WRITE SetBitmapPixelFormat)
    Q_PROPERTY(bool WantAudio READ WantAudio WRITE SetWantAudio)
    Q_PROPERTY(bool WantDVAudio READ WantDVAudio WRITE SetWantDVAudio)
    Q_PROPERTY(bool WantAudioPreview READ WantAudioPreview WRITE SetWantAudioPreview)
    Q_PROPERTY(bool WantPreview READ WantPreview WRITE SetWantPreview)
    Q_PROPERTY(bool WantCapture READ WantCapture WRITE SetWantCapture)
    Q_PROPERTY(bool UseFrameRate READ UseFrameRate WRITE SetUseFrameRate)
    Q_PROPERTY(double FrameRate READ FrameRate WRITE SetFrameRate)
    Q_PROPERTY(bool UseTempFile READ UseTempFile WRITE SetUseTempFile)
    Q_PROPERTY(bool UseTimeLimit READ UseTimeLimit WRITE SetUseTimeLimit)
    Q_PROPERTY(std::int32_t TimeLimit READ TimeLimit WRITE SetTimeLimit)
    Q_PROPERTY(bool DoPreallocFile READ DoPreallocFile WRITE SetDoPreallocFile)
    Q_PROPERTY(std::uint32_t PreallocFileSize READ PreallocFileSize WRITE SetPreallocFileSize)

public:
    explicit TVideoCapture(QWidget* parent = nullptr);
    ~TVideoCapture() override;

    // Applying a whole configuration (null: nothing happens).
    void ApplyConfig(const TGraphConfig* Config);

    // Binding, building and running.
    bool InitCapFilters();
    bool IsDVSource();
    bool BuildGraph();
    void TearDownGraph();
    bool StartPreview();
    bool StopPreview();
    bool StopCapture(); // nothing captures to file here: always false
    bool GrabFrame();

    // Stream formats.
    int AudioFormatCount();
    void GetAudioFormat(TACapMode& Mode);
    void GetAudioFormatAt(int Index, TACapMode& Mode);
    bool SelectAudioFormat(int Index);
    bool MatchAudioFormat(const TACapMode& Wanted);
    int VideoFormatCount();
    void GetVideoFormat(TVCapMode& Mode);
    void GetVideoFormatAt(int Index, TVCapMode& Mode);
    bool SelectVideoFormat(int Index);
    bool MatchVideoFormat(const TVCapMode& Wanted);
    void SelectMasterStream(int Index);

    // The bound camera's own settings (VCapControls.cpp), apart from the stream: they
    // can be read and changed whether the preview runs or not.
    bool hasCameraControls() const;
    // The camera's controls now, in its order (empty with a failure status).
    TControlStatus CameraControls(QList<TCameraControl>& Controls);
    // Changes one control; *Kept (when given) gets the value the camera keeps after
    // it, read back (the old value after a refusal).
    TControlStatus SetCameraControl(std::uint32_t Id, std::int32_t Value,
                                    std::int32_t* Kept = nullptr);
    // What the camera's settings are kept under: its USB ids and serial number
    // ("vid_055f&pid_c211&SN123"; ids alone when it has no serial number); empty for
    // a camera without controls or not on USB.
    QString cameraKey() const;

    // State queries.
    TGraphState graphState() const;
    bool hasGraph() const { return static_cast<bool>(FGraph); }
    bool previewing() const { return FPreviewing; }
    // The preview is wanted: a StartPreview asked for it (whether or not it ran) and
    // no StopPreview has been called since. A wanted preview that is not running is
    // run again when the device returns.
    bool previewWanted() const { return FPreviewWanted; }
    TCameraStatus cameraStatus() const;
    // How long a running preview may go without a frame before it counts as stalled.
    static constexpr int StallLimitMs = 1000;
    bool capturing() const { return FCapturing; }
    int MasterStream() const { return FMasterStream; }
    // The graph itself, for looking at its filters (null without a graph).
    IGraphBuilder* filterGraph() const { return FGraph.Get(); }
    // The callback object the grabber calls (lives as long as the control).
    TSampleGrabberCB* grabberCallback() const { return FGrabberCB.get(); }
    bool hasSampleGrabber() const { return static_cast<bool>(FSampleGrabber); }
    bool hasVideoStreamConfig() const { return static_cast<bool>(FVideoStreamConfig); }
    bool hasDVDecoder() const { return static_cast<bool>(FDVDecoder); }
    bool hasDVSplitter() const { return static_cast<bool>(FDVSplitter); }
    bool hasVideoWindow() const { return static_cast<bool>(FVideoWindow); }
    HWND Handle() const { return FHandle; }

    // Published properties. Changing a Want flag, BitmapPixelFormat, UseFrameRate or
    // a file name acts at the next build.
    TDVResolution DVResolution() const { return FDVResolution; }
    void SetDVResolution(TDVResolution Value);
    bool WantBitmaps() const { return FWantBitmaps; }
    void SetWantBitmaps(bool v) { FWantBitmaps = v; }
    TPixelFormat BitmapPixelFormat() const { return FBitmapPixelFormat; }
    void SetBitmapPixelFormat(TPixelFormat v) { FBitmapPixelFormat = v; }
    bool WantAudio() const { return FWantAudio; }
    void SetWantAudio(bool v) { FWantAudio = v; }
    bool WantDVAudio() const { return FWantDVAudio; }
    void SetWantDVAudio(bool v) { FWantDVAudio = v; }
    bool WantAudioPreview() const { return FWantAudioPreview; }
    void SetWantAudioPreview(bool v) { FWantAudioPreview = v; }
    bool WantPreview() const { return FWantPreview; }
    void SetWantPreview(bool v) { FWantPreview = v; }
    bool WantCapture() const { return FWantCapture; }
    void SetWantCapture(bool v) { FWantCapture = v; }
    bool UseFrameRate() const { return FUseFrameRate; }
    void SetUseFrameRate(bool v) { FUseFrameRate = v; }
    double FrameRate() const { return FFrameRate; }
    void SetFrameRate(double Value); // outside 1..50 (or NaN): 25
    QString CaptureFileName() const { return FCaptureFileName; }
    void SetCaptureFileName(const QString& Value);
    bool UseTempFile() const { return FUseTempFile; }
    void SetUseTempFile(bool v) { FUseTempFile = v; }
    QString TempCaptureFileName() const { return FTempCaptureFileName; }
    void SetTempCaptureFileName(const QString& Value);
    bool UseTimeLimit() const { return FUseTimeLimit; }
    void SetUseTimeLimit(bool v) { FUseTimeLimit = v; }
    std::int32_t TimeLimit() const { return FTimeLimit; }
    void SetTimeLimit(std::int32_t v) { FTimeLimit = v; }
    bool DoPreallocFile() const { return FDoPreallocFile; }
    void SetDoPreallocFile(bool v) { FDoPreallocFile = v; }
    std::uint32_t PreallocFileSize() const { return FPreallocFileSize; }
    void SetPreallocFileSize(std::uint32_t v) { FPreallocFileSize = v; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    // Events: called only when assigned; the control is the sender.
    TNotifyEvent OnStopPreview;
    TNotifyEvent OnStartPreview;
    TNotifyEvent OnStopCapture;  // never fires: nothing captures to file
    TNotifyEvent OnStartCapture; // never fires
    TNotifyEvent OnChangeDevice;
    TNotifyEvent OnCaptureProgress; // never fires
    TBitmapCapturedEvent OnBitmapGrabbed;
    TNotifyEvent OnChangeACapMode;
    TNotifyEvent OnChangeVCapMode;
    TNotifyEvent OnChangeCompressor;
    // Assigning it switches the grabber callback's per-sample message on or off,
    // so nothing is posted 30 times a second while nobody listens.
    TListenedEvent OnFrameRendered{[this](bool listening) { setRenderedNotices(listening); }};
    TNotifyEvent OnDeviceLost;
    TNotifyEvent OnAborted;
    // Raised when cameraStatus() or previewing() has changed through the camera: a
    // stall or its end, an abort, the device's loss or return and the restarts they
    // bring. The control's own StartPreview and StopPreview calls do not raise it.
    TNotifyEvent OnCameraStatus;
    // The bound camera is to get its kept settings: raised once after binding and once
    // after each return of the camera, before the preview runs on it.
    TNotifyEvent OnApplyCameraSettings;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The message table.
    LRESULT WndProc(UINT Msg, WPARAM wParam, LPARAM lParam);
    void WMResize();
    void WMGraphNotify();
    void WMBitmapReady(WPARAM wParam);
    void WMFrameRendered();

    void ResetGraph();
    void ReleaseFilters();
    bool CreateBuilder();
    bool CreateGraph();
    void ResizeVideoWindow();
    bool RenderPreview(IBaseFilter* Source);
    bool MakeVideoWindow();
    void RemoveDownstream(IBaseFilter* Filter);
    void dismantleBuild();
    void releaseGrabber();
    void DoAborted();
    void DoDeviceLost();
    // Stops a running preview without taking back that it is wanted.
    bool stopRun();
    void CaptureTimerTick();
    // Whether each frame posts WM_FRAMERENDERED: while OnFrameRendered has a handler.
    void setRenderedNotices(bool listening);
    // The stall watch: counts the frames that reach the grabber, on the GUI thread.
    void watchFrames();
    void restartFrameWatch();
    // Raises OnCameraStatus when the status or the running preview changed.
    void noteCameraStatus();
    // Takes the status as told: a change made by the caller's own StartPreview or
    // StopPreview is not raised (unless a graph event is being handled).
    void acknowledgeCameraStatus();
    // Raises OnApplyCameraSettings when binding or a return has made it due.
    void applyCameraSettingsIfDue();
    void fire(const TNotifyEvent& event) {
        if (event)
            event(this);
    }

    ComPtr<IGraphBuilder> FGraph;
    ComPtr<ICaptureGraphBuilder2> FBuilder;
    ComPtr<IVideoWindow> FVideoWindow;
    ComPtr<IMediaEventEx> FMediaEvent;
    ComPtr<IAMVfwCompressDialogs> FVfwCompressDialogs;
    ComPtr<IAMStreamConfig> FAudioStreamConfig;
    ComPtr<IAMStreamConfig> FVideoStreamConfig;
    ComPtr<ICameraControls> FCameraControls; // the capture filter's, when it has any
    bool FCameraSettingsDue = false;
    ComPtr<IBaseFilter> FMux;
    ComPtr<IBaseFilter> FVideoCapFilter;
    ComPtr<IBaseFilter> FAudioCapFilter;
    ComPtr<IBaseFilter> FVideoCompressorFilter;
    ComPtr<IBaseFilter> FAudioCompressorFilter;
    ComPtr<IBaseFilter> FDVSplitter;
    ComPtr<IBaseFilter> FDVDecoder;
    ComPtr<IFileSinkFilter> FFileSink;
    ComPtr<IConfigAviMux> FConfigAviMux;
    ComPtr<ISampleGrabber> FSampleGrabber;
    // The grabber's frame header, read once when the grabber is connected.
    std::optional<BITMAPINFO> FGrabFormat;
    std::unique_ptr<TSampleGrabberCB> FGrabberCB;
    bool FGraphBuilt = false;
    bool FCapturing = false;
    bool FPreviewing = false;
    // See previewWanted(): the device's return (the loss event again) runs it.
    bool FPreviewWanted = false;
    // The camera as the graph's events and the frame watch saw it.
    bool FDeviceAway = false; // lost and not returned
    bool FRunAborted = false; // the running stream ended with an error
    bool FStalled = false;    // previewing without a frame for StallLimitMs
    TCameraStatus FNotifiedStatus = TCameraStatus::Ok;
    int FGraphEventDepth = 0; // WMGraphNotify calls on the stack (a box nests them)
    bool FNotifiedPreviewing = false;
    QTimer* FFrameWatch = nullptr; // a child of the control
    std::uint32_t FFramesAtWatch = 0;
    std::int64_t FLastFrameMs = 0;
    bool FUseFrameRate = false;
    bool FUseTimeLimit = false;
    double FFrameRate = 0.0;
    int FMasterStream = -1;
    ComPtr<IMoniker> FVideoDeviceMoniker;
    ComPtr<IMoniker> FAudioDeviceMoniker;
    ComPtr<IMoniker> FVideoCompressorMoniker;
    ComPtr<IMoniker> FAudioCompressorMoniker;
    QTimer* FCaptureTimer = nullptr; // a child of the control
    bool FDoPreallocFile = false;
    QString FTempCaptureFileName;
    QString FCaptureFileName;
    std::int32_t FTimeLimit = 0;
    bool FUseTempFile = false;
    std::uint32_t FPreallocFileSize = 0;
    QString FCaptureFile;
    TDVResolution FDVResolution = dvrDontWorry;
    TPixelFormat FBitmapPixelFormat = pf24bit;
    bool FWantPreview = false;
    bool FWantCapture = false;
    bool FWantAudio = false;
    bool FWantDVAudio = false;
    bool FWantBitmaps = false;
    bool FWantAudioPreview = false;
    TColor FColor = clBlue;
    HWND FHandle = 0;
};
