// One preview frame through the graph as the program builds it (YUY2 640 x 480
// source, smart tee, colour converter, unarmed RGB24 grabber, renderer hand-off),
// by the running frame chain and by the pins' Receive calls, next to a plain copy
// of the same frame in the same run.
//   build-*/bin/dshow_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "platform/dshow/base/chain_builder.h"
#include "platform/dshow/base/filter.h"
#include "platform/dshow/base/sample.h"
#include "platform/dshow/devices/sim/picture.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/pixels/pixel_convert.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::size_t kYuy2Size = std::size_t(kWidth) * 2 * kHeight;

// A source whose frames the benchmark pushes itself, on its own thread.
class PushSource final : public dshow::FilterBase {
public:
    PushSource() : FilterBase(GUID_NULL, L"Push Source") {
        out_ = AddPin<dshow::OutputPin>(L"Out");
    }
    HRESULT getOutputType(dshow::OutputPin*, int i, dshow::MediaType* t) override {
        if (i != 0)
            return VFW_S_NO_MORE_ITEMS;
        *t = dshow::MediaType::video(MEDIASUBTYPE_YUY2, kWidth, kHeight, 16, 333333,
                                     MEDIASUBTYPE_YUY2.Data1, kYuy2Size);
        return S_OK;
    }
    dshow::OutputPin* out_;
};

// What the capture control's callback does when no grab is armed: one flag test
// (its post of WM_FRAMERENDERED is the program's, not the graph's, and is left out).
class UnarmedCallback final : public ISampleGrabberCB {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = this;
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
    HRESULT BufferCB(double, BYTE* buffer, LONG length) override {
        if (wantFrame.load(std::memory_order_relaxed))
            std::abort(); // never armed here
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(length);
        return S_OK;
    }
    std::atomic<bool> wantFrame{false};
};

std::vector<std::uint8_t> yuy2Frame() {
    std::vector<std::uint8_t> frame(kYuy2Size);
    devices::FrameFormat f = devices::makeFormat(MEDIASUBTYPE_YUY2, kWidth, kHeight, 30);
    devices::writePicture(devices::testPattern(kWidth, kHeight, 0.3), f, frame.data(),
                          frame.size());
    return frame;
}

// The preview graph as the program builds it, running, with one YUY2 frame ready.
struct RunningPreview {
    RunningPreview() {
        CoCreateInstance(CLSID_FilterGraph, &graph);
        CoCreateInstance(CLSID_CaptureGraphBuilder2, &builder);
        builder->SetFiltergraph(graph.Get());
        graph->AddFilter(source.Get(), nullptr);
        ComPtr<IBaseFilter> tee, grabberFilter;
        CoCreateInstance(CLSID_SmartTee, &tee);
        CoCreateInstance(CLSID_SampleGrabber, &grabberFilter);
        graph->AddFilter(tee.Get(), L"MySmartTee");
        graph->AddFilter(grabberFilter.Get(), L"MyBitmapGrabber");
        ComPtr<ISampleGrabber> grabber;
        grabberFilter.As(&grabber);
        AM_MEDIA_TYPE mt{};
        mt.majortype = MEDIATYPE_Video;
        mt.subtype = MEDIASUBTYPE_RGB24;
        mt.formattype = FORMAT_VideoInfo;
        grabber->SetMediaType(&mt);
        built = builder->RenderStream(nullptr, &MEDIATYPE_Video,
                                      static_cast<IBaseFilter*>(source.Get()), nullptr,
                                      tee.Get()) == S_OK &&
                builder->RenderStream(nullptr, &MEDIATYPE_Video, tee.Get(), nullptr,
                                      grabberFilter.Get()) == S_OK &&
                builder->RenderStream(nullptr, &MEDIATYPE_Video, grabberFilter.Get(), nullptr,
                                      nullptr) == S_OK;
        grabber->SetBufferSamples(FALSE);
        grabber->SetOneShot(FALSE);
        grabber->SetCallback(&cb, 1);
        graph.As(&control);
        control->Run();
        const auto frame = yuy2Frame();
        sample = pool.acquire();
        std::memcpy(sample->data(), frame.data(), frame.size());
        sample->setLength(frame.size());
    }
    ~RunningPreview() {
        sample->Release();
        control->Stop();
    }

    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<PushSource> source = makeCom<PushSource>();
    ComPtr<IMediaControl> control;
    UnarmedCallback cb;
    dshow::SamplePool pool{kYuy2Size, 4};
    dshow::Sample* sample = nullptr;
    bool built = false;
};

// The frame handed from pin to pin (each filter's Receive through IMemInputPin),
// as every frame went before the running graph had its frame chain.
void BM_PreviewFrameThroughPins(benchmark::State& state) {
    RunningPreview preview;
    if (!preview.built) {
        state.SkipWithError("graph could not be built");
        return;
    }
    for (auto _ : state)
        preview.source->out_->Deliver(preview.sample);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kYuy2Size));
}
BENCHMARK(BM_PreviewFrameThroughPins)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The frame through the chain the capture source runs: converter, grab tap,
// renderer's mailbox, as typed calls.
void BM_PreviewFrameThroughChain(benchmark::State& state) {
    RunningPreview preview;
    if (!preview.built) {
        state.SkipWithError("graph could not be built");
        return;
    }
    const frames::FrameChain chain = dshow::buildFrameChain(preview.source->out_);
    for (auto _ : state)
        chain.run(preview.sample->frame());
    state.SetBytesProcessed(state.iterations() * std::int64_t(kYuy2Size));
}
BENCHMARK(BM_PreviewFrameThroughChain)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The colour conversion alone, the bulk of the graph's work.
void BM_Yuy2ToRgb24KernelOnly(benchmark::State& state) {
    const auto frame = yuy2Frame();
    std::vector<std::uint8_t> out(std::size_t(kWidth) * 3 * kHeight);
    for (auto _ : state) {
        dshow::pixels::yuy2ToBgr(frame.data(), kWidth * 2, kWidth, kHeight, out.data(), 3);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Yuy2ToRgb24KernelOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainCopyOfTheFrame(benchmark::State& state) {
    const auto frame = yuy2Frame();
    std::vector<std::uint8_t> copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kYuy2Size));
}
BENCHMARK(BM_PlainCopyOfTheFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the renderer's widget needs one
    registerMediaClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
