// The idle playback's rules without a window: which messages are activity, when the
// waiting time is over (unsigned elapsed time, signed limit, wrap, huge times), the
// dialog's whole minutes and the player's command line.
#include "app/IdlePlayback.h"

#include "platform/win/messages.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using namespace idleplayback;

// Checks the free functions of idleplayback, which get the times, minutes and paths as arguments,
// so every edge can be set exactly. The numeric ones form a chain of units: waitingMinutes gives
// whole minutes from a double, idleLimit gives milliseconds from minutes, and idleTimeOver judges
// two tick counts against a waiting time in minutes. Larger sets of cases are tables of structs,
// each with a PrintTo so that a failure names its case.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(IdleRules, OnlyKeyPressesAndMouseMovesAreActivity) {
    EXPECT_TRUE(isActivityMessage(WM_KEYDOWN));
    EXPECT_TRUE(isActivityMessage(WM_MOUSEMOVE));
    // Key releases, keys pressed together with Alt and mouse clicks do not count as activity.
    for (UINT other : {WM_KEYUP, WM_SYSKEYDOWN, WM_LBUTTONDOWN, WM_USER, WM_CLOSE, 0u})
        EXPECT_FALSE(isActivityMessage(other)) << other;
}

struct LimitCase {
    std::int32_t minutes;
    std::int32_t limit;
};

// GoogleTest finds this overload through the argument's type, so it has to stay in the namespace
// of LimitCase.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.minutes << " min";
}

class IdleLimitCases : public testing::TestWithParam<LimitCase> {};

TEST_P(IdleLimitCases, IsTheProductOrTheEndOfTheRangeItLeaves) {
    EXPECT_EQ(idleLimit(GetParam().minutes), GetParam().limit);
}

// One minute is 60000 ms. 35791 minutes give 2147460000, still below 2147483647; 35792 would give
// 2147520000, so the result stops at kMax, and the negative side stops at kMin in the same way.
INSTANTIATE_TEST_SUITE_P(
    Limits, IdleLimitCases,
    testing::Values(LimitCase{0, 0}, LimitCase{1, 60000}, LimitCase{5, 300000},
                    LimitCase{-3, -180000},
                    // The last waiting time whose product still fits, and the first not.
                    LimitCase{35791, 2147460000}, LimitCase{35792, kMax}, LimitCase{kMax, kMax},
                    LimitCase{-35792, kMin}, LimitCase{kMin, kMin}));

struct OverCase {
    const char* name;
    std::int32_t minutes;
    DWORD lastActivity;
    DWORD now;
    bool over;
};

void PrintTo(const OverCase& c, std::ostream* os) {
    *os << c.name;
}

class IdleTimeOverCases : public testing::TestWithParam<OverCase> {};

TEST_P(IdleTimeOverCases, ComparesTheUnsignedElapsedTimeWithTheSignedLimit) {
    const OverCase& c = GetParam();
    EXPECT_EQ(idleTimeOver(c.now, c.lastActivity, c.minutes), c.over);
}

// Reaching the limit counts as over. In the wrapped cases 0xFFFFF000 lies 4096 below the wrap, so
// 240000 ms later the counter shows 235904, and the unsigned difference is 240000 again. 40000
// minutes are held at 2147483647 ms, which puts the turning point between 2147483646 and
// 2147483647. With now at 6 and the last activity at 7 the difference is 4294967295, the largest
// possible. A negative limit has to stay signed: as an unsigned number it would be huge and not
// over at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdleTimeOverCases,
    testing::Values(
        OverCase{"five minutes less one ms", 5, 1000, 1000 + 299999, false},
        OverCase{"five minutes", 5, 1000, 1000 + 300000, true},
        OverCase{"zero at once", 0, 1000, 1000, true},
        OverCase{"negative at once", -2, 1000, 1000, true},
        // The tick counter wraps between activity and check: 4 min elapsed, not 49 days.
        OverCase{"wrapped, not yet", 5, 0xFFFFF000u, 0xFFFFF000u + 240000u, false},
        OverCase{"wrapped, over", 5, 0xFFFFF000u, 0xFFFFF000u + 300000u, true},
        // Elapsed times past 2^31 are large, not negative.
        OverCase{"elapsed beyond int32", 5, 0, 0x90000000u, true},
        OverCase{"huge waiting time, largest elapsed below", 40000, 7, 7 + 2147483646u, false},
        OverCase{"huge waiting time, reached", 40000, 7, 7 + 2147483647u, true},
        OverCase{"huge waiting time, longest elapsed", kMax, 7, 6, true},
        OverCase{"huge negative waiting time", -40000, 7, 7, true}),
    [](const auto& info) { return testsupport::caseName(info.param.name); });

