// Stream formats: reading the current and offered audio and video modes through
// the pins' stream configuration, selecting and matching one, the DV decoder's
// display sizes standing in for a DV source's video modes, and the master stream.
#include "VCapMedia.h"

#include "CaptureError.h"
#include "MediaModes.h"
#include "Utils.h"
#include "VCapStrings.h"

#include <memory>

namespace {

// Reads, lists and selects the modes of the audio and video pins through their stream
// configuration. Each read first empties the caller's mode, so a failed one leaves it empty.
// Matching looks at the current mode first, then walks the list and selects the first equal entry.
// For a DV source the tables below stand in for the video list, and a selection waits in
// FDVResolution until BuildGraph hands it to the decoder. This first table is indexed by a
// TDVResolution value, so it must keep that enum's order.
constexpr int DVResolutionCodes[] = {0, DVRESOLUTION_FULL, DVRESOLUTION_HALF, DVRESOLUTION_QUARTER,
                                     DVRESOLUTION_DC};
struct DVSize {
    int Width, Height, BitCount;
};
// Row n belongs to display code 1000 + n, so code 1001 gives row 1, 360 by 288.
constexpr DVSize DVDisplaySizes[] = {{720, 576, 24}, {360, 288, 24}, {180, 144, 24}, {88, 72, 24}};
// Runs parallel to DVDisplaySizes: index 2 is listed as 180 by 144 and selects dvrQuater. Change
// both tables together.
constexpr TDVResolution DVFormatResolutions[] = {dvrFull, dvrHalf, dvrQuater, dvrDC};

// Media types handed out by the framework, deleted on every path.
struct MediaTypeDeleter {
    void operator()(AM_MEDIA_TYPE* mt) const { DeleteMediaType(mt); }
};
using OwnedMediaType = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;

} // namespace

// A missing configuration counts as 0. The methods taking an index rely on that: an index below
// the count proves FAudioStreamConfig is set, so they use it unchecked.
int TVideoCapture::AudioFormatCount() {
    int count = 0, size = 0;
    if (FAudioStreamConfig && FAudioStreamConfig->GetNumberOfCapabilities(&count, &size) == S_OK)
        return count;
    return 0;
}

void TVideoCapture::GetAudioFormat(TACapMode& Mode) {
    Mode = TACapMode{};
    if (!FAudioStreamConfig)
        return;
    AM_MEDIA_TYPE* raw = nullptr;
    const HRESULT hr = FAudioStreamConfig->GetFormat(&raw);
    // Ownership is taken before hr is looked at, so a type handed out beside another result code
    // is freed too.
    OwnedMediaType mt(raw);
    if (hr == S_OK && mt)
        readAudioMode(*mt, Mode);
}

void TVideoCapture::GetAudioFormatAt(int Index, TACapMode& Mode) {
    Mode = TACapMode{};
    if (Index < 0 || Index >= AudioFormatCount())
        return;
    AUDIO_STREAM_CONFIG_CAPS caps{};
    AM_MEDIA_TYPE* raw = nullptr;
    const HRESULT hr =
        FAudioStreamConfig->GetStreamCaps(Index, &raw, reinterpret_cast<BYTE*>(&caps));
    OwnedMediaType mt(raw);
    if (hr == S_OK && mt)
        readAudioMode(*mt, Mode);
}

// Refused while capturing. The preview is stopped only once a media type is at hand, and it is
// started again even when the device refuses the format.
bool TVideoCapture::SelectAudioFormat(int Index) {
    if (FCapturing)
        return false;
    bool result = false;
    // Remembered now because StopPreview clears FPreviewing.
    const bool wasPreviewing = FPreviewing;
    if (Index >= 0 && Index < AudioFormatCount()) {
        AUDIO_STREAM_CONFIG_CAPS caps{};
        AM_MEDIA_TYPE* raw = nullptr;
        const HRESULT hr =
            FAudioStreamConfig->GetStreamCaps(Index, &raw, reinterpret_cast<BYTE*>(&caps));
        OwnedMediaType mt(raw);
        if (hr == S_OK && mt) {
            StopPreview();
            result = FAudioStreamConfig->SetFormat(mt.get()) == S_OK;
        }
    }
    // If the preview was never stopped, as with an index out of range, StartPreview finds it
    // running and returns at once.
    if (wasPreviewing)
        StartPreview();
    if (result)
        fire(OnChangeACapMode);
    return result;
}

// A mode already in use returns true without disturbing the preview. Otherwise the first equal
// entry decides: if selecting it fails, later equal ones are not tried.
bool TVideoCapture::MatchAudioFormat(const TACapMode& Wanted) {
    TACapMode mode;
    GetAudioFormat(mode);
    if (SameACapMode(Wanted, mode))
        return true;
    const int count = AudioFormatCount();
    for (int i = 0; i < count; ++i) {
        GetAudioFormatAt(i, mode);
        if (SameACapMode(Wanted, mode))
            return SelectAudioFormat(i);
    }
    return false;
}

int TVideoCapture::VideoFormatCount() {
    // One for each row of DVDisplaySizes, whether or not a decoder is present.
    if (IsDVSource())
        return 4;
    int count = 0, size = 0;
    if (FVideoStreamConfig && FVideoStreamConfig->GetNumberOfCapabilities(&count, &size) == S_OK)
        return count;
    return 0;
}

