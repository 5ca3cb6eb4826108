// set.ini: line endings, first match, names without regard to case, values as
// written, and the unreadable-file error text.
#include "app/SetIniFile.h"
#include "app/Unit2.h"

#include "platform/vcl/exceptions.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Checks how TSetIniFile turns bytes into lines and values, and which files it refuses to load.
// The table cases and the decoding tests go through fromBytes and never touch the disk; the load
// tests write into a fresh temporary folder and read back by path. Lookup takes the first line
// whose name matches and returns everything after its first equals sign. The last test covers the
// missing-camera text of Unit2.
struct IniCase {
    const char* name;
    QByteArray file;
    const char* key;
    QString expected;
};

void PrintTo(const IniCase& c, std::ostream* os) {
    *os << c.name;
}

class SetIniLookup : public testing::TestWithParam<IniCase> {};

TEST_P(SetIniLookup, YieldsTheValueOfTheFirstMatchingLine) {
    const IniCase& c = GetParam();
    // A missing key and an empty value both compare equal to "", so value() alone does not tell
    // them apart.
    EXPECT_EQ(TSetIniFile::fromBytes(c.file).value(QString::fromLatin1(c.key)), c.expected);
}

// Only letter case is forgiven in names: "h50 " with a space is another name, and spaces in the
// value stay. The first match wins even when its value is empty, so "Caption=late" is not reached.
// In mixed_endings the CR after the CRLF ends an empty line of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetIniLookup,
    testing::Values(IniCase{"plain", "h50=0.95mm\r\nw50=1.00mm\r\n", "w50", "1.00mm"},
                    IniCase{"capitals_in_name", "H50=2um\r\n", "h50", "2um"},
                    IniCase{"capitals_in_key", "caption=Scope\r\n", "Caption", "Scope"},
                    IniCase{"space_before_equals", "h50 =2um\r\n", "h50", ""},
                    IniCase{"space_before_name", " h50=2um\r\n", "h50", ""},
                    IniCase{"value_keeps_spaces", "h50= 2 um \r\n", "h50", " 2 um "},
                    IniCase{"value_keeps_later_equals", "Caption=a=b=c\n", "Caption", "a=b=c"},
                    IniCase{"first_of_two_wins", "w110=first\nW110=second\n", "w110", "first"},
                    IniCase{"missing_key_is_empty", "h50=1\n", "Caption", ""},
                    IniCase{"empty_value", "Caption=\nCaption=late\n", "Caption", ""},
                    IniCase{"line_without_equals_ignored", "h200\nh200=x\n", "h200", "x"},
                    IniCase{"lf_endings", "a=1\nh200=0.12mm\nb=2", "h200", "0.12mm"},
                    IniCase{"cr_endings", "a=1\rh200=0.12mm\rb=2", "h200", "0.12mm"},
                    IniCase{"mixed_endings", "a=1\r\n\rh200=0.12mm\n", "h200", "0.12mm"},
                    IniCase{"last_line_unterminated", "a=1\r\nw200=0.13mm", "w200", "0.13mm"},
                    IniCase{"other_names_only", "h5=1\nh500=2\n", "h50", ""},
                    IniCase{"empty_file", "", "h50", ""}),
    [](const testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

TEST(SetIniFile, SplitsAtEachKindOfLineEnd) {
    // CR LF counts as one line end; taken as two, it would put an empty line between a and b.
    EXPECT_EQ(TSetIniFile::fromBytes("a\r\nb\nc\rd").lines(), QStringList({"a", "b", "c", "d"}));
    // The text ends with a line end, and nothing after it counts as a line: two entries, not
    // three.
    EXPECT_EQ(TSetIniFile::fromBytes("a\r\n\r\n").lines(), QStringList({"a", ""}));
}

// The operator's own characters: UTF-8 as written by today's editors (with or
// without a byte order mark), Windows-1252 as written by older ones.
TEST(SetIniFile, ReadsUtf8AndWindows1252) {
    const QString micro = QString::fromUtf8("\xC2\xB5m");
    // The file is read as UTF-8 only if all of it is valid UTF-8. A lone B5 is not, so it is read
    // as the micro sign of Windows-1252. Some literals are split after an escape because a
    // following letter such as e or C is a hex digit and would be taken into the escape.
    const struct {
        const char* name;
        QByteArray file;
        const char* key;
        QString expected;
    } cases[] = {
        {"utf-8", "h50=0.95\xC2\xB5m\r\n", "h50", "0.95" + micro},
        {"utf-8 with bom", "\xEF\xBB\xBFh50=\xC2\xB5m\r\nw50=1\r\n", "h50", micro},
        {"bom before caption",
         "\xEF\xBB\xBF"
         "Caption=Scope \xE2\x82\xAC\r\n",
         "Caption", QString::fromUtf8("Scope \xE2\x82\xAC")},
        {"windows-1252", "h50=0.95\xB5m\r\n", "h50", "0.95" + micro},
        {"windows-1252 high row", "Caption=\x80 \x93x\x94 \x99\r\n", "Caption",
         QString::fromUtf8("\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x84\xA2")},
        {"windows-1252 latin letters",
         "Caption=Gr\xF6\xDF"
         "e \xE9\r\n",
         "Caption",
         QString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                           "e \xC3\xA9")},
        // One byte that is not UTF-8 makes the whole file Windows-1252.
        {"mixed is windows-1252", "h50=\xC2\xB5m\r\nw50=\xB5m\r\n", "h50",
         QString::fromUtf8("\xC3\x82\xC2\xB5m")},
    };
    for (const auto& c : cases) {
        // All cases share the same lines of code, so the trace is what names the failing one.
        SCOPED_TRACE(c.name);
        const TSetIniFile ini = TSetIniFile::fromBytes(c.file);
        EXPECT_EQ(ini.value(QString::fromLatin1(c.key)).toStdU16String(),
                  c.expected.toStdU16String());
        // Nothing of the byte order mark is left in front of the first name.
        EXPECT_FALSE(ini.lines().value(0).startsWith(QChar(0xFEFF)));
    }
}

