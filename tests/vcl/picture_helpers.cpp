// Shared helpers of the picture tests.
#include "picture_helpers.h"

#include <QDir>
#include <QFile>

namespace vcltest {

// Makes bitmaps with predictable pixels and handles files as whole byte arrays, so tests can check
// pictures and their headers. fillPattern paints patternColor at each position, and the same
// function later gives the expected colour.
TColor patternColor(int x, int y) {
    return RGB(x * 7 + 3, y * 11 + 5, (x * 13 + y * 17) & 0xFF);
}

void fillPattern(TBitmap& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            bitmap.Canvas()->setPixel(x, y, patternColor(x, y));
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

std::uint32_t u32(const QByteArray& d, int o) {
    auto b = [&](int i) {
        // Going through unsigned char stops bytes from 0x80 up sign-extending over the higher
        // ones; 78 56 34 12 reads as 0x12345678.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(d[o + i]));
    };
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}
std::uint16_t u16(const QByteArray& d, int o) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[o]) |
                                      (static_cast<unsigned char>(d[o + 1]) << 8));
}
std::int32_t i32(const QByteArray& d, int o) {
    return static_cast<std::int32_t>(u32(d, o));
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace vcltest