void TVideoCapture::GetVideoFormat(TVCapMode& Mode) {
    Mode = TVCapMode{};
    if (IsDVSource()) {
        if (!FGraph || !FDVDecoder)
            return;
        ComPtr<IIPDVDec> dec;
        int code = 0;
        // The range check keeps the table index within 0 to 3; code 1002 reads row 2.
        if (FDVDecoder.As(&dec) == S_OK && dec->get_IPDisplay(&code) == S_OK && code >= 1000 &&
            code <= 1003) {
            const DVSize& s = DVDisplaySizes[code - 1000];
            Mode.Width = s.Width;
            Mode.Height = s.Height;
            Mode.BitCount = s.BitCount;
        }
        return;
    }
    if (!FVideoStreamConfig)
        return;
    AM_MEDIA_TYPE* raw = nullptr;
    const HRESULT hr = FVideoStreamConfig->GetFormat(&raw);
    OwnedMediaType mt(raw);
    if (hr == S_OK && mt)
        readVideoMode(*mt, Mode, false);
}

void TVideoCapture::GetVideoFormatAt(int Index, TVCapMode& Mode) {
    Mode = TVCapMode{};
    if (IsDVSource()) {
        if (Index >= 0 && Index <= 3) {
            Mode.Width = DVDisplaySizes[Index].Width;
            Mode.Height = DVDisplaySizes[Index].Height;
            Mode.BitCount = DVDisplaySizes[Index].BitCount;
        }
        return;
    }
    if (Index < 0 || Index >= VideoFormatCount())
        return;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    AM_MEDIA_TYPE* raw = nullptr;
    const HRESULT hr =
        FVideoStreamConfig->GetStreamCaps(Index, &raw, reinterpret_cast<BYTE*>(&caps));
    OwnedMediaType mt(raw);
    if (hr != S_OK || !mt)
        return;
    readVideoMode(*mt, Mode, true);
    // Intervals are in units of 100 ns, so the longest one gives the lowest rate: 2000000 makes 5
    // frames a second, 400000 makes 25. A zero interval is skipped, which avoids dividing by it
    // and keeps what readVideoMode left.
    if (caps.MaxFrameInterval > 0)
        Mode.MinFrameRate = 10000000.0 / double(caps.MaxFrameInterval);
    if (caps.MinFrameInterval > 0)
        Mode.MaxFrameRate = 10000000.0 / double(caps.MinFrameInterval);
}

bool TVideoCapture::SelectVideoFormat(int Index) {
    if (FCapturing)
        return false;
    bool result = false;
    // The graph built on the old format goes first, even when the index turns out to be invalid.
    // Unlike the audio side, nothing here starts the preview again; that is left to the caller.
    TearDownGraph();
    if (IsDVSource()) {
        // Recorded only: the decoder is told when the graph is next built.
        if (Index >= 0 && Index <= 3)
            FDVResolution = DVFormatResolutions[Index];
        return false;
    }
    if (Index >= 0 && Index < VideoFormatCount()) {
        VIDEO_STREAM_CONFIG_CAPS caps{};
        AM_MEDIA_TYPE* raw = nullptr;
        const HRESULT hr =
            FVideoStreamConfig->GetStreamCaps(Index, &raw, reinterpret_cast<BYTE*>(&caps));
        OwnedMediaType mt(raw);
        if (hr == S_OK && mt)
            result = FVideoStreamConfig->SetFormat(mt.get()) == S_OK;
    }
    if (result)
        fire(OnChangeVCapMode);
    return result;
}

bool TVideoCapture::MatchVideoFormat(const TVCapMode& Wanted) {
    TVCapMode mode;
    GetVideoFormat(mode);
    if (SameVCapMode(Wanted, mode))
        return true;
    const int count = VideoFormatCount();
    for (int i = 0; i < count; ++i) {
        GetVideoFormatAt(i, mode);
        if (SameVCapMode(Wanted, mode))
            return SelectVideoFormat(i);
    }
    return false;
}

// Ignored while capturing. Otherwise the value is kept even without a graph or a DV source;
// dvrDontWorry leaves both the graph and the decoder's own setting alone.
void TVideoCapture::SetDVResolution(TDVResolution Value) {
    if (FCapturing)
        return;
    FDVResolution = Value;
    if (FGraph && Value != dvrDontWorry && IsDVSource()) {
        // The decoder gets its size while its output is unconnected: a standing graph is removed
        // here, and BuildGraph calls this before it connects the tee.
        TearDownGraph();
        ComPtr<IIPDVDec> dec;
        if (FDVDecoder && FDVDecoder.As(&dec) == S_OK)
            dec->put_IPDisplay(DVResolutionCodes[Value]);
    }
}

// FMasterStream follows only an index the mux has accepted. After a teardown FConfigAviMux is
// empty, and the call ends in the error message.
void TVideoCapture::SelectMasterStream(int Index) {
    if (FConfigAviMux && FConfigAviMux->SetMasterStream(Index) == S_OK)
        FMasterStream = Index;
    else
        ShowCaptureError(VCapStrings::SSetMasterStreamFailed, 0);
}
