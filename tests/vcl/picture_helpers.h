// Helpers of the picture tests: patterned bitmaps, little-endian reads of file
// headers, and file contents.
#pragma once

#include "platform/vcl/bitmap.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vcltest {

// Fills the bitmap with a pattern where every pixel differs from its
// neighbours: red from x, green from y, blue from both.
void fillPattern(TBitmap& bitmap);
TColor patternColor(int x, int y);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& data);
std::uint32_t u32(const QByteArray& data, int offset);
std::uint16_t u16(const QByteArray& data, int offset);
std::int32_t i32(const QByteArray& data, int offset);

// Names of the entries of a folder (hidden ones included).
QStringList entries(const QString& folder);

} // namespace vcltest
