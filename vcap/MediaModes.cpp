// Media types read as modes; heights of top-down pictures are stored positive.
#include "MediaModes.h"

#include "Utils.h"

#include "platform/dshow/uuids.h"

namespace {

// The video-info header of either kind, null for other format types or a short block.
const BITMAPINFOHEADER* headerOf(const AM_MEDIA_TYPE& mt, REFERENCE_TIME* avgTimePerFrame) {
    if (!mt.pbFormat)
        return nullptr;
    // The length is checked before the block is read as the larger structure, so a short block
    // ends in null.
    if (SameGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        *avgTimePerFrame = vih->AvgTimePerFrame;
        // This points into the media type's own format block and is valid only as long as that
        // block.
        return &vih->bmiHeader;
    }
    if (SameGUID(mt.formattype, FORMAT_VideoInfo2) && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
        *avgTimePerFrame = vih->AvgTimePerFrame;
        return &vih->bmiHeader;
    }
    return nullptr;
}

} // namespace

void readAudioMode(const AM_MEDIA_TYPE& mt, TACapMode& Mode) {
    // Leaving here writes nothing, so the caller's record keeps its earlier values.
    if (!SameGUID(mt.formattype, FORMAT_WaveFormatEx) || !mt.pbFormat ||
        mt.cbFormat < sizeof(WAVEFORMATEX))
        return;
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    Mode.MajorType = mt.majortype;
    Mode.SubType = mt.subtype;
    Mode.SamplesPerSec = static_cast<std::int32_t>(wf->nSamplesPerSec);
    Mode.BitsPerSample = wf->wBitsPerSample;
    Mode.Channels = wf->nChannels;
    Mode.AvgBytesPerSec = static_cast<std::int32_t>(wf->nAvgBytesPerSec);
}

// The two GUIDs are written even when no header can be read; size, bit count and rate then keep
// what the caller had in them.
void readVideoMode(const AM_MEDIA_TYPE& mt, TVCapMode& Mode, bool withFrameRate) {
    Mode.MajorType = mt.majortype;
    Mode.SubType = mt.subtype;
    REFERENCE_TIME interval = 0;
    if (const BITMAPINFOHEADER* bih = headerOf(mt, &interval)) {
        Mode.Width = bih->biWidth < 0 ? -bih->biWidth : bih->biWidth;
        Mode.Height = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
        Mode.BitCount = bih->biBitCount;
        // The interval is in 100 ns units, so 400000 gives 25 frames per second. Zero or a
        // negative interval leaves the rate as it was, which also avoids dividing by zero.
        if (withFrameRate && interval > 0)
            Mode.FrameRate = 10000000.0 / double(interval);
    }
}
