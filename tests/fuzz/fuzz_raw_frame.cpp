// An uncompressed camera frame of any pixel format the V4L2 table knows, through
// the copy out of the driver's buffer and, for the formats it takes, the colour
// converter. Size, line pitch, bytes used and the sample's capacity are fuzzed;
// the rest of the input is the driver's buffer. A copy either fails or fills
// exactly one frame of the format's size, and a whole frame always converts.
#include "platform/dshow/devices/v4l2/pixel_formats.h"
#include "platform/dshow/filters/capture_source.h"
#include "tests/fuzz/converter_rig.h"
#include "tests/fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <memory>

using devices::v4l2::Layout;

namespace {

// Mostly small sizes, which can be filled; sometimes any int.
int dimension(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-2, 80) : in.ConsumeIntegral<int>();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::size_t count = 0;
    const devices::v4l2::PixelFormatEntry* table = devices::v4l2::pixelFormatTable(&count);
    const auto& entry = table[in.ConsumeIntegralInRange<std::size_t>(0, count - 1)];
    devices::v4l2::DriverFrame frame;
    frame.width = dimension(in);
    frame.height = dimension(in);
    frame.bytesPerLine = in.ConsumeBool() ? 0 : in.ConsumeIntegral<std::uint32_t>();
    const std::size_t capacity = in.ConsumeIntegralInRange<std::size_t>(0, 1 << 16);
    const std::uint32_t claimed = in.ConsumeIntegral<std::uint32_t>();
    const int outBits = in.ConsumeBool() ? 32 : 24;
    const std::vector<std::uint8_t> rest = in.ConsumeRemainingBytes<std::uint8_t>();

    // Buffers of exactly their size, so that the address checks see any overrun;
    // the camera never reports more bytes used than its buffer holds.
    const std::size_t used = std::min<std::size_t>(claimed, rest.size());
    const auto buffer = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(rest.size(), 1));
    std::copy(rest.begin(), rest.end(), buffer.get());
    const auto sample = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(capacity, 1));

    const std::size_t written =
        devices::v4l2::copyFrame(entry, frame, buffer.get(), used, sample.get(), capacity);
    FUZZ_CHECK(written <= capacity);
    if (written == 0)
        return 0;
    if (entry.layout == Layout::Whole) {
        FUZZ_CHECK(written == used);
        return 0; // compressed frames have their own target
    }
    const devices::FrameFormat format =
        devices::v4l2::makeFrameFormat(entry, frame.width, frame.height, 333333, 333333, 333333);
    FUZZ_CHECK(written == format.sampleSize);

    fuzzrig::ConverterRig rig(dshow::mediaTypeOfFormat(format), outBits);
    if (!rig.connected())
        return 0; // a format the converter does not take (UYVY, NV12, I420)
    FUZZ_CHECK(rig.feed(sample.get(), written) == S_OK);
    FUZZ_CHECK(rig.delivered() == 1);
    FUZZ_CHECK(rig.deliveredWholeFrames());
    return 0;
}
