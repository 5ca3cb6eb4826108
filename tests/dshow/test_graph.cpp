// The filter graph on its own: names, membership, connection and intelligent
// connection, run and stop order, and the event queue with its notify message.
#include "graph_helpers.h"

#include "platform/dshow/base/filter.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <thread>

using namespace dshowtest;

namespace {

// A filter with an optional input and output that logs its state changes.
class LogFilter final : public dshow::FilterBase {
public:
    // The pins follow from the flags: a source has only "Out", a sink only "In", and a middle
    // filter both. The log is borrowed and shared, so the entries of several filters fall into one
    // sequence.
    LogFilter(std::wstring name, std::vector<std::wstring>* log, bool in, bool out, GUID subtype,
              HRESULT runResult = S_OK)
        : FilterBase(GUID_NULL, name), log_(log), subtype_(subtype), runResult_(runResult) {
        if (in)
            AddPin<dshow::InputPin>(L"In");
        if (out)
            AddPin<dshow::OutputPin>(L"Out");
    }
    HRESULT CheckInputType(dshow::InputPin*, const dshow::MediaType& t) override {
        // S_FALSE is a success code, so a caller must compare with S_OK to see the refusal.
        return t.subtype() == subtype_ ? S_OK : S_FALSE;
    }
    // Offers exactly one type, at index 0, and ends the list from index 1 on. YUY2 gets 16 bits
    // per pixel and its FOURCC, the first field of the subtype, as compression; other subtypes get
    // 24 bits and BI_RGB.
    HRESULT getOutputType(dshow::OutputPin*, int i, dshow::MediaType* t) override {
        if (i != 0)
            return VFW_S_NO_MORE_ITEMS;
        *t = dshow::MediaType::video(subtype_, 64, 48, subtype_ == MEDIASUBTYPE_YUY2 ? 16 : 24,
                                     333333,
                                     subtype_ == MEDIASUBTYPE_YUY2 ? subtype_.Data1 : BI_RGB, 0);
        return S_OK;
    }

protected:
    HRESULT onRun(REFERENCE_TIME) override {
        // Logged before the result is returned, so a filter that fails to run leaves a "run" entry
        // too.
        log_->push_back(L"run " + defaultName());
        return runResult_;
    }
    void onStop() override { log_->push_back(L"stop " + defaultName()); }

private:
    std::vector<std::wstring>* log_;
    GUID subtype_;
    HRESULT runResult_;
};

class GraphTest : public ::testing::Test {
protected:
    // Declared first because its constructor registers the classes, which SetUp needs to create
    // the graph; as the first member it is also destroyed last.
    MediaEnvironment env;
    ComPtr<IGraphBuilder> graph;
    std::vector<std::wstring> log;
    void SetUp() override { ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, &graph), S_OK); }
    ComPtr<IBaseFilter> add(const wchar_t* name, bool in, bool out,
                            GUID subtype = MEDIASUBTYPE_RGB24, HRESULT runResult = S_OK) {
        auto f = makeCom<LogFilter>(name, &log, in, out, subtype, runResult);
        // Takes its own reference through the filter interface. When f goes out of scope, the
        // graph and the returned pointer still hold the filter.
        ComPtr<IBaseFilter> base(static_cast<IBaseFilter*>(f.Get()));
        EXPECT_EQ(graph->AddFilter(base.Get(), name), S_OK);
        return base;
    }
    static ComPtr<IPin> pin(IBaseFilter* f, const wchar_t* name) {
        ComPtr<IPin> p;
        // An unknown pin name leaves p null.
        f->FindPin(name, p.ReleaseAndGetAddressOf());
        return p;
    }
};

