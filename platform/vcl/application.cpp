// The application object. The quit request is a queued call so that it is taken
// up in order with everything posted before it; the input hook filters only what
// the window system delivers to windows, which is each event once.
#include "application.h"

#include "exceptions.h"
#include "formfonts.h"
#include "input.h"
#include "platform/win/msgbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

TApplication* TApplication::instance() {
    static QPointer<TApplication> instance;
    if (!instance)
        instance = new TApplication(); // owned by the QApplication
    return instance;
}

TApplication::TApplication() : QObject(QCoreApplication::instance()) {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // Normally in place since the application started; a missing face is worth a
    // line on the log, as the forms' texts would be clipped.
    vcl::installFormFonts();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        vcl::checkFormFonts();
}

QString TApplication::Title() const {
    if (!title_.isEmpty())
        return title_;
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void TApplication::Terminate() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            terminated_ = true;
            // exit, not quit: quitting would first close the windows.
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

int TApplication::Run() {
    if (terminated_)
        return 0;
    return QCoreApplication::exec();
}

QString TApplication::messageOf(const std::exception& e) {
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message;
    return QString::fromLocal8Bit(e.what());
}

void TApplication::ShowException(const std::exception& e) {
    MessageBox(0, messageOf(e), Title(), MB_OK | MB_ICONERROR);
}

void TApplication::HandleException(QObject* sender) {
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    } catch (...) {
        const Exception unknown(QStringLiteral("Unknown exception"));
        if (OnException)
            OnException(sender, unknown);
        else
            ShowException(unknown);
    }
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
    if (!OnMessage || !event->spontaneous() || !watched->isWindowType())
        return false;
    TMsg msg;
    msg.receiver = watched;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Alt combinations are system keys, not key-down messages.
        if (key->modifiers().testFlag(Qt::AltModifier))
            return false;
        msg.message = WM_KEYDOWN;
        msg.wParam = virtualKeyOf(*key);
        msg.time = static_cast<DWORD>(key->timestamp());
    } else if (event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint p = mouse->position().toPoint();
        msg.message = WM_MOUSEMOVE;
        msg.lParam = static_cast<LPARAM>((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16));
        msg.time = static_cast<DWORD>(mouse->timestamp());
    } else {
        return false;
    }
    bool handled = false;
    callHandled(this, [&] { OnMessage(msg, handled); });
    return handled;
}

void callHandled(QObject* sender, const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        Application->HandleException(sender);
    }
}
