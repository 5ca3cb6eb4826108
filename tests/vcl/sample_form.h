// A small form for the binder tests: a button, an action, a timer, an image, an
// edit, handlers of every shape, and a record of each call.
#pragma once

#include "platform/vcl/binder.h"
#include "platform/vcl/exceptions.h"
#include "platform/vcl/image.h"
#include "platform/vcl/timer.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>

// Offers a form whose controls name their event handlers in string properties, with slots of the
// same names that log each call. The constructor only sets these properties and connects nothing
// itself. Each slot appends a Call to the shared list, which tests read directly or through count
// and last. Tests steer the replies beforehand through eatKey, closeAction and onButton.
class SampleForm : public QWidget {
    Q_OBJECT
public:
    struct Call {
        QString handler;
        QObject* sender;
        // Stays -1 for events that carry no mouse button, such as moves and key presses.
        int button = -1;
        TShiftState shift = {};
        int x = 0, y = 0;
        WORD key = 0;
    };
    // Grows in the order the handlers run, so it also shows which event came first.
    std::vector<Call> calls;
    // Keys the form's key handler eats (sets to 0).
    WORD eatKey = 0;
    // FormClose copies this into its Action argument, so a test sets it before closing the form.
    TCloseAction closeAction = caHide;
    std::function<void()> onButton; // runs inside Button1Click

    QPushButton* Button1;
    QAction* Freeze1;
    TTimer* Timer1;
    TImage* Image1;
    QLineEdit* Edit1;

    SampleForm() {
        resize(300, 200);
        Button1 = new QPushButton("Go", this);
        Button1->setObjectName("Button1");
        Button1->setGeometry(0, 0, 60, 20);
        Button1->setProperty("OnClick", "Button1Click");
        Freeze1 = new QAction("&Freeze", this);
        Freeze1->setObjectName("Freeze1");
        Freeze1->setProperty("OnClick", "Freeze1Click");
        Timer1 = new TTimer(this, "Timer1");
        // Kept off so that no tick enters the record until a test enables the timer; the 10 ms
        // interval then keeps the wait short.
        Timer1->SetEnabled(false);
        Timer1->SetInterval(10);
        Timer1->setProperty("OnTimer", "Timer1Timer");
        Image1 = new TImage(this);
        Image1->setObjectName("Image1");
        Image1->setGeometry(10, 30, 200, 150);
        Image1->setProperty("OnMouseDown", "Image1MouseDown");
        Image1->setProperty("OnMouseUp", "Image1MouseUp");
        Image1->setProperty("OnMouseMove", "Image1MouseMove");
        Edit1 = new QLineEdit(this);
        Edit1->setObjectName("Edit1");
        Edit1->setGeometry(220, 0, 70, 20);
        setObjectName("SampleForm");
        setProperty("OnKeyDown", "FormKeyDown");
        setProperty("OnShow", "FormShow");
        setProperty("OnClose", "FormClose");
        setProperty("KeyPreview", true);
    }

public Q_SLOTS:
    void Button1Click(QObject* Sender) {
        // Recorded before onButton runs, so the call is in the list even when onButton throws.
        calls.push_back({"Button1Click", Sender});
        if (onButton)
            onButton();
    }
    void Freeze1Click(QObject* Sender) { calls.push_back({"Freeze1Click", Sender}); }
    void Timer1Timer(QObject* Sender) { calls.push_back({"Timer1Timer", Sender}); }
    void Image1MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        calls.push_back({"Image1MouseDown", Sender, Button, Shift, X, Y});
    }
    void Image1MouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        calls.push_back({"Image1MouseUp", Sender, Button, Shift, X, Y});
    }
    void Image1MouseMove(QObject* Sender, TShiftState Shift, int X, int Y) {
        calls.push_back({"Image1MouseMove", Sender, -1, Shift, X, Y});
    }
    void FormKeyDown(QObject* Sender, WORD& Key, TShiftState Shift) {
        // The key is stored before it may be cleared, so the record shows the key as it arrived.
        // With eatKey left at 0, no real key is changed.
        calls.push_back({"FormKeyDown", Sender, -1, Shift, 0, 0, Key});
        if (Key == eatKey)
            Key = 0;
    }
    void FormShow(QObject* Sender) { calls.push_back({"FormShow", Sender}); }
    void FormClose(QObject* Sender, TCloseAction& Action) {
        calls.push_back({"FormClose", Sender});
        Action = closeAction;
    }

public:
    int count(const QString& handler) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Call& c : calls)
            n += c.handler == handler;
        return n;
    }
    // Searches from the newest call back and gives null when the handler never ran. The pointer
    // leads into calls, so a further recorded call can invalidate it; read it before triggering
    // more events.
    const Call* last(const QString& handler) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->handler == handler)
                return &*it;
        return nullptr;
    }
};
