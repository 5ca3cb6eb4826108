// The program's options and the Qt options it lets through. Written without Qt:
// it runs before the application object, which aborts when there is no display.
#include "CommandLine.h"

#include <ostream>
#include <string_view>

namespace {

// Options that QGuiApplication, QApplication and the X11 platform plugin take
// from the command line on Linux, with or without a second leading dash.
constexpr std::string_view QtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "title",         "icon",   "name",
    "visual"};
constexpr std::string_view QtFlags[] = {"reverse", "widgetcount", "sync",
                                        "nograb",  "dograb",      "testability"};
// Given as -option=value.
constexpr std::string_view QtJoinedOptions[] = {"style=", "stylesheet=", "qmljsdebugger="};

// Taking the array by reference lets the compiler deduce its length, so the tables can grow
// without a count to maintain. The whole name must match.
template <std::size_t N> bool isOneOf(std::string_view name, const std::string_view (&names)[N]) {
    for (std::string_view n : names)
        if (name == n)
            return true;
    return false;
}

// Something must follow the equals sign: "style=fusion" passes, while "style=" alone is reported
// as an unknown option.
bool isJoinedQtOption(std::string_view name) {
    for (std::string_view prefix : QtJoinedOptions)
        if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

} // namespace

// Reads the arguments from left to right and stops at the first wrong one, so an error wins over a
// --help given before it. Help and version are only noted on the way and decided at the end.
// argv[0], the program's name, is skipped.
CommandLineRequest parseCommandLine(int argc, const char* const* argv) {
    CommandLineRequest request;
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty argument, because a string_view must not be built from
        // a null pointer; it is then reported as unexpected.
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        if (arg == "-v" || arg == "--version") {
            version = true;
            continue;
        }
        // The length is tested first, so arg[0] exists. Refusing "", "-" and "--" here also
        // guarantees that the name below still has a character once its dashes are gone.
        if (arg.size() < 2 || arg[0] != '-' || arg == "--") {
            request.action = CommandLineAction::UsageError;
            request.error = "unexpected argument '" + std::string(arg) + "'";
            return request;
        }
        // Qt reads --name as -name.
        std::string_view name = arg.substr(1);
        // One further dash at most is removed: "--sync" becomes "sync", but "---sync" becomes
        // "-sync" and is unknown.
        if (name.front() == '-')
            name.remove_prefix(1);
        if (isOneOf(name, QtFlags) || isJoinedQtOption(name))
            continue;
        // "-style fusion" comes here and takes two arguments; "-style=fusion" was already accepted
        // above as one.
        if (isOneOf(name, QtOptionsWithValue)) {
            if (i + 1 >= argc) {
                request.action = CommandLineAction::UsageError;
                request.error = "option '" + std::string(arg) + "' needs a value";
                return request;
            }
            // The value is skipped unseen, whatever it looks like: in "-title --help" the second
            // word is the title and no help is printed.
            ++i;
            continue;
        }
        request.action = CommandLineAction::UsageError;
        request.error = "unknown option '" + std::string(arg) + "'";
        return request;
    }
    // Help comes before version when both are given, in either order.
    if (help)
        request.action = CommandLineAction::Help;
    else if (version)
        request.action = CommandLineAction::Version;
    return request;
}

// The exit statuses, option names and USB ids in this text are written out by hand and have to
// follow any change to the constants and tables they describe.
std::string usageText() {
    return R"(Usage: capture [OPTION] [QT-OPTION...]
Live picture, freezing and length measurement for a measuring microscope's
USB camera (USB ids 055F:C211 or 055F:C212).

Options:
  -h, --help      print this help and exit
  -v, --version   print the version and exit
Qt's own options work as in any Qt program, for example -platform NAME,
-display DISPLAY, -geometry WxH+X+Y, -style NAME, -reverse.

Environment:
  CAPTURE_SIMULATED_CAMERAS  simulated cameras offered after any real ones,
                             comma-separated: microscope, microscope-c212,
                             webcam, yuy2-only, unconvertible, dv
  QT_LOGGING_RULES           log messages on standard error, for example
                             "capture.app.info=true" (start-up and saves) or
                             "capture.*.debug=true" (everything)
  QT_QPA_PLATFORM            the window system: xcb (X11) or wayland
  XDG_CONFIG_HOME            per-user settings (default ~/.config)
  XDG_DATA_HOME              measurement journal (default ~/.local/share)

Files:
  set.ini beside the program   caption and calibration; installed as
                               /etc/capture/set.ini
  $XDG_CONFIG_HOME/capture/registry.ini     per-user settings
  $XDG_DATA_HOME/capture/measurements.csv   measurement journal

Exit status: 0 normally, 1 when the microscope camera was not found,
2 for a wrong option or argument, 3 when no display can be opened.
See capture(1).
)";
}

// -1 lies outside the program's exit statuses 0 to 3, so a caller can tell "go on" from an answer.
// Requested help goes to out; after a usage error the message and the same help go to err, which
// keeps out free for real output.
int answerCommandLine(int argc, const char* const* argv, const std::string& version,
                      std::ostream& out, std::ostream& err) {
    const CommandLineRequest request = parseCommandLine(argc, argv);
    switch (request.action) {
    case CommandLineAction::Run:
        return -1;
    case CommandLineAction::Help:
        out << usageText();
        return ExitOk;
    case CommandLineAction::Version:
        out << "capture " << version << '\n';
        return ExitOk;
    case CommandLineAction::UsageError:
        err << "capture: " << request.error << '\n' << usageText();
        return ExitUsage;
    }
    // Each action returns inside the switch; this line serves only a value outside the
    // enumeration.
    return -1;
}
