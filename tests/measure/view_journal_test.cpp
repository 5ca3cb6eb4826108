// The measurement journal: the line Enter keeps (lens, points, lengths, scale and
// its source), CSV quoting read back by a strict reader, the header written once,
// and journals that cannot be written costing nothing but one warning.
#include "view_fixture.h"

#include "measure/MeasureJournal.h"
#include "measure/OperatorNotice.h"
#include "tests/support/journal_reader.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using journaltest::readJournal;
using journaltest::WarningLog;
using viewtest::ViewTest;

class JournalTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        previousData = qgetenv("XDG_DATA_HOME");
        data = testsupport::freshTempDir("journal-data");
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        setCameraNameProvider([] { return QStringLiteral("Bench \"B\", left"); });
    }
    void TearDown() override {
        setCameraNameProvider({});
        // A test may leave the folder read-only, also when an assertion ends it early, so write
        // access is given back here.
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_DATA_HOME", previousData);
        ViewTest::TearDown();
    }
    // Follows data, so it names the right file even after a test has switched to another folder.
    QString journal() const { return data + "/capture/measurements.csv"; }
    // A measurement from a to b with the lens, kept with Enter.
    void measureAndKeep(QRadioButton* TFm_showStretch::*lens, QPoint a, QPoint b) {
        // Each call opens a new view, since Enter closes the one it is pressed in.
        open();
        (view.get()->*lens)->setChecked(true);
        view->ApplyLens();
        key(Qt::Key_M);
        click(a);
        click(b);
        key(Qt::Key_Return);
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_EQ(view->result(), mrOk);
    }

    QByteArray previousData;
    QString data;
};

TEST_F(JournalTest, EnterKeepsTheMeasurementWithItsLensScaleAndSource) {
    // The distance is the root of 303² + 4² = 91825, about 303.03, which the journal keeps as 303
    // whole pixels. The length is worked out from that truncated number: 303 * 0.3 / 153.6 =
    // 0.591797 mm.
    measureAndKeep(&TFm_showStretch::jr250, QPoint(100, 100), QPoint(403, 104));
    // A 3-4-5 triangle, so the length is exactly 5 pixels and truncation changes nothing.
    measureAndKeep(&TFm_showStretch::jr50, QPoint(10, 20), QPoint(13, 24));
    ASSERT_TRUE(journalSavedPicture(data + "/result, \"final\".jpg"));

    const journaltest::Journal j = readJournal(journal());
    ASSERT_TRUE(j.wellFormed) << j.problem.toStdString();
    // Two measurements and one picture; the header is not among the rows.
    ASSERT_EQ(j.rows.size(), 3u);
    const QStringList& first = j.rows[0];
    EXPECT_EQ(first[0], "measurement");
    EXPECT_EQ(first[2], "Bench \"B\", left");
    EXPECT_EQ(first[3], "110X");
    EXPECT_EQ(first[4], "1024x768");
    EXPECT_EQ(first.mid(5, 4), QStringList({"100", "100", "403", "104"}));
    EXPECT_EQ(first[9], "303"); // 303.03 truncated
    EXPECT_EQ(first[10], QString::number(303 * 0.3 / 153.6, 'f', 6));
    // The scale is compared as a number, so it must be written with enough digits to read back as
    // the same double.
    EXPECT_DOUBLE_EQ(first[11].toDouble(), 0.3 / 153.6);
    EXPECT_EQ(first[12], "built-in");
    EXPECT_EQ(first[13], "");
    EXPECT_EQ(j.rows[1][3], "50X");
    EXPECT_EQ(j.rows[1][9], "5");
    EXPECT_EQ(j.rows[1][10], QString::number(5 / 153.6, 'f', 6));
    const QStringList& picture = j.rows[2];
    EXPECT_EQ(picture[0], "picture");
    EXPECT_EQ(picture[2], "Bench \"B\", left");
    EXPECT_EQ(picture[13], data + "/result, \"final\".jpg");
    for (const QStringList& row : j.rows) {
        const QDateTime time = QDateTime::fromString(row[1], Qt::ISODate);
        EXPECT_TRUE(time.isValid()) << row[1].toStdString();
        EXPECT_LT(qAbs(time.secsTo(QDateTime::currentDateTime())), 60);
    }
}

TEST_F(JournalTest, FieldsWithCommasQuotesAndLineBreaksAreQuoted) {
    // Quotes appear only where the text needs them, inner quotes are doubled, and line breaks stay
    // as they are inside the quotes. An empty text stays an empty field without quotes.
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {{"plain", "plain"},
                 {"", ""},
                 {"a,b", "\"a,b\""},
                 {"say \"hi\"", "\"say \"\"hi\"\"\""},
                 {"two\nlines", "\"two\nlines\""},
                 {"cr\rhere", "\"cr\rhere\""}};
    for (const Case& c : cases)
        EXPECT_EQ(csvField(QString::fromUtf8(c.text)), QString::fromUtf8(c.field)) << c.text;
}

