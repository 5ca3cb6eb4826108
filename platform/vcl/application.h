// The application object: title, the message loop's start and end (Terminate
// posts the quit request), the default exception box, and the
// OnMessage hook that sees the program's own key presses and mouse movements as
// the window system hands them to its windows. Reached through the global
// `Application`. GUI thread only; needs a QApplication.
#pragma once

#include "platform/types/types.h"
#include "platform/win/messages.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

// One input message as the hook sees it. For WM_KEYDOWN wParam is the
// virtual-key code; for WM_MOUSEMOVE lParam holds the client position (x in the
// low word, y in the high word).
struct TMsg {
    QObject* receiver = nullptr; // the window Qt delivered it to
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
};

using TMessageEvent = std::function<void(TMsg& Msg, bool& Handled)>;
using TExceptionEvent = std::function<void(QObject* Sender, const std::exception& E)>;

class TApplication : public QObject {
    Q_OBJECT
public:
    // The one instance, made on first use and owned by the QApplication.
    static TApplication* instance();

    // The program file's name without extension unless set.
    QString Title() const;
    void SetTitle(const QString& title) { title_ = title; }

    // True once the quit request was taken from the queue.
    bool Terminated() const { return terminated_; }
    // Posts the quit request: the running loop ends when it takes it up, and Run
    // returns at once if it comes afterwards. Windows are not closed first.
    void Terminate();
    // Handles the events that are waiting, then returns.
    // Runs the message loop until the quit request; returns its exit code.
    int Run();

    // The current exception (call inside a catch block) goes to OnException when
    // assigned, else to ShowException.
    void HandleException(QObject* sender);
    // The default box: the message, the application's title, an error icon.
    void ShowException(const std::exception& e);
    // The text a box shows for an exception.
    static QString messageOf(const std::exception& e);

    TMessageEvent OnMessage;
    TExceptionEvent OnException;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TApplication();
    QString title_;
    bool terminated_ = false;
};

// `Application->Terminate()` and friends, spelled as the program's code calls them.
struct ApplicationAccess {
    TApplication* operator->() const { return TApplication::instance(); }
    operator TApplication*() const { return TApplication::instance(); }
};
inline constexpr ApplicationAccess Application{};

// Runs `fn`; an exception it raises goes to Application->HandleException, as it
// does for every handler called from the message loop.
void callHandled(QObject* sender, const std::function<void()>& fn);
