// The main window asks for activation when a modal window of the program hides.
// Where the platform keeps activation to itself (Wayland) the compositor decides.
#include "focusreturn.h"

#include "platform/win/system.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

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
            if (main && main->isVisible() && !QApplication::activeModalWidget())
                main->activateWindow();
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
