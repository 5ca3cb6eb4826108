// The per-user registry (HKEY_CURRENT_USER): keys are backslash paths such as
// "software\vorn\simpAP", values are text. The whole tree is one INI file under the
// user's configuration folder, replaced atomically on every write under a lock
// file beside it, and merged with what other processes wrote before.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

std::optional<QString> readString(const QString& key, const QString& name);
// True when written to disk.
bool writeString(const QString& key, const QString& name, const QString& value);
// Several values of one key in one write of the file: all or none reach the disk.
// True when written.
bool writeStrings(const QString& key, const QList<std::pair<QString, QString>>& values);
bool deleteValue(const QString& key, const QString& name);
// Removes the key with its values and subkeys.
bool deleteKey(const QString& key);
QStringList valueNames(const QString& key);

} // namespace registry
