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
void FillPattern(TBitmap& bitmap);
TColor PatternColor(int x, int y);

QByteArray ReadAll(const QString& path);
void writeAll(const QString& path, const QByteArray& data);
std::uint32_t U32(const QByteArray& data, int offset);
std::uint16_t U16(const QByteArray& data, int offset);
std::int32_t I32(const QByteArray& data, int offset);

// Names of the entries of a folder (hidden ones included).
QStringList Entries(const QString& folder);

} // namespace vcltest
