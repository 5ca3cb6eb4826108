// The keyboard on the main window's toolbar: Enter and keypad Enter press the
// focused button as Space does, at the key's press and never on its auto-repeat, and
// the focused button shows its focus frame from the start, not only after a Tab.
#pragma once

#include <QList>
#include <QObject>

class QAbstractButton;
class QWidget;

class ToolbarKeys : public QObject {
public:
    // Watches the buttons of `window` (its child objects, as is this filter).
    ToolbarKeys(QWidget* window, const QList<QAbstractButton*>& buttons);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
};
