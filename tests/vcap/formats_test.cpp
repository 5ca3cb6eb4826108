// Stream formats: matching the camera mode, reading modes from media types,
// the DV source's display sizes, and the property writers around formats.
#include "vcap_fixture.h"

#include "vcap/MediaModes.h"
#include "vcap/Utils.h"

#include "platform/com/com.h"
#include "tests/support/test_support.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace vcaptest;
using devices::addScriptedDevice;
using devices::FrameFormat;
using devices::makeFormat;
using devices::ScriptedDeviceSetup;

namespace {

// Checks how stream formats are read, compared and selected, mostly through a scripted camera
// whose format list the test sets. Media types are read into TVCapMode or TACapMode records, and
// matching compares those records with the wanted mode. Choosing another format drops a built
// graph to Bound, and the next StartPreview rebuilds it with the new one. A DV source differs: its
// sizes come from the decoder, and a matched size is recorded for the next build. The last tests
// cover defaults, property limits and a master stream without a multiplexer.
ScriptedDeviceSetup withFormats(std::vector<FrameFormat> formats) {
    ScriptedDeviceSetup s;
    s.friendlyName = "Microscope";
    s.formats = std::move(formats);
    return s;
}

// One interleaved DV stream. With this as its format the camera counts as a DV source and the
// control puts a decoder in front of the tee.
FrameFormat dvFormat() {
    FrameFormat dv = makeFormat(MEDIASUBTYPE_dvsd, 720, 576, 25);
    dv.majortype = MEDIATYPE_Interleaved;
    dv.sampleSize = 144000;
    dv.compressed = false;
    return dv;
}

using FormatsTest = VCapTest;

} // namespace

