// IAMStreamConfig on the capture pin: capabilities in the device's order with
// their records, the current format, SetFormat's rules, and FindInterface by
// pin category and major type.
#include "graph_helpers.h"

#include "platform/dshow/base/media_type.h"
#include "platform/dshow/mediatype_util.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dshowtest;

namespace {

// Checks how a capture pin reports, accepts and offers formats, and how its configuration
// interface is found through the graph builder. Each fixture test describes its device first, by
// environment variable or by script, and only then binds moniker and graph, so the binding meets
// the device the test wants. Media types handed out belong to the test, which gives them back with
// deleteMediaTypeRecord. The last test needs no device: it checks the bit rate computed for a
// video media type.
class StreamConfigTest : public ::testing::Test {
protected:
    MediaEnvironment env;
};

// One expected row of the capability list. The times count units of 100 ns, so 333333 is about 30
// frames a second and 2000000 is 5; the smallest interval is thus the fastest rate.
struct Cap {
    GUID subtype;
    int width, height, bits;
    REFERENCE_TIME interval, minInterval, maxInterval;
};

TEST_F(StreamConfigTest, MicroscopeCapabilitiesComeInTheDevicesOrderWithTheirRecords) {
    qputenv("CAPTURE_SIMULATED_CAMERAS", "microscope");
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    ASSERT_TRUE(g.config);
    int count = 0, size = 0;
    ASSERT_EQ(g.config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(size, int(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    // Rows are compared by index, so their order is part of the expectation: the small YUY2 format
    // stands last, after the RGB24 ones, and not beside the other YUY2 row.
    const std::vector<Cap> expected{
        {MEDIASUBTYPE_YUY2, 640, 480, 16, 333333, 333333, 2000000},
        {MEDIASUBTYPE_MJPG, 1280, 1024, 24, 666667, 666667, 2000000},
        {MEDIASUBTYPE_MJPG, 640, 480, 24, 333333, 333333, 2000000},
        {MEDIASUBTYPE_RGB24, 1280, 1024, 24, 1333333, 1333333, 5000000},
        {MEDIASUBTYPE_RGB24, 640, 480, 24, 333333, 333333, 2000000},
        {MEDIASUBTYPE_RGB24, 320, 240, 24, 333333, 333333, 2000000},
        {MEDIASUBTYPE_YUY2, 320, 240, 16, 333333, 333333, 2000000},
    };
    // Has to stop the test on a mismatch, because the loop uses count to index expected and a
    // larger count would read past its end.
    ASSERT_EQ(count, int(expected.size()));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        AM_MEDIA_TYPE* mt = nullptr;
        BYTE caps[sizeof(VIDEO_STREAM_CONFIG_CAPS)];
        ASSERT_EQ(g.config->GetStreamCaps(i, &mt, caps), S_OK);
        VIDEO_STREAM_CONFIG_CAPS c;
        std::memcpy(&c, caps, sizeof c);
        EXPECT_EQ(mt->majortype, MEDIATYPE_Video);
        EXPECT_EQ(mt->subtype, expected[i].subtype);
        ASSERT_EQ(mt->formattype, FORMAT_VideoInfo);
        // Guards the raw reads below: the bitmap header starts at byte 48 and takes 40 bytes, so
        // the block must hold at least 88.
        ASSERT_GE(mt->cbFormat, sizeof(VIDEOINFOHEADER));
        // The header is read at byte 48 and the interval at byte 40.
        BITMAPINFOHEADER bmi;
        std::memcpy(&bmi, mt->pbFormat + 48, sizeof bmi);
        REFERENCE_TIME avg;
        std::memcpy(&avg, mt->pbFormat + 40, sizeof avg);
        EXPECT_EQ(bmi.biWidth, expected[i].width);
        EXPECT_EQ(bmi.biHeight, expected[i].height);
        EXPECT_EQ(bmi.biBitCount, expected[i].bits);
        EXPECT_EQ(avg, expected[i].interval);
        EXPECT_EQ(c.MinFrameInterval, expected[i].minInterval);
        EXPECT_EQ(c.MaxFrameInterval, expected[i].maxInterval);
        EXPECT_EQ(c.InputSize.cx, expected[i].width);
        dshow::deleteMediaTypeRecord(mt);
    }
    // Starts as a non-null dummy, so the null check afterwards proves that the call cleared the
    // pointer. With seven capabilities the valid indexes are 0 to 6, and count itself is the first
    // one past the end.
    AM_MEDIA_TYPE* none = reinterpret_cast<AM_MEDIA_TYPE*>(0x1);
    BYTE caps[sizeof(VIDEO_STREAM_CONFIG_CAPS)];
    EXPECT_EQ(g.config->GetStreamCaps(count, &none, caps), S_FALSE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(StreamConfigTest, SetFormatChangesTheCurrentFormatAndWhatThePinOffers) {
    qputenv("CAPTURE_SIMULATED_CAMERAS", "microscope");
    RecordingCallback cb; // outlives the graph that calls it
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(g.config->GetFormat(&current), S_OK);
    EXPECT_EQ(current->subtype, MEDIASUBTYPE_YUY2); // the first capability until set
    dshow::deleteMediaTypeRecord(current);

    ASSERT_TRUE(selectFormat(g.config.Get(), MEDIASUBTYPE_RGB24, 640, 480));
    ASSERT_EQ(g.config->GetFormat(&current), S_OK);
    EXPECT_EQ(current->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(dshow::bitmapHeaderOf(*current)->biWidth, 640);

    // A height of -480 names the same capability.
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(current->pbFormat);
    vih->bmiHeader.biHeight = -480;
    EXPECT_EQ(g.config->SetFormat(current), S_OK);
    vih->bmiHeader.biWidth = 641;
    EXPECT_EQ(g.config->SetFormat(current), VFW_E_INVALIDMEDIATYPE);
    // vih points into current's own format block, so edits carry over from one call to the next.
    // The width has to be put back first, or the next refusal could come from 641 and say nothing
    // about the interval.
    vih->bmiHeader.biWidth = 640;
    // 10 ms a frame, below the 333333 minimum of the 640 x 480 RGB24 row.
    vih->AvgTimePerFrame = 100000; // faster than the capability allows
    EXPECT_EQ(g.config->SetFormat(current), VFW_E_INVALIDMEDIATYPE);
    // 10 frames a second, between that row's 333333 and 2000000.
    vih->AvgTimePerFrame = 1000000; // within its range
    EXPECT_EQ(g.config->SetFormat(current), S_OK);
    dshow::deleteMediaTypeRecord(current);

    ComPtr<IPin> pin;
    ASSERT_EQ(g.capture->FindPin(L"Capture", pin.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(pin->EnumMediaTypes(types.ReleaseAndGetAddressOf()), S_OK);
    AM_MEDIA_TYPE* offered[4] = {};
    ULONG fetched = 0;
    // Four are asked for and S_FALSE reports fewer: once a format is set, the pin offers that one
    // alone, with the interval last accepted.
    EXPECT_EQ(types->Next(4, offered, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(offered[0]->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(dshow::frameIntervalOf(*offered[0]), 1000000);
    dshow::deleteMediaTypeRecord(offered[0]);

    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    ASSERT_EQ(g.grabberResult, S_OK);
    ASSERT_EQ(g.config->GetFormat(&current), S_OK);
    // The format comes straight from GetFormat, so the refusal is due to the connection made by
    // buildPreview and not to the format.
    EXPECT_EQ(g.config->SetFormat(current), VFW_E_ALREADY_CONNECTED);
    dshow::deleteMediaTypeRecord(current);
}

TEST_F(StreamConfigTest, FindInterfaceMatchesTheCapturePinsMajorType) {
    qputenv("CAPTURE_SIMULATED_CAMERAS", "microscope,dv");
    // The index follows the order in the variable: 0 is the microscope, which answers to video,
    // and 1 is the dv device, which answers to interleaved only.
    for (int device = 0; device < 2; ++device) {
        SCOPED_TRACE(device);
        PreviewGraph g = bindCapture(videoMoniker(device).Get());
        ComPtr<IAMStreamConfig> config;
        const HRESULT interleaved =
            g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, g.capture.Get(),
                                     IAMStreamConfig::iid, config.releaseAndGetVoidAddressOf());
        EXPECT_EQ(interleaved == S_OK, device == 1);
        EXPECT_EQ(static_cast<bool>(config), device == 1);
        const HRESULT video =
            g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.capture.Get(),
                                     IAMStreamConfig::iid, config.releaseAndGetVoidAddressOf());
        EXPECT_EQ(video == S_OK, device == 0);
        // A null major type leaves the category as the only filter, so both devices are refused
        // because of the preview category.
        EXPECT_EQ(g.builder->FindInterface(&PIN_CATEGORY_PREVIEW, nullptr, g.capture.Get(),
                                           IAMStreamConfig::iid,
                                           config.releaseAndGetVoidAddressOf()),
                  E_NOINTERFACE);
    }
}

TEST_F(StreamConfigTest, DeviceWithoutStreamConfigStillStreamsItsFirstFormat) {
    devices::ScriptedDeviceSetup setup;
    setup.streamConfig = false;
    // The sizes differ so that the frame length tells which format ran: 57600 bytes for the first,
    // 230400 for the second.
    setup.formats = {devices::makeFormat(MEDIASUBTYPE_RGB24, 160, 120, 60),
                     devices::makeFormat(MEDIASUBTYPE_RGB24, 320, 240, 60)};
    devices::addScriptedDevice(setup);
    RecordingCallback cb; // outlives the graph that calls it
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    ASSERT_TRUE(g.capture);
    EXPECT_FALSE(g.config);
    ComPtr<IAMStreamConfig> config;
    EXPECT_EQ(g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.capture.Get(),
                                       IAMStreamConfig::iid, config.releaseAndGetVoidAddressOf()),
              E_NOINTERFACE);
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    // A frame must have arrived before the graph stops, since front() below needs a recorded
    // length.
    ASSERT_TRUE(testsupport::waitUntil([&] { return cb.calls() >= 1; }));
    stopGraph(g.graph.Get());
    EXPECT_EQ(cb.lengths().front(), LONG(160 * 120 * 3));
}

} // namespace

// The rate is frame bytes x 8 x 10000000 / interval, with the fraction dropped: 921600 bytes at
// 333333 give 221184221. The 16-bit 4K row still fits a DWORD; the 24-bit one would need about
// 5.97 billion, so the field holds its maximum instead of a wrapped value.
TEST(MediaTypeVideo, BitRateSaysAsMuchAsItsFieldHolds) {
    // 4K uncompressed frames at camera rates pass 2^32 bits/s.
    const struct {
        GUID subtype;
        int width, height, bits;
        REFERENCE_TIME interval;
        DWORD bitRate;
    } cases[] = {
        {MEDIASUBTYPE_RGB24, 640, 480, 24, 333333, 221184221},
        {MEDIASUBTYPE_YUY2, 3840, 2160, 16, 333333, 3981315981},
        {MEDIASUBTYPE_RGB24, 3840, 2160, 24, 333333, 0xFFFFFFFFu},
        {MEDIASUBTYPE_RGB32, 3840, 2160, 32, 166666, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        const DWORD size = DWORD(dshow::dibStride(c.width, c.bits) * c.height);
        const dshow::MediaType t =
            dshow::MediaType::video(c.subtype, c.width, c.height, c.bits, c.interval, BI_RGB, size);
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(t.format());
        EXPECT_EQ(vih->dwBitRate, c.bitRate) << c.width << " x " << c.height << " x " << c.bits;
    }
}
