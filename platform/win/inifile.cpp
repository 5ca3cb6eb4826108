// The registry file's format. QSettings is the codec the file has always been
// written with; it only opens files by name and drops what it cannot parse, so it
// sees private copies, and the lines it would drop are found before it does.
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace inifile {
namespace {

// The private copies' folder carries its process's id, so a later start can tell
// the folder of a process that was killed from one still in use.
QString scratchTemplate() {
    return QDir::tempPath() + QStringLiteral("/capture-registry-%1-XXXXXX").arg(qint64(::getpid()));
}

// QSettings caches what it read by name, size and time, which misses another
// process's write of the same size within the same millisecond: it only ever sees
// a private copy under a name used once.
class Scratch {
public:
    explicit Scratch(const QByteArray& bytes) {
        static QTemporaryDir dir(scratchTemplate());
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

// QSettings keeps the first problem it met: a file it could not parse stays a
// FormatError after a write that succeeded, so then the file is read once more.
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

// A ';' outside double quotes starts a comment for the reader (the rest is lost), and
// a ',' makes a list of the value (it read as empty and came back as "0, 25").
bool hasComment(QStringView value) {
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\')
            ++i;
        else if (c == u'"')
            quoted = !quoted;
        else if ((c == u';' || c == u',') && !quoted)
            return true;
    }
    // An unclosed quote runs to the line's end for the reader, which writes it back
    // closed: the line would change.
    return quoted;
}

// A name with an empty part ("a/", "a//b", "a\\b": each separates groups) comes back
// as a line without a name or under another section.
bool hasEmptyPart(QString name) {
    name.replace(u'\\', u'/');
    return name.startsWith(u'/') || name.endsWith(u'/') || name.contains(QStringLiteral("//"));
}

} // namespace

Entries parse(const QByteArray& bytes) {
    static std::mutex mutex;
    static QByteArray lastBytes;
    static std::shared_ptr<const Entries> last;
    // Start-up reads one value after another from the same bytes: parsed once.
    {
        std::lock_guard lock(mutex);
        if (last && lastBytes == bytes)
            return *last;
    }
    auto entries = std::make_shared<Entries>();
    Scratch scratch(bytes);
    if (scratch.isValid()) {
        QSettings s(scratch.path(), QSettings::IniFormat);
        // A name that is listed always reads, even when the file gives it a value
        // that is no text (a hand-edited "@Invalid()" reads as empty).
        // A hand-written "0,25" is a list to the reader, which would read as empty:
        // it reads as written, so whoever uses it can say why it is refused.
        for (const QString& entry : s.allKeys()) {
            // A line "=1" has no name anyone could read by, and asking for it warns.
            if (entry.isEmpty())
                continue;
            const QVariant value = s.value(entry);
            entries->insert(entry, value.metaType().id() == QMetaType::QStringList
                                       ? value.toStringList().join(u',')
                                       : value.toString());
        }
    }
    std::lock_guard lock(mutex);
    lastBytes = bytes;
    last = entries;
    return *entries;
}

int firstLineNotTaken(const QByteArray& bytes, QString* shown) {
    const QList<QByteArray> lines = bytes.split('\n');
    QString section;
    QSet<QString> names;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString line = QString(utf8.decode(lines.at(i))).trimmed();
        bool taken = !utf8.hasError() && !line.contains(QChar(0)) && !line.contains(u'\r');
        if (taken && line.startsWith(u'[')) {
            // "[]" names no section: the reader files its entries elsewhere. The
            // reader's section ends at the first ']' and drops the rest of the line.
            taken = line.indexOf(u']') == line.size() - 1 && line.size() > 2 && !hasComment(line) &&
                    !hasEmptyPart(line.mid(1, line.size() - 2));
            section = line;
        } else if (taken && !line.isEmpty()) {
            const qsizetype eq = line.indexOf(u'=');
            const QString name = line.left(eq).trimmed();
            // A comment, no '=', no name, a quoted name (its quotes may hold the '='), or
            // a name given twice (one of them is lost).
            taken = !line.startsWith(u';') && !line.startsWith(u'#') && eq > 0 && !name.isEmpty() &&
                    !name.contains(u'"') && !hasEmptyPart(name) &&
                    !hasComment(QStringView(line).mid(eq + 1)) &&
                    !names.contains(section + u'\n' + name);
            names.insert(section + u'\n' + name);
        }
        if (!taken) {
            if (shown)
                *shown = QString::fromUtf8(lines.at(i)).trimmed();
            return int(i + 1);
        }
    }
    return 0;
}

bool keepsOthers(const QByteArray& before, const QByteArray& written,
                 const QList<Change>& changes) {
    const Entries was = parse(before);
    const Entries now = parse(written);
    for (auto it = was.begin(); it != was.end(); ++it) {
        const auto touched = [&](const Change& c) {
            return c.entry.isEmpty() || it.key() == c.entry ||
                   it.key().startsWith(c.entry + u'/') || c.entry.startsWith(it.key() + u'/');
        };
        if (std::any_of(changes.begin(), changes.end(), touched))
            continue;
        const auto found = now.constFind(it.key());
        if (found == now.cend() || *found != it.value())
            return false;
    }
    return true;
}

QByteArray apply(const QByteArray& bytes, const QList<Change>& changes) {
    Scratch scratch(bytes);
    if (!scratch.isValid())
        return QByteArray();
    {
        QSettings s(scratch.path(), QSettings::IniFormat);
        // A private copy needs neither the lock nor the flush of a safe save.
        s.setAtomicSyncRequired(false);
        for (const Change& c : changes) {
            if (c.kind == Change::Set)
                s.setValue(c.entry, c.value);
            else
                s.remove(c.entry);
        }
        if (!flush(s))
            return QByteArray();
    }
    QFile copy(scratch.path());
    if (!copy.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray result = copy.readAll();
    if (result.isNull())
        result = QByteArray(""); // empty, not failed
    return result;
}

void overlay(Entries* entries, const QList<Change>& changes) {
    for (const Change& c : changes) {
        if (c.kind == Change::Set) {
            entries->insert(c.entry, c.value);
            continue;
        }
        if (c.entry.isEmpty()) {
            entries->clear();
            continue;
        }
        entries->remove(c.entry);
        const QString prefix = c.entry + u'/';
        for (auto it = entries->lowerBound(prefix);
             it != entries->end() && it.key().startsWith(prefix);)
            it = entries->erase(it);
    }
}

int removeLitter(const QString& tempFolder) {
    static const QRegularExpression folderShape(
        QStringLiteral("^capture-registry-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    static const QRegularExpression fileShape(QStringLiteral("^[0-9]+\\.ini(\\.lock)?$"));
    int removed = 0;
    const QDir temp(tempFolder);
    for (const QString& name : temp.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = folderShape.match(name);
        if (!m.hasMatch())
            continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        struct stat st {};
        const QString folder = temp.filePath(name);
        if (pid == ::getpid() || ::lstat(QFile::encodeName(folder).constData(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // Only a process that is gone: kill() reaches no process of that id.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (fileShape.match(file).hasMatch())
                QFile::remove(dir.filePath(file));
        if (::rmdir(QFile::encodeName(folder).constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace inifile
