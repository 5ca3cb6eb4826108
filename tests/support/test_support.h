// Helpers shared by the tests: waiting on a condition while the GUI thread's
// event loop runs, temporary folders and the names of table cases.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// Runs the event loop until pred() holds or the deadline passes; the last pred().
bool waitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds deadline = std::chrono::seconds(5));

// Runs the event loop for the given time (posted messages get delivered).
void pumpEvents(std::chrono::milliseconds span = std::chrono::milliseconds(0));

// A folder under the test's private temporary root, created empty.
QString freshTempDir(const QString& name);

// A table case's text as a test name: every character but a letter or digit is '_'.
std::string caseName(std::string text);

} // namespace testsupport
