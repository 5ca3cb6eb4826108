// The command line, handled before any window or display is needed: help, version
// and wrong options answer at once; Qt's own options are passed on to Qt.
#pragma once

#include <iosfwd>
#include <string>

// Exit statuses of the program.
inline constexpr int ExitOk = 0;
inline constexpr int ExitNoCamera = 1;  // the microscope camera was not found
inline constexpr int ExitUsage = 2;     // a wrong option or argument
inline constexpr int ExitNoDisplay = 3; // no display to open the window on

enum class CommandLineAction { Run, Help, Version, UsageError };

struct CommandLineRequest {
    CommandLineAction action = CommandLineAction::Run;
    std::string error; // for UsageError: what was wrong
};

// What the arguments ask for. Qt's own options (-platform NAME, -style NAME,
// -reverse, ...) are left for Qt; anything else that is not ours is an error.
CommandLineRequest parseCommandLine(int argc, const char* const* argv);

// The text --help prints.
std::string usageText();

// Answers help, version and wrong options on `out` and `err` and returns the exit
// status; returns -1 when the program should go on and open its window.
int answerCommandLine(int argc, const char* const* argv, const std::string& version,
                      std::ostream& out, std::ostream& err);
