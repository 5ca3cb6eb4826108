// GUIDs: 16 bytes in memory order (first three fields little-endian), compared
// byte for byte, printed in the registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include "types.h"

#include <array>
#include <cstring>
#include <string>

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};
static_assert(sizeof(GUID) == 16, "GUID must be 16 bytes");

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// "{E436EB7D-524F-11CE-9F53-0020AF0BA770}"
std::string guidToString(const GUID& g);

// Parses the registry form (braces optional); false and *out untouched on bad text.
bool guidFromString(const std::string& text, GUID* out);

// Hash for unordered containers keyed by GUID.
struct GuidHash {
    std::size_t operator()(const GUID& g) const noexcept;
};
