// The conversion stage over the pixel kernels.
#include "platform/frames/convert.h"

#include "platform/dshow/pixels/pixel_convert.h"

namespace frames {

void ConvertStage::start(const ConvertSettings& settings) {
    settings_ = settings;
    const int bpp = settings.outBytesPerPixel;
    outShape_ = FrameShape{settings.width, settings.height, dibRowBytes(settings.width, bpp * 8),
                           bpp, true};
    pool_ = std::make_unique<FramePool>(outShape_.stride * std::size_t(settings.height), 6);
}

void ConvertStage::stop() {
    pool_.reset();
}

bool ConvertStage::process(FrameRef& frame) {
    frame = convert(*frame);
    return static_cast<bool>(frame);
}

FrameRef ConvertStage::convert(const Frame& in) {
    if (!pool_)
        return nullptr;
    FrameRef out = pool_->acquire();
    if (!out)
        return nullptr; // every buffer still downstream: drop this frame
    const ConvertSettings& s = settings_;
    const std::uint8_t* src = in.data();
    const std::size_t length = in.length();
    bool ok = true;
    switch (s.in) {
    case CameraLayout::Yuy2: {
        const std::size_t need = std::size_t(s.width) * 2 * s.height;
        ok = length >= need;
        if (ok) // YUY2 rows are top-down whatever the header's sign says
            dshow::pixels::yuy2ToBgr(src, std::ptrdiff_t(s.width) * 2, s.width, s.height,
                                     out->data(), s.outBytesPerPixel);
        break;
    }
    case CameraLayout::Mjpg:
        ok = dshow::pixels::jpegToBgr(src, length, s.width, s.height, out->data(),
                                      s.outBytesPerPixel);
        break;
    case CameraLayout::Bgr24:
    case CameraLayout::Bgr32: {
        const int inBpp = s.in == CameraLayout::Bgr32 ? 4 : 3;
        const auto stride = static_cast<std::ptrdiff_t>(dibRowBytes(s.width, inBpp * 8));
        ok = length >= std::size_t(stride) * s.height;
        if (ok) {
            // Bottom-up input: its top row is the last one in memory.
            const std::uint8_t* top = s.inTopDown ? src : src + stride * (s.height - 1);
            dshow::pixels::bgrToBgr(top, s.inTopDown ? stride : -stride, inBpp, s.width, s.height,
                                    out->data(), s.outBytesPerPixel);
        }
        break;
    }
    }
    if (!ok)
        return nullptr; // a short or damaged frame is dropped; the stream goes on
    if (in.hasTime())
        out->setTimes(in.start(), in.end());
    out->setDeviceTime(in.deviceTime());
    out->setShape(outShape_);
    out->setLength(outShape_.stride * std::size_t(s.height));
    return out;
}

} // namespace frames
