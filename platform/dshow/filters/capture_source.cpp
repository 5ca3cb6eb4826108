// Capture source filter and its pin. The streamer's thread reads the device;
// Stop joins it before the device, pin or chain change.
#include "platform/dshow/filters/capture_source.h"

#include "platform/dshow/base/chain_builder.h"
#include "platform/dshow/uuids.h"

#include <cstring>

namespace dshow {

namespace {

// Exposes a capture device as a filter with one output pin, and turns the device's formats into
// media types and back. An application picks a format through the pin, or a connection settles
// one; both store it in chosen_, which onRun then reads to open the device. onRun starts the
// device before the streamer, whose thread carries frames down the chain built from the pin, and
// onStop undoes this in reverse. Device loss, device return and stream errors travel the other
// way, as events to the graph.
bool isRgbSubtype(const GUID& g) {
    return g == MEDIASUBTYPE_RGB24 || g == MEDIASUBTYPE_RGB32 || g == MEDIASUBTYPE_RGB565 ||
           g == MEDIASUBTYPE_RGB555 || g == MEDIASUBTYPE_RGB8 || g == MEDIASUBTYPE_ARGB32;
}

// Takes the device's own sample size when it gives one. Otherwise a 1280 x 720 frame gets 1280 *
// 720 * 3 + 65536 = 2830336 bytes.
std::size_t bufferSizeFor(const devices::FrameFormat& f) {
    if (f.sampleSize)
        return f.sampleSize;
    return std::size_t(f.width) * f.height * 3 + 65536; // compressed: worst case
}

// How the device's frames lay out their bytes: RGB as bottom-up DIBs, YUY2 rows
// top-down, compressed frames without rows.
frames::FrameShape shapeOfFormat(const devices::FrameFormat& f) {
    frames::FrameShape shape{f.width, f.height, 0, f.bitCount / 8, false};
    if (f.compressed)
        return shape;
    if (isRgbSubtype(f.subtype)) {
        shape.stride = dibStride(f.width, f.bitCount);
        shape.bottomUp = true;
    } else {
        shape.stride = std::size_t(f.width) * shape.bytesPerPixel;
    }
    return shape;
}

} // namespace

MediaType mediaTypeOfFormat(const devices::FrameFormat& f) {
    // DV is described by a DVINFO block instead of a bitmap header, so it leaves here before the
    // video path, and formatOfType has to match it without comparing sizes.
    if (f.majortype == MEDIATYPE_Interleaved) {
        MediaType t;
        t.setMajorType(MEDIATYPE_Interleaved);
        t.SetSubtype(f.subtype);
        AM_MEDIA_TYPE raw = t.get();
        raw.formattype = FORMAT_DvInfo;
        DVINFO info;
        std::memset(&info, 0, sizeof info);
        info.dwDVAAuxSrc = 0xD1C00F00u; // 48 kHz, 25 frames/s system, as a PAL camcorder
        info.dwDVVAuxSrc = 0xFFA0FF00u;
        raw.cbFormat = sizeof info;
        raw.pbFormat = reinterpret_cast<BYTE*>(&info);
        MediaType dv(raw);
        dv.SetSampleSize(f.sampleSize, true);
        return dv;
    }
    // For a FOURCC subtype the first GUID field is the FOURCC itself, which is what biCompression
    // holds for YUY2 or MJPG; RGB has no such code and uses BI_RGB.
    const DWORD compression = isRgbSubtype(f.subtype) ? BI_RGB : f.subtype.Data1;
    const DWORD sizeImage = static_cast<DWORD>(f.sampleSize ? f.sampleSize : bufferSizeFor(f));
    MediaType t = MediaType::video(f.subtype, f.width, f.height, f.bitCount, f.frameInterval,
                                   compression, sizeImage);
    t.setMajorType(f.majortype);
    // Compressed frames differ in length, so sizeImage is an upper bound here and not a fixed
    // sample size.
    if (f.compressed)
        t.SetSampleSize(sizeImage, false);
    return t;
}

CapturePin::CapturePin(FilterBase* filter, CaptureSource* source)
    : OutputPin(filter, L"Capture"), source_(source) {}

void* CapturePin::queryPinInterface(REFIID riid) {
    if (riid == IAMStreamConfig::iid && source_->hasStreamConfig())
        return static_cast<IAMStreamConfig*>(this);
    if (riid == IPinCategory::iid)
        return static_cast<IPinCategory*>(this);
    return nullptr;
}

HRESULT CapturePin::GetCategory(GUID* category) {
    if (!category)
        return E_POINTER;
    *category = PIN_CATEGORY_CAPTURE;
    return S_OK;
}

HRESULT CapturePin::SetFormat(AM_MEDIA_TYPE* pmt) {
    // The state check comes first, so a connected pin of a running filter gives VFW_E_NOT_STOPPED.
    // A connected pin is refused as well, since its agreed type would no longer match the choice.
    if (!source_->isStopped())
        return VFW_E_NOT_STOPPED;
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    return source_->setFormatFrom(pmt);
}

HRESULT CapturePin::GetFormat(AM_MEDIA_TYPE** ppmt) {
    if (!ppmt)
        return E_POINTER;
    *ppmt = nullptr;
    if (source_->formats().empty())
        return VFW_E_NOT_FOUND;
    const MediaType t =
        IsConnected() ? connectionType() : mediaTypeOfFormat(source_->currentFormat());
    *ppmt = t.toTaskMemory();
    return *ppmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CapturePin::GetNumberOfCapabilities(int* piCount, int* piSize) {
    if (!piCount || !piSize)
        return E_POINTER;
    *piCount = static_cast<int>(source_->formats().size());
    *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT CapturePin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) {
    if (!ppmt || !pSCC)
        return E_POINTER;
    *ppmt = nullptr;
    const auto& formats = source_->formats();
    // A negative index is an error, while one past the end gives S_FALSE, so a caller can count up
    // from 0 until it sees S_FALSE.
    if (iIndex < 0)
        return E_INVALIDARG;
    if (static_cast<std::size_t>(iIndex) >= formats.size())
        return S_FALSE;
    const devices::FrameFormat& f = formats[iIndex];
    const MediaType t = mediaTypeOfFormat(f);
    VIDEO_STREAM_CONFIG_CAPS caps;
    std::memset(&caps, 0, sizeof caps);
    caps.guid = t.formattype();
    caps.InputSize = {f.width, f.height};
    caps.MinCroppingSize = caps.MaxCroppingSize = caps.InputSize;
    caps.CropGranularityX = caps.CropGranularityY = 1;
    caps.CropAlignX = caps.CropAlignY = 1;
    caps.MinOutputSize = caps.MaxOutputSize = caps.InputSize;
    caps.OutputGranularityX = caps.OutputGranularityY = 1;
    caps.MinFrameInterval = f.minFrameInterval ? f.minFrameInterval : f.frameInterval;
    caps.MaxFrameInterval = f.maxFrameInterval ? f.maxFrameInterval : f.frameInterval;
    const double bits = double(bufferSizeFor(f)) * 8;
    if (caps.MaxFrameInterval > 0)
        caps.MinBitsPerSecond = static_cast<LONG>(bits * 1e7 / double(caps.MaxFrameInterval));
    // The cap at 2e9 keeps the value inside a LONG, whose maximum is 2147483647. A 1920 x 1080
    // RGB24 frame is 49766400 bits, so an interval of 166666 would give about 2.99e9.
    if (caps.MinFrameInterval > 0)
        caps.MaxBitsPerSecond =
            static_cast<LONG>(std::min(bits * 1e7 / double(caps.MinFrameInterval), 2e9));
    std::memcpy(pSCC, &caps, sizeof caps);
    *ppmt = t.toTaskMemory();
    return *ppmt ? S_OK : E_OUTOFMEMORY;
}

// The base class reads the friendly name before device is moved into device_; the initialisers
// after that must use device_, as the parameter is empty by then.
CaptureSource::CaptureSource(std::shared_ptr<devices::CaptureDevice> device)
    : FilterBase(CLSID_Proxy, device->friendlyName().toStdWString()), device_(std::move(device)),
      formats_(device_->formats()),
      streamer_(device_, {[this] { deviceLost(); },
                          [this](std::int32_t code) {
                              NotifyEvent(EC_ERRORABORT,
                                          static_cast<LONG_PTR>(FAILED(code) ? code : E_FAIL), 0);
                          }}) {
    pin_ = AddPin<CapturePin>(this);
    // Starting from the real presence means a device that is absent now raises no loss event, but
    // does raise the return event when it comes back.
    lost_ = !device_->isPresent();
    device_->addEvents(this);
}

CaptureSource::~CaptureSource() {
    if (streamer_.running())
        onStop();
    // device_ is shared and can outlive this filter, so the registration must go before the object
    // does.
    device_->removeEvents(this);
}

devices::FrameFormat CaptureSource::currentFormat() const {
    if (chosen_)
        return *chosen_;
    return formats_.empty() ? devices::FrameFormat{} : formats_.front();
}

std::optional<devices::FrameFormat> CaptureSource::formatOfType(const MediaType& type) const {
    const BITMAPINFOHEADER* bmi = type.bitmapHeader();
    for (const auto& f : formats_) {
        if (f.majortype != type.majortype() || f.subtype != type.subtype())
            continue;
        if (f.majortype == MEDIATYPE_Interleaved) {
            if (type.formattype() == FORMAT_DvInfo || type.formattype() == GUID_NULL)
                return f;
            continue;
        }
        // The sign of biHeight gives the row order and not the size, so -480 matches a 480 line
        // format.
        if (!bmi || std::abs(bmi->biWidth) != f.width || std::abs(bmi->biHeight) != f.height)
            continue;
        devices::FrameFormat chosen = f;
        const REFERENCE_TIME interval = type.frameInterval();
        if (interval > 0) {
            // With a range of 333333 to 2000000, a type asking for 400000 gets this format with
            // frameInterval 400000. Outside the range the search goes on, since a later entry of
            // the same size may allow it.
            const REFERENCE_TIME lo = f.minFrameInterval ? f.minFrameInterval : f.frameInterval;
            const REFERENCE_TIME hi = f.maxFrameInterval ? f.maxFrameInterval : f.frameInterval;
            if (interval < lo || interval > hi)
                continue;
            chosen.frameInterval = interval;
        }
        return chosen;
    }
    return std::nullopt;
}

HRESULT CaptureSource::setFormatFrom(const AM_MEDIA_TYPE* pmt) {
    // Null returns the pin to offering its whole list. A type rejected further down leaves the
    // previous choice in place.
    if (!pmt) {
        chosen_.reset();
        explicitFormat_ = false;
        return S_OK;
    }
    const MediaType type(*pmt);
    if (type.formattype() != FORMAT_VideoInfo && type.formattype() != FORMAT_VideoInfo2 &&
        type.formattype() != FORMAT_DvInfo)
        return VFW_E_INVALIDMEDIATYPE;
    auto f = formatOfType(type);
    if (!f)
        return VFW_E_INVALIDMEDIATYPE;
    chosen_ = *f;
    explicitFormat_ = true;
    return S_OK;
}

HRESULT CaptureSource::getOutputType(OutputPin*, int index, MediaType* type) {
    // explicitFormat_ is set together with chosen_, so the dereference below has a value.
    if (explicitFormat_) {
        if (index != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = mediaTypeOfFormat(*chosen_);
        return S_OK;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= formats_.size())
        return VFW_S_NO_MORE_ITEMS;
    *type = mediaTypeOfFormat(formats_[index]);
    return S_OK;
}

HRESULT CaptureSource::CompleteConnect(PinBase* pin) {
    // explicitFormat_ stays as it was: a connection settles what onRun opens without narrowing
    // what the pin offers next time.
    if (auto f = formatOfType(pin->connectionType()))
        chosen_ = *f;
    return S_OK;
}

HRESULT CaptureSource::onRun(REFERENCE_TIME) {
    if (!device_->isPresent())
        return HRESULT_DEVICE_NOT_CONNECTED;
    if (formats_.empty())
        return VFW_E_NOT_CONNECTED;
    const devices::FrameFormat format = currentFormat();
    HRESULT hr = device_->open(format);
    if (FAILED(hr))
        return hr; // not ours to close: the device may be another graph's right now
    hr = device_->start();
    if (FAILED(hr)) {
        device_->close();
        return hr;
    }
    // The graph runs downstream filters first: every stage is ready by now.
    streamer_.start(format, shapeOfFormat(format), buildFrameChain(pin_));
    return S_OK;
}

void CaptureSource::onStop() {
    streamer_.stop();
    device_->stop();
    device_->close();
}

void CaptureSource::deviceLost() {
    // exchange gives the old value, so repeated loss notices raise one event until deviceReturned
    // clears the flag.
    if (!lost_.exchange(true))
        notifyEventWithSelf(EC_DEVICE_LOST, 0);
}

void CaptureSource::deviceReturned() {
    if (lost_.exchange(false))
        notifyEventWithSelf(EC_DEVICE_LOST, 1);
}

} // namespace dshow
