// The provider list the enumerator walks, the receiver list back ends keep, and
// the frame-size rules of uncompressed formats.
#include "platform/dshow/devices/device.h"

#include <algorithm>
#include <cmath>

namespace devices {

namespace {

// Keeps the process-wide list of device providers and gathers their devices, passes presence
// notices on to receivers, and works out frame sizes for formats. Registration keeps the list
// sorted by rank under one mutex; allDevices copies it and then calls the providers without that
// mutex. Each DeviceEventList has a lock of its own, which it does hold while calling out.
// makeFormat relies on uncompressedFrameSize both for the sample size and to tell compressed
// formats apart.
struct ProviderEntry {
    int rank;
    long order;
    std::shared_ptr<DeviceProvider> provider;
};

std::mutex& providersMutex() {
    static std::mutex m; // guards providers(), the registered back ends in rank order
    return m;
}
// A function-local static is built on first use, so a provider can register while other globals
// are still being initialised.
std::vector<ProviderEntry>& providers() {
    static std::vector<ProviderEntry> list;
    return list;
}

} // namespace

void DeviceEventList::add(DeviceEvents* events) {
    std::lock_guard lock(mutex_);
    // A null or repeated receiver is ignored, so a receiver hears each notice once and one remove
    // is enough.
    if (events && std::find(receivers_.begin(), receivers_.end(), events) == receivers_.end())
        receivers_.push_back(events);
}

void DeviceEventList::remove(DeviceEvents* events) {
    // Waits here for a running notice. The mutex is not recursive, so calling this from inside a
    // notice would block on itself.
    std::lock_guard lock(mutex_);
    receivers_.erase(std::remove(receivers_.begin(), receivers_.end(), events), receivers_.end());
}

// Notices run under the lock so that Remove cannot return while one is running.
void DeviceEventList::notifyLost() {
    std::lock_guard lock(mutex_);
    for (DeviceEvents* e : receivers_)
        e->deviceLost();
}

void DeviceEventList::notifyReturned() {
    std::lock_guard lock(mutex_);
    for (DeviceEvents* e : receivers_)
        e->deviceReturned();
}

std::uint32_t uncompressedFrameSize(const GUID& subtype, int width, int height, int bitCount) {
    if (width <= 0 || height <= 0)
        return 0;
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY)
        return w * 2 * h;
    // Full luma plus two quarter-size chroma planes: 640 x 480 gives 307200 * 3 / 2 = 460800
    // bytes.
    if (subtype == MEDIASUBTYPE_NV12 || subtype == MEDIASUBTYPE_I420)
        return w * h * 3 / 2;
    if (subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 ||
        subtype == MEDIASUBTYPE_ARGB32 || subtype == MEDIASUBTYPE_RGB565 ||
        subtype == MEDIASUBTYPE_RGB555 || subtype == MEDIASUBTYPE_RGB8) {
        // Rounds the row's bits up to whole 32-bit words: width 5 at 24 bits is 120 bits, so (120
        // + 31) / 32 = 4 words, or 16 bytes.
        const std::uint32_t stride = ((w * static_cast<std::uint32_t>(bitCount) + 31) / 32) * 4;
        return stride * h;
    }
    return 0;
}

FrameFormat makeFormat(const GUID& subtype, int width, int height, double framesPerSecond) {
    FrameFormat f;
    f.subtype = subtype;
    f.width = width;
    f.height = height;
    // Rounded to the nearest 100 ns unit: 30 frames/s gives 333333. The rate is the divisor, so it
    // must be above zero.
    f.frameInterval = static_cast<REFERENCE_TIME>(std::llround(10'000'000.0 / framesPerSecond));
    f.minFrameInterval = f.frameInterval;
    f.maxFrameInterval = f.frameInterval;
    if (subtype == MEDIASUBTYPE_RGB24)
        f.bitCount = 24;
    else if (subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32)
        f.bitCount = 32;
    else if (subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555 ||
             subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY)
        f.bitCount = 16;
    else if (subtype == MEDIASUBTYPE_NV12 || subtype == MEDIASUBTYPE_I420)
        f.bitCount = 12;
    else if (subtype == MEDIASUBTYPE_RGB8)
        f.bitCount = 8;
    else
        f.bitCount = 24; // compressed: the decoded depth, as cameras report it
    // Needs bitCount set above, since RGB row lengths depend on it. A size of 0 is what marks the
    // format as compressed.
    f.sampleSize = uncompressedFrameSize(subtype, width, height, f.bitCount);
    f.compressed = f.sampleSize == 0;
    return f;
}

void registerDeviceProvider(int rank, std::shared_ptr<DeviceProvider> provider) {
    if (!provider)
        return;
    std::lock_guard lock(providersMutex());
    auto& list = providers();
    // A provider already listed keeps its first rank, even when registered again with another.
    for (const auto& e : list)
        if (e.provider == provider)
            return;
    static long counter = 0;
    list.push_back({rank, counter++, std::move(provider)});
    std::stable_sort(list.begin(), list.end(), [](const ProviderEntry& a, const ProviderEntry& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
    });
}

void removeDeviceProvider(const std::shared_ptr<DeviceProvider>& provider) {
    std::lock_guard lock(providersMutex());
    auto& list = providers();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const ProviderEntry& e) { return e.provider == provider; }),
               list.end());
}

// The copied shared_ptrs keep the providers alive during the walk, so devices() runs unlocked and
// a provider may be added or removed meanwhile without disturbing the loop.
std::vector<std::shared_ptr<CaptureDevice>> allDevices() {
    std::vector<std::shared_ptr<DeviceProvider>> snapshot;
    {
        std::lock_guard lock(providersMutex());
        for (const auto& e : providers())
            snapshot.push_back(e.provider);
    }
    std::vector<std::shared_ptr<CaptureDevice>> all;
    for (const auto& p : snapshot)
        for (auto& d : p->devices())
            if (d)
                all.push_back(std::move(d));
    return all;
}

} // namespace devices
