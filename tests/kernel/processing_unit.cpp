// The Processing Unit's controls and their requests, as a UVC 1.0 camera answers.
#include "processing_unit.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <linux/usb/video.h>

namespace kcam {

namespace {

// Only cur changes after start-up. It is atomic so that one thread can store a setting while
// another reads it.
struct Control {
    int cs;
    int bit; // in bmControls
    int size;
    int min, max, res, def;
    std::atomic<int> cur;
};

Control controls[] = {
    {UVC_PU_BRIGHTNESS_CONTROL, 0, 2, -64, 64, 1, 0, {0}},
    {UVC_PU_CONTRAST_CONTROL, 1, 2, 0, 64, 1, 32, {32}},
    {UVC_PU_WHITE_BALANCE_TEMPERATURE_CONTROL, 6, 2, 2800, 6500, 10, 4600, {4600}},
    {UVC_PU_GAIN_CONTROL, 9, 2, 0, 100, 1, 0, {0}},
    {UVC_PU_WHITE_BALANCE_TEMPERATURE_AUTO_CONTROL, 12, 1, 0, 1, 1, 1, {1}},
};

Control* find(int cs) {
    for (Control& c : controls)
        if (c.cs == cs)
            return &c;
    return nullptr;
}

// Writes the low byte first, the order USB uses. Going through unsigned gives the two's complement
// bytes of a negative value: -64 in two bytes is c0 ff.
void put(std::vector<std::uint8_t>* out, int value, int size) {
    out->clear();
    for (int i = 0; i < size; ++i)
        out->push_back(std::uint8_t((unsigned(value) >> (8 * i)) & 0xff));
}

} // namespace

// Bits 0, 1, 6, 9 and 12 make bm 0x1243, sent as 43 then 12. A control with a bit above 15 would
// need a larger bControlSize and bLength.
std::vector<std::uint8_t> processingUnitDescriptor(int sourceId) {
    unsigned bm = 0;
    for (const Control& c : controls)
        bm |= 1u << c.bit;
    // bLength, CS_INTERFACE, PROCESSING_UNIT, bUnitID, bSourceID, wMaxMultiplier,
    // bControlSize, bmControls, iProcessing.
    return {11,
            0x24,
            UVC_VC_PROCESSING_UNIT,
            std::uint8_t(kProcessingUnitId),
            std::uint8_t(sourceId),
            0,
            0,
            2,
            std::uint8_t(bm & 0xff),
            std::uint8_t(bm >> 8),
            0};
}

bool processingUnitGet(int request, int cs, std::vector<std::uint8_t>* answer) {
    const Control* c = find(cs);
    if (!c)
        return false;
    switch (request) {
    case UVC_GET_CUR:
        put(answer, c->cur.load(), c->size);
        return true;
    case UVC_GET_MIN:
        put(answer, c->min, c->size);
        return true;
    case UVC_GET_MAX:
        put(answer, c->max, c->size);
        return true;
    case UVC_GET_RES:
        put(answer, c->res, c->size);
        return true;
    case UVC_GET_DEF:
        put(answer, c->def, c->size);
        return true;
    case UVC_GET_LEN:
        // The answer is two bytes long even for a one-byte control.
        put(answer, c->size, 2);
        return true;
    case UVC_GET_INFO:
        put(answer, UVC_CONTROL_CAP_GET | UVC_CONTROL_CAP_SET, 1);
        return true;
    default:
        return false;
    }
}

bool processingUnitSet(int cs, const std::uint8_t* data, int length) {
    Control* c = find(cs);
    // Checked before data is read; bytes beyond the control's size are ignored.
    if (!c || length < c->size)
        return false;
    int v = data[0];
    // The sign counts only where the range goes below zero: c0 ff is -64 for brightness but 65472
    // for contrast.
    if (c->size == 2)
        v = c->min < 0 ? int(std::int16_t(data[0] | data[1] << 8)) : (data[0] | data[1] << 8);
    // A value out of range is accepted and clamped, so contrast 65472 is stored as 64.
    c->cur.store(std::clamp(v, c->min, c->max));
    return true;
}

// Needs the brightness row in the table, as find's result is not checked.
int brightness() {
    return find(UVC_PU_BRIGHTNESS_CONTROL)->cur.load();
}

// Luma sits at the even offsets, so the step of 2 leaves the chroma alone. Sums saturate instead
// of wrapping: 250 + 20 gives 255.
void brighten(std::vector<std::uint8_t>& yuyv, int level) {
    for (std::size_t i = 0; i < yuyv.size(); i += 2)
        yuyv[i] = std::uint8_t(std::clamp(int(yuyv[i]) + level, 0, 255));
}

} // namespace kcam
