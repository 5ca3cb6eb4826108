// The grabber callback on its own: its COM identity, what it copies and posts
// for armed and unarmed samples, a failed allocation, and turning the copy into
// a bitmap (bottom-up, top-down, short buffers). BufferCB runs on real threads.
#include "vcap/CaptureMessages.h"
#include "vcap/FrameBitmap.h"
#include "vcap/SampleGrabberCB.h"

#include "platform/dshow/uuids.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <sys/resource.h>

#include <thread>
#include <vector>

namespace {

struct Posted {
    UINT msg;
    WPARAM wParam;
};

// A window that records the messages posted to it.
struct Receiver {
    // Members are initialised in this order: the handler behind hwnd uses the address of window
    // and appends to posted, so both must exist before it is set. It also captures this, so a
    // Receiver has to stay where it was built.
    QObject window;
    std::vector<Posted> posted;
    HWND hwnd = setMessageHandler(&window, [this](UINT msg, WPARAM w, LPARAM) {
        posted.push_back({msg, w});
        return LRESULT(0);
    });
    int count(UINT msg) const {
        int n = 0;
        for (const Posted& p : posted)
            n += p.msg == msg;
        return n;
    }
};

// A bottom-up 24-bit DIB header of the given size.
BITMAPINFO header(int width, int height) {
    // Zeroing leaves the fields not set below, such as biCompression and biSizeImage, at 0. The
    // height keeps its sign, so header(5, -3) describes a top-down picture.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    return info;
}

// Rows of 5 pixels (16 bytes with padding); pixel (x, row) has blue = row, green = x.
std::vector<BYTE> rows(int rows) {
    // A row is 5 * 3 = 15 bytes, padded to 16, and the 0xEE fill remains in the pad byte. Pixel
    // (4, 2) starts at 2 * 16 + 4 * 3 = 44 and holds 2, 4, 0x80; byte 47 is padding.
    std::vector<BYTE> bytes(16 * rows, 0xEE);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < 5; ++x) {
            bytes[r * 16 + x * 3 + 0] = BYTE(r);
            bytes[r * 16 + x * 3 + 1] = BYTE(x);
            bytes[r * 16 + x * 3 + 2] = 0x80;
        }
    return bytes;
}

// Copies bytes into the callback as one armed sample, from another thread.
void feed(TSampleGrabberCB& cb, std::vector<BYTE> bytes, LONG length) {
    // Arming comes before the thread starts, so this sample is the one copied, and the join means
    // the call has finished when feed returns. The length is separate from the vector so that a
    // test can announce a shorter sample than the memory it passes.
    cb.setWantFrame(true);
    std::thread([&] { EXPECT_EQ(cb.BufferCB(0.0, bytes.data(), length), S_OK); }).join();
}

} // namespace

// Nobody listening for rendered frames: samples post nothing but a grab's copy.
TEST(SampleGrabberCB, RenderedFramesArePostedOnlyWhileSomeoneListens) {
    Receiver rx;
    TSampleGrabberCB cb;
    cb.SetNotifyWindow(rx.hwnd);
    std::vector<BYTE> frame = rows(3);
    auto stream = [&](int samples) {
        // Joining ends each batch before the caller flips the notify flag, so every sample of a
        // batch sees the same setting.
        std::thread([&] {
            for (int i = 0; i < samples; ++i)
                cb.BufferCB(0.0, frame.data(), LONG(frame.size()));
        }).join();
    };
    EXPECT_FALSE(cb.notifyRendered());
    cb.setWantFrame(true);
    stream(30);
    ASSERT_TRUE(testsupport::waitUntil([&] { return rx.posted.size() >= 1; }));
    cb.setNotifyRendered(true);
    stream(2);
    cb.setNotifyRendered(false);
    stream(5);
    // The first 30 samples give one grab message, the next 2 give one rendered message each and
    // the last 5 give none: 3 in all.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rx.posted.size() >= 3; }));
    // The wait ends at the third message. Dispatching once more lets a surplus post reach the
    // receiver before the counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(rx.count(WM_SAMPLEGRABBED), 1);
    EXPECT_EQ(rx.count(WM_FRAMERENDERED), 2);
}

