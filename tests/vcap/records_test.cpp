// Mode equality, configuration defaults and hexadecimal GUID decoding.
#include "platform/dshow/uuids.h"
#include "vcap/CaptureRecords.h"
#include "vcap/Utils.h"

#include <gtest/gtest.h>

// Decoding has no error result: HexDigitValue answers 255 for a character that is no hex digit,
// and HexToBytes turns bad text into zero bytes, so a caller cannot tell it from real zeros.
TEST(HexDecoding, DigitsBytesAndGuids) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('g'), 255);
    EXPECT_EQ(HexDigitValue(' '), 255);
    // Unicode counts this character as a digit with value 0, so a test for digits in general would
    // let it through.
    EXPECT_EQ(HexDigitValue(QChar(0xFF10)), 255) << "full-width digits are not hex digits";

    // An odd number of digits is read as if a 0 stood in front: "ABC" gives 0A BC. The first bad
    // character ends decoding, but the length stays: "G234" gives 00 00, not 00 34, and "1234 678"
    // gives 12 34 00 00. The byte arrays need explicit lengths because they contain zeros.
    struct Case {
        const char* text;
        QByteArray bytes;
    } cases[] = {
        {"", QByteArray()},
        {"ABC", QByteArray("\x0A\xBC", 2)},
        {"12G4", QByteArray("\x12\x00", 2)},
        {"G234", QByteArray("\x00\x00", 2)},
        {"abcdef", QByteArray("\xAB\xCD\xEF", 3)},
        {"ABCDEF", QByteArray("\xAB\xCD\xEF", 3)},
        {"7", QByteArray("\x07", 1)},
        {"00ff1", QByteArray("\x00\x0F\xF1", 3)},
        {"1234 678", QByteArray("\x12\x34\x00\x00", 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexToBytes(c.text).toHex(), c.bytes.toHex()) << c.text;

    // The text lists the bytes as they lie in memory, not in the usual printed form of a GUID.
    // Upper and lower case give the same value.
    EXPECT_TRUE(SameGUID(HexToGUID("7DEB36E44F52CE119F530020AF0BA770"), MEDIASUBTYPE_RGB24));
    EXPECT_TRUE(SameGUID(HexToGUID("7deb36e44f52ce119f530020af0ba770"), MEDIASUBTYPE_RGB24));
    EXPECT_TRUE(SameGUID(HexToGUID(""), GUID_NULL));
    // Bytes beyond 16 are ignored; a short text leaves the rest zero.
    EXPECT_TRUE(SameGUID(HexToGUID("7DEB36E44F52CE119F530020AF0BA770FFFF"), MEDIASUBTYPE_RGB24));
    const GUID shortGuid = HexToGUID("7DEB36E4");
    // The four bytes 7D EB 36 E4 form a little-endian Data1, so they read back as E436EB7D. Data2
    // has no digits left and stays 0.
    EXPECT_EQ(shortGuid.Data1, 0xE436EB7Du);
    EXPECT_EQ(shortGuid.Data2, 0);
    EXPECT_FALSE(SameGUID(MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32));
}

// The bit count takes part along with subtype, width and height. Frame rates and the major type do
// not, so a mode can match at a rate other than the wanted one.
TEST(ModeEquality, VideoComparesSubtypeAndSizeOnly) {
    TVCapMode wanted;
    wanted.SubType = MEDIASUBTYPE_RGB24;
    wanted.Width = 640;
    wanted.Height = 480;
    wanted.BitCount = 24;
    wanted.FrameRate = 10;

    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*change)(TVCapMode&);
        bool same;
    } cases[] = {
        {"identical", [](TVCapMode&) {}, true},
        {"other frame rates",
         [](TVCapMode& m) {
             m.FrameRate = 30;
             m.MinFrameRate = 5;
             m.MaxFrameRate = 60;
         },
         true},
        {"other major type", [](TVCapMode& m) { m.MajorType = MEDIATYPE_Video; }, true},
        {"other subtype", [](TVCapMode& m) { m.SubType = MEDIASUBTYPE_RGB32; }, false},
        {"other width", [](TVCapMode& m) { m.Width = 320; }, false},
        {"other height", [](TVCapMode& m) { m.Height = 240; }, false},
        {"other depth", [](TVCapMode& m) { m.BitCount = 32; }, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that exactly one kind of difference is tested at a time.
        TVCapMode candidate = wanted;
        c.change(candidate);
        EXPECT_EQ(SameVCapMode(wanted, candidate), c.same) << c.what;
    }
}

