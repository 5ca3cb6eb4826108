// Tick counter, command-line splitting and starting programs without a shell.
#include "platform/win/system.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

// Exercises the Windows-style calls for ticks, command lines, program starts, screen size and file
// checks against exact expected results. Three of the tests install a process-wide replacement
// (tick source, launch handler, screen size) and hand back an empty one before they end, because
// it would otherwise stay in force for later tests. Where a result arrives with time, as with the
// real clock or a started script, the test polls through waitUntil instead of sleeping for a fixed
// time.
TEST(GetTickCount, ReplaceableSourceAndRealClockAdvances) {
    DWORD fake = 0xFFFFFFF0u;
    setTickCountSource([&] { return fake; });
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
    fake += 0x20; // wraps
    EXPECT_EQ(GetTickCount(), 0x10u);
    setTickCountSource({});
    DWORD a = GetTickCount();
    // Unsigned subtraction gives the elapsed ticks even across a wrap: from 0xFFFFFFFF to 1 is 2.
    EXPECT_TRUE(testsupport::waitUntil([&] { return GetTickCount() - a >= 2; }));
}

TEST(SplitCommandLine, FollowsThePlatformQuotingRules) {
    struct Case {
        const char* line;
        QStringList args;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {R"("C:\Program Files\p.exe" /x "a b")", {R"(C:\Program Files\p.exe)", "/x", "a b"}},
        {R"(p a\\\"b)", {"p", R"(a\"b)"}}, // 3 backslashes + quote: one backslash, literal quote
        {R"(p "a\\" b)", {"p", R"(a\)", "b"}}, // 2 backslashes + quote: one backslash, quote closes
        {R"(p a\b c\\d)", {"p", R"(a\b)", R"(c\\d)"}},
        {R"(p "")", {"p", ""}},
        {R"(p "a""b")", {"p", R"(a"b)"}},
        {R"(p x"y z"w)", {"p", "xy zw"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
}

TEST(WinExec, StartsAScriptFromAFolderWithSpacesWithExactArguments) {
    const QString dir = testsupport::freshTempDir("win exec/with spaces");
    const QString out = dir + "/args.out";
    const QString script = dir + "/print args.sh";
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes its arguments to a temporary name and renames it when done, so the
        // wait below can't see a half-written file.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"$0.tmp\"\n"
                "mv \"$0.tmp\" \"" +
                out.toLocal8Bit() + "\"\n");
        // Closing flushes the script and gives up the write handle; Linux refuses to execute a
        // file still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString line = "\"" + script + "\" /prefetch:0 \"a b\" c\\\"d $HOME ;rm";
    EXPECT_GT(WinExec(line, SW_SHOWNORMAL), 31u);
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(out); }));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // $HOME and ;rm arrive as plain text; a shell would have expanded the one and run the other.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "/prefetch:0|a b|c\"d|$HOME|;rm|");
}

TEST(WinExec, ReportsProgramsThatCannotStart) {
    EXPECT_EQ(WinExec("", SW_SHOW), 0u);
    EXPECT_LE(WinExec("/nonexistent/folder/player.exe /Play", SW_SHOW), 31u);
    EXPECT_LE(WinExec("no-such-program-anywhere-xyz", SW_SHOW), 31u);
    QStringList seen;
    setWinExecHandler([&](const QString& line, UINT) {
        seen << line;
        return 33u;
    });
    EXPECT_EQ(WinExec("recorded \"line\"", SW_SHOW), 33u);
    // The handler holds a reference to the local list, so it must be gone before this test
    // returns.
    setWinExecHandler({});
    EXPECT_EQ(seen, QStringList{"recorded \"line\""});
}

TEST(ScreenSize, OverrideAndDefault) {
    EXPECT_TRUE(screenSize().isValid());
    setScreenSizeOverride(QSize(1024, 768));
    EXPECT_EQ(screenSize(), QSize(1024, 768));
    setScreenSizeOverride({});
    // The running test binary is a file that surely exists; a folder must not count as one.
    EXPECT_TRUE(FileExists(QCoreApplication::applicationFilePath()));
    EXPECT_FALSE(FileExists(QDir::tempPath()));
}
