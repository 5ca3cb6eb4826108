// The per-user registry (HKEY_CURRENT_USER): keys are backslash paths such as
// "software\vorn\simpAP", values are text. The whole tree is one INI file under the
// user's configuration folder, replaced atomically on every write, and merged with
// what other processes wrote meanwhile.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace registry {

// $XDG_CONFIG_HOME/capture/registry.ini (~/.config when unset), or the override.
QString FilePath();
// Points the registry at another file (tests); empty restores the default.
void SetFilePath(const QString& path);

std::optional<QString> ReadString(const QString& key, const QString& name);
// True when written to disk.
bool WriteString(const QString& key, const QString& name, const QString& value);
// Several values of one key in one write of the file: all or none reach the disk.
// True when written.
bool WriteStrings(const QString& key, const QList<std::pair<QString, QString>>& values);
bool DeleteValue(const QString& key, const QString& name);
// Removes the key with its values and subkeys.
bool DeleteKey(const QString& key);
QStringList ValueNames(const QString& key);

} // namespace registry