TEST_F(JournalTest, OnlyACompletedMeasurementIsKeptAndWithTheLensItIsBurnedInWith) {
    open();
    view->jr250->setChecked(true);
    view->ApplyLens();
    key(Qt::Key_M);
    click(QPoint(100, 100)); // the second point never comes
    key(Qt::Key_Return);
    // Not even a header is written when there is no measurement to keep.
    EXPECT_FALSE(QFile::exists(journal()));

    open();
    view->jr250->setChecked(true);
    view->ApplyLens();
    key(Qt::Key_M);
    click(QPoint(100, 100));
    click(QPoint(200, 100));
    // The lens panel is hidden when a view opens, so it is shown before one of its buttons is
    // clicked.
    view->JvPanel1->show();
    QTest::mouseClick(view->jr650, Qt::LeftButton); // after the result: it follows
    key(Qt::Key_Return);
    const journaltest::Journal j = readJournal(journal());
    ASSERT_EQ(j.rows.size(), 1u);
    EXPECT_EQ(j.rows[0][3], "200X");
    // The journal takes the lens in force at Enter: 100 pixels give 0.084635 mm with jr650, where
    // jr250 would have given 0.195313.
    EXPECT_EQ(j.rows[0][10], QString::number(100 * 0.13 / 153.6, 'f', 6));
}

TEST_F(JournalTest, HeaderIsWrittenOnceAndAgainIntoAnEmptiedFile) {
    ASSERT_TRUE(appendJournalLine("a\n"));
    ASSERT_TRUE(appendJournalLine("b\n"));
    QFile f(journal());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), journalHeader().toUtf8() + "a\nb\n");
    f.close();
    // The file now exists with no content, so the header must depend on the file being empty and
    // not on its being absent.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.close();
    ASSERT_TRUE(appendJournalLine("c\n"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), journalHeader().toUtf8() + "c\n");
    // Nothing is left behind beside it.
    EXPECT_EQ(QDir(data + "/capture").entryList(QDir::Files | QDir::Hidden),
              QStringList{"measurements.csv"});
}

struct UnwritableCase {
    const char* name;
    // Gets the fresh data folder and makes the journal below it impossible to write.
    std::function<void(const QString& data)> spoil;
    bool needsNonRoot; // permissions do not stop the superuser
};

TEST_F(JournalTest, AJournalThatCannotBeWrittenCostsOnlyOneWarning) {
    const UnwritableCase cases[] = {
        {"read-only data folder",
         [](const QString& d) { QFile::setPermissions(d, QFile::ReadOwner | QFile::ExeOwner); },
         true},
        {"read-only journal",
         [](const QString& d) {
             QDir().mkpath(d + "/capture");
             QFile f(d + "/capture/measurements.csv");
             f.open(QIODevice::WriteOnly);
             f.close();
             f.setPermissions(QFile::ReadOwner);
         },
         true},
        {"capture is a file",
         [](const QString& d) {
             // An ordinary file takes the name the journal's folder needs, so the folder cannot be
             // created, not even by root.
             QFile f(d + "/capture");
             f.open(QIODevice::WriteOnly);
         },
         false},
        {"journal is a folder",
         [](const QString& d) { QDir().mkpath(d + "/capture/measurements.csv"); }, false},
        {"data folder in /proc", [](const QString&) { qputenv("XDG_DATA_HOME", "/proc"); }, false},
    };
    for (const UnwritableCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0)
            continue;
        // Each case starts from its own folder, so the damage done by one cannot reach the next.
        data = testsupport::freshTempDir("journal-unwritable");
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        c.spoil(data);
        WarningLog log("capture.measure");
        measureAndKeep(&TFm_showStretch::jr50, QPoint(100, 100), QPoint(200, 100));
        EXPECT_FALSE(view->isVisible()); // the view closed as always
        // The closed view still exists and keeps its result: 100 / 153.6 = 0.6510 mm.
        EXPECT_EQ(view->JvLabel8->text(), "(  0.6510     mm)");
        EXPECT_TRUE(boxes.boxes.empty());
        ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
        EXPECT_TRUE(log.lines[0].contains("measurements.csv")) << log.lines[0].toStdString();
        // Called after the warnings are counted, so this second failure has no part in the single
        // warning expected above.
        EXPECT_FALSE(journalSavedPicture(data + "/x.jpg"));
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// A new journal whose header cannot be written (a full disk; here a file size limit
// of 0, which fails the same write) is reported with that write's reason, not as
// a missing file; the operator sees it once.
TEST_F(JournalTest, ANewJournalThatCannotBeWrittenNamesTheRealReason) {
    // A notice is shown once per process, so one already given by an earlier test would keep this
    // one from appearing.
    forgetOperatorNotices();
    QStringList shown;
    setOperatorNoticeSink([&](const QString& text) { shown << text; });
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit none = old;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
    // without special rights.
    none.rlim_cur = 0;
    // By default this signal ends the process; ignored, it lets the write fail with EFBIG instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    WarningLog log("capture.measure");
    // The results are stored and checked later, because with the limit at 0 a failure message sent
    // to a file could not be written either.
    const bool first = appendJournalLine("a\n");
    const bool second = appendJournalLine("b\n");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    // The sink refers to the local list, so it is removed before the list goes out of scope.
    setOperatorNoticeSink({});
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    // Both attempts are logged, but the operator is told only once.
    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_TRUE(log.lines[0].contains(std::strerror(EFBIG))) << log.lines[0].toStdString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(std::strerror(EFBIG))) << shown[0].toStdString();
    EXPECT_FALSE(QFile::exists(journal()));
}

} // namespace