TEST(SetIniFile, PathIsBesideTheProgram) {
    // The last part of the program's path is replaced by set.ini. A program in the root folder
    // must give "/set.ini", with a single slash.
    EXPECT_EQ(setIniPath("/opt/capture/bin/capture"), "/opt/capture/bin/set.ini");
    EXPECT_EQ(setIniPath("/capture"), "/set.ini");
}

TEST(SetIniFile, LoadsAFileFromDisk) {
    const QString dir = testsupport::freshTempDir("setini-load");
    QFile f(dir + "/set.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Caption=Scope 7\r\nh50=0.95mm\r\n");
    // Closing flushes the buffered text; load() opens the file by name and would otherwise not see
    // it all.
    f.close();
    const TSetIniFile ini = TSetIniFile::load(dir + "/set.ini");
    // Both keys are asked for in another letter case than the file uses, so the lookup rule is
    // checked on a loaded file too.
    EXPECT_EQ(ini.value("caption"), "Scope 7");
    EXPECT_EQ(ini.value("H50"), "0.95mm");
}

TEST(SetIniFile, UnreadableFileRaisesTheFileOpenText) {
    const QString dir = testsupport::freshTempDir("setini-missing");
    // Nodes of the test's own in its own folder: a FIFO blocked start-up in open(), a
    // device that never ends was read until memory ran out.
    const QString fifo = dir + "/fifo.ini";
    // Opening a FIFO for reading waits for a writer, and there is none here, so load() has to find
    // out the kind of file before a blocking open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir + "/zero-like.ini";
    // Making a device node usually needs privileges. Where it is refused, haveDevice stays false
    // and the two cases that depend on the node are passed over.
    const bool haveDevice =
        ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    // The link is made even when the node is not, since a symbolic link needs no existing target.
    // Its case expects the reason of the target, so the link must be followed before the kind is
    // judged.
    const QString toDevice = dir + "/link-to-device.ini";
    ASSERT_TRUE(QFile::link(device, toDevice));
    // 50 MB of "Caption=" and nothing: a sparse file, refused for its size unread.
    const QString huge = dir + "/huge.ini";
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Caption=");
        // Growing the file this way writes no data: it becomes 50 << 20 = 52428800 bytes long, far
        // above the 1048576 named in the expected text.
        ASSERT_TRUE(f.resize(50 << 20));
    }
    const struct {
        QString path;
        QString reason;
        bool needsDevice;
    } cases[] = {
        {dir + "/set.ini", "No such file or directory", false},
        {dir, "Is a directory", false},
        {fifo, "It is a FIFO, not a regular file", false},
        {device, "It is a character device, not a regular file", true},
        {toDevice, "It is a character device, not a regular file", true},
        {huge, "It is larger than 1048576 bytes", false},
    };
    for (const auto& c : cases) {
        if (c.needsDevice && !haveDevice) {
            // Prints and goes on, because GTEST_SKIP would leave the whole test and drop the cases
            // still to come.
            std::printf("[ skipped  ] %s: mknod is not allowed here\n", qPrintable(c.path));
            continue;
        }
        try {
            TSetIniFile::load(c.path);
            // Reached only when load() returns normally. An exception of a type that EFOpenError
            // does not cover passes the catch and fails the test through googletest.
            ADD_FAILURE() << "no exception for " << c.path.toStdString();
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message, QString("Cannot open file \"%1\". %2").arg(c.path, c.reason));
        }
    }
    // Refusing the FIFO must not remove it or put another file in its place.
    EXPECT_TRUE(QFileInfo(fifo).exists());
}

TEST(Unit2, AssignsTheMissingCameraText) {
    // Emptied first, so the text found afterwards can only come from the call and not from an
    // earlier assignment.
    DeviceMissingText.clear();
    assignDeviceMissingText();
    EXPECT_EQ(DeviceMissingText, "Cannot find Vorn machine, application will be closed.");
}

} // namespace
