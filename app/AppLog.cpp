// The logging category of the program (start-up, main window, saves), and the filter
// that makes the log levels cumulative for the program's own categories.
#include "app/AppLog.h"

#include <cstring>

Q_LOGGING_CATEGORY(lcApp, "capture.app", QtWarningMsg)

namespace {
QLoggingCategory::CategoryFilter qtFilter = nullptr;

void cumulativeLevels(QLoggingCategory* category) {
    if (qtFilter)
        qtFilter(category);
    if (std::strncmp(category->categoryName(), "capture.", 8) == 0 && category->isDebugEnabled())
        category->setEnabled(QtInfoMsg, true);
}
} // namespace

void installLogLevelFilter() {
    // Installing twice would chain the filter to itself.
    static const bool installed = [] {
        qtFilter = QLoggingCategory::installFilter(cumulativeLevels);
        return true;
    }();
    (void)installed;
}
