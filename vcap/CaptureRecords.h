// Mode and configuration records: a video or audio stream format as a small fixed
// record, and TGraphConfig, every choice that decides what graph the control builds.
#pragma once

#include "platform/types/guid.h"
#include "platform/vcl/pixelformat.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

enum TDVResolution { dvrDontWorry, dvrFull, dvrHalf, dvrQuater, dvrDC };

struct TVCapMode {
    GUID MajorType{};
    GUID SubType{};
    std::int32_t Width = 0;
    std::int32_t Height = 0; // a top-down picture's height is stored as its absolute value
    std::int32_t BitCount = 0;
    double FrameRate = 0;    // 10,000,000 / AvgTimePerFrame
    double MinFrameRate = 0; // 10,000,000 / MaxFrameInterval
    double MaxFrameRate = 0; // 10,000,000 / MinFrameInterval
};

struct TACapMode {
    GUID MajorType{};
    GUID SubType{};
    std::int32_t SamplesPerSec = 0;
    std::int32_t BitsPerSample = 0;
    std::int32_t Channels = 0;
    std::int32_t AvgBytesPerSec = 0;
};

class TGraphConfig {
public:
    QString VideoDevice;
    QString AudioDevice;
    QString VideoCompressor;
    QString AudioCompressor;
    TACapMode ACapMode;
    TVCapMode VCapMode;
    QByteArray VideoCompressorState;
    bool WantCapture = false;
    bool WantPreview = false;
    bool WantBitmaps = false;
    bool WantAudio = false;
    bool WantDVAudio = false;
    bool WantAudioPreview = true;
    TPixelFormat BitmapPixelFormat = pf24bit;
    TDVResolution DVResolution = dvrFull;
    QString CaptureFileName = "capture.avi";
    bool UseTempFile = false;
    QString TempCaptureFileName = "captemp.avi";
    bool DoPreallocFile = false;
    std::uint32_t PreallocFileSize = 0; // megabytes
};

// Subtype, width, height and bit count; major type and frame rates are ignored.
bool SameVCapMode(const TVCapMode& Wanted, const TVCapMode& Candidate);
// Subtype and channels; then for PCM samples per second and bits per sample, for
// any other subtype average bytes per second and samples per second.
bool SameACapMode(const TACapMode& Wanted, const TACapMode& Candidate);
