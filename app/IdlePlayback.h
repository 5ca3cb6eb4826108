// The idle playback's rules, apart from any window: which messages count as the
// operator's activity, when the waiting time is over, and the player's command line.
// The main window's message hook, idle timer and Configuration command use them.
#pragma once

#include "platform/types/types.h"

#include <QString>

#include <cstdint>

namespace idleplayback {

// Key presses and mouse movements; releases, clicks and system keys are no activity.
bool isActivityMessage(UINT message);

// The waiting time in milliseconds as a signed 32-bit number. Beyond about 24.8 days
// the product leaves that range; it is then the largest (or smallest) number that
// fits, so a huge waiting time means a long wait, never a negative limit.
std::int32_t idleLimit(std::int32_t minutes);

// Whether the time since the last activity (an unsigned 32-bit difference of tick
// counts, so a wrap of the counter in between does no harm) has reached the limit of
// `minutes`. A limit of 0 or less is always reached.
bool idleTimeOver(DWORD now, DWORD lastActivity, std::int32_t minutes);

// The dialog's waiting time in whole minutes, its fraction cut off (2.7 gives 2,
// -2.7 gives -2); values beyond the 32-bit range give its ends, NaN gives 0.
std::int32_t waitingMinutes(double value);

// The player's folder with one backslash at its end ("" gives "\").
QString playerFolder(const QString& folder);

// "\"<folder>wmplayer.exe\" /prefetch:0 /Play /fullscreen \"<file>\"".
QString playerCommandLine(const QString& folder, const QString& aviFile);

} // namespace idleplayback
