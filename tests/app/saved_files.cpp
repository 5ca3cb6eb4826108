// Parsing just enough of BMP and JPEG files to check what the program wrote.
#include "saved_files.h"

#include <QFile>

namespace apptest {

namespace {

// Loads a saved file whole and picks out the few fields the save tests compare. Both readers start
// from readAll and leave valid false when the signature or the structure does not fit; an
// unreadable file arrives as an empty array and fails the same way. The JPEG reader walks the
// segments up to the image data and hands the first 8-bit table to qualityOfTable. The byte
// helpers check no bounds, so callers compare with b.size() before they read.
int le32(const QByteArray& b, int at) {
    return static_cast<int>(static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8 |
                            static_cast<quint8>(b[at + 2]) << 16 |
                            static_cast<quint32>(static_cast<quint8>(b[at + 3])) << 24);
}
// The cast comes before widening because char may be signed: a byte 0xE0 would otherwise become
// -32.
int le16(const QByteArray& b, int at) {
    return static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8;
}
// JPEG stores the high byte first: 02 80 is 640.
int be16(const QByteArray& b, int at) {
    return static_cast<quint8>(b[at]) << 8 | static_cast<quint8>(b[at + 1]);
}

// libjpeg's standard luminance table in natural order, and the zigzag order in
// which a DQT segment stores the entries.
constexpr int StdLuminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                  58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                  22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                  77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                  103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr int NaturalOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

int qualityOfTable(const int zigzag[64]) {
    for (int q = 1; q <= 100; ++q) {
        // libjpeg's own scaling in percent: quality 75 gives 200 - 150 = 50, which turns the entry
        // 16 into (800 + 50) / 100 = 8.
        const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
        bool same = true;
        for (int i = 0; i < 64 && same; ++i) {
            int v = (StdLuminance[NaturalOrder[i]] * scale + 50) / 100;
            // Entries of an 8-bit table lie in 1..255. At quality 100 the scale is 0 and every
            // entry becomes 1; at quality 1 the entry 16 would be 800 and is cut to 255.
            v = v < 1 ? 1 : (v > 255 ? 255 : v);
            same = v == zigzag[i];
        }
        if (same)
            return q;
    }
    return 0;
}

} // namespace

QByteArray readAll(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

BmpHeader readBmpHeader(const QString& fileName) {
    const QByteArray b = readAll(fileName);
    BmpHeader h;
    // 54 bytes are the 14-byte file header and the 40-byte info header. The size stored at offset
    // 2 must equal the real one, so a file cut short is invalid.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || le32(b, 2) != b.size())
        return h;
    h.width = le32(b, 18);
    h.height = le32(b, 22);
    h.bitCount = le16(b, 28);
    // Rows are padded to four bytes: 1066 pixels of 24 bits take 3198 bytes and are stored as
    // 3200.
    const qint64 rowBytes = ((qint64(h.width) * h.bitCount + 31) / 32) * 4;
    h.valid = le32(b, 10) + rowBytes * qAbs(h.height) <= b.size();
    return h;
}

JpegFacts readJpegFacts(const QString& fileName) {
    const QByteArray b = readAll(fileName);
    JpegFacts j;
    if (b.size() < 4 || static_cast<quint8>(b[0]) != 0xFF || static_cast<quint8>(b[1]) != 0xD8)
        return j;
    int at = 2;
    bool sawTable = false;
    while (at + 4 <= b.size() && static_cast<quint8>(b[at]) == 0xFF) {
        const int marker = static_cast<quint8>(b[at + 1]);
        const int length = be16(b, at + 2);
        const int body = at + 4;
        // One byte for precision and table number, then 64 entries. A high half of 0 means 8-bit
        // entries.
        if (marker == 0xDB && !sawTable && body + 65 <= b.size() &&
            (static_cast<quint8>(b[body]) >> 4) == 0) {
            int table[64];
            for (int i = 0; i < 64; ++i)
                table[i] = static_cast<quint8>(b[body + 1 + i]);
            j.quality = qualityOfTable(table);
            sawTable = true;
        }
        // C0 to CF are frame headers except C4, C8 and CC, which carry no picture size.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC && body + 6 <= b.size()) {
            j.baseline = marker == 0xC0;
            j.height = be16(b, body + 1);
            j.width = be16(b, body + 3);
            j.components = static_cast<quint8>(b[body + 5]);
        }
        // Compressed data follows the scan header and is not made of segments, so the walk ends
        // here.
        if (marker == 0xDA) {
            j.valid = true;
            break;
        }
        // The length counts its own two bytes but not the marker's, hence the 2.
        at += 2 + length;
    }
    return j;
}

} // namespace apptest
