// The command line before any window: help, version, wrong options and arguments,
// and Qt's own options let through to Qt.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// Runs argument lists through parseCommandLine, which sorts them into an action, and through
// answerCommandLine, which writes its reply to the streams it is given and returns a status. The
// parameterised test takes its rows from the table below, and the CommandLineAnswer tests go
// through answer(), which hands both streams back as strings. Both ways put the program's name in
// front of the arguments first.
struct ArgsCase {
    const char* name;
    std::vector<const char*> args; // after the program's name
    CommandLineAction action;
};

void PrintTo(const ArgsCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLine, AsksForWhatTheArgumentsSay) {
    const ArgsCase& c = GetParam();
    // Slot 0 holds the program's name as in main(), so {"-v", "-h"} is parsed with a count of 3.
    // No null pointer ends this array; the count is its bound.
    std::vector<const char*> argv{"capture"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLineRequest request = parseCommandLine(int(argv.size()), argv.data());
    EXPECT_EQ(request.action, c.action) << request.error;
    // An error text is there exactly when the action is UsageError, so a caller may go by either.
    EXPECT_EQ(request.error.empty(), c.action != CommandLineAction::UsageError);
}

using A = CommandLineAction;
// A wrong option wins over an earlier --help, but "--bogus" after -qwindowtitle is that option's
// value and is not judged. The joined form depends on the option: -style=fusion passes,
// -platform=offscreen does not. The last argument makes the test names, which must be unique.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    testing::Values(
        ArgsCase{"none", {}, A::Run}, ArgsCase{"help_long", {"--help"}, A::Help},
        ArgsCase{"help_short", {"-h"}, A::Help},
        ArgsCase{"version_long", {"--version"}, A::Version},
        ArgsCase{"version_short", {"-v"}, A::Version},
        ArgsCase{"help_wins_over_version", {"-v", "-h"}, A::Help},
        ArgsCase{"unknown_long", {"--bogus"}, A::UsageError},
        ArgsCase{"unknown_short", {"-x"}, A::UsageError},
        ArgsCase{"unknown_after_help", {"--help", "--bogus"}, A::UsageError},
        ArgsCase{"operand", {"picture.jpg"}, A::UsageError},
        ArgsCase{"double_dash", {"--"}, A::UsageError}, ArgsCase{"lone_dash", {"-"}, A::UsageError},
        ArgsCase{"qt_platform", {"-platform", "offscreen"}, A::Run},
        ArgsCase{"qt_platform_two_dashes", {"--platform", "offscreen"}, A::Run},
        ArgsCase{"qt_value_is_not_an_option", {"-qwindowtitle", "--bogus"}, A::Run},
        ArgsCase{"qt_display_and_geometry", {"-display", ":1", "-geometry", "640x480"}, A::Run},
        ArgsCase{"qt_session", {"-session", "1234abcd"}, A::Run},
        ArgsCase{"qt_style_joined", {"-style=fusion", "-reverse"}, A::Run},
        ArgsCase{"qt_option_then_version", {"-platform", "offscreen", "--version"}, A::Version},
        ArgsCase{"qt_option_without_value", {"-platform"}, A::UsageError},
        ArgsCase{"joined_form_of_a_plain_qt_option", {"-platform=offscreen"}, A::UsageError}),
    [](const testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

struct Answer {
    int status;
    std::string out, err;
};

Answer answer(std::vector<const char*> args) {
    args.insert(args.begin(), "capture");
    std::ostringstream out, err;
    // The version is passed in, so the expected text does not change with the program's real one.
    const int status = answerCommandLine(int(args.size()), args.data(), "1.2.3", out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLineAnswer, VersionPrintsNameAndVersion) {
    const Answer a = answer({"--version"});
    EXPECT_EQ(a.status, ExitOk);
    EXPECT_EQ(a.out, "capture 1.2.3\n");
    EXPECT_EQ(a.err, "");
}

TEST(CommandLineAnswer, HelpPrintsUsageWithOptionsEnvironmentAndFiles) {
    const Answer a = answer({"-h"});
    EXPECT_EQ(a.status, ExitOk);
    EXPECT_EQ(a.err, "");
    // Searching backwards from position 0 can match only at the very start, so this is a "begins
    // with" check.
    EXPECT_EQ(a.out.rfind("Usage: capture", 0), 0u);
    for (const char* word : {"--help", "--version", "-platform", "CAPTURE_SIMULATED_CAMERAS",
                             "QT_LOGGING_RULES", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "/etc/capture/set.ini", "measurements.csv", "Exit status"})
        EXPECT_NE(a.out.find(word), std::string::npos) << word;
}

TEST(CommandLineAnswer, WrongOptionGoesToStandardErrorWithStatusTwo) {
    const Answer a = answer({"--bogus"});
    EXPECT_EQ(a.status, ExitUsage);
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err.rfind("capture: unknown option '--bogus'\nUsage: capture", 0), 0u) << a.err;
}

TEST(CommandLineAnswer, NothingToAnswerLetsTheProgramGoOn) {
    const Answer a = answer({"-platform", "xcb"});
    // A status of -1 means that nothing was answered and the caller should go on to start the
    // program.
    EXPECT_EQ(a.status, -1);
    EXPECT_EQ(a.out + a.err, "");
}

} // namespace
