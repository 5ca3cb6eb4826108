// The registry as one INI file in the format QSettings writes. The file is read
// only when it is a regular file of a sane size, and every change is a
// read-modify-write under a lock file beside it, so two processes keep each
// other's values; the file (or the regular file its link leads to) is replaced
// atomically, and only when the reader took every line of it.
#include "registry.h"

#include "filelock.h"
#include "inifile.h"
#include "safefile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace registry {
namespace {

// Far above any real file (a few kilobytes); a huge file took most of a minute to
// parse at start-up.
constexpr qint64 kMaxFileBytes = 4 << 20;
// How long a write waits for another process's write (a few milliseconds) before
// its values wait in memory: well within a frame of the thread that asked.
constexpr int kLockWaitMs = 15;
// How soon a write that found the lock busy is tried again.
constexpr int kRetryMs = 200;

std::mutex g_mutex; // guards g_override
// One write of this process at a time: each reads, changes and replaces the file whole.
std::mutex g_writeMutex;
QString g_override;
thread_local QString t_lastError;
thread_local QString t_lastCause;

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

// Temporary files of replacements that a killed writer left beside the file: under
// the lock no other writer has one in the making. Only the exact shape, only the
// user's own.
void removePartLitter(const QString& file) {
    static QSet<QString> cleaned;
    if (cleaned.contains(file))
        return;
    cleaned.insert(file);
    const QFileInfo info(file);
    const QString prefix = u'.' + info.fileName().left(100) + QStringLiteral(".capture-");
    static const QRegularExpression tail(QStringLiteral("^[0-9a-z]{1,13}\\.part$"));
    const QDir folder(info.absolutePath());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix) ||
            !tail.match(QStringView(name).mid(prefix.size())).hasMatch())
            continue;
        struct stat st {};
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

// Changes not yet on disk, by file: kept when the lock is busy or the file may not
// be written over, laid over every read, and written with the next write that can.
struct Pending {
    std::mutex mutex;
    QMap<QString, QList<inifile::Change>> changes;
    bool retryQueued = false;
};

Pending& pending() {
    static Pending p;
    return p;
}

QList<inifile::Change> pendingFor(const QString& file) {
    std::lock_guard lock(pending().mutex);
    return pending().changes.value(file);
}

// One notice per cause in a run.
std::mutex g_noticeMutex;
std::function<void(const QString&)> g_noticeSink;
QSet<QString> g_noticed;

void notice(const QString& cause, const QString& text) {
    std::function<void(const QString&)> sink;
    {
        std::lock_guard lock(g_noticeMutex);
        if (g_noticed.contains(cause))
            return;
        g_noticed.insert(cause);
        sink = g_noticeSink;
    }
    qWarning().noquote() << text;
    if (sink)
        sink(text);
}

// Written again, a file with a line its reader drops would lose that line: it stays
// as it is, this run's settings live in memory, and the operator is told once.
bool takenWhole(const QString& file, const QByteArray& bytes) {
    QString line;
    const int at = inifile::firstLineNotTaken(bytes, &line);
    if (at == 0)
        return true;
    notice(file + QStringLiteral("\nnot whole"),
           QStringLiteral("The registry file \"%1\" is not written over: its line %2 (\"%3\") is "
                          "no setting the program can keep. Settings changed now last until "
                          "the program ends.")
               .arg(file)
               .arg(at)
               .arg(line.size() > 60 ? line.left(57) + QStringLiteral("...") : line));
    return false;
}

// The file's entries with the changes not written yet; null when the file is
// refused (see lastError).
std::optional<inifile::Entries> load() {
    t_lastError.clear();
    const QString file = filePath();
    const safefile::ReadResult read = safefile::readRegularFile(file, kMaxFileBytes);
    if (read.status == safefile::ReadResult::Refused) {
        t_lastError =
            QStringLiteral("Cannot read the registry file \"%1\". %2").arg(file, read.reason);
        t_lastCause = file + u'\n' + read.reason;
        return std::nullopt;
    }
    takenWhole(file, read.bytes);
    inifile::Entries entries = inifile::parse(read.bytes);
    inifile::overlay(&entries, pendingFor(file));
    return entries;
}

enum class Outcome { Written, Kept, Failed };

void queueRetry();

