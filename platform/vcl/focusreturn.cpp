// The main window asks for activation when a modal window of the program hides.
// Where the platform keeps activation to itself (Wayland) the compositor decides.
#include "focusreturn.h"

#include "platform/win/system.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Under X11 with no window manager, the focus of a closed window falls back to the
// root window, and Qt's own request can come too late: it carries the time of the
// last event Qt saw, which the server ignores as older than that fall-back. So when
// nothing of any use has the focus, it is given to the window as of now.
void focusFromRoot(QWidget* window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!reply)
        return;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    if (focus != XCB_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus != root)
        return;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window->winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(c);
}

class FocusReturn final : public QObject {
public:
    explicit FocusReturn(QWidget* mainWindow) : QObject(mainWindow), main_(mainWindow) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || !window->isModal() || window == main_)
            return false;
        // After the hide is through, so the window system sees the closed window
        // go first and the focus request second.
        QTimer::singleShot(0, main_, [main = main_] {
            if (!main || !main->isVisible() || QApplication::activeModalWidget())
                return;
            main->activateWindow();
            focusFromRoot(main);
        });
        return false;
    }

private:
    QPointer<QWidget> main_;
};

} // namespace

void returnFocusAfterModals(QWidget* mainWindow) {
    if (!mainWindow || !platformPlacesWindows())
        return;
    qApp->installEventFilter(new FocusReturn(mainWindow));
}
