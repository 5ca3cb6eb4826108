// Writing the measurement journal. A line goes to the file in one write() on a
// descriptor opened with O_APPEND, so it lands whole after whatever is there, even
// with two programs writing; a new file gets its header before anyone can append.
#include "measure/MeasureJournal.h"

#include "measure/MeasureLog.h"
#include "measure/OperatorNotice.h"

#include "platform/win/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

JournalWriteCall g_write = ::write;

std::function<QString()>& cameraNameProvider() {
    static std::function<QString()> p;
    return p;
}

const QStringList& columns() {
    static const QStringList c = {
        QStringLiteral("kind"),        QStringLiteral("time"),      QStringLiteral("camera"),
        QStringLiteral("lens"),        QStringLiteral("screen"),    QStringLiteral("x1"),
        QStringLiteral("y1"),          QStringLiteral("x2"),        QStringLiteral("y2"),
        QStringLiteral("length_px"),   QStringLiteral("length_mm"), QStringLiteral("mm_per_px"),
        QStringLiteral("calibration"), QStringLiteral("file"),      QStringLiteral("measurement")};
    return c;
}

QString joined(const QStringList& fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields)
        quoted << csvField(f);
    return quoted.join(u',') + u'\n';
}

// Local time with its offset from UTC, e.g. 2026-12-15T09:41:07+01:00.
QString isoLocal(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// Never blocks (a FIFO there held Enter for ever) and never follows a link (a link
// there made lines go to whatever file it named).
safefile::OpenResult openForAppend(const QString& path) {
    return safefile::openRegular(path, O_WRONLY | O_APPEND, safefile::Links::Refuse, -1);
}

// Creates the file holding only the header: written under a temporary name and
// linked into place, so no line can ever come before it. An existing file stays.
// The errno of a failed step (a full disk fails the header's write), else 0.
int createWithHeader(const QString& path) {
    const QByteArray header = journalHeader().toUtf8();
    QByteArray temp = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.measurements.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::fchmod(fd, 0644);
    const ssize_t n = ::write(fd, header.constData(), header.size());
    const int writeError = n < 0 ? errno : ENOSPC;
    const bool written = n == header.size();
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        return writeError;
    }
    if (written && ::link(temp.constData(), QFile::encodeName(path).constData()) != 0 &&
        errno != EEXIST) {
        // A file system without hard links: create it in place instead.
        const int direct = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (direct >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(direct, header.constData(), header.size());
            ::close(direct);
        }
    }
    ::unlink(temp.constData());
    return 0;
}

bool fail(const QString& path, const char* what, const QString& reason) {
    qCWarning(lcMeasure).noquote()
        << "measurement journal" << path << "not written:" << what << reason;
    noticeOnce(QStringLiteral("journal ") + reason,
               QStringLiteral("Measurement journal not written: %1 (%2)").arg(reason, path));
    return false;
}

bool fail(const QString& path, const char* what, int error) {
    return fail(path, what, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

QString journalPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/capture/measurements.csv");
}

QString journalHeader() {
    return columns().join(u',') + u'\n';
}

QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

namespace {
QStringList measurementFields(const TJournalMeasurement& m) {
    if (!m.Measured) // a picture without a length: what its scale was
        return {QStringLiteral("measurement"),
                QString(),
                m.Camera,
                m.Lens,
                QStringLiteral("%1x%2").arg(m.Screen.width()).arg(m.Screen.height()),
                QString(),
                QString(),
                QString(),
                QString(),
                QString(),
                QString(),
                QString::number(m.MmPerPixel, 'g', 10),
                m.Calibration,
                QString(),
                QString()};
    return {QStringLiteral("measurement"),
            isoLocal(m.Time),
            m.Camera,
            m.Lens,
            QStringLiteral("%1x%2").arg(m.Screen.width()).arg(m.Screen.height()),
            QString::number(m.First.X),
            QString::number(m.First.Y),
            QString::number(m.Second.X),
            QString::number(m.Second.Y),
            QString::number(m.Pixels),
            QString::number(m.Millimetres, 'f', 6),
            QString::number(m.MmPerPixel, 'g', 10),
            m.Calibration,
            QString(),
            m.Number > 0 ? QString::number(m.Number) : QString()};
}
} // namespace

QString journalMeasurementLine(const TJournalMeasurement& m) {
    return joined(measurementFields(m));
}

QString journalPictureLine(const QDateTime& time, const QString& camera, const QString& file,
                           const TJournalMeasurement* shown) {
    // With a measurement its own fields, so the picture's line reads alone.
    QStringList fields = shown ? measurementFields(*shown) : QStringList(columns().size());
    if (shown)
        fields.back() = shown->Measured ? isoLocal(shown->Time) : QString();
    fields[0] = QStringLiteral("picture");
    fields[1] = isoLocal(time);
    fields[2] = camera;
    fields[columns().size() - 2] = file;
    return joined(fields);
}

QString journalTime(const QDateTime& time) {
    return isoLocal(time);
}

bool appendJournalLine(const QString& line) {
    const QString path = journalPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(path, "cannot make its folder:", errno ? errno : EACCES);
    safefile::OpenResult opened = openForAppend(path);
    int createError = 0;
    if (opened.status == safefile::OpenResult::Missing) {
        createError = createWithHeader(path);
        opened = openForAppend(path);
    }
    // A header that could not be written leaves no file: say why.
    if (opened.status == safefile::OpenResult::Missing)
        return fail(path, "cannot open it:", createError ? createError : ENOENT);
    if (opened.status == safefile::OpenResult::Refused)
        return fail(path, "cannot open it:", opened.reason);
    const int fd = opened.fd;
    QByteArray bytes = line.toUtf8();
    if (opened.size == 0)
        bytes.prepend(journalHeader().toUtf8()); // emptied by hand: a header again
    ssize_t n;
    do
        n = g_write(fd, bytes.constData(), size_t(bytes.size()));
    while (n < 0 && errno == EINTR);
    const int error = n < 0 ? errno : ENOSPC;
    if (n > 0 && n < bytes.size()) {
        // Half a line would spoil the file for every reader: take it back.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end < n || ::ftruncate(fd, end - n) != 0)
            qCWarning(lcMeasure).noquote()
                << "measurement journal" << path << "ends in part of a line";
    }
    ::close(fd);
    if (n != bytes.size())
        return fail(path, "cannot write it:", error);
    return true;
}

JournalWriteCall setJournalWriteCall(JournalWriteCall call) {
    const JournalWriteCall old = g_write;
    g_write = call ? call : ::write;
    return old;
}

bool journalMeasurement(const TJournalMeasurement& m) {
    return appendJournalLine(journalMeasurementLine(m));
}

bool journalSavedPicture(const QString& fileName, const TJournalMeasurement* shown) {
    return appendJournalLine(journalPictureLine(QDateTime::currentDateTime(), currentCameraName(),
                                                QFileInfo(fileName).absoluteFilePath(), shown));
}

void setCameraNameProvider(std::function<QString()> provider) {
    cameraNameProvider() = std::move(provider);
}

QString currentCameraName() {
    return cameraNameProvider() ? cameraNameProvider()() : QString();
}
