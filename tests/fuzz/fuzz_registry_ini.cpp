// registry.ini bytes through the file's format alone (no lock, no flush, no file of
// its own): its entries, the lines its reader would drop, and a change. A write the
// program makes (every line taken, every other entry kept) holds the changed value
// reads back as written. The input is the file; its last line is also the value.
#include "platform/win/inifile.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

const char* const kEntries[] = {"software/vorn/simpap/Left", "software/vorn/capture/Lens",
                                "software/vorn/form1/Width", "Version"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const inifile::Entries before = inifile::parse(bytes);
    QString line;
    const int notTaken = inifile::firstLineNotTaken(bytes, &line);
    FUZZ_CHECK(notTaken >= 0);
    FUZZ_CHECK(notTaken == 0 || notTaken <= bytes.count('\n') + 1);
    if (notTaken != 0)
        return 0; // never written over: nothing more to check
    const QString entry = QString::fromLatin1(kEntries[size % std::size(kEntries)]);
    const QString value = QString::fromUtf8(bytes.mid(bytes.lastIndexOf('\n') + 1));
    const QByteArray written = inifile::apply(bytes, {{inifile::Change::Set, entry, value}});
    FUZZ_CHECK(!written.isNull());
    const QList<inifile::Change> changes{{inifile::Change::Set, entry, value}};
    if (!inifile::keepsOthers(bytes, written, changes))
        return 0; // the write that would lose an entry is not made: nothing written over
    const inifile::Entries after = inifile::parse(written);
    FUZZ_CHECK(after.value(entry) == value);
    for (auto it = before.begin(); it != before.end(); ++it) {
        // The entry itself, and anything under it, is what changed.
        if (it.key() == entry || it.key().startsWith(entry + u'/') ||
            entry.startsWith(it.key() + u'/'))
            continue;
        FUZZ_CHECK(after.contains(it.key()));
        FUZZ_CHECK(after.value(it.key()) == it.value());
    }
    // What the program wrote itself is taken whole the next time.
    FUZZ_CHECK(inifile::firstLineNotTaken(written) == 0);
    return 0;
}
