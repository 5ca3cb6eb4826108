// The per-user registry (HKEY_CURRENT_USER): keys are backslash paths such as
// "software\vorn\simpAP", values are text. The whole tree is one INI file under the
// user's configuration folder, replaced atomically on every write under a lock
// file beside it, and merged with what other processes wrote before. A write never
// waits more than a few milliseconds: while the lock is busy, or the file holds
// lines its reader would drop, the values live in memory (every read sees them)
// and go to the file with the next write that can.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace registry {

// $XDG_CONFIG_HOME/capture/registry.ini (~/.config when unset), or the override.
QString filePath();
// Points the registry at another file (tests); empty restores the default.
void setFilePath(const QString& path);

// Why the last call on this thread failed, naming the file and the reason; empty
// after a call that succeeded. Reads give nothing from a file that is refused (not a
// regular file, or larger than 4 MiB), and writes do not replace it.
QString lastError();
// The file and the reason of lastError() without the words of the call: one cause
// whatever was read or written, for one box per cause.
QString lastErrorCause();

std::optional<QString> readString(const QString& key, const QString& name);
// True when written to disk or kept in memory until the file can be written (its lock
// busy, or lines in it that would be lost); false with lastError() when the file or
// its lock is refused or the write fails (the value is still kept in memory).
bool writeString(const QString& key, const QString& name, const QString& value);
// Several values of one key in one write of the file: all or none reach the disk.
// True when written.
bool writeStrings(const QString& key, const QList<std::pair<QString, QString>>& values);
bool deleteValue(const QString& key, const QString& name);
// Removes the key with its values and subkeys.
bool deleteKey(const QString& key);
QStringList valueNames(const QString& key);

// Writes the values kept in memory, waiting up to lockWaitMs for a busy lock (at the
// end of a run). True when nothing is left in memory.
bool flushPending(int lockWaitMs);
bool hasPending();
// Forgets the values kept in memory (tests).
void discardPending();

// Where the registry says what the operator should know once a run (a file kept as
// it is); the log gets it too.
void setNoticeSink(std::function<void(const QString& text)> sink);
void forgetNotices();

// Removes what killed processes of this user left in the temporary folder (private
// copies of the file); the number of folders removed.
int removeLitter();

} // namespace registry
