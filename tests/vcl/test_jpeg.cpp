// JPEG files: the bytes equal what cjpeg -quality 45 makes of the same pixels, the
// quantisation tables are those of quality 45, and the frame is baseline colour.
#include "picture_helpers.h"
#include "platform/vcl/jpeg.h"
#include "tests/support/test_support.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vcltest;

namespace {

// A picture with smooth areas, edges and fine texture, like a microscope frame.
void fillScene(TBitmap& b) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            // The ramp stops just short of full red: at width 64 the last column gives 63 * 255 /
            // 64 = 251.
            int r = (x * 255) / b.Width();
            int g = ((x / 8 + y / 8) % 2) ? 200 : 40;
            // The modulo makes the blue jump back inside a row, which gives the fine texture: in
            // row 0, x = 8 gives 248 and x = 9 gives 279 - 256 = 23.
            int bl = (x * 31 + y * 17) % 256;
            b.Canvas()->setPixel(x, y, RGB(r, g, bl));
        }
}

// Binary PPM: a text header, then three bytes per pixel in R, G, B order, top row first and
// without row padding, so cjpeg sees exactly the pixels of the bitmap.
QByteArray ppm(const TBitmap& b) {
    QByteArray out = QString("P6\n%1 %2\n255\n").arg(b.Width()).arg(b.Height()).toLatin1();
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            TColor c = const_cast<TBitmap&>(b).Canvas()->pixel(x, y);
            out.append(char(GetRValue(c))).append(char(GetGValue(c))).append(char(GetBValue(c)));
        }
    return out;
}

// An empty result stands for a missing tool, a run over 30 s or a non-zero exit code, so callers
// check for it before they compare bytes.
QByteArray cjpeg(const QString& ppm, const QString& out) {
    const QString tool = QStandardPaths::findExecutable("cjpeg");
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {"-quality", "45", "-outfile", out, ppm});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return readAll(out);
}

// The marker segment that starts with `marker`, without its length field.
QByteArray segment(const QByteArray& jpeg, uchar marker, int nth = 0) {
    // The two bytes of the SOI marker carry no length, so the walk starts behind them.
    int i = 2;
    while (i + 4 <= jpeg.size()) {
        if (uchar(jpeg[i]) != 0xFF)
            return {};
        const uchar m = uchar(jpeg[i + 1]);
        // The big-endian length counts its own two bytes but not the marker. A length of 17
        // therefore means 15 bytes of payload from i + 4, and the next marker stands at i + 2 +
        // 17.
        const int len = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        // nth goes down only when the marker matches, as && stops before it otherwise; nth = 1
        // thus skips the first match and returns the second.
        if (m == marker && nth-- == 0)
            return jpeg.mid(i + 4, len - 2);
        // Entropy-coded data follows the SOS header, and it cannot be walked by lengths.
        if (m == 0xDA)
            return {};
        i += 2 + len;
    }
    return {};
}

} // namespace

TEST(Jpeg, DefaultQualityIs45) {
    EXPECT_EQ(TJPEGImage().CompressionQuality, 45);
}

TEST(Jpeg, BytesEqualCjpegAtQuality45ForEveryBitmapFormat) {
    const QString dir = testsupport::freshTempDir("jpeg-cjpeg");
    struct Case {
        TPixelFormat format;
        int w, h;
    };
    // 64x48 fills whole 16x16 blocks; the odd sizes end in partial blocks, so the padding at the
    // right and bottom edges must match cjpeg too.
    const Case cases[] = {{pf24bit, 64, 48}, {pf24bit, 61, 37}, {pf32bit, 50, 33}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.format << " " << k.w << "x" << k.h);
        TBitmap b;
        b.SetPixelFormat(k.format);
        b.SetSize(k.w, k.h);
        fillScene(b);
        const QString ppm = dir + "/in.ppm";
        // The local string hides the function of the same name, hence the `::`.
        writeAll(ppm, ::ppm(b));
        const QByteArray expected = cjpeg(ppm, dir + "/cjpeg.jpg");
        ASSERT_FALSE(expected.isEmpty()) << "cjpeg (libjpeg-turbo-progs) did not run";

        TJPEGImage jpeg;
        jpeg.Assign(&b);
        jpeg.CompressionQuality = 45;
        jpeg.Compress();
        jpeg.SaveToFile(dir + "/ours.jpg");
        const QByteArray ours = readAll(dir + "/ours.jpg");
        // Compared apart from the content so that a failure prints both sizes.
        EXPECT_EQ(ours.size(), expected.size());
        EXPECT_TRUE(ours == expected) << "bytes differ from cjpeg";
    }
}

