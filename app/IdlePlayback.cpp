// Idle playback rules; 64-bit arithmetic where the 32-bit results could overflow.
#include "IdlePlayback.h"

#include "platform/win/messages.h"

#include <cmath>
#include <limits>

namespace idleplayback {

namespace {
constexpr std::int64_t kMillisecondsPerMinute = 60 * 1000;
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
} // namespace

bool isActivityMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_MOUSEMOVE;
}

std::int32_t idleLimit(std::int32_t minutes) {
    // Multiplied in 64 bits: 35791 minutes give 2147460000 and still fit, while 35792 give
    // 2147520000 and are cut to 2147483647.
    const std::int64_t product = std::int64_t(minutes) * kMillisecondsPerMinute;
    if (product > kInt32Max)
        return std::int32_t(kInt32Max);
    if (product < kInt32Min)
        return std::int32_t(kInt32Min);
    return std::int32_t(product);
}

bool idleTimeOver(DWORD now, DWORD lastActivity, std::int32_t minutes) {
    // Unsigned subtraction survives the wrap: now 0x10 and last 0xFFFFFFF0 give 0x20, that is 32
    // ms.
    const DWORD elapsed = now - lastActivity;
    const std::int32_t limit = idleLimit(minutes);
    // Both sides are widened because a 32-bit unsigned comparison would turn a negative limit into
    // a huge one.
    return std::int64_t(elapsed) >= std::int64_t(limit);
}

std::int32_t waitingMinutes(double value) {
    if (std::isnan(value))
        return 0;
    const double whole = std::trunc(value);
    // The ends are tested before the cast, since converting a double outside the integer's range
    // is undefined; NaN is caught earlier because it would pass both comparisons.
    if (whole >= double(kInt32Max))
        return std::int32_t(kInt32Max);
    if (whole <= double(kInt32Min))
        return std::int32_t(kInt32Min);
    return std::int32_t(whole);
}

QString playerFolder(const QString& folder) {
    return folder.endsWith('\\') ? folder : folder + '\\';
}

QString playerCommandLine(const QString& folder, const QString& aviFile) {
    // The quotes keep paths with spaces together as single arguments.
    return QStringLiteral("\"") + playerFolder(folder) + QStringLiteral("wmplayer.exe\"") +
           QStringLiteral(" /prefetch:0 /Play /fullscreen ") + '"' + aviFile + '"';
}

} // namespace idleplayback
