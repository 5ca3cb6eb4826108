// Hex text to GUIDs for the modes stored in configuration, and freeing the media
// types the media framework hands out.
#include "Utils.h"

#include "platform/dshow/mediatype_util.h"

#include <cstring>

// Decodes hex text into bytes and GUIDs, compares GUIDs and hands media-type records to the
// framework's release helpers. HexToGUID builds on HexToBytes, which takes each digit's value from
// HexDigitValue and treats 255 as the stop mark.
quint8 HexDigitValue(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= '0' && c <= '9')
        return quint8(c - '0');
    if (c >= 'A' && c <= 'F')
        return quint8(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return quint8(c - 'a' + 10);
    return 255;
}

QByteArray HexToBytes(const QString& text) {
    // Padding keeps the last digit paired: "ABC" is read as "0ABC" and gives the two bytes 0A BC.
    const QString digits = text.size() % 2 ? "0" + text : text;
    QByteArray bytes((text.size() + 1) / 2, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        const quint8 hi = HexDigitValue(digits[2 * i]);
        const quint8 lo = HexDigitValue(digits[2 * i + 1]);
        if (hi == 255 || lo == 255)
            break;
        bytes[i] = char(hi * 16 + lo);
    }
    return bytes;
}

void HexToGUID(const QString& text, GUID& guid) {
    const QByteArray bytes = HexToBytes(text);
    std::memset(&guid, 0, sizeof guid);
    // A braced GUID text stops at its first character, so the result stays all zero; digits past
    // 32 are ignored.
    std::memcpy(&guid, bytes.constData(), std::min<std::size_t>(bytes.size(), sizeof guid));
}

GUID HexToGUID(const QString& text) {
    GUID g;
    HexToGUID(text, g);
    return g;
}

bool SameGUID(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    dshow::freeMediaTypeContents(mt);
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    dshow::deleteMediaTypeRecord(pmt);
}