TEST(SampleGrabberCB, IdentityAndCountsThatNeverChange) {
    TSampleGrabberCB cb;
    void* unk = nullptr;
    void* grabberCb = nullptr;
    EXPECT_EQ(cb.QueryInterface(IID_IUnknown, &unk), S_OK);
    EXPECT_EQ(cb.QueryInterface(IID_OF<ISampleGrabberCB>(), &grabberCb), S_OK);
    EXPECT_EQ(unk, grabberCb);
    EXPECT_EQ(unk, static_cast<ISampleGrabberCB*>(&cb));
    // Starts non-null so that the null check below proves the refused query cleared the pointer.
    void* other = &cb;
    EXPECT_EQ(cb.QueryInterface(IID_OF<ISampleGrabber>(), &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // The callback is a local object, so the counts are fixed answers and do not govern its
    // lifetime. The second Release has no matching AddRef and must still return 1, not 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cb.AddRef(), 2u);
        EXPECT_EQ(cb.Release(), 1u);
        EXPECT_EQ(cb.Release(), 1u);
    }
    EXPECT_EQ(cb.SampleCB(0.0, nullptr), S_OK);
}

TEST(SampleGrabberCB, ArmedSampleIsCopiedOnceAndEverySampleIsReported) {
    Receiver rx;
    TSampleGrabberCB cb;
    cb.SetNotifyWindow(rx.hwnd);
    cb.setNotifyRendered(true);
    // The samples differ in size, 48 and 64 bytes, so the buffer size alone tells which one was
    // copied.
    std::vector<BYTE> first = rows(3), second = rows(4);
    cb.setWantFrame(true);
    std::thread streaming([&] {
        cb.BufferCB(0.0, first.data(), LONG(first.size()));
        cb.BufferCB(0.0, second.data(), LONG(second.size())); // not armed any more
    });
    streaming.join();
    // The armed sample posts its grab and then its rendered message, the unarmed one only the
    // latter. The order matters: the handler for a grab runs before the event for the same sample.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rx.posted.size() == 3; }));
    EXPECT_EQ(rx.posted[0].msg, WM_SAMPLEGRABBED);
    EXPECT_EQ(rx.posted[1].msg, WM_FRAMERENDERED);
    EXPECT_EQ(rx.posted[2].msg, WM_FRAMERENDERED);
    for (const Posted& p : rx.posted)
        EXPECT_EQ(p.wParam, reinterpret_cast<WPARAM>(&cb));
    EXPECT_FALSE(cb.wantFrame());
    // The streaming thread writes this buffer, so size and contents are read under one lock to
    // belong to the same sample.
    cb.lock();
    ASSERT_EQ(cb.bufferSize(), first.size());
    EXPECT_EQ(std::vector<BYTE>(cb.buffer(), cb.buffer() + cb.bufferSize()), first);
    cb.unlock();

    // Bad input copies nothing and escapes nothing.
    struct Case {
        // A null pointer with a plausible length, then a valid pointer with a negative and a zero
        // length. Each must also drop the 48-byte copy left from above, or an old frame would pass
        // for the new one.
        BYTE* data;
        LONG length;
    } bad[] = {{nullptr, 100}, {first.data(), -5}, {first.data(), 0}};
    for (const Case& c : bad) {
        cb.setWantFrame(true);
        EXPECT_EQ(cb.BufferCB(0.0, c.data, c.length), S_OK);
        cb.lock();
        EXPECT_EQ(cb.bufferSize(), 0u);
        EXPECT_EQ(cb.buffer(), nullptr);
        cb.unlock();
    }
    // Bad samples are still reported: 3 messages from before plus 3 cases with 2 messages each
    // make 9, of which 1 + 3 are grabs.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rx.posted.size() == 9; }));
    EXPECT_EQ(rx.count(WM_SAMPLEGRABBED), 4);
}

TEST(SampleGrabberCB, PostingToAGoneWindowIsHarmless) {
    TSampleGrabberCB cb;
    {
        // The window dies at the end of this block while the callback still holds its handle. The
        // sample fed afterwards must be copied as usual although its message has no receiver.
        Receiver rx;
        cb.SetNotifyWindow(rx.hwnd);
    }
    std::vector<BYTE> bytes = rows(2);
    feed(cb, bytes, LONG(bytes.size()));
    cb.lock();
    EXPECT_EQ(cb.bufferSize(), bytes.size());
    cb.unlock();
}

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
// Left out under the address and thread sanitizers, which reserve huge address ranges of their own
// that do not go with a cap on address space.
TEST(SampleGrabberCB, FailedAllocationLeavesAnEmptyBufferAndEscapesNothing) {
    TSampleGrabberCB cb;
    std::vector<BYTE> small = rows(2);
    // Fills the buffer first, so that finding it empty later proves the failed copy discarded the
    // old frame.
    feed(cb, small, LONG(small.size()));

    // Address space capped just above what is in use: a 1.5 GB copy cannot be
    // allocated, so the callback never reads the (small) source block.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    ASSERT_GT(pages, 0);
    rlimit capped = old;
    // The first field of statm is the total program size in pages. The 256 MiB on top leave room
    // for the new thread's stack but not for the 1536 MiB copy. Only the soft limit is lowered, so
    // it can be raised again below.
    capped.rlim_cur = rlim_t(pages) * 4096 + (256u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    cb.setWantFrame(true);
    HRESULT hr = E_FAIL;
    // 1536 << 20 is 1610612736, which still fits a 32-bit LONG. hr starts as E_FAIL, so S_OK can
    // only come from the callback.
    std::thread([&] { hr = cb.BufferCB(0.0, small.data(), LONG(1536) << 20); }).join();
    // Restored before any check runs, so that the checks and later tests can allocate normally.
    setrlimit(RLIMIT_AS, &old);

    EXPECT_EQ(hr, S_OK);
    cb.lock();
    EXPECT_EQ(cb.bufferSize(), 0u);
    EXPECT_EQ(cb.buffer(), nullptr);
    cb.unlock();
    BITMAPINFO info = header(5, 2);
    EXPECT_EQ(makeFrameBitmap(info, cb), nullptr);
}
#endif

TEST(FrameBitmap, BottomUpAndTopDownFramesComeOutUpright) {
    TSampleGrabberCB cb;
    std::vector<BYTE> bytes = rows(3);
    feed(cb, bytes, LONG(bytes.size()));
    struct Case {
        const char* label;
        LONG height;
        // Bottom-up, bitmap rows 0, 1, 2 come from buffer rows 2, 1, 0; top-down they come from 0,
        // 1, 2. Both cases read the same copied sample, so making a bitmap must leave the buffer
        // intact.
        int bufferRowOfTopRow; // which buffer row becomes the bitmap's top row
        int step;
    } cases[] = {{"bottom-up", 3, 2, -1}, {"top-down", -3, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BITMAPINFO info = header(5, c.height);
        auto bitmap = makeFrameBitmap(info, cb);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Width(), 5);
        EXPECT_EQ(bitmap->Height(), 3);
        EXPECT_EQ(bitmap->PixelFormat(), pf24bit);
        for (int row = 0; row < 3; ++row) {
            const uchar* line = bitmap->ScanLine(row);
            const int source = c.bufferRowOfTopRow + c.step * row;
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(line[x * 3 + 0], source) << row << "," << x;
                EXPECT_EQ(line[x * 3 + 1], x) << row << "," << x;
                EXPECT_EQ(line[x * 3 + 2], 0x80) << row << "," << x;
            }
        }
    }
}

TEST(FrameBitmap, BuffersShorterThanThePictureDeliverNothing) {
    TSampleGrabberCB cb;
    BITMAPINFO info = header(5, 3); // 48 bytes with row padding
    EXPECT_EQ(makeFrameBitmap(info, cb), nullptr) << "empty buffer";
    std::vector<BYTE> bytes = rows(3);
    // The limit is 3 * 16 = 48 bytes. 45 would hold the pixels without padding and 47 lacks just
    // the last pad byte, yet both are refused; surplus bytes, as with 64, are accepted.
    struct Case {
        LONG length;
        bool delivered;
    } cases[] = {{1, false}, {47, false}, {45, false}, {48, true}, {64, true}};
    for (const Case& c : cases) {
        std::vector<BYTE> sample = bytes;
        // Makes the memory as long as the largest announced length, since the callback reads as
        // many bytes as it is told.
        sample.resize(64, 0);
        feed(cb, sample, c.length);
        EXPECT_EQ(makeFrameBitmap(info, cb) != nullptr, c.delivered) << c.length;
        // The size needed depends on the height without its sign, so the same buffer must give the
        // same answer. The sign is put back for the next round.
        info.bmiHeader.biHeight = -3;
        EXPECT_EQ(makeFrameBitmap(info, cb) != nullptr, c.delivered) << "top-down " << c.length;
        info.bmiHeader.biHeight = 3;
    }
    // Headers that describe no picture.
    feed(cb, bytes, LONG(bytes.size()));
    for (auto [w, h] : {std::pair{0, 3}, std::pair{-5, 3}, std::pair{5, 0}}) {
        BITMAPINFO odd = header(w, h);
        EXPECT_EQ(makeFrameBitmap(odd, cb), nullptr) << w << "x" << h;
    }
}

TEST(FrameBitmap, HeaderIsTakenFromBothVideoInfoKinds) {
    VIDEOINFOHEADER2 v2{};
    v2.bmiHeader.biWidth = 640;
    v2.bmiHeader.biHeight = -480;
    AM_MEDIA_TYPE mt{};
    mt.formattype = FORMAT_VideoInfo2;
    mt.cbFormat = sizeof v2;
    mt.pbFormat = reinterpret_cast<BYTE*>(&v2);
    BITMAPINFOHEADER h{};
    ASSERT_TRUE(frameHeaderOf(mt, h));
    EXPECT_EQ(h.biHeight, -480);
    // One byte short is enough for a refusal: the block size has to be checked before the header
    // is read through pbFormat.
    mt.cbFormat = sizeof v2 - 1;
    EXPECT_FALSE(frameHeaderOf(mt, h)) << "a block too short for the header";
    mt.formattype = FORMAT_WaveFormatEx;
    // Back to the full size, so that only the format type can cause the refusal.
    mt.cbFormat = sizeof v2;
    EXPECT_FALSE(frameHeaderOf(mt, h));
    // A known depth gives its own format; for 12 bits the second argument comes back as the
    // fallback.
    EXPECT_EQ(pixelFormatOfBitCount(24, pfDevice), pf24bit);
    EXPECT_EQ(pixelFormatOfBitCount(12, pfDevice), pfDevice);
}
