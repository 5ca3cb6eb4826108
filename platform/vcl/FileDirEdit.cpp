// File-name and folder edits with a browse button. The button takes no focus, so
// tabbing moves from edit to edit as in the form's tab order.
#include "FileDirEdit.h"

#include "BrowseDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QToolButton>

// Keeps a square button inside the right end of a line edit and turns a click or Alt+Down into the
// derived class's DoClick. That builds a request from the current text and asks the current browse
// host, with the top-level window as owner. A choice is written to the edit before AfterDialog is
// emitted, so handlers see the new text; a cancel changes and emits nothing. The edit gets native
// separators, while the signal carries the host's path unchanged.
TFileDirEdit::TFileDirEdit(QWidget* parent) : QLineEdit(parent), button_(new QToolButton(this)) {
    button_->setObjectName("BrowseButton");
    button_->setText(QStringLiteral("..."));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCursor(Qt::ArrowCursor);
    connect(button_, &QToolButton::clicked, this, [this] { DoClick(); });
    placeButton();
}

void TFileDirEdit::placeButton() {
    // At height 24 the side is 20 and the right text margin 22, so text stops where the button
    // begins.
    const int side = qMax(1, height() - 4);
    button_->setGeometry(width() - side - 2, 2, side, side);
    setTextMargins(0, 0, side + 2, 0);
}

void TFileDirEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeButton();
}

void TFileDirEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        DoClick();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

TFilenameEdit::TFilenameEdit(QWidget* parent) : TFileDirEdit(parent) {}

QString TFilenameEdit::FileName() const {
    const QString t = text().trimmed();
    // The size test keeps a lone quote, which both starts and ends the text, from counting as a
    // pair.
    if (t.size() >= 2 && t.startsWith('"') && t.endsWith('"'))
        return t.mid(1, t.size() - 2);
    return text();
}

void TFilenameEdit::SetFileName(const QString& name) {
    setText(name);
}

bool TFilenameEdit::DoClick() {
    OpenFileRequest request;
    request.Title = DialogTitle;
    request.Filter = Filter;
    request.FilterIndex = FilterIndex;
    request.InitialDir = InitialDir;
    const QString current = FileName();
    if (!current.isEmpty()) {
        const QFileInfo info(current);
        // A bare name resolves against the working directory, which normally exists; requiring a
        // '/' keeps InitialDir for it.
        if (info.dir().exists() && current.contains('/'))
            request.InitialDir = info.absolutePath();
        request.FileName = info.fileName();
    }
    const auto chosen = currentBrowseDialogHost().openFile(window(), request);
    if (!chosen)
        return false;
    SetFileName(QDir::toNativeSeparators(*chosen));
    Q_EMIT AfterDialog(*chosen);
    return true;
}

TDirectoryEdit::TDirectoryEdit(QWidget* parent) : TFileDirEdit(parent) {}

bool TDirectoryEdit::DoClick() {
    DirectoryRequest request;
    request.Title = DialogText;
    request.InitialDir = text().trimmed().isEmpty() ? InitialDir : text().trimmed();
    const auto chosen = currentBrowseDialogHost().selectDirectory(window(), request);
    if (!chosen)
        return false;
    setText(QDir::toNativeSeparators(*chosen));
    Q_EMIT AfterDialog(*chosen);
    return true;
}
