// TSaveDialog and its hosts. The Qt host shows each filter entry as
// "text (pattern)" and maps the chosen entry back to its 1-based index.
#include "savedialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Qt shows an entry as "text (patterns)", patterns separated by spaces. A text
// that already ends with its pattern in brackets ("JPG/JPEG(*.jpg)") is shown as
// it is, not with the pattern a second time.
QString shownFilterName(const TSaveDialog::FilterEntry& e) {
    // With pattern "*.jpg;*.jpeg", the text "JPG(*.jpg;*.jpeg)" is shown as "JPG(*.jpg *.jpeg)".
    const QString spaced = QString(e.pattern).replace(';', ' ');
    const QString text = e.text.trimmed();
    // The text may spell its pattern with semicolons or with spaces, so both forms are tried.
    for (const QString& own : {e.pattern, spaced}) {
        const QString bracketed = u'(' + own + u')';
        if (!own.isEmpty() && text.endsWith(bracketed))
            return text.chopped(bracketed.size()) + u'(' + spaced + u')';
    }
    return QStringLiteral("%1 (%2)").arg(e.text, spaced);
}

// Copies the dialog's fields into a new QFileDialog on each call and only returns the choice;
// storing it is left to Execute.
class QtSaveDialogHost : public SaveDialogHost {
public:
    std::optional<Answer> execute(QWidget* owner, const TSaveDialog& dialog) override {
        QFileDialog fd(owner, dialog.Title);
        fd.setAcceptMode(QFileDialog::AcceptSave);
        fd.setFileMode(QFileDialog::AnyFile);
        if (!dialog.OverwritePrompt)
            fd.setOption(QFileDialog::DontConfirmOverwrite);
        QStringList names;
        for (const auto& e : dialog.filterEntries())
            names << shownFilterName(e);
        if (!names.isEmpty()) {
            fd.setNameFilters(names);
            // An index outside the list is ignored, leaving the dialog's own initial filter
            // selected.
            const int i = dialog.FilterIndex - 1;
            if (i >= 0 && i < names.size())
                fd.selectNameFilter(names[i]);
        }
        // Comes before the file name, since an absolute FileName moves the dialog to its own
        // directory and should win.
        if (!dialog.InitialDir.isEmpty())
            fd.setDirectory(dialog.InitialDir);
        if (!dialog.FileName.isEmpty())
            fd.selectFile(dialog.FileName);
        if (fd.exec() != QDialog::Accepted || fd.selectedFiles().isEmpty())
            return std::nullopt;
        // indexOf gives -1 when nothing matches, so the answer's index is then 0; of two equal
        // entries the first is reported.
        return Answer{fd.selectedFiles().first(),
                      static_cast<int>(names.indexOf(fd.selectedNameFilter())) + 1};
    }
};

QtSaveDialogHost qtHost;
// Never null and not owned: an installed host must outlive its time as the current one.
SaveDialogHost* currentHost = &qtHost;

} // namespace

SaveDialogHost* setSaveDialogHost(SaveDialogHost* host) {
    // The built-in host is reported as null, and passing null back reinstalls it, so a caller can
    // restore whatever it got.
    SaveDialogHost* previous = currentHost == &qtHost ? nullptr : currentHost;
    currentHost = host ? host : &qtHost;
    return previous;
}

TSaveDialog::TSaveDialog(QObject* owner, const QString& name) : QObject(owner) {
    setObjectName(name);
}

std::vector<TSaveDialog::FilterEntry> TSaveDialog::filterEntries() const {
    std::vector<FilterEntry> entries;
    const QStringList parts = Filter.split('|');
    // Steps by pairs and drops an unpaired last part: "A|*.a|B" gives one entry. An empty Filter
    // splits into one part and gives none.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        entries.push_back({parts[i], parts[i + 1]});
    return entries;
}

bool TSaveDialog::Execute() {
    // A parent that is not a widget cannot own the dialog, so the active window stands in, which
    // may be null.
    QWidget* owner = qobject_cast<QWidget*>(parent());
    if (!owner)
        owner = QApplication::activeWindow();
    std::optional<SaveDialogHost::Answer> answer = currentHost->execute(owner, *this);
    if (!answer)
        return false;
    // With DefaultExt "jpg", "shot" becomes "shot.jpg", while "shot.v2" stays as it is because
    // "v2" counts as a suffix.
    QString name = answer->fileName;
    // A name typed without an extension gets the default one.
    if (!DefaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + DefaultExt;
    FileName = name;
    FilterIndex = answer->filterIndex;
    return true;
}

// Each instance remembers the host it replaced, so nested ones must be destroyed in reverse order.
ScriptedSaveDialog::ScriptedSaveDialog() : previous_(setSaveDialogHost(this)) {}

ScriptedSaveDialog::~ScriptedSaveDialog() {
    setSaveDialogHost(previous_);
}

void ScriptedSaveDialog::choose(const QString& fileName, int filterIndex) {
    answers_.push_back(Answer{fileName, filterIndex});
}

void ScriptedSaveDialog::cancel() {
    answers_.push_back(std::nullopt);
}

std::optional<SaveDialogHost::Answer> ScriptedSaveDialog::execute(QWidget*,
                                                                  const TSaveDialog& dialog) {
    // Recorded before the queue is looked at, so cancelled dialogs appear in shown as well.
    shown.push_back(
        {dialog.Filter, dialog.FilterIndex, dialog.FileName, dialog.DefaultExt, dialog.InitialDir});
    if (answers_.empty())
        return std::nullopt;
    const bool chosen = answers_.front().has_value();
    // Copied out first, as pop_front destroys the element.
    Answer a = chosen ? *answers_.front() : Answer{};
    answers_.pop_front();
    if (!chosen)
        return std::nullopt;
    return a;
}
