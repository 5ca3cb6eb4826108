// DV decoder and splitter over the stand-in DV frames.
#include "platform/dshow/filters/dv_filters.h"

#include "platform/dshow/base/chain_builder.h"
#include "platform/dshow/base/sample.h"
#include "platform/dshow/devices/dv_frame.h"
#include "platform/dshow/uuids.h"

#include <cstring>

namespace dshow {

namespace {

// Splits interleaved DV into video and audio, and decodes DV video to RGB24 pictures. The splitter
// passes its input on as video and adds a block of silence per frame when its audio pin is
// connected; the decoder replaces a frame with its picture in a pooled buffer. The pools are
// created in onRun and dropped in onStop. The chosen display code fixes the decoder's output type,
// and the connection made with that type fixes the size decoded.
constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;

// Both major types occur: Interleaved for an unsplit stream, and Video from the splitter, which
// changes the major type and keeps the subtype.
bool isDvStream(const MediaType& type) {
    return (type.majortype() == MEDIATYPE_Interleaved || type.majortype() == MEDIATYPE_Video) &&
           type.subtype() == MEDIASUBTYPE_dvsd;
}

// At 25 frames a second, 48000 / 25 = 1920 samples, times 2 channels and 2 bytes, is 7680 bytes.
std::size_t audioBytesPerFrame() {
    return std::size_t(kAudioRate) / 25 * kAudioChannels * 2;
}

} // namespace

bool dvDisplaySize(int code, int* width, int* height) {
    static const int sizes[4][2] = {{720, 576}, {360, 288}, {180, 144}, {88, 72}};
    // The codes are consecutive from DVRESOLUTION_FULL, so 1001 picks row 1, 360 x 288. For a code
    // outside the range the outputs are left untouched.
    if (code < DVRESOLUTION_FULL || code > DVRESOLUTION_DC)
        return false;
    *width = sizes[code - DVRESOLUTION_FULL][0];
    *height = sizes[code - DVRESOLUTION_FULL][1];
    return true;
}

DvDecoder::DvDecoder() : FilterBase(CLSID_DVVideoCodec, L"DV Video Decoder") {
    input_ = AddPin<InputPin>(L"XForm In");
    output_ = AddPin<OutputPin>(L"XForm Out");
}

HRESULT DvDecoder::queryExtraInterface(REFIID riid, void** ppv) {
    if (riid != IIPDVDec::iid)
        return E_NOINTERFACE;
    *ppv = static_cast<IIPDVDec*>(this);
    AddRef();
    return S_OK;
}

HRESULT DvDecoder::get_IPDisplay(int* displayPix) {
    if (!displayPix)
        return E_POINTER;
    *displayPix = display_;
    return S_OK;
}

HRESULT DvDecoder::put_IPDisplay(int displayPix) {
    int w, h;
    // Refusing unknown codes here keeps display_ valid, which lets getOutputType ignore the result
    // of dvDisplaySize.
    if (!dvDisplaySize(displayPix, &w, &h))
        return E_INVALIDARG;
    if (!isStopped())
        return VFW_E_NOT_STOPPED;
    // An existing connection keeps its type, and onRun takes the size from there, so the new code
    // shows once the output is connected again.
    display_ = displayPix;
    return S_OK;
}

HRESULT DvDecoder::CheckInputType(InputPin*, const MediaType& type) {
    return isDvStream(type) ? S_OK : S_FALSE;
}

HRESULT DvDecoder::getOutputType(OutputPin*, int index, MediaType* type) {
    if (index != 0 || !input_->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    // Code 1001 gives 360 * 3 = 1080 bytes a row and 1080 * 288 = 311040 an image; the interval of
    // 400000 is 40 ms, or 25 frames a second.
    int w, h;
    dvDisplaySize(display_, &w, &h);
    *type = MediaType::video(MEDIASUBTYPE_RGB24, w, h, 24, 400000, BI_RGB,
                             static_cast<DWORD>(dibStride(w, 24) * h));
    return S_OK;
}

void DvDecodeStage::start(int width, int height) {
    width_ = width;
    height_ = height;
    pool_ = std::make_unique<frames::FramePool>(dibStride(width, 24) * height, 6);
}

void DvDecodeStage::stop() {
    pool_.reset();
}

bool DvDecodeStage::process(frames::FrameRef& frame) {
    if (!pool_) {
        frame.reset();
        return false;
    }
    frames::FrameRef out = pool_->acquire();
    if (!out ||
        !devices::dv::decode(frame->data(), frame->length(), width_, height_, out->data())) {
        frame.reset();
        return false;
    }
    // The times must be copied before the assignment to frame below, which drops the source frame.
    if (frame->hasTime())
        out->setTimes(frame->start(), frame->end());
    out->setDeviceTime(frame->deviceTime());
    out->setShape({width_, height_, dibStride(width_, 24), 3, true});
    out->setLength(out->capacity());
    frame = std::move(out);
    return true;
}

HRESULT DvDecoder::onRun(REFERENCE_TIME) {
    if (!output_->IsConnected())
        return S_OK;
    const BITMAPINFOHEADER* bmi = output_->connectionType().bitmapHeader();
    stage_.start(bmi->biWidth, bmi->biHeight);
    return S_OK;
}

void DvDecoder::onStop() {
    stage_.stop();
}

HRESULT DvDecoder::Receive(InputPin*, IMediaSample* sample) {
    frames::FrameRef frame = frameOf(sample);
    if (!frame || !stage_.process(frame))
        return S_OK;
    Sample* out = Sample::wrap(std::move(frame));
    if (!out)
        return S_OK;
    const HRESULT hr = output_->Deliver(out);
    out->Release();
    return SUCCEEDED(hr) ? S_OK : hr;
}

bool DvDecoder::frameRoute(InputPin*, FrameRoute* route) {
    route->stage = handOverStage(this, &stage_);
    route->next = output_;
    return true;
}

DvSplitter::DvSplitter() : FilterBase(CLSID_DVSplitter, L"DV Splitter") {
    input_ = AddPin<InputPin>(L"Input");
    video_ = AddPin<OutputPin>(L"DVVidOut0");
    audio_ = AddPin<OutputPin>(L"AudOut00");
}

HRESULT DvSplitter::CheckInputType(InputPin*, const MediaType& type) {
    return type.majortype() == MEDIATYPE_Interleaved && type.subtype() == MEDIASUBTYPE_dvsd
               ? S_OK
               : S_FALSE;
}

HRESULT DvSplitter::getOutputType(OutputPin* pin, int index, MediaType* type) {
    if (index != 0 || !input_->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    if (pin == video_) {
        MediaType v = input_->connectionType();
        v.setMajorType(MEDIATYPE_Video);
        *type = v;
        return S_OK;
    }
    WAVEFORMATEX wfx;
    std::memset(&wfx, 0, sizeof wfx);
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = kAudioChannels;
    wfx.nSamplesPerSec = kAudioRate;
    wfx.wBitsPerSample = 16;
    // One block is a 16-bit sample for both channels, 4 bytes, which makes 48000 * 4 = 192000
    // bytes a second.
    wfx.nBlockAlign = kAudioChannels * 2;
    wfx.nAvgBytesPerSec = kAudioRate * wfx.nBlockAlign;
    AM_MEDIA_TYPE raw;
    std::memset(&raw, 0, sizeof raw);
    raw.majortype = MEDIATYPE_Audio;
    raw.subtype = MEDIASUBTYPE_PCM;
    raw.formattype = FORMAT_WaveFormatEx;
    raw.bFixedSizeSamples = TRUE;
    raw.lSampleSize = wfx.nBlockAlign;
    raw.cbFormat = sizeof wfx;
    raw.pbFormat = reinterpret_cast<BYTE*>(&wfx);
    *type = MediaType(raw);
    return S_OK;
}

HRESULT DvSplitter::onRun(REFERENCE_TIME) {
    // Receive takes the pool's existence as the sign that audio is wanted, so none is made for an
    // unconnected pin.
    if (audio_->IsConnected())
        audioPool_ = std::make_unique<SamplePool>(audioBytesPerFrame(), 6);
    return S_OK;
}

void DvSplitter::onStop() {
    audioPool_.reset();
}

HRESULT DvSplitter::Receive(InputPin*, IMediaSample* sample) {
    if (video_->IsConnected())
        video_->Deliver(sample);
    // When acquire gives no buffer, the audio for this frame is skipped; the video has already
    // been delivered.
    if (audioPool_) {
        // The stand-in frames carry silence.
        if (Sample* pcm = audioPool_->acquire()) {
            std::memset(pcm->data(), 0, pcm->capacity());
            REFERENCE_TIME start = 0, end = 0;
            if (sample->GetTime(&start, &end) == S_OK)
                pcm->setTimes(start, end);
            pcm->setLength(pcm->capacity());
            audio_->Deliver(pcm);
            pcm->Release();
        }
    }
    return S_OK;
}

bool DvSplitter::frameRoute(InputPin*, FrameRoute* route) {
    // A route names one next pin, so it cannot feed two outputs.
    if (audio_->IsConnected())
        return false;
    route->next = video_;
    return true;
}

} // namespace dshow