// Which fields count depends on the subtype. PCM compares rate, bits and channels and ignores the
// bytes per second, which follow from them: 44100 * 2 * 2 = 176400. Other subtypes ignore the bits
// per sample and compare the bytes per second instead.
TEST(ModeEquality, AudioPcmAndOtherSubtypes) {
    const GUID other = MEDIASUBTYPE_RGB24; // any non-PCM subtype
    auto mode = [](GUID sub, int rate, int bits, int channels, int avg) {
        TACapMode m;
        m.SubType = sub;
        m.SamplesPerSec = rate;
        m.BitsPerSample = bits;
        m.Channels = channels;
        m.AvgBytesPerSec = avg;
        return m;
    };
    struct Case {
        // In the first case the candidate's byte rate of 1 is deliberately absurd and must not
        // matter. In the last, all numbers agree and the subtype alone decides.
        const char* what;
        TACapMode wanted, candidate;
        bool same;
    } cases[] = {
        {"pcm equal", mode(MEDIASUBTYPE_PCM, 44100, 16, 2, 176400),
         mode(MEDIASUBTYPE_PCM, 44100, 16, 2, 1), true},
        {"pcm bits differ", mode(MEDIASUBTYPE_PCM, 44100, 16, 2, 0),
         mode(MEDIASUBTYPE_PCM, 44100, 8, 2, 0), false},
        {"pcm rate differs", mode(MEDIASUBTYPE_PCM, 44100, 16, 2, 0),
         mode(MEDIASUBTYPE_PCM, 22050, 16, 2, 0), false},
        {"pcm channels differ", mode(MEDIASUBTYPE_PCM, 44100, 16, 2, 0),
         mode(MEDIASUBTYPE_PCM, 44100, 16, 1, 0), false},
        {"non-pcm bits ignored", mode(other, 48000, 16, 2, 6000), mode(other, 48000, 0, 2, 6000),
         true},
        {"non-pcm bytes/s differ", mode(other, 48000, 16, 2, 6000), mode(other, 48000, 16, 2, 8000),
         false},
        {"non-pcm channels differ", mode(other, 48000, 16, 2, 6000),
         mode(other, 48000, 16, 1, 6000), false},
        {"subtype differs", mode(MEDIASUBTYPE_PCM, 44100, 16, 2, 0), mode(other, 44100, 16, 2, 0),
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameACapMode(c.wanted, c.candidate), c.same) << c.what;
}

// A fresh configuration asks for nothing to be built: WantAudioPreview is on, but both WantAudio
// and WantPreview are off.
TEST(GraphConfig, CreationDefaults) {
    TGraphConfig c;
    EXPECT_TRUE(c.WantAudioPreview);
    EXPECT_FALSE(c.WantCapture || c.WantPreview || c.WantBitmaps || c.WantAudio || c.WantDVAudio);
    EXPECT_EQ(c.BitmapPixelFormat, pf24bit);
    EXPECT_EQ(c.DVResolution, dvrFull);
    EXPECT_EQ(c.CaptureFileName, "capture.avi");
    EXPECT_EQ(c.TempCaptureFileName, "captemp.avi");
    EXPECT_FALSE(c.UseTempFile || c.DoPreallocFile);
    EXPECT_EQ(c.PreallocFileSize, 0u);
    EXPECT_TRUE(c.VideoDevice.isEmpty() && c.AudioDevice.isEmpty() && c.VideoCompressor.isEmpty());
    EXPECT_TRUE(c.VideoCompressorState.isEmpty());
    // An unset mode is recognisable by its null subtype and zero sizes.
    EXPECT_TRUE(SameGUID(c.VCapMode.SubType, GUID_NULL));
    EXPECT_EQ(c.VCapMode.Width, 0);
    EXPECT_EQ(c.ACapMode.Channels, 0);
}
