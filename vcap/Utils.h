// GUID helpers (hex decoding, comparison) and the release of media-type records
// handed out by the media framework.
#pragma once

#include "platform/types/guid.h"

#include <QByteArray>
#include <QString>

// 0..15 for a hexadecimal digit, 255 for any other character.
quint8 HexDigitValue(QChar ch);
// (len + 1) / 2 bytes; an odd text is read with a "0" in front; decoding stops at
// the first pair holding a non-digit, leaving that and later bytes zero.
QByteArray HexToBytes(const QString& text);
// The first 16 decoded bytes in memory order; missing bytes are zero.
void HexToGUID(const QString& text, GUID& guid);
GUID HexToGUID(const QString& text);
bool SameGUID(const GUID& a, const GUID& b);

struct AM_MEDIA_TYPE; // platform/dshow/mediatype.h

// Releases what the record owns (format block, pUnk); the record stays.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Releases what the record owns and the record itself; null does nothing.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
