// Costs of the grab hand-off for a 640 x 480, 24-bit frame, each beside a
// reference doing the same bytes' work in the plainest way, and the GUI side's
// hand-off beside the way it was done before (media type read per grab, the
// bitmap sized twice with a fill each time).
#include "vcap/FrameBitmap.h"
#include "vcap/SampleGrabberCB.h"
#include "vcap/Utils.h"

#include "platform/com/com.h"
#include "platform/dshow/mediatype_util.h"
#include "platform/dshow/uuids.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 3;

std::vector<BYTE> frame() {
    std::vector<BYTE> bytes(kFrameBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = BYTE(i * 7);
    return bytes;
}

BITMAPINFO header() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    return info;
}

// Every live sample: one flag test and one post (to no window, so nothing queues).
void BM_BufferCB_NotArmed(benchmark::State& state) {
    TSampleGrabberCB cb;
    std::vector<BYTE> frame = ::frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(cb.BufferCB(0.0, frame.data(), LONG(frame.size())));
}
BENCHMARK(BM_BufferCB_NotArmed);

// An armed sample: the copy under the lock.
void BM_BufferCB_ArmedCopy(benchmark::State& state) {
    TSampleGrabberCB cb;
    std::vector<BYTE> frame = ::frame();
    for (auto _ : state) {
        cb.setWantFrame(true);
        benchmark::DoNotOptimize(cb.BufferCB(0.0, frame.data(), LONG(frame.size())));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kFrameBytes));
}
BENCHMARK(BM_BufferCB_ArmedCopy);

void BM_Reference_Memcpy(benchmark::State& state) {
    std::vector<BYTE> frame = ::frame();
    std::vector<BYTE> copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kFrameBytes));
}
BENCHMARK(BM_Reference_Memcpy);

// The GUI side: a new bitmap with the frame drawn upright.
void BM_MakeFrameBitmap(benchmark::State& state) {
    TSampleGrabberCB cb;
    std::vector<BYTE> frame = ::frame();
    cb.setWantFrame(true);
    cb.BufferCB(0.0, frame.data(), LONG(frame.size()));
    const BITMAPINFO info = header();
    for (auto _ : state)
        benchmark::DoNotOptimize(makeFrameBitmap(info, cb));
    state.SetBytesProcessed(state.iterations() * std::int64_t(kFrameBytes));
}
BENCHMARK(BM_MakeFrameBitmap);

// The hand-off as it was: the grabber's connected media type copied out (a
// format block allocated and freed) on every grab, and the bitmap given its
// width, then its height, each filling the whole picture before the drawing.
std::unique_ptr<TCapturedBitmap> handOffBefore(const AM_MEDIA_TYPE& connected,
                                               TSampleGrabberCB& cb) {
    AM_MEDIA_TYPE mt{};
    if (dshow::copyMediaTypeTo(&mt, connected) != S_OK)
        return nullptr;
    BITMAPINFO info{};
    const bool haveHeader = frameHeaderOf(mt, info.bmiHeader);
    FreeMediaType(mt);
    if (!haveHeader)
        return nullptr;
    const BITMAPINFOHEADER& h = info.bmiHeader;
    auto bitmap = std::make_unique<TCapturedBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetWidth(h.biWidth);
    bitmap->SetHeight(h.biHeight);
    cb.lock();
    const int drawn =
        StretchDIBits(bitmap->Canvas()->Handle(), 0, 0, h.biWidth, h.biHeight, 0, 0, h.biWidth,
                      h.biHeight, cb.buffer(), &info, DIB_RGB_COLORS, SRCCOPY);
    cb.unlock();
    return drawn ? std::move(bitmap) : nullptr;
}

void BM_HandOff_Before(benchmark::State& state) {
    TSampleGrabberCB cb;
    std::vector<BYTE> frame = ::frame();
    cb.setWantFrame(true);
    cb.BufferCB(0.0, frame.data(), LONG(frame.size()));
    VIDEOINFOHEADER format{};
    format.bmiHeader = header().bmiHeader;
    AM_MEDIA_TYPE connected{};
    connected.majortype = MEDIATYPE_Video;
    connected.subtype = MEDIASUBTYPE_RGB24;
    connected.formattype = FORMAT_VideoInfo;
    connected.cbFormat = sizeof format;
    connected.pbFormat = reinterpret_cast<BYTE*>(&format);
    for (auto _ : state)
        benchmark::DoNotOptimize(handOffBefore(connected, cb));
    state.SetBytesProcessed(state.iterations() * std::int64_t(kFrameBytes));
}
BENCHMARK(BM_HandOff_Before);

void BM_Reference_QImageFlip(benchmark::State& state) {
    std::vector<BYTE> frame = ::frame();
    for (auto _ : state) {
        QImage view(frame.data(), kWidth, kHeight, kWidth * 3, QImage::Format_BGR888);
        benchmark::DoNotOptimize(view.mirrored(false, true));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kFrameBytes));
}
BENCHMARK(BM_Reference_QImageFlip);

} // namespace

BENCHMARK_MAIN();
