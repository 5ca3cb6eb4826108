// MessageBox: the style bits pick the buttons and icon; the current host (a real
// Qt box, or a test's recorder) shows it and gives the button pressed.
#include "msgbox.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// A file name of hundreds of characters is one word the box cannot break: the box
// grew as wide as the screen and the name was cut at its edge. Such words keep their
// start and end (where a name differs) around an ellipsis; the whole text stays one
// click away under "Show Details".
constexpr qsizetype kLongestWord = 60;

QString shortenedWord(const QString& word) {
    if (word.size() <= kLongestWord)
        return word;
    // For the limit of 60 this keeps 29 characters from each end: a word of 100 becomes 29 + 1 +
    // 29 = 59, so a shortened word stays within the limit.
    const qsizetype keep = (kLongestWord - 1) / 2;
    return word.left(keep) + QChar(0x2026) + word.right(keep);
}

} // namespace

QString boxText(const QString& text) {
    QString shown;
    qsizetype start = 0;
    // Runs one step past the last character, so that the end of the text closes the last word as a
    // space would; the two checks against size() keep at() off that position.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace())
            continue;
        // Two separators in a row give an empty word here, which adds nothing, so line breaks and
        // runs of spaces come through unchanged.
        shown += shortenedWord(text.mid(start, i - start));
        if (i < text.size())
            shown += text.at(i);
        start = i + 1;
    }
    return shown;
}

namespace {

class QtMessageBoxHost : public MessageBoxHost {
public:
    int show(QWidget* owner, const QString& text, const QString& caption, UINT type,
             MessageBoxCloser* closer) override {
        QMessageBox box(owner);
        box.setWindowTitle(caption);
        const QString shown = boxText(text);
        box.setText(shown);
        if (shown != text)
            box.setDetailedText(text);
        switch (iconOfStyle(type)) {
        case MessageIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MessageIcon::None:
            break;
        }
        // The low four bits are one number, not separate flags; a value without a case here gets a
        // single OK button.
        switch (type & 0xF) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
        }
        // Comes after the buttons are set, because Qt looks for the default among the buttons the
        // box already has.
        if (type & MB_DEFBUTTON2) {
            const auto second = (type & 0xF) == MB_YESNO ? QMessageBox::No : QMessageBox::Cancel;
            box.setDefaultButton(second);
        }
        if (closer)
            closer->attach([&box] {
                // A box without an escape button refuses its close command.
                box.close();
                // Still visible means the close was refused; done() ends exec() anyway, and the
                // caller gets IDCANCEL even if the box has no Cancel button.
                if (box.isVisible())
                    box.done(QMessageBox::Cancel);
            });
        const int pressed = box.exec();
        // The attached function refers to the local box, so it must go before the box does;
        // isOpen() turns false here too.
        if (closer)
            closer->detach();
        switch (pressed) {
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return IDOK;
        }
    }
};

QtMessageBoxHost g_qtHost;
// Never null, since setMessageBoxHost puts the Qt host in place of null; MessageBox relies on that
// and calls it unchecked.
MessageBoxHost* g_host = &g_qtHost;

} // namespace

MessageIcon iconOfStyle(UINT type) {
    // Compared as a whole, not bit by bit: MB_ICONWARNING (0x30) contains the bits of both
    // MB_ICONERROR (0x10) and MB_ICONQUESTION (0x20). A type of 0x124 gives 0x20, a question.
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return MessageIcon::Error;
    case MB_ICONQUESTION:
        return MessageIcon::Question;
    case MB_ICONWARNING:
        return MessageIcon::Warning;
    case MB_ICONINFORMATION:
        return MessageIcon::Information;
    default:
        return MessageIcon::None;
    }
}

void MessageBoxCloser::close() {
    if (close_) {
        // Runs a copy, so the function survives a detach() or attach() that happens during the
        // call.
        const std::function<void()> closeBox = close_;
        closeBox();
    }
}

int MessageBox(HWND owner, const QString& text, const QString& caption, UINT type,
               MessageBoxCloser* closer) {
    return g_host->show(windowWidget(owner), text, caption, type, closer);
}

MessageBoxHost* setMessageBoxHost(MessageBoxHost* host) {
    MessageBoxHost* previous = g_host;
    g_host = host ? host : &g_qtHost;
    return previous;
}

MessageBoxRecorder::MessageBoxRecorder() : previous_(setMessageBoxHost(this)) {}

// Nested recorders must end in reverse order of their creation, or one puts back a host that is
// already gone.
MessageBoxRecorder::~MessageBoxRecorder() {
    setMessageBoxHost(previous_);
}

int MessageBoxRecorder::show(QWidget* owner, const QString& text, const QString& caption, UINT type,
                             MessageBoxCloser* closer) {
    boxes.push_back({text, caption, iconOfStyle(type), type, owner});
    // An index, not a reference: a box shown while this one is held open grows the vector and may
    // move its elements.
    const std::size_t index = boxes.size() - 1;
    ++openNow;
    mostOpen = std::max(mostOpen, openNow);
    if (holdOpen) {
        QEventLoop loop;
        bool closedByProgram = false;
        if (closer)
            closer->attach([&] {
                closedByProgram = true;
                loop.quit();
            });
        // The loop is the timer's context, so closing the box early drops the timer along with the
        // loop.
        QTimer::singleShot(*holdOpen, &loop, &QEventLoop::quit);
        if (whileOpen)
            QTimer::singleShot(0, &loop, [this, index] { whileOpen(index); });
        loop.exec();
        if (closer)
            closer->detach();
        boxes[index].closedByProgram = closedByProgram;
    }
    --openNow;
    // Read after the loop, so whileOpen can still change it; a box closed by the program returns
    // it too, and only closedByProgram tells the two apart.
    return answer;
}
