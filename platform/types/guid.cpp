// GUID text in both directions (the registry form, braces optional when read) and
// the hash that lets GUIDs key unordered maps.
#include "guid.h"

#include <cstdio>

std::string guidToString(const GUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(g.Data1), unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool guidFromString(const std::string& text, GUID* out) {
    std::string s = text;
    if (s.size() == 38 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, 36);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return false;
    std::string digits;
    for (char c : s)
        if (c != '-')
            digits += c;
    if (digits.size() != 32)
        return false;
    BYTE v[16];
    for (int i = 0; i < 16; ++i) {
        int hi = hexValue(digits[2 * i]), lo = hexValue(digits[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        v[i] = BYTE(hi * 16 + lo);
    }
    // The text shows the first three fields as numbers, the last eight bytes in order.
    out->Data1 = DWORD(v[0]) << 24 | DWORD(v[1]) << 16 | DWORD(v[2]) << 8 | v[3];
    out->Data2 = WORD(v[4] << 8 | v[5]);
    out->Data3 = WORD(v[6] << 8 | v[7]);
    std::memcpy(out->Data4, v + 8, 8);
    return true;
}

std::size_t GuidHash::operator()(const GUID& g) const noexcept {
    std::uint64_t a, b;
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
    return std::size_t(a * 0x9E3779B97F4A7C15ull ^ b);
}
