// MessageBox: the style bits pick the buttons and icon; the current host (a real
// Qt box, or a test's recorder) shows it and gives the button pressed.
#include "msgbox.h"

#include <QMessageBox>
#include <QWidget>

namespace {

class QtMessageBoxHost : public MessageBoxHost {
public:
    int show(QWidget* owner, const QString& text, const QString& caption, UINT type) override {
        QMessageBox box(owner);
        box.setWindowTitle(caption);
        box.setText(text);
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
        switch (box.exec()) {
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
MessageBoxHost* g_host = &g_qtHost;

} // namespace

MessageIcon iconOfStyle(UINT type) {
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

int MessageBox(HWND owner, const QString& text, const QString& caption, UINT type) {
    return g_host->show(windowWidget(owner), text, caption, type);
}

MessageBoxHost* setMessageBoxHost(MessageBoxHost* host) {
    MessageBoxHost* previous = g_host;
    g_host = host ? host : &g_qtHost;
    return previous;
}

MessageBoxRecorder::MessageBoxRecorder() : previous_(setMessageBoxHost(this)) {}

MessageBoxRecorder::~MessageBoxRecorder() {
    setMessageBoxHost(previous_);
}

int MessageBoxRecorder::show(QWidget* owner, const QString& text, const QString& caption,
                             UINT type) {
    boxes.push_back({text, caption, iconOfStyle(type), type, owner});
    return answer;
}
