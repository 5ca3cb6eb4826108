// Log rules as the README gives them: a debug rule for the program's categories turns
// on info too; and a set.ini that cannot be read is named on the log.
#include "app/AppLog.h"
#include "app/SetIniFile.h"

#include "platform/vcl/exceptions.h"
#include "tests/support/journal_reader.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace {

// Both categories start at warning level, so info and debug output appear only through a rule. The
// first lies outside the capture prefix, the second inside it.
Q_LOGGING_CATEGORY(lcOther, "other.part", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMeasureLike, "capture.measure.test", QtWarningMsg)

struct RulesCase {
    const char* name;
    const char* rules;
    // The expected switches; appInfo applies to lcApp and lcMeasureLike alike.
    bool appDebug, appInfo, otherInfo;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of RulesCase;
// without it a failure prints raw bytes.
void PrintTo(const RulesCase& c, std::ostream* os) {
    *os << c.name;
}

class LogRules : public testing::TestWithParam<RulesCase> {
protected:
    void SetUp() override { installLogLevelFilter(); }
    // Filter rules are global to the process, so they are emptied before other tests run.
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

TEST_P(LogRules, ShowWhatTheySay) {
    const RulesCase& c = GetParam();
    // Qt applies new rules to existing categories at once, so the checks below already see them.
    QLoggingCategory::setFilterRules(QString::fromLatin1(c.rules));
    EXPECT_EQ(lcApp().isDebugEnabled(), c.appDebug);
    EXPECT_EQ(lcApp().isInfoEnabled(), c.appInfo);
    EXPECT_EQ(lcMeasureLike().isInfoEnabled(), c.appInfo);
    EXPECT_TRUE(lcApp().isWarningEnabled());
    EXPECT_EQ(lcOther().isInfoEnabled(), c.otherInfo);
}

// In the case "everything" the rule names only debug, yet info is expected too. The case names
// become test names, which allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, LogRules,
    testing::Values(RulesCase{"none", "", false, false, false},
                    RulesCase{"everything", "capture.*.debug=true", true, true, false},
                    RulesCase{"info_only", "capture.*.info=true", false, true, false},
                    RulesCase{"one_category_debug",
                              "capture.app.debug=true\n"
                              "capture.measure.test.debug=true",
                              true, true, false},
                    RulesCase{"all_levels", "capture.*=true", true, true, false},
                    // Other categories keep Qt's own meaning of a debug rule.
                    RulesCase{"other_debug", "other.*.debug=true", false, false, false}),
    [](const testing::TestParamInfo<RulesCase>& info) { return std::string(info.param.name); });

TEST(SetIniLog, AFileThatCannotBeReadIsNamedWithTheReason) {
    const QString dir = testsupport::freshTempDir("setini-log");
    journaltest::WarningLog log("capture.app");
    // The fresh folder holds no set.ini, which gives the first reason; the folder's own path gives
    // the second.
    EXPECT_THROW(TSetIniFile::load(dir + "/set.ini"), EFOpenError);
    EXPECT_THROW(TSetIniFile::load(dir), EFOpenError);
    // Fatal on a mismatch, because the lines below index into the list.
    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_EQ(log.lines[0], "cannot read set.ini " + dir + "/set.ini - No such file or directory");
    EXPECT_EQ(log.lines[1], "cannot read set.ini " + dir + " - Is a directory");
}

} // namespace
