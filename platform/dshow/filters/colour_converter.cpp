// Colour converter filter.
#include "platform/dshow/filters/colour_converter.h"

#include "platform/dshow/base/chain_builder.h"
#include "platform/dshow/base/sample.h"
#include "platform/dshow/uuids.h"

#include <cstdlib>

namespace dshow {

// Turns camera frames in YUY2, MJPG or RGB into bottom-up RGB24 or RGB32 of the same size. The
// input must be connected first, as the output types are derived from its type. onRun copies both
// connections into the settings of stage_, and that one stage then serves both ways a frame can
// arrive: as a sample through Receive, or directly through the route given by frameRoute. onStop
// stops the stage, and a frame it cannot process is dropped without ending the stream.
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
    // YUY2 stores two pixels in four bytes that share their colour values, so an odd width has no
    // whole last group.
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
    // CheckInputType has refused types without a bitmap header, so bmi is usable here. For 322 x
    // 240 at index 0 a row is 966 bytes, padded to 968, and the image is 232320 bytes.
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
        // getOutputType runs out after index 1, which ends the loop. The connection is refused if
        // the output's present type is no longer among those offered.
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
    frames::ConvertSettings settings;
    const GUID& subtype = in.subtype();
    if (subtype == MEDIASUBTYPE_YUY2)
        settings.in = frames::CameraLayout::Yuy2;
    else if (subtype == MEDIASUBTYPE_MJPG)
        settings.in = frames::CameraLayout::Mjpg;
    else
        settings.in =
            bmi->biBitCount == 32 ? frames::CameraLayout::Bgr32 : frames::CameraLayout::Bgr24;
    settings.width = bmi->biWidth;
    settings.height = std::abs(bmi->biHeight);
    // Height and row order are passed separately: a biHeight of -480 becomes height 480 with
    // inTopDown true.
    settings.inTopDown = bmi->biHeight < 0;
    settings.outBytesPerPixel = output_->connectionType().subtype() == MEDIASUBTYPE_RGB32 ? 4 : 3;
    stage_.start(settings);
    return S_OK;
}

void ColourConverter::onStop() {
    stage_.stop();
}

HRESULT ColourConverter::Receive(InputPin*, IMediaSample* sample) {
    frames::FrameRef frame = frameOf(sample);
    if (!frame || !stage_.process(frame))
        return S_OK; // dropped: the stream goes on
    Sample* out = Sample::wrap(std::move(frame));
    if (!out)
        return S_OK;
    const HRESULT hr = output_->Deliver(out);
    out->Release();
    return SUCCEEDED(hr) ? S_OK : hr;
}

bool ColourConverter::frameRoute(InputPin*, FrameRoute* route) {
    route->stage = handOverStage(this, &stage_);
    route->next = output_;
    return true;
}

} // namespace dshow