TEST_F(FormatsTest, CameraModeTakesTheFirstRgb24Of640x480WhateverItsFrameRate) {
    const std::vector<FrameFormat> formats = {
        makeFormat(MEDIASUBTYPE_YUY2, 640, 480, 30), makeFormat(MEDIASUBTYPE_RGB24, 320, 240, 30),
        makeFormat(MEDIASUBTYPE_RGB24, 640, 480, 15), makeFormat(MEDIASUBTYPE_RGB24, 640, 480, 30)};
    auto device = addScriptedDevice(withFormats(formats));
    EventCounter changed;
    // Attached before ApplyConfig because the mode is changed inside that call.
    vc->OnChangeVCapMode = changed.handler();

    vc->ApplyConfig(cameraConfig("Microscope").get());
    EXPECT_TRUE(boxes.boxes.empty()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    // Index 0 fails on the subtype and index 1 on the size. Index 2 matches first, so the faster
    // index 3 is not considered.
    EXPECT_EQ(device->openedFormat(), formats[2]);

    TVCapMode current;
    vc->GetVideoFormat(current);
    EXPECT_TRUE(SameVCapMode(cameraMode(), current));
    EXPECT_EQ(current.FrameRate, 0.0) << "the current mode never reports frame rates";

    ASSERT_EQ(vc->VideoFormatCount(), 4);
    TVCapMode at;
    vc->GetVideoFormatAt(2, at);
    EXPECT_TRUE(SameGUID(at.SubType, MEDIASUBTYPE_RGB24));
    EXPECT_EQ(at.Width, 640);
    EXPECT_EQ(at.Height, 480);
    EXPECT_EQ(at.BitCount, 24);
    // Intervals are in units of 100 ns, so the rate is 10000000 divided by the interval: 666666
    // gives about 15 frames per second.
    EXPECT_DOUBLE_EQ(at.FrameRate, 10000000.0 / double(formats[2].frameInterval));
    // Rate and interval are inverse, so the longest interval gives the lowest rate and the
    // shortest the highest.
    EXPECT_DOUBLE_EQ(at.MinFrameRate, 10000000.0 / double(formats[2].maxFrameInterval));
    EXPECT_DOUBLE_EQ(at.MaxFrameRate, 10000000.0 / double(formats[2].minFrameInterval));
    // Valid indexes are 0 to 3. The record still holds 640x480 from index 2, so the zero width
    // shows that it is cleared and not just left untouched.
    vc->GetVideoFormatAt(4, at);
    EXPECT_EQ(at.Width, 0) << "an index out of range gives a zero mode";
    vc->GetVideoFormatAt(-1, at);
    EXPECT_EQ(at.BitCount, 0);
}

TEST_F(FormatsTest, CurrentCameraModeIsLeftAlone) {
    const std::vector<FrameFormat> formats = {makeFormat(MEDIASUBTYPE_RGB24, 640, 480, 30),
                                              makeFormat(MEDIASUBTYPE_RGB24, 640, 480, 15)};
    auto device = addScriptedDevice(withFormats(formats));
    EventCounter changed;
    vc->OnChangeVCapMode = changed.handler();
    vc->ApplyConfig(cameraConfig("Microscope").get());
    // The camera already stands on its first format, which matches, so nothing is set and no
    // change is reported.
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(device->openedFormat(), formats[0]);

    // Matching again while previewing neither stops nor rebuilds the graph.
    ComPtr<IBaseFilter> tee;
    // The held reference keeps the old tee's address from being reused, so equal pointers below
    // mean the same filter.
    vc->filterGraph()->FindFilterByName(L"MySmartTee", tee.ReleaseAndGetAddressOf());
    EXPECT_TRUE(vc->MatchVideoFormat(cameraMode()));
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    ComPtr<IBaseFilter> teeAfter;
    vc->filterGraph()->FindFilterByName(L"MySmartTee", teeAfter.ReleaseAndGetAddressOf());
    EXPECT_EQ(tee, teeAfter);
    // A stop and restart would leave the state at Previewing as well; the start count tells the
    // two apart.
    EXPECT_EQ(device->startCount(), 1);
    EXPECT_EQ(changed.count, 0);
}

TEST_F(FormatsTest, SelectingAVideoFormatTearsTheGraphDown) {
    const std::vector<FrameFormat> formats = {makeFormat(MEDIASUBTYPE_RGB24, 640, 480, 30),
                                              makeFormat(MEDIASUBTYPE_RGB24, 320, 240, 30)};
    auto device = addScriptedDevice(withFormats(formats));
    vc->ApplyConfig(cameraConfig("Microscope").get());
    // Attached after ApplyConfig, so it counts just the selections made below.
    EventCounter changed;
    vc->OnChangeVCapMode = changed.handler();
    EXPECT_TRUE(vc->SelectVideoFormat(1));
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(vc->graphState(), TGraphState::Bound);
    // Two formats give indexes 0 and 1. Index 2 is refused without raising the event or moving the
    // selection, as the format opened below shows.
    EXPECT_FALSE(vc->SelectVideoFormat(2));
    EXPECT_EQ(changed.count, 1);
    // From Bound, StartPreview builds the graph again before running it, and the camera is opened
    // with the format selected above.
    ASSERT_TRUE(vc->StartPreview());
    EXPECT_EQ(device->openedFormat(), formats[1]);
}

TEST_F(FormatsTest, VideoModesReadFromMediaTypes) {
    struct Case {
        const char* label;
        GUID formattype;
        // Negative for a top-down picture. The mode holds the absolute height, so both row orders
        // match the same camera mode.
        LONG height;
        REFERENCE_TIME interval;
        // Passed on to readVideoMode; false stands for reading the current mode, where the rate
        // stays 0 even if the block has an interval.
        bool withRate;
        int wantHeight;
        double wantRate;
    } cases[] = {
        {"bottom-up", FORMAT_VideoInfo, 480, 333333, true, 480, 10000000.0 / 333333},
        {"top-down", FORMAT_VideoInfo, -480, 333333, true, 480, 10000000.0 / 333333},
        {"top-down, VideoInfo2", FORMAT_VideoInfo2, -480, 666666, true, 480, 10000000.0 / 666666},
        {"current mode: no rate", FORMAT_VideoInfo, -480, 333333, false, 480, 0.0},
        {"no interval", FORMAT_VideoInfo, 480, 0, true, 480, 0.0},
        {"other format type", FORMAT_WaveFormatEx, 480, 333333, true, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Sized for the larger of the two headers and aligned for their 64-bit frame interval, so
        // one buffer serves each case.
        alignas(8) BYTE block[sizeof(VIDEOINFOHEADER2)] = {};
        BITMAPINFOHEADER* bih;
        // The bitmap header lies further back in VIDEOINFOHEADER2, so the block must be filled
        // through the structure that its format type names.
        if (c.formattype == FORMAT_VideoInfo2) {
            auto* v2 = reinterpret_cast<VIDEOINFOHEADER2*>(block);
            v2->AvgTimePerFrame = c.interval;
            bih = &v2->bmiHeader;
        } else {
            // The FORMAT_WaveFormatEx case is filled here too. Its bytes look like a valid video
            // header, so a zero mode proves that the format type is checked before the block is
            // read.
            auto* v = reinterpret_cast<VIDEOINFOHEADER*>(block);
            v->AvgTimePerFrame = c.interval;
            bih = &v->bmiHeader;
        }
        bih->biWidth = 640;
        bih->biHeight = c.height;
        bih->biBitCount = 24;
        AM_MEDIA_TYPE mt{};
        mt.majortype = MEDIATYPE_Video;
        mt.subtype = MEDIASUBTYPE_RGB24;
        mt.formattype = c.formattype;
        mt.cbFormat = sizeof block;
        mt.pbFormat = block;

        TVCapMode mode;
        readVideoMode(mt, mode, c.withRate);
        EXPECT_EQ(mode.Height, c.wantHeight);
        EXPECT_DOUBLE_EQ(mode.FrameRate, c.wantRate);
        // The rate takes no part in the comparison: the cases with rate 0 still match the 640x480
        // RGB24 camera mode.
        EXPECT_EQ(SameVCapMode(cameraMode(), mode), c.wantHeight == 480);
    }
}

TEST_F(FormatsTest, AudioModesMatchByTheirSubtypesRules) {
    auto audio = [](const GUID& subtype, DWORD rate, WORD bits, WORD channels) {
        WAVEFORMATEX wf{};
        wf.nSamplesPerSec = rate;
        wf.wBitsPerSample = bits;
        wf.nChannels = channels;
        // Depends on the rate alone: 44100 gives 176400 for 8 and 16 bits, mono and stereo. Modes
        // of one rate therefore differ only in the fields the cases are about.
        wf.nAvgBytesPerSec = rate * 4;
        AM_MEDIA_TYPE mt{};
        mt.majortype = MEDIATYPE_Audio;
        mt.subtype = subtype;
        mt.formattype = FORMAT_WaveFormatEx;
        mt.cbFormat = sizeof wf;
        // Points at a local, so the mode has to be read before the lambda returns, and the media
        // type must not be passed to FreeMediaType.
        mt.pbFormat = reinterpret_cast<BYTE*>(&wf);
        TACapMode mode;
        readAudioMode(mt, mode);
        return mode;
    };
    const GUID other = MEDIASUBTYPE_MJPG; // any subtype that is not PCM
    struct Case {
        const char* label;
        TACapMode wanted;
        std::vector<TACapMode> caps;
        int firstMatch; // -1: none
    } cases[] = {
        {"PCM: bits count",
         audio(MEDIASUBTYPE_PCM, 44100, 16, 2),
         {audio(MEDIASUBTYPE_PCM, 44100, 8, 2), audio(MEDIASUBTYPE_PCM, 44100, 16, 2)},
         1},
        {"PCM: 16 bits first",
         audio(MEDIASUBTYPE_PCM, 44100, 16, 2),
         {audio(MEDIASUBTYPE_PCM, 44100, 16, 2), audio(MEDIASUBTYPE_PCM, 44100, 8, 2)},
         0},
        {"PCM: channels count",
         audio(MEDIASUBTYPE_PCM, 44100, 16, 2),
         {audio(MEDIASUBTYPE_PCM, 44100, 16, 1)},
         -1},
        {"non-PCM: bits ignored",
         audio(other, 44100, 16, 2),
         {audio(other, 44100, 8, 2), audio(other, 44100, 16, 2)},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int first = -1;
        // Stops at the first match. For wanted 16-bit PCM the 8-bit entry is passed over and index
        // 1 wins; for the non-PCM subtype the 8-bit entry at index 0 is already good enough.
        for (std::size_t i = 0; i < c.caps.size() && first < 0; ++i)
            if (SameACapMode(c.wanted, c.caps[i]))
                first = static_cast<int>(i);
        EXPECT_EQ(first, c.firstMatch);
    }
    // A format block of another kind leaves the mode zero.
    AM_MEDIA_TYPE mt{};
    // pbFormat is null here, so the format type has to be rejected before the block is touched.
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.formattype = FORMAT_VideoInfo;
    TACapMode mode;
    readAudioMode(mt, mode);
    EXPECT_EQ(mode.SamplesPerSec, 0);
    // Not even the subtype is taken over from a media type that cannot be read.
    EXPECT_FALSE(SameGUID(mode.SubType, MEDIASUBTYPE_PCM));
    // Without an audio source there are no audio formats; the zero mode matches.
    EXPECT_EQ(vc->AudioFormatCount(), 0);
    EXPECT_FALSE(vc->MatchAudioFormat(audio(MEDIASUBTYPE_PCM, 44100, 16, 2)));
    EXPECT_TRUE(vc->MatchAudioFormat(TACapMode{}));
}

TEST_F(FormatsTest, DvSourceOffersTheDecodersFourSizes) {
    addScriptedDevice(withFormats({dvFormat()}));
    auto cfg = cameraConfig("Microscope");
    cfg->DVResolution = dvrFull; // recorded, then sent to the decoder by the build
    vc->ApplyConfig(cfg.get());
    EXPECT_TRUE(boxes.boxes.empty()) << boxTexts().join('|').toStdString();
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    EXPECT_TRUE(vc->IsDVSource());
    EXPECT_TRUE(vc->hasDVDecoder());
    EXPECT_FALSE(vc->hasDVSplitter()) << "audio is off";
    // The decoder sits between camera and tee, so the branches behind the tee receive decoded
    // frames.
    EXPECT_EQ(upstreamOf(vc->filterGraph(), "MySmartTee"), "MyDVDecoder");
    EXPECT_TRUE(filterNames(vc->filterGraph()).contains("MyBitmapGrabber"));

    // The camera offers a single format; the four modes are the sizes the decoder can produce.
    ASSERT_EQ(vc->VideoFormatCount(), 4);
    // Full, half and quarter size divide evenly, but the smallest width is 88 and not 720 / 8 =
    // 90, so these sizes cannot be computed by halving.
    const int sizes[4][2] = {{720, 576}, {360, 288}, {180, 144}, {88, 72}};
    for (int i = 0; i < 4; ++i) {
        TVCapMode mode;
        vc->GetVideoFormatAt(i, mode);
        EXPECT_EQ(mode.Width, sizes[i][0]) << i;
        EXPECT_EQ(mode.Height, sizes[i][1]) << i;
        EXPECT_EQ(mode.BitCount, 24) << i;
        EXPECT_EQ(mode.FrameRate, 0.0) << i;
    }
    TVCapMode current;
    vc->GetVideoFormat(current);
    EXPECT_EQ(current.Width, 720);
    EXPECT_EQ(current.Height, 576);

    // Matching half size records dvrHalf for the next build and reports false.
    EventCounter changed;
    vc->OnChangeVCapMode = changed.handler();
    TVCapMode half;
    half.Width = 360;
    half.Height = 288;
    half.BitCount = 24;
    // False means that the wanted size is not the current one yet, not that it was refused. The
    // graph is torn down so that the next build can apply it.
    EXPECT_FALSE(vc->MatchVideoFormat(half));
    EXPECT_EQ(vc->DVResolution(), dvrHalf);
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(vc->graphState(), TGraphState::Bound);

    // This build hands the recorded dvrHalf to the decoder, so the current mode changes from
    // 720x576 to 360x288.
    ASSERT_TRUE(vc->StartPreview());
    vc->GetVideoFormat(current);
    EXPECT_EQ(current.Width, 360);
    EXPECT_EQ(current.Height, 288);
    EXPECT_TRUE(vc->MatchVideoFormat(half)) << "now the current mode";
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);

    // Writing a size tears the built graph down and tells the decoder at once.
    vc->SetDVResolution(dvrQuater);
    EXPECT_EQ(vc->graphState(), TGraphState::Bound);
    vc->GetVideoFormat(current);
    EXPECT_EQ(current.Width, 180);
    // The property changes but the decoder is not told, so it stays at the quarter size set just
    // before.
    vc->SetDVResolution(dvrDontWorry);
    EXPECT_EQ(vc->DVResolution(), dvrDontWorry);
    vc->GetVideoFormat(current);
    EXPECT_EQ(current.Width, 180) << "dvrDontWorry is only recorded";
}

TEST_F(FormatsTest, NewControlDefaultsAndPropertyWriters) {
    EXPECT_EQ(vc->width(), 100);
    EXPECT_EQ(vc->height(), 100);
    EXPECT_EQ(vc->Color(), clBlue);
    EXPECT_TRUE(vc->WantBitmaps() && vc->WantAudio() && vc->WantDVAudio() &&
                vc->WantAudioPreview() && vc->WantPreview() && vc->WantCapture());
    EXPECT_FALSE(vc->UseFrameRate());
    EXPECT_EQ(vc->PreallocFileSize(), 1u);
    EXPECT_EQ(vc->BitmapPixelFormat(), pf24bit);
    EXPECT_EQ(vc->DVResolution(), dvrDontWorry);
    EXPECT_EQ(vc->graphState(), TGraphState::NoGraph);
    EXPECT_EQ(vc->MasterStream(), -1);
    EXPECT_EQ(vc->FrameRate(), 0.0);
    // Stopping without a capture under way just returns false.
    EXPECT_FALSE(vc->StopCapture());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Pairs of written and expected rate. The range is 1 to 50 with both ends allowed, and a value
    // outside it becomes 25 instead of the nearest limit: 50.5 gives 25, not 50.
    const double rates[][2] = {{0.5, 25.0}, {50.5, 25.0}, {nan, 25.0},
                               {1.0, 1.0},  {50.0, 50.0}, {12.5, 12.5}};
    for (const auto& r : rates) {
        // NaN compares false with everything, so a test for too small or too large would let it
        // through; the setter has to accept only what lies inside the range.
        vc->SetFrameRate(r[0]);
        EXPECT_EQ(vc->FrameRate(), r[1]) << r[0];
    }
    vc->SetTempCaptureFileName("t.avi");
    EXPECT_EQ(vc->TempCaptureFileName(), "t.avi");

    // Empty file names in a configuration keep the control's own.
    vc->SetCaptureFileName("keep.avi");
    // No device has this name, yet the configuration's other values are still taken over:
    // WantCapture and PreallocFileSize below differ from the defaults checked above.
    vc->ApplyConfig(cameraConfig("nothing").get());
    EXPECT_EQ(vc->CaptureFileName(), "keep.avi");
    EXPECT_EQ(vc->TempCaptureFileName(), "t.avi");
    EXPECT_FALSE(vc->WantCapture());
    EXPECT_EQ(vc->PreallocFileSize(), 0u);
}

TEST_F(FormatsTest, MasterStreamWithoutMultiplexerShowsOneBox) {
    // Called on a fresh control with no graph, so there is no multiplexer to take the setting. The
    // failure is shown in a box and MasterStream keeps -1.
    vc->SelectMasterStream(1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "SetMasterStream failed!");
    expectCaptureBoxes();
    EXPECT_EQ(vc->MasterStream(), -1);
}