TEST_F(GraphTest, FiltersAreKnownByNameAndUnnamedOnesGetTheirOwn) {
    ComPtr<IBaseFilter> tee1, tee2, tee3;
    CoCreateInstance(CLSID_SmartTee, &tee1);
    CoCreateInstance(CLSID_SmartTee, &tee2);
    CoCreateInstance(CLSID_SmartTee, &tee3);
    EXPECT_EQ(graph->AddFilter(tee1.Get(), nullptr), S_OK);
    // An empty name is treated like a null one: the filter supplies its own.
    EXPECT_EQ(graph->AddFilter(tee2.Get(), L""), S_OK);
    // A success code: the filter joins the graph, but under a changed name. "Smart Tee" and "Smart
    // Tee 0001" are taken by then, so it becomes "Smart Tee 0002".
    EXPECT_EQ(graph->AddFilter(tee3.Get(), L"Smart Tee"), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(filterNames(graph.Get()),
              (std::vector<std::wstring>{L"Smart Tee", L"Smart Tee 0001", L"Smart Tee 0002"}));
    // A filter can be in the graph once, even under a name that is still free.
    EXPECT_TRUE(FAILED(graph->AddFilter(tee1.Get(), L"again")));

    ComPtr<IBaseFilter> found;
    ASSERT_EQ(graph->FindFilterByName(L"Smart Tee 0001", found.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(found.Get(), tee2.Get());
    // The lookup is case-sensitive. ReleaseAndGetAddressOf drops the earlier result first, so
    // found must stay empty after the miss.
    EXPECT_EQ(graph->FindFilterByName(L"smart tee", found.ReleaseAndGetAddressOf()),
              VFW_E_NOT_FOUND);
    EXPECT_FALSE(found);

    EXPECT_EQ(graph->RemoveFilter(tee2.Get()), S_OK);
    EXPECT_EQ(graph->RemoveFilter(tee2.Get()), VFW_E_NOT_FOUND);
    FILTER_INFO info;
    ASSERT_EQ(tee2->QueryFilterInfo(&info), S_OK);
    // Removal cuts the link back to the graph; with a null pGraph there is no reference to release
    // here.
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_EQ(graph->FindFilterByName(L"Smart Tee 0001", found.ReleaseAndGetAddressOf()),
              VFW_E_NOT_FOUND);
}

TEST_F(GraphTest, ConnectNegotiatesAndRefusesWithoutASharedType) {
    auto src = add(L"src", false, true, MEDIASUBTYPE_RGB24);
    auto sinkRgb = add(L"rgb", true, false, MEDIASUBTYPE_RGB24);
    auto sinkYuv = add(L"yuv", true, false, MEDIASUBTYPE_YUY2);
    // ConnectDirect puts nothing in between, so RGB24 against YUY2 fails. The failed attempt must
    // leave the source pin free, since the next call uses it again.
    EXPECT_EQ(graph->ConnectDirect(pin(src.Get(), L"Out").Get(), pin(sinkYuv.Get(), L"In").Get(),
                                   nullptr),
              VFW_E_NO_ACCEPTABLE_TYPES);
    ASSERT_EQ(graph->ConnectDirect(pin(src.Get(), L"Out").Get(), pin(sinkRgb.Get(), L"In").Get(),
                                   nullptr),
              S_OK);
    ComPtr<IPin> peer;
    ASSERT_EQ(pin(src.Get(), L"Out")->ConnectedTo(peer.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(peer.Get(), pin(sinkRgb.Get(), L"In").Get());
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(peer->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB24);
    // ConnectionMediaType fills in a copy whose format block belongs to the caller.
    CoTaskMemFree(mt.pbFormat);
    PIN_INFO info;
    ASSERT_EQ(peer->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, sinkRgb.Get());
    EXPECT_EQ(info.dir, PINDIR_INPUT);
    // Gives back the reference that QueryPinInfo added to the filter.
    info.pFilter->Release();
    // This sink would also fail on the type; the code shows that the existing connection is
    // noticed first.
    EXPECT_EQ(graph->ConnectDirect(pin(src.Get(), L"Out").Get(), pin(sinkYuv.Get(), L"In").Get(),
                                   nullptr),
              VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(graph->Disconnect(pin(src.Get(), L"Out").Get()), S_OK);
    // Disconnecting a free pin is no error, just S_FALSE.
    EXPECT_EQ(graph->Disconnect(pin(src.Get(), L"Out").Get()), S_FALSE);
}

TEST_F(GraphTest, IntelligentConnectInsertsAConverterOnlyWhenOneFits) {
    auto yuvSource = add(L"yuvsrc", false, true, MEDIASUBTYPE_YUY2);
    auto rgbSink = add(L"rgb", true, false, MEDIASUBTYPE_RGB24);
    // The ends share no type, so Connect must add a filter from YUY2 to RGB24. It appears last in
    // the name list because it joined after both ends.
    ASSERT_EQ(graph->Connect(pin(yuvSource.Get(), L"Out").Get(), pin(rgbSink.Get(), L"In").Get()),
              S_OK);
    EXPECT_EQ(filterNames(graph.Get()),
              (std::vector<std::wstring>{L"yuvsrc", L"rgb", L"Color Space Converter"}));

    auto h264Source = add(L"h264", false, true, MEDIASUBTYPE_H264);
    auto rgbSink2 = add(L"rgb2", true, false, MEDIASUBTYPE_RGB24);
    // No available filter turns H.264 into RGB24, so the attempt ends without a connection.
    EXPECT_EQ(graph->Connect(pin(h264Source.Get(), L"Out").Get(), pin(rgbSink2.Get(), L"In").Get()),
              VFW_E_CANNOT_CONNECT);
    // Five are the two filters of each pair plus the one converter from the first connection; a
    // converter tried in vain would make it six.
    EXPECT_EQ(filterNames(graph.Get()).size(), 5u); // nothing left behind
    // Render looks for a renderer by itself and has its own failure code; a renderer it tried must
    // not stay in the graph either.
    EXPECT_EQ(graph->Render(pin(h264Source.Get(), L"Out").Get()), VFW_E_CANNOT_RENDER);
    EXPECT_EQ(filterNames(graph.Get()).size(), 5u);
}

TEST_F(GraphTest, RunStartsDownstreamFirstAndStopStopsSourcesFirst) {
    auto src = add(L"src", false, true);
    auto mid = add(L"mid", true, true);
    auto sink = add(L"sink", true, false);
    ASSERT_EQ(
        graph->ConnectDirect(pin(src.Get(), L"Out").Get(), pin(mid.Get(), L"In").Get(), nullptr),
        S_OK);
    ASSERT_EQ(
        graph->ConnectDirect(pin(mid.Get(), L"Out").Get(), pin(sink.Get(), L"In").Get(), nullptr),
        S_OK);
    // Starting at the sink means each receiver is running before the filter that feeds it begins
    // to deliver.
    ASSERT_EQ(runGraph(graph.Get()), S_OK);
    // A running graph refuses both changes, and the refusals leave the chain whole: mid still
    // shows up in the stop sequence below.
    EXPECT_EQ(graph->RemoveFilter(mid.Get()), VFW_E_NOT_STOPPED);
    EXPECT_EQ(graph->Disconnect(pin(mid.Get(), L"In").Get()), VFW_E_NOT_STOPPED);
    ASSERT_EQ(stopGraph(graph.Get()), S_OK);
    EXPECT_EQ(log, (std::vector<std::wstring>{L"run sink", L"run mid", L"run src", L"stop src",
                                              L"stop mid", L"stop sink"}));
}

TEST_F(GraphTest, AFailingRunReturnsItsCodeAndStopsWhatHadStarted) {
    // The source is the one to fail because it starts last, when the sink is already running and
    // has to be stopped again.
    auto src = add(L"src", false, true, MEDIASUBTYPE_RGB24, E_ACCESSDENIED);
    auto sink = add(L"sink", true, false);
    ASSERT_EQ(
        graph->ConnectDirect(pin(src.Get(), L"Out").Get(), pin(sink.Get(), L"In").Get(), nullptr),
        S_OK);
    EXPECT_EQ(runGraph(graph.Get()), E_ACCESSDENIED);
    // "run src" is there because the failing filter logs before it returns; there is no "stop
    // src", as it had not started.
    EXPECT_EQ(log, (std::vector<std::wstring>{L"run sink", L"run src", L"stop sink"}));
    FILTER_STATE state;
    // A time-out of 0 asks for the state without waiting, so the sink must be stopped by the time
    // Run returns.
    sink->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(GraphTest, EveryQueuedEventPostsTheNotifyMessageAndIsFetchedInOrder) {
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaEventSink> sink;
    ASSERT_EQ(graph.As(&events), S_OK);
    ASSERT_EQ(graph.As(&sink), S_OK);
    LONG code;
    LONG_PTR p1, p2;
    // An empty queue with a time-out of 0 answers E_ABORT at once.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);

    RecordingWindow window;
    ASSERT_EQ(events->SetNotifyWindow(static_cast<OAHWND>(window.hwnd()), WM_USER + 1, 7), S_OK);
    auto src = add(L"src", false, true);
    // The baseline for the check after the queue is drained; taken before the event gets its
    // reference.
    const ULONG refs = static_cast<LogFilter*>(src.Get())->refCount();
    // Queued from another thread, as a streaming thread does.
    std::thread([&] {
        sink->Notify(EC_ERRORABORT, E_FAIL, 0);
        // This reference travels with the event. FreeEventParams releases it below, so the test
        // does not do so itself.
        static_cast<IUnknown*>(src.Get())->AddRef();
        sink->Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(static_cast<IUnknown*>(src.Get())),
                     0);
        sink->Notify(0x1234, 1, 2);
    }).join();
    // Posted messages reach the window's handler only when events are processed, hence the wait.
    // Three events must give three messages, with none merged.
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.count(WM_USER + 1) == 3; }));
    const LONG expected[] = {EC_ERRORABORT, EC_DEVICE_LOST, 0x1234};
    for (LONG e : expected) {
        ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
        EXPECT_EQ(code, e);
        // Called for each event, also for those with plain numbers; for EC_DEVICE_LOST it drops
        // the filter reference in p1.
        events->FreeEventParams(code, p1, p2);
    }
    EXPECT_EQ(static_cast<LogFilter*>(src.Get())->refCount(), refs); // the event's reference went
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);

    // A time-out waits for an event queued meanwhile.
    std::thread late([&] { sink->Notify(EC_COMPLETE, S_OK, 0); });
    // The 10000 ms are an upper limit: the call returns as soon as the event is there, even if the
    // thread queued it before the wait began.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 10000), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    late.join();
}

TEST_F(GraphTest, EventsLeftInTheQueueAreFreedWithTheGraph) {
    ComPtr<IMediaEventSink> sink;
    ASSERT_EQ(graph.As(&sink), S_OK);
    // Not added to the graph, so its count shows nothing but this pointer and the reference given
    // to the event.
    auto keep = makeCom<LogFilter>(L"x", &log, false, true, MEDIASUBTYPE_RGB24);
    // Handed over to the event; the test does not release it, as the graph has to.
    keep->AddRef();
    // The pointer goes through IBaseFilter to IUnknown, the same route as for the filters that add
    // returns.
    sink->Notify(
        EC_DEVICE_LOST,
        reinterpret_cast<LONG_PTR>(static_cast<IUnknown*>(static_cast<IBaseFilter*>(keep.Get()))),
        0);
    EXPECT_EQ(keep->refCount(), 2u);
    // The sink is a second reference to the graph; while it is held, resetting graph would not
    // destroy it and the queue would stay.
    sink.Reset();
    graph.Reset();
    // Back to one: the destroyed graph released the reference of an event that was not fetched.
    EXPECT_EQ(keep->refCount(), 1u);
}

} // namespace
