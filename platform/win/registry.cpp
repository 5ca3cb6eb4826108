// The registry as one INI file through QSettings: backslash key paths become
// groups, and every write is flushed at once so that a failed write is reported.
#include "registry.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <memory>
#include <mutex>

namespace registry {
namespace {

std::mutex g_mutex;
QString g_override;

// Registry paths are backslash separated and case-insensitive; the INI groups are
// slash separated, so keys are folded to one spelling.
QString groupOf(const QString& key) {
    QString g = key.toLower();
    g.replace('\\', '/');
    while (g.startsWith('/'))
        g.remove(0, 1);
    while (g.endsWith('/'))
        g.chop(1);
    return g;
}

QString entryOf(const QString& key, const QString& name) {
    return groupOf(key) + '/' + name;
}

// Opens the file fresh for every call so what other processes wrote is seen.
std::unique_ptr<QSettings> open() {
    return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

// QSettings keeps the first problem it met: a file it could not parse when it was
// opened stays a FormatError after a write that succeeded (the write replaces the
// file with what it could read). Only a failed write is a write failure.
// A failed write after such a parse problem leaves the status as it was, so then
// the file is read once more: a written file parses cleanly, the old one does not.
bool flush(QSettings& s) {
    s.sync();
    switch (s.status()) {
    case QSettings::NoError:
        return true;
    case QSettings::FormatError:
        return QSettings(s.fileName(), QSettings::IniFormat).status() == QSettings::NoError;
    default:
        return false;
    }
}

} // namespace

QString filePath() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + "/.config";
    return base + "/capture/registry.ini";
}

void setFilePath(const QString& path) {
    std::lock_guard lock(g_mutex);
    g_override = path;
}

std::optional<QString> readString(const QString& key, const QString& name) {
    auto s = open();
    // A name that valueNames lists always reads, even when the file gives it a value
    // that is no text (a hand-edited "@Invalid()" reads as empty).
    const QString entry = entryOf(key, name);
    if (!s->contains(entry))
        return std::nullopt;
    return s->value(entry).toString();
}

bool writeString(const QString& key, const QString& name, const QString& value) {
    auto s = open();
    s->setValue(entryOf(key, name), value);
    return flush(*s);
}

bool writeStrings(const QString& key, const QList<std::pair<QString, QString>>& values) {
    auto s = open();
    for (const auto& [name, value] : values)
        s->setValue(entryOf(key, name), value);
    return flush(*s);
}

bool deleteValue(const QString& key, const QString& name) {
    auto s = open();
    s->remove(entryOf(key, name));
    return flush(*s);
}

bool deleteKey(const QString& key) {
    auto s = open();
    s->remove(groupOf(key));
    return flush(*s);
}

QStringList valueNames(const QString& key) {
    auto s = open();
    s->beginGroup(groupOf(key));
    QStringList names = s->childKeys();
    // A hand-edited line "=value" has an empty name, which no read can address.
    names.removeAll(QString());
    return names;
}

} // namespace registry
