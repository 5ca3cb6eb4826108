// The capture control's life: construction and destruction in their fixed
// orders, the release of its references, the creation of graph and builder, the
// property writers with side effects, its message table and the video window's size.
#include "VCapMedia.h"

#include "CaptureMessages.h"

#include <QResizeEvent>
#include <QTimer>

#include <cmath>

TVideoCapture::TVideoCapture(QWidget* parent) : QWidget(parent) {
    ResetGraph();
    FUseFrameRate = false;
    FWantAudio = FWantAudioPreview = FWantDVAudio = FWantPreview = FWantCapture = FWantBitmaps =
        true;
    SetColor(clBlue);
    resize(100, 100);
    FPreallocFileSize = 1;
    FBitmapPixelFormat = pf24bit;
    FGrabberCB = std::make_unique<TSampleGrabberCB>();
    FCaptureTimer = new QTimer(this);
    FCaptureTimer->setObjectName(QStringLiteral("FCaptureTimer"));
    FCaptureTimer->setInterval(100);
    connect(FCaptureTimer, &QTimer::timeout, this, [this] { CaptureTimerTick(); });
    FCaptureTimer->start();
    // The graph posts to this handle and the video window hangs off it.
    FHandle = setMessageHandler(this, [this](UINT msg, WPARAM wParam, LPARAM lParam) {
        return WndProc(msg, wParam, lParam);
    });
}

TVideoCapture::~TVideoCapture() {
    StopPreview();
    StopCapture();
    TearDownGraph();
    ResetGraph();
    FCaptureTimer->stop();
    delete FCaptureTimer;
    FCaptureTimer = nullptr;
    delete FFrameWatch;
    FFrameWatch = nullptr;
    FGrabberCB.reset();
    ClearDeviceLists();
    // Nothing may reach the half-destroyed control through its handle any more.
    setMessageHandler(this, nullptr);
}

LRESULT TVideoCapture::WndProc(UINT Msg, WPARAM wParam, LPARAM) {
    switch (Msg) {
    case WM_SIZE:
        WMResize();
        break;
    case WM_GRAPHNOTIFY:
        WMGraphNotify();
        break;
    case WM_SAMPLEGRABBED:
        WMBitmapReady(wParam);
        break;
    case WM_FRAMERENDERED:
        WMFrameRendered();
        break;
    default:
        break;
    }
    return 0;
}

void TVideoCapture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    SendMessage(FHandle, WM_SIZE, 0,
                LPARAM((event->size().height() & 0xFFFF) << 16 | (event->size().width() & 0xFFFF)));
}

void TVideoCapture::WMResize() {
    ResizeVideoWindow();
}

void TVideoCapture::ResizeVideoWindow() {
    if (FVideoWindow)
        FVideoWindow->SetWindowPosition(0, 0, width(), height());
}

TGraphState TVideoCapture::graphState() const {
    if (!FGraph)
        return TGraphState::NoGraph;
    if (!FGraphBuilt)
        return TGraphState::Bound;
    return FPreviewing ? TGraphState::Previewing : TGraphState::Built;
}

void TVideoCapture::ResetGraph() {
    ReleaseFilters();
    FVideoWindow.Reset();
    FMediaEvent.Reset();
    FMux.Reset();
    FFileSink.Reset();
    FConfigAviMux.Reset();
    FGraphBuilt = false;
    FCapturing = false;
    FPreviewing = false;
    FMasterStream = -1;
}

void TVideoCapture::ReleaseFilters() {
    FGraph.Reset();
    FBuilder.Reset();
    FVideoCapFilter.Reset();
    FAudioCapFilter.Reset();
    FDVSplitter.Reset();
    FDVDecoder.Reset();
    FVideoCompressorFilter.Reset();
    FAudioCompressorFilter.Reset();
    FAudioStreamConfig.Reset();
    FVideoStreamConfig.Reset();
    FCameraControls.Reset();
    FCameraSettingsDue = false;
    FVfwCompressDialogs.Reset();
    releaseGrabber();
}

void TVideoCapture::releaseGrabber() {
    FSampleGrabber.Reset();
    FGrabFormat.reset();
}

bool TVideoCapture::CreateBuilder() {
    if (FBuilder)
        return true;
    return CoCreateInstance(CLSID_CaptureGraphBuilder2, &FBuilder) == S_OK;
}

bool TVideoCapture::CreateGraph() {
    if (FGraph)
        return true;
    return CoCreateInstance(CLSID_FilterGraph, &FGraph) == S_OK;
}

void TVideoCapture::SetFrameRate(double Value) {
    // NaN fails both comparisons and so takes the default too.
    FFrameRate = (Value >= 1.0 && Value <= 50.0) ? Value : 25.0;
}

void TVideoCapture::SetTempCaptureFileName(const QString& Value) {
    FTempCaptureFileName = Value;
    if (FFileSink)
        FFileSink->SetFileName(Value.toStdWString().c_str(), nullptr);
}

void TVideoCapture::SetCaptureFileName(const QString& Value) {
    FCaptureFileName = Value;
}

void TVideoCapture::SetColor(TColor Value) {
    FColor = Value;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF));
    setPalette(pal);
    setAutoFillBackground(true);
}

void TVideoCapture::CaptureTimerTick() {
    // Only a capture to file has anything to count, and none is ever started.
}

void TVideoCapture::setRenderedNotices(bool listening) {
    if (FGrabberCB)
        FGrabberCB->setNotifyRendered(listening);
}
