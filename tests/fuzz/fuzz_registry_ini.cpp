// registry.ini bytes through the registry: value names of the program's keys, a
// read of each listed name, and a write. Every listed name reads back, a value
// written reads back as written, and a write leaves the other values as they read
// before. The input is the file; its last line is also the value written.
#include "platform/win/registry.h"
#include "tests/fuzz/fuzz_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <utility>

namespace {

const char* const kKeys[] = {"software\\vorn", "Software\\Vorn\\capture\\Fm_showStretch",
                             "software\\vorn\\Form1"};
const char* const kNames[] = {"Version", "Left", "Top", "Width", "Height", "WindowState", "Lens"};

using Values = std::map<std::pair<QString, QString>, QString>;

Values readAll() {
    Values values;
    for (const char* key : kKeys)
        for (const QString& name : registry::valueNames(QString::fromLatin1(key))) {
            const auto value = registry::readString(QString::fromLatin1(key), name);
            FUZZ_CHECK(value.has_value());
            values[{QString::fromLatin1(key), name}] = *value;
        }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // In memory where there is such a folder: the registry flushes every write.
    static QTemporaryDir dir(QDir("/dev/shm").exists()
                                 ? QStringLiteral("/dev/shm/fuzz-registry-XXXXXX")
                                 : QDir::tempPath() + "/fuzz-registry-XXXXXX");
    static int round = 0;
    // A new file each time: the settings cache knows files by name, size and time.
    const QString path = dir.path() + QStringLiteral("/registry-%1.ini").arg(++round);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    registry::setFilePath(path);

    const Values before = readAll();
    const QString key = QString::fromLatin1(kKeys[size % std::size(kKeys)]);
    const QString name = QString::fromLatin1(kNames[(size / 3) % std::size(kNames)]);
    const QString value = QString::fromUtf8(bytes.mid(bytes.lastIndexOf('\n') + 1));
    if (registry::writeString(key, name, value)) {
        FUZZ_CHECK(registry::readString(key, name) == value);
        FUZZ_CHECK(registry::valueNames(key).contains(name));
        const Values after = readAll();
        for (const auto& [where, old] : before) {
            if (QString::compare(where.first, key, Qt::CaseInsensitive) == 0 &&
                where.second == name)
                continue;
            const auto now = after.find(where);
            FUZZ_CHECK(now != after.end());
            FUZZ_CHECK(now->second == old);
        }
    }
    registry::setFilePath(QString());
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".lock"));
    return 0;
}
