// Error boxes of the capture control and the release of media types.
#include "platform/com/com.h"
#include "platform/com/comobject.h"
#include "platform/dshow/mediatype.h"
#include "platform/win/msgbox.h"
#include "vcap/CaptureError.h"
#include "vcap/Utils.h"
#include "vcap/VCapStrings.h"

#include <gtest/gtest.h>

// Checks the text, number and timing of capture error boxes, and what freeing a media type
// releases. A message template and a code are formatted into one text, which ShowCaptureError puts
// in a box and RaiseCaptureError also throws as EVideoCaptureError. A MessageBoxRecorder must
// exist before an error is shown, as it collects the boxes and can run code while one is open.
// Open-box state is shared by the capture errors, so a nested error sees the outer box.
TEST(CaptureError, HexPlaceholderFormatting) {
    struct Case {
        const char* message;
        // The code is signed but printed as its unsigned 32 bits in upper-case hex, without prefix
        // or padding: the negative E_FAIL becomes 80004005 and 0x1A becomes 1A. A message without
        // %x drops the code.
        std::int32_t code;
        const char* text;
    } cases[] = {
        {"Error %x: Cannot run preview graph!", 0, "Error 0: Cannot run preview graph!"},
        {"Error %x: Cannot run preview graph!", E_FAIL,
         "Error 80004005: Cannot run preview graph!"},
        {"Error %x: Cannot run preview graph!", E_OUTOFMEMORY,
         "Error 8007000E: Cannot run preview graph!"},
        {"%x: can't set preview frame rate!", 0x1A, "1A: can't set preview frame rate!"},
        {"Can't add SmartTee", E_FAIL, "Can't add SmartTee"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatCaptureMessage(c.message, c.code), c.text) << c.message;
}

TEST(CaptureError, ShowAndRaiseShowOneErrorBoxEach) {
    MessageBoxRecorder rec;
    ShowCaptureError(VCapStrings::SCantCreateVideoCaptureFilter, 0);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].caption, "DirectShow - Capture");
    EXPECT_EQ(rec.boxes[0].text, "Error 0.\r\nCan't create video capture filter - propably you "
                                 "havn't video capture device!");
    EXPECT_EQ(rec.boxes[0].icon, MessageIcon::Error);

    try {
        RaiseCaptureError(VCapStrings::SCantAddVideoCaptureFilter, E_INVALIDARG);
        FAIL() << "RaiseCaptureError must throw";
    } catch (const EVideoCaptureError& e) {
        EXPECT_EQ(e.Message, "Error 80070057: Can't add video capture filter into graph!");
    }
    ASSERT_EQ(rec.boxes.size(), 2u) << "the box comes before the exception";
    EXPECT_EQ(rec.boxes[1].text, "Error 80070057: Can't add video capture filter into graph!");
}

namespace {
int g_unkAlive = 0;
// Counts its live instances in g_unkAlive, so a test can see whether the last reference was
// released.
class Counted : public ComObject<IUnknown> {
public:
    Counted() { ++g_unkAlive; }
    ~Counted() override { --g_unkAlive; }
};
} // namespace

TEST(MediaTypes, FreeAndDeleteReleaseWhatTheRecordOwns) {
    DeleteMediaType(nullptr); // does nothing

    // Record and format block come from the COM task allocator because the functions under test
    // give them back to it.
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    *pmt = AM_MEDIA_TYPE{};
    pmt->cbFormat = sizeof(VIDEOINFOHEADER);
    pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmt->cbFormat));
    // The new object's first reference passes to the record, so one release in FreeMediaType must
    // bring the count to 0.
    pmt->pUnk = new Counted;
    EXPECT_EQ(g_unkAlive, 1);
    FreeMediaType(*pmt);
    EXPECT_EQ(pmt->cbFormat, 0u);
    EXPECT_EQ(pmt->pbFormat, nullptr);
    EXPECT_EQ(pmt->pUnk, nullptr);
    EXPECT_EQ(g_unkAlive, 0);

    // cbFormat 0: the block pointer is not the record's to free.
    BYTE notOwned[4];
    // cbFormat is still 0 from the call above. Freeing this stack array would corrupt the heap, so
    // the size, not the pointer, must decide.
    pmt->pbFormat = notOwned;
    FreeMediaType(*pmt);
    EXPECT_EQ(pmt->pbFormat, notOwned);
    pmt->pbFormat = nullptr;
    DeleteMediaType(pmt);
}

// While a capture error box is open, further errors open none; closing it through
// the capture errors ends that box.
TEST(CaptureError, OneBoxAtATime) {
    MessageBoxRecorder rec;
    // Only an upper limit: closeCaptureErrorBox ends the box long before, which closedByProgram
    // confirms.
    rec.holdOpen = std::chrono::seconds(10);
    bool openInside = false, otherMessage = true;
    rec.whileOpen = [&](std::size_t) {
        // The open box is recognised by its template with %x in it, not by the formatted text.
        openInside = captureErrorBoxOpen(VCapStrings::SCannotRunPreviewGraph);
        otherMessage = captureErrorBoxOpen(VCapStrings::SCannotStopPreviewGraph);
        ShowCaptureError(VCapStrings::SCannotRunPreviewGraph, E_FAIL);
        // Suppressing the box does not suppress the exception, so callers still unwind.
        EXPECT_THROW(RaiseCaptureError(VCapStrings::SCantAddSmartTee, 0), EVideoCaptureError);
        closeCaptureErrorBox();
    };
    ShowCaptureError(VCapStrings::SCannotRunPreviewGraph, E_ACCESSDENIED);
    EXPECT_TRUE(openInside);
    EXPECT_FALSE(otherMessage);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, "Error 80070005: Cannot run preview graph!");
    EXPECT_TRUE(rec.boxes[0].closedByProgram);
    EXPECT_EQ(rec.mostOpen, 1);
    EXPECT_FALSE(captureErrorBoxOpen());

    // Without these resets the last box would run the nested errors again and be held open.
    rec.whileOpen = nullptr;
    rec.holdOpen.reset();
    ShowCaptureError(VCapStrings::SCantAddSmartTee, 0);
    EXPECT_EQ(rec.boxes.size(), 2u) << "the next error after the box has its own";
}
