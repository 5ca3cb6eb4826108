// Test helpers for the media graph: the preview graph built the way the capture
// control builds it (capture filter, "MySmartTee", "MyBitmapGrabber", renderer),
// its teardown, a recording grabber callback and a window that records messages.
#pragma once

#include "platform/dshow/devices/sim/scripted.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/interfaces/diagnostics.h"
#include "platform/win/messages.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace dshowtest {

// Registers the classes, clears scripted devices and the simulated list before and
// after each test.
class MediaEnvironment {
public:
    MediaEnvironment();
    ~MediaEnvironment();
};

// Every BufferCB/SampleCB call, counted on the streaming thread.
class RecordingCallback final : public ISampleGrabberCB {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double time, IMediaSample* sample) override;
    HRESULT BufferCB(double time, BYTE* buffer, LONG length) override;

    int calls() const { return calls_.load(); }
    std::vector<LONG> lengths() const;
    std::vector<BYTE> lastBuffer() const;
    // Calls made while `inside` was set to false by the test (see Stop tests).
    std::atomic<bool> acceptCalls{true};
    std::atomic<int> callsAfterClose{0};

private:
    void record(BYTE* buffer, LONG length);
    std::atomic<int> calls_{0};
    mutable std::mutex mutex_;
    std::vector<LONG> lengths_;
    std::vector<BYTE> last_;
};

// A top-level widget with a window handle whose messages are recorded.
class RecordingWindow {
public:
    RecordingWindow();
    HWND hwnd() const { return hwnd_; }
    QWidget* widget() { return &widget_; }
    int count(UINT msg) const;

private:
    QWidget widget_;
    HWND hwnd_;
    std::vector<UINT> messages_;
};

// What buildPreview made.
struct PreviewGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IBaseFilter> capture;
    ComPtr<IAMStreamConfig> config;
    ComPtr<IBaseFilter> tee;
    ComPtr<IBaseFilter> grabberFilter;
    ComPtr<ISampleGrabber> grabber;
    HRESULT grabberResult = E_FAIL; // RenderStream into the grabber
    HRESULT previewResult = E_FAIL; // RenderStream from the grabber (or tee) to a renderer
};

// The n-th video input moniker (null when there is none).
ComPtr<IMoniker> videoMoniker(int index);
// Binds the moniker and puts the filter alone in a new graph with a builder.
PreviewGraph bindCapture(IMoniker* moniker);
// Selects the first capability equal to subtype/size (true when one was set).
bool selectFormat(IAMStreamConfig* config, const GUID& subtype, int width, int height);
// Completes the graph as the capture control does: tee, RGB24 grabber (when
// grabberSubtype is not GUID_NULL), renderer. cb gets BufferCB (method 1).
void buildPreview(PreviewGraph& g, const GUID& grabberSubtype, ISampleGrabberCB* cb);
// Everything downstream of the capture filter removed, depth first, as the control's
// teardown does.
void removeDownstream(IGraphBuilder* graph, IBaseFilter* filter);
// Names of the filters in the graph, in graph order.
std::vector<std::wstring> filterNames(IGraphBuilder* graph);
HRESULT runGraph(IGraphBuilder* graph);
HRESULT stopGraph(IGraphBuilder* graph);
// The renderer in the graph (null when none).
ComPtr<IVideoRendererDiagnostics> renderer(IGraphBuilder* graph);

} // namespace dshowtest
