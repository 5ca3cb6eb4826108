// The handler binder: every widget, action and timer of a form may carry dynamic
// string properties named after its events (OnClick, OnTimer, OnMouseDown, ...)
// whose values name methods of the form (Q_SLOTS or Q_INVOKABLE). Binding
// connects clicked / triggered / timeout and dispatches mouse, key, show, hide and
// close events through event filters, with the handler shapes below. Exceptions
// raised by a handler go to Application->HandleException. GUI thread only.
//
//   OnClick, OnDblClick, OnTimer, OnShow, OnHide, OnResize, OnChange:
//                 void X(QObject* Sender)
//   OnMouseDown, OnMouseUp:
//                 void X(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
//   OnMouseMove:  void X(QObject* Sender, TShiftState Shift, int X, int Y)
//   OnKeyDown, OnKeyUp:
//                 void X(QObject* Sender, WORD& Key, TShiftState Shift)  (Key := 0 eats it)
//   OnClose:      void X(QObject* Sender, TCloseAction& Action)
//
// Mouse positions are in the sender's own pixels. A form whose "KeyPreview"
// property is true sees every key meant for it or its focused widget in its own
// OnKeyDown / OnKeyUp first.
#pragma once

#include "forms.h"
#include "input.h"

#include <QStringList>

class QWidget;

// Binds the handler properties of the form and of every object it owns. Returns
// one entry "Component.OnEvent=Handler" for each name that matches no method of
// the right shape (or an event this binder does not know); empty when all bound.
// Bind a form once.
QStringList bindHandlers(QWidget* form);
