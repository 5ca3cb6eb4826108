// Browse dialog hosts: Qt's own file and folder dialogs by default, a script in tests.
#include "BrowseDialogs.h"

#include <QFileDialog>

namespace {

// Sends each browse request to the installed host, or to the static Qt-backed one while g_host is
// null. A script host installs itself on construction and puts back the host it replaced on
// destruction, so nested scripts must end in reverse order. Both kinds of host report a cancel as
// an empty optional. The installed host is a bare global pointer, neither owned nor locked.
class QtBrowseDialogs : public BrowseDialogHost {
public:
    std::optional<QString> openFile(QWidget* owner, const OpenFileRequest& r) override {
        const QStringList filters = qtNameFilters(r.Filter);
        // Gives an empty string for an index outside the list, so a FilterIndex of 0 (looked up as
        // -1) preselects no filter.
        QString selected = filters.value(r.FilterIndex - 1);
        QString start = r.InitialDir;
        if (!r.FileName.isEmpty())
            start = start.isEmpty() ? r.FileName : start + '/' + r.FileName;
        const QString name =
            QFileDialog::getOpenFileName(owner, r.Title, start, filters.join(";;"), &selected);
        if (name.isEmpty())
            return std::nullopt;
        return name;
    }
    std::optional<QString> selectDirectory(QWidget* owner, const DirectoryRequest& r) override {
        const QString dir = QFileDialog::getExistingDirectory(owner, r.Title, r.InitialDir);
        if (dir.isEmpty())
            return std::nullopt;
        return dir;
    }
};

QtBrowseDialogs g_default;

// The next scripted answer; a cancel when the script has run out.
std::optional<QString> takeAnswer(std::deque<std::optional<QString>>& answers) {
    if (answers.empty() || !answers.front().has_value()) {
        // A scripted cancel is used up like any other answer; an exhausted script has nothing to
        // pop.
        if (!answers.empty())
            answers.pop_front();
        return std::nullopt;
    }
    QString chosen = *answers.front();
    answers.pop_front();
    return std::optional<QString>(std::in_place, std::move(chosen));
}
BrowseDialogHost* g_host = nullptr;

} // namespace

BrowseDialogHost* setBrowseDialogHost(BrowseDialogHost* host) {
    BrowseDialogHost* previous = g_host;
    g_host = host;
    return previous;
}

BrowseDialogHost& currentBrowseDialogHost() {
    return g_host ? *g_host : g_default;
}

QStringList qtNameFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split('|');
    // Steps over description and pattern pairs; a last part without a partner is dropped, so
    // "A|*.a|B" yields one filter and an empty string none.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            patterns << (pattern == "*.*" ? QStringLiteral("*") : pattern);
        }
        // Both places are filled in one pass, so a "%2" inside a description stays literal.
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(' '));
    }
    return out;
}

BrowseDialogScript::BrowseDialogScript() : previous_(setBrowseDialogHost(this)) {}

BrowseDialogScript::~BrowseDialogScript() {
    setBrowseDialogHost(previous_);
}

std::optional<QString> BrowseDialogScript::openFile(QWidget* owner, const OpenFileRequest& r) {
    fileRequests.push_back(r);
    owners.push_back(owner);
    return takeAnswer(fileAnswers);
}

std::optional<QString> BrowseDialogScript::selectDirectory(QWidget* owner,
                                                           const DirectoryRequest& r) {
    directoryRequests.push_back(r);
    // Shared by both dialog kinds in call order, so its indexes match fileRequests or
    // directoryRequests only when one kind is used.
    owners.push_back(owner);
    return takeAnswer(directoryAnswers);
}
