// Colour converter filter.
#include "platform/dshow/filters/colour_converter.h"

#include "platform/dshow/pixels/pixel_convert.h"
#include "platform/dshow/uuids.h"

#include <cstdlib>

namespace dshow {

ColourConverter::ColourConverter() : FilterBase(CLSID_Colour, L"Color Space Converter") {
    input_ = AddPin<InputPin>(L"Input");
    output_ = AddPin<OutputPin>(L"XForm Out");
}

HRESULT ColourConverter::CheckInputType(InputPin*, const MediaType& type) {
    if (type.majortype() != MEDIATYPE_Video)
        return S_FALSE;
    const BITMAPINFOHEADER* bmi = type.bitmapHeader();
    if (!bmi || bmi->biWidth <= 0 || bmi->biHeight == 0 || bmi->biWidth > 16384 ||
        std::abs(bmi->biHeight) > 16384)
        return S_FALSE;
    const GUID& s = type.subtype();
    if (s == MEDIASUBTYPE_YUY2)
        return bmi->biWidth % 2 == 0 && bmi->biBitCount == 16 ? S_OK : S_FALSE;
    if (s == MEDIASUBTYPE_MJPG)
        return S_OK;
    if (s == MEDIASUBTYPE_RGB24)
        return bmi->biBitCount == 24 ? S_OK : S_FALSE;
    if (s == MEDIASUBTYPE_RGB32)
        return bmi->biBitCount == 32 ? S_OK : S_FALSE;
    return S_FALSE;
}

HRESULT ColourConverter::getOutputType(OutputPin*, int index, MediaType* type) {
    if (!input_->IsConnected() || index < 0 || index > 1)
        return VFW_S_NO_MORE_ITEMS;
    const MediaType& in = input_->connectionType();
    const BITMAPINFOHEADER* bmi = in.bitmapHeader();
    const int w = bmi->biWidth;
    const int h = std::abs(bmi->biHeight);
    const int bits = index == 0 ? 24 : 32;
    *type =
        MediaType::video(index == 0 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32, w, h, bits,
                         in.frameInterval(), BI_RGB, static_cast<DWORD>(dibStride(w, bits) * h));
    return S_OK;
}

HRESULT ColourConverter::CompleteConnect(PinBase* pin) {
    // A new input type invalidates what the output was connected with.
    if (pin == input_ && output_->IsConnected()) {
        MediaType offered;
        bool still = false;
        for (int i = 0; getOutputType(output_, i, &offered) == S_OK; ++i)
            still = still || offered == output_->connectionType();
        if (!still)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT ColourConverter::onRun(REFERENCE_TIME) {
    if (!input_->IsConnected() || !output_->IsConnected())
        return S_OK; // nothing flows through an unconnected converter
    const MediaType& in = input_->connectionType();
    const BITMAPINFOHEADER* bmi = in.bitmapHeader();
    inSubtype_ = in.subtype();
    width_ = bmi->biWidth;
    height_ = std::abs(bmi->biHeight);
    inTopDown_ = bmi->biHeight < 0;
    inBpp_ = bmi->biBitCount / 8;
    outBpp_ = output_->connectionType().subtype() == MEDIASUBTYPE_RGB32 ? 4 : 3;
    outSize_ = dibStride(width_, outBpp_ * 8) * height_;
    pool_ = std::make_unique<SamplePool>(outSize_, 6);
    return S_OK;
}

void ColourConverter::onStop() {
    pool_.reset();
}

FrameRef ColourConverter::convert(IMediaSample* sample) {
    if (!pool_)
        return nullptr;
    BYTE* src = nullptr;
    sample->GetPointer(&src);
    const std::size_t length = static_cast<std::size_t>(sample->GetActualDataLength());
    FrameRef out = FrameRef::Attach(pool_->acquire());
    if (!out)
        return nullptr; // every buffer still downstream: drop this frame
    bool ok = true;
    if (inSubtype_ == MEDIASUBTYPE_YUY2) {
        const std::size_t need = std::size_t(width_) * 2 * height_;
        ok = length >= need;
        if (ok) // YUY2 rows are top-down whatever the header's sign says
            pixels::yuy2ToBgr(src, std::ptrdiff_t(width_) * 2, width_, height_, out->data(),
                              outBpp_);
    } else if (inSubtype_ == MEDIASUBTYPE_MJPG) {
        ok = pixels::jpegToBgr(src, length, width_, height_, out->data(), outBpp_);
    } else {
        const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(dibStride(width_, inBpp_ * 8));
        ok = length >= std::size_t(stride) * height_;
        if (ok) {
            // Bottom-up input: its top row is the last one in memory.
            const BYTE* top = inTopDown_ ? src : src + stride * (height_ - 1);
            pixels::bgrToBgr(top, inTopDown_ ? stride : -stride, inBpp_, width_, height_,
                             out->data(), outBpp_);
        }
    }
    if (!ok)
        return nullptr; // a short or damaged frame is dropped; the stream goes on
    REFERENCE_TIME start = 0, end = 0;
    if (sample->GetTime(&start, &end) == S_OK)
        out->setTimes(start, end);
    out->setLength(outSize_);
    return out;
}

HRESULT ColourConverter::Receive(InputPin*, IMediaSample* sample) {
    const FrameRef out = convert(sample);
    const HRESULT hr = out ? output_->Deliver(out.Get()) : S_OK;
    return SUCCEEDED(hr) ? S_OK : hr;
}

bool ColourConverter::appendFrameStages(InputPin*, FrameChain& chain, OutputPin** next) {
    chain.append([self = ComPtr<ColourConverter>(this)](FrameRef& frame) {
        frame = self->convert(frame.Get());
        return static_cast<bool>(frame);
    });
    *next = output_;
    return true;
}

} // namespace dshow
