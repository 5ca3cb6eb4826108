// The registry as one INI file in the format QSettings writes. The file is read
// only when it is a regular file of a sane size, and every change is a
// read-modify-write under a lock file beside it, so two processes keep each
// other's values; the file (or the regular file its link leads to) is replaced
// atomically.
#include "registry.h"

#include "safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace registry {
namespace {

// Far above any real file (a few kilobytes); a huge file took most of a minute to
// parse at start-up.
constexpr qint64 kMaxFileBytes = 4 << 20;
// How long a write waits for another process's write before it gives up.
constexpr int kLockWaitMs = 10000;

std::mutex g_mutex; // guards g_override
QString g_override;
thread_local QString t_lastError;

// Registry paths are backslash separated and case-insensitive; the INI groups are
// slash separated, so keys are folded to one spelling.
QString groupOf(const QString& key) {
    QString g = key.toLower();
    g.replace('\\', '/');
    while (g.contains(QLatin1String("//")))
        g.replace(QLatin1String("//"), QLatin1String("/"));
    while (g.startsWith('/'))
        g.remove(0, 1);
    while (g.endsWith('/'))
        g.chop(1);
    return g;
}

QString entryOf(const QString& key, const QString& name) {
    const QString group = groupOf(key);
    return group.isEmpty() ? name : group + '/' + name;
}

// QSettings is the codec the file has always been written with, but it only opens
// files by name and caches what it read by name, size and time, which misses
// another process's write of the same size within the same millisecond. So it only
// ever sees a private copy of the bytes under a name used once.
class Scratch {
public:
    explicit Scratch(const QByteArray& bytes) {
        static QTemporaryDir dir(QDir::tempPath() + "/capture-registry-XXXXXX");
        static std::atomic<quint64> counter{0};
        if (!dir.isValid())
            return;
        path_ = dir.path() + QStringLiteral("/%1.ini").arg(++counter);
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            path_.clear();
    }
    ~Scratch() {
        if (!path_.isEmpty()) {
            QFile::remove(path_);
            QFile::remove(path_ + ".lock");
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    bool isValid() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }

private:
    QString path_;
};

// Every entry ("group/sub/name") of a file's bytes with its text.
using Entries = QMap<QString, QString>;

// Start-up reads one value after another from the same bytes: parsed once.
std::shared_ptr<const Entries> parse(const QByteArray& bytes) {
    static std::mutex mutex; // guards lastBytes and last
    static QByteArray lastBytes;
    static std::shared_ptr<const Entries> last;
    {
        std::lock_guard lock(mutex);
        if (last && lastBytes == bytes)
            return last;
    }
    auto entries = std::make_shared<Entries>();
    Scratch scratch(bytes);
    if (scratch.isValid()) {
        QSettings s(scratch.path(), QSettings::IniFormat);
        // A name that is listed always reads, even when the file gives it a value
        // that is no text (a hand-edited "@Invalid()" reads as empty).
        for (const QString& entry : s.allKeys())
            entries->insert(entry, s.value(entry).toString());
    }
    std::lock_guard lock(mutex);
    lastBytes = bytes;
    last = entries;
    return entries;
}

// The file's entries; null when the file is refused (see lastError).
std::shared_ptr<const Entries> load() {
    t_lastError.clear();
    const QString file = filePath();
    const safefile::ReadResult read = safefile::readRegularFile(file, kMaxFileBytes);
    if (read.status == safefile::ReadResult::Refused) {
        t_lastError =
            QStringLiteral("Cannot read the registry file \"%1\". %2").arg(file, read.reason);
        return nullptr;
    }
    return parse(read.bytes);
}

// QSettings keeps the first problem it met: a file it could not parse stays a
// FormatError after a write that succeeded (the write replaces the file with what
// it could read), and a failed write after that leaves the status as it was, so
// then the file is read once more: a written file parses cleanly, the old one not.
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

// One read-modify-write of the file under the lock beside it. The file is read
// again inside the lock, whatever its size and time say.
bool modify(const std::function<void(QSettings&)>& change) {
    t_lastError.clear();
    const QString file = filePath();
    auto fail = [&](const QString& reason) {
        t_lastError = QStringLiteral("Cannot write the registry file \"%1\". %2").arg(file, reason);
        return false;
    };
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Its folder \"%1\" cannot be made").arg(folder));
    QLockFile lock(file + ".lock");
    if (!lock.tryLock(kLockWaitMs)) {
        switch (lock.error()) {
        case QLockFile::LockFailedError:
            return fail(
                QStringLiteral("Another program keeps its lock file \"%1.lock\"").arg(file));
        case QLockFile::PermissionError:
            return fail(QStringLiteral("Its lock file \"%1.lock\" cannot be made: %2")
                            .arg(file, qt_error_string(EACCES)));
        default:
            return fail(QStringLiteral("Its lock file \"%1.lock\" cannot be made").arg(file));
        }
    }
    QString target;
    QString reason;
    if (!safefile::replacementTarget(file, &target, &reason))
        return fail(reason);
    const safefile::ReadResult read = safefile::readRegularFile(target, kMaxFileBytes);
    // A file that cannot be read is not overwritten: its values would be lost.
    if (read.status == safefile::ReadResult::Refused)
        return fail(read.reason);
    Scratch scratch(read.bytes);
    if (!scratch.isValid())
        return fail(QStringLiteral("No private copy can be made in \"%1\"").arg(QDir::tempPath()));
    QByteArray bytes;
    {
        QSettings s(scratch.path(), QSettings::IniFormat);
        // A private copy needs neither the lock nor the flush of a safe save.
        s.setAtomicSyncRequired(false);
        change(s);
        if (!flush(s))
            return fail(QStringLiteral("Its new contents cannot be made"));
        QFile copy(scratch.path());
        if (!copy.open(QIODevice::ReadOnly))
            return fail(copy.errorString());
        bytes = copy.readAll();
    }
    if (read.status == safefile::ReadResult::Read && bytes == read.bytes)
        return true;
    if (!safefile::replaceFile(target, bytes, &reason))
        return fail(reason);
    return true;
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

QString lastError() {
    return t_lastError;
}

std::optional<QString> readString(const QString& key, const QString& name) {
    const auto entries = load();
    if (!entries)
        return std::nullopt;
    const auto it = entries->find(entryOf(key, name));
    if (it == entries->end())
        return std::nullopt;
    return *it;
}

bool writeString(const QString& key, const QString& name, const QString& value) {
    return modify([&](QSettings& s) { s.setValue(entryOf(key, name), value); });
}

bool writeStrings(const QString& key, const QList<std::pair<QString, QString>>& values) {
    return modify([&](QSettings& s) {
        for (const auto& [name, value] : values)
            s.setValue(entryOf(key, name), value);
    });
}

bool deleteValue(const QString& key, const QString& name) {
    return modify([&](QSettings& s) { s.remove(entryOf(key, name)); });
}

bool deleteKey(const QString& key) {
    return modify([&](QSettings& s) { s.remove(groupOf(key)); });
}

QStringList valueNames(const QString& key) {
    QStringList names;
    const auto entries = load();
    if (!entries)
        return names;
    const QString group = groupOf(key);
    const QString prefix = group.isEmpty() ? QString() : group + '/';
    for (auto it = entries->lowerBound(prefix); it != entries->end(); ++it) {
        if (!it.key().startsWith(prefix))
            break;
        const QString name = it.key().mid(prefix.size());
        // A hand-edited line "=value" has an empty name, which no read can address.
        if (!name.isEmpty() && !name.contains('/'))
            names << name;
    }
    return names;
}

} // namespace registry
