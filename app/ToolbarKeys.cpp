// Enter on a focused toolbar button clicks it at once. Only the press counts: the
// Enter that closes the measurement view is still held when the focus comes back
// to the toolbar, and its repeats and release must not press Preview.
#include "ToolbarKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

ToolbarKeys::ToolbarKeys(QWidget* window, const QList<QAbstractButton*>& buttons)
    : QObject(window), window_(window) {
    for (QAbstractButton* button : buttons)
        button->installEventFilter(this);
    // The style draws a focus frame only in a window that was worked by keys.
    window_->setAttribute(Qt::WA_KeyboardFocusChange);
}

bool ToolbarKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        window_->setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // With Shift, Ctrl or Alt it is another command's key, not the button's.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button && button->isEnabled() && !key->isAutoRepeat())
        button->click();
    return true;
}