// Neither the quality nor Compress() is set or called here, so this covers the default quality and
// a save straight after Assign().
TEST(Jpeg, FileIsBaselineColourWithQuality45Tables) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(40, 24);
    fillScene(b);
    TJPEGImage jpeg;
    jpeg.Assign(&b);
    const QString path = testsupport::freshTempDir("jpeg-tables") + "/a.jpg";
    jpeg.SaveToFile(path);
    const QByteArray d = readAll(path);
    ASSERT_GT(d.size(), 100);
    EXPECT_EQ(uchar(d[0]), 0xFF);
    EXPECT_EQ(uchar(d[1]), 0xD8);
    const QByteArray sof = segment(d, 0xC0); // SOF0: baseline
    // Precision 1, height 2, width 2, component count 1, then 3 bytes for each of three
    // components: 15. Height comes before width.
    ASSERT_EQ(sof.size(), 15);
    EXPECT_EQ((uchar(sof[1]) << 8) | uchar(sof[2]), 24);
    EXPECT_EQ((uchar(sof[3]) << 8) | uchar(sof[4]), 40);
    EXPECT_EQ(uchar(sof[5]), 3) << "not colour";
    EXPECT_TRUE(segment(d, 0xC2).isEmpty()) << "progressive";

    // The library's example tables scaled by 5000 / 45 percent, as quality 45 means.
    const int luminance[8] = {16, 11, 10, 16, 24, 40, 51, 61}; // first row, natural order
    const int chrominance0 = 17;
    // The integer division matters: 5000 / 45 is 111, so base 16 gives (1776 + 50) / 100 = 18 and
    // base 17 gives 19. The clamp keeps entries within the 8 bits of a baseline table.
    auto scaled = [](int base) { return std::clamp((base * (5000 / 45) + 50) / 100, 1, 255); };
    QByteArray dqt = segment(d, 0xDB);
    QByteArray tables = dqt;
    // An encoder may put both tables into one DQT segment or give each its own; joining the
    // payloads handles either. A table takes 65 bytes: one for precision and id, 64 for values.
    for (int n = 1; tables.size() < 2 * 65; ++n) {
        QByteArray more = segment(d, 0xDB, n);
        if (more.isEmpty())
            break;
        tables += more;
    }
    ASSERT_EQ(tables.size(), 2 * 65);
    EXPECT_EQ(uchar(tables[0]), 0);
    EXPECT_EQ(uchar(tables[1]), scaled(luminance[0]));
    EXPECT_EQ(uchar(tables[2]), scaled(luminance[1])); // zig-zag 1 is (0, 1)
    EXPECT_EQ(uchar(tables[65]), 1);
    EXPECT_EQ(uchar(tables[66]), scaled(chrominance0));

    // A file that Qt cannot decode gives a null image of size 0x0 and fails here.
    QImage decoded(path);
    EXPECT_EQ(decoded.size(), QSize(40, 24));
}

// A comment goes into one COM marker that rdjpgcom reads back; the rest of the file
// is byte for byte the file without it, and no comment writes no marker.
TEST(Jpeg, ACommentIsOneComMarkerAndChangesNothingElse) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(40, 24);
    fillScene(b);
    const QString dir = testsupport::freshTempDir("jpeg-comment");
    TJPEGImage plain;
    plain.Assign(&b);
    plain.SaveToFile(dir + "/plain.jpg");
    const QByteArray without = readAll(dir + "/plain.jpg");
    EXPECT_TRUE(segment(without, 0xFE).isEmpty());

    // The µ takes two bytes in UTF-8, so a comment stored in another encoding or cut by character
    // count would show.
    const QString text = QString::fromUtf8("lens 110X; scale 0.001953125 mm/px; 0,5 µm");
    TJPEGImage commented;
    commented.Assign(&b);
    commented.Comment = text;
    commented.SaveToFile(dir + "/comment.jpg");
    const QByteArray with = readAll(dir + "/comment.jpg");
    const QByteArray com = segment(with, 0xFE);
    EXPECT_EQ(com, text.toUtf8());
    EXPECT_TRUE(segment(with, 0xFE, 1).isEmpty()) << "more than one comment";
    // SOI fills offsets 0 and 1, so an offset above 2 also means that another segment stands
    // before the comment.
    const int at = with.indexOf(QByteArray("\xFF\xFE", 2));
    ASSERT_GT(at, 2);
    QByteArray rest = with;
    // Marker and length field take 4 bytes, and com holds only the payload.
    rest.remove(at, 4 + com.size());
    EXPECT_TRUE(rest == without) << "the comment changed other bytes";

    const QString tool = QStandardPaths::findExecutable("rdjpgcom");
    ASSERT_FALSE(tool.isEmpty()) << "rdjpgcom (libjpeg-turbo-progs) is missing";
    QProcess p;
    // Without -raw, rdjpgcom escapes the non-ASCII bytes of the µ and the text would not compare
    // equal.
    p.start(tool, {"-raw", dir + "/comment.jpg"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), text);
}
