// Once-per-cause notices to the operator through the main window's sink.
#include "measure/OperatorNotice.h"

#include <QSet>

namespace {
// Held inside a function, the sink is built on first use, so it does not depend on the order of
// static initialisation.
std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> s;
    return s;
}
QSet<QString>& shown() {
    static QSet<QString> causes;
    return causes;
}
} // namespace

bool noticeOnce(const QString& cause, const QString& text) {
    if (shown().contains(cause))
        return false;
    // The cause is recorded before the sink runs, so a sink that raises the same notice again
    // cannot recurse.
    shown().insert(cause);
    if (sink())
        sink()(text);
    return true;
}

void setOperatorNoticeSink(std::function<void(const QString&)> s) {
    sink() = std::move(s);
}

void forgetOperatorNotices() {
    shown().clear();
}