// Writes what is pending for `file`, under the lock beside it, after reading the
// file again inside the lock whatever its size and time say.
Outcome writePending(const QString& file, int lockWaitMs) {
    std::lock_guard writer(g_writeMutex);
    t_lastError.clear();
    t_lastCause.clear();
    auto fail = [&](const QString& reason) {
        t_lastError = QStringLiteral("Cannot write the registry file \"%1\". %2").arg(file, reason);
        t_lastCause = file + u'\n' + reason;
        return Outcome::Failed;
    };
    const QList<inifile::Change> changes = pendingFor(file);
    if (changes.isEmpty())
        return Outcome::Written;
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Its folder \"%1\" cannot be made").arg(folder));
    safefile::FileLock lock;
    QString reason;
    switch (lock.take(file + ".lock", lockWaitMs, &reason)) {
    case safefile::FileLock::Taken:
        break;
    case safefile::FileLock::Busy:
        // Another program is writing: the values wait in memory for the next chance.
        queueRetry();
        return Outcome::Kept;
    case safefile::FileLock::Refused:
        return fail(
            QStringLiteral("Its lock file \"%1.lock\" cannot be used. %2").arg(file, reason));
    }
    removePartLitter(file);
    QString target;
    if (!safefile::replacementTarget(file, &target, &reason))
        return fail(reason);
    const safefile::ReadResult read = safefile::readRegularFile(target, kMaxFileBytes);
    // A file that cannot be read is not overwritten: its values would be lost.
    if (read.status == safefile::ReadResult::Refused)
        return fail(read.reason);
    if (!takenWhole(file, read.bytes))
        return Outcome::Kept;
    const QByteArray bytes = inifile::apply(read.bytes, changes);
    if (bytes.isNull())
        return fail(
            QStringLiteral("Its new contents cannot be made in \"%1\"").arg(QDir::tempPath()));
    if (!inifile::keepsOthers(read.bytes, bytes, changes)) {
        notice(file + QStringLiteral("\nnot kept"),
               QStringLiteral("The registry file \"%1\" is not written over: written again, "
                              "it would lose or change settings the program did not change. "
                              "Settings changed now last until the program ends.")
                   .arg(file));
        return Outcome::Kept;
    }
    if (read.status != safefile::ReadResult::Read || bytes != read.bytes)
        if (!safefile::replaceFile(target, bytes, &reason))
            return fail(reason);
    std::lock_guard lockPending(pending().mutex);
    QList<inifile::Change>& now = pending().changes[file];
    // Changes made by another thread meanwhile stay for the next write.
    now.remove(0, std::min(now.size(), changes.size()));
    if (now.isEmpty())
        pending().changes.remove(file);
    return Outcome::Written;
}

// A busy lock is tried again from the event loop, without waiting, until it is free.
void queueRetry() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    {
        std::lock_guard lock(pending().mutex);
        if (pending().retryQueued)
            return;
        pending().retryQueued = true;
    }
    QMetaObject::invokeMethod(
        app,
        [] {
            QTimer::singleShot(kRetryMs, QCoreApplication::instance(), [] {
                {
                    std::lock_guard lock(pending().mutex);
                    pending().retryQueued = false;
                }
                flushPending(0);
            });
        },
        Qt::QueuedConnection);
}

bool modify(const QList<inifile::Change>& changes) {
    const QString file = filePath();
    {
        std::lock_guard lock(pending().mutex);
        pending().changes[file].append(changes);
    }
    return writePending(file, kLockWaitMs) != Outcome::Failed;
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

QString lastErrorCause() {
    return t_lastCause;
}

void setNoticeSink(std::function<void(const QString&)> sink) {
    std::lock_guard lock(g_noticeMutex);
    g_noticeSink = std::move(sink);
}

void forgetNotices() {
    std::lock_guard lock(g_noticeMutex);
    g_noticed.clear();
}

bool flushPending(int lockWaitMs) {
    QStringList files;
    {
        std::lock_guard lock(pending().mutex);
        files = pending().changes.keys();
    }
    bool all = true;
    for (const QString& file : files)
        all = writePending(file, lockWaitMs) == Outcome::Written && all;
    return all;
}

bool hasPending() {
    std::lock_guard lock(pending().mutex);
    return !pending().changes.isEmpty();
}

void discardPending() {
    std::lock_guard lock(pending().mutex);
    pending().changes.clear();
}

int removeLitter() {
    return inifile::removeLitter(QDir::tempPath());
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
    return modify({{inifile::Change::Set, entryOf(key, name), value}});
}

bool writeStrings(const QString& key, const QList<std::pair<QString, QString>>& values) {
    QList<inifile::Change> changes;
    for (const auto& [name, value] : values)
        changes.append({inifile::Change::Set, entryOf(key, name), value});
    return modify(changes);
}

bool deleteValue(const QString& key, const QString& name) {
    return modify({{inifile::Change::Remove, entryOf(key, name), QString()}});
}

bool deleteKey(const QString& key) {
    return modify({{inifile::Change::Remove, groupOf(key), QString()}});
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