// The cut goes towards zero, so -2.7 gives -2 and 0.99 gives 0, a waiting time that is over at
// once. Converting a NaN or an out-of-range double to an integer is undefined in C++, so those
// inputs need results of their own.
TEST(IdleRules, WaitingMinutesCutTheFractionOffAndStayInRange) {
    EXPECT_EQ(waitingMinutes(2.7), 2);
    EXPECT_EQ(waitingMinutes(5.0), 5);
    EXPECT_EQ(waitingMinutes(0.99), 0);
    EXPECT_EQ(waitingMinutes(-2.7), -2);
    EXPECT_EQ(waitingMinutes(1e12), kMax);
    EXPECT_EQ(waitingMinutes(-1e12), kMin);
    EXPECT_EQ(waitingMinutes(std::nan("")), 0);
}

struct LineCase {
    // Used unchanged as the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* folder;
    const char* file;
    const char* line;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayerCommandLineCases : public testing::TestWithParam<LineCase> {};

TEST_P(PlayerCommandLineCases, QuotesPlayerAndFileAroundTheThreeSwitches) {
    const LineCase& c = GetParam();
    EXPECT_EQ(playerCommandLine(QString::fromUtf8(c.folder), QString::fromUtf8(c.file)),
              QString::fromUtf8(c.line));
}

// Player and file are quoted because their paths may hold spaces; the switches are not. The
// separator is a backslash even after a folder written with slashes, and an empty folder leaves
// just "\wmplayer.exe".
INSTANTIATE_TEST_SUITE_P(
    Lines, PlayerCommandLineCases,
    testing::Values(
        LineCase{"folder_and_file", "C:\\Program Files\\Windows Media Player",
                 "D:\\Videos\\demo reel.avi",
                 "\"C:\\Program Files\\Windows Media Player\\wmplayer.exe\" /prefetch:0 /Play "
                 "/fullscreen \"D:\\Videos\\demo reel.avi\""},
        LineCase{"folder_ending_in_backslash", "C:\\Player\\", "a.avi",
                 "\"C:\\Player\\wmplayer.exe\" /prefetch:0 /Play /fullscreen \"a.avi\""},
        LineCase{"empty_folder", "", "a.avi",
                 "\"\\wmplayer.exe\" /prefetch:0 /Play /fullscreen \"a.avi\""},
        LineCase{"unix_folder", "/opt/media player", "/srv/v/x.avi",
                 "\"/opt/media player\\wmplayer.exe\" /prefetch:0 /Play /fullscreen "
                 "\"/srv/v/x.avi\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the last character decides: a backslash is added when it is missing, and a folder that
// already ends in two keeps both.
TEST(IdleRules, PlayerFolderEndsInExactlyOneBackslash) {
    EXPECT_EQ(playerFolder(""), "\\");
    EXPECT_EQ(playerFolder("C:\\x"), "C:\\x\\");
    EXPECT_EQ(playerFolder("C:\\x\\"), "C:\\x\\");
    EXPECT_EQ(playerFolder("C:\\x\\\\"), "C:\\x\\\\");
}

} // namespace
