// Message boxes through a host: the default shows a real modal Qt box; tests install
// a recorder that keeps every box and answers it at once.
#pragma once

#include "messages.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
// The second button (No, Cancel) is the one Enter presses.
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

enum class MessageIcon { None, Error, Warning, Information, Question };

MessageIcon iconOfStyle(UINT type);

// Lets the code that opened a box close it while the box still waits for the
// operator, for a box whose message has stopped being true. GUI thread only.
class MessageBoxCloser {
public:
    MessageBoxCloser() = default;
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    bool isOpen() const { return static_cast<bool>(close_); }
    // Closes the open box as its close command does (MessageBox returns the answer of
    // its escape button, IDOK for an MB_OK box); nothing when no box is open.
    void close();

    // For hosts: what closes the box while it is open, and its end.
    void attach(std::function<void()> closeBox) { close_ = std::move(closeBox); }
    void detach() { close_ = nullptr; }

private:
    std::function<void()> close_;
};

// The text a box shows: words (file names) longer than 60 characters shortened in
// the middle, so the box keeps a sane width; the whole text is its details.
QString boxText(const QString& text);

class MessageBoxHost {
public:
    virtual ~MessageBoxHost() = default;
    // Shows one box and returns the button pressed (IDOK ...). While the box is open,
    // `closer` (when given) can close it.
    virtual int show(QWidget* owner, const QString& text, const QString& caption, UINT type,
                     MessageBoxCloser* closer) = 0;
};

// Shows a modal box owned by the window of `owner` (0: none). GUI thread only.
int MessageBox(HWND owner, const QString& text, const QString& caption, UINT type,
               MessageBoxCloser* closer = nullptr);

// Installs a host (null restores the Qt default); returns the previous one.
MessageBoxHost* setMessageBoxHost(MessageBoxHost* host);

// A host that records every box and answers with `answer`: at once, or, with
// `holdOpen` set, after keeping the box open that long in a local event loop as a
// real box does (the program may close it earlier through its closer).
class MessageBoxRecorder : public MessageBoxHost {
public:
    struct Box {
        QString text;
        QString caption;
        MessageIcon icon;
        UINT type;
        QWidget* owner;
        bool closedByProgram = false; // closed through its closer, not answered
    };
    int answer = IDOK;
    std::vector<Box> boxes;
    std::optional<std::chrono::milliseconds> holdOpen;
    // Called inside each held box's loop once it is open (its index in `boxes`).
    std::function<void(std::size_t)> whileOpen;
    int openNow = 0;  // boxes open at this moment
    int mostOpen = 0; // the most ever open at once

    // Installs itself for its lifetime.
    MessageBoxRecorder();
    ~MessageBoxRecorder() override;
    int show(QWidget* owner, const QString& text, const QString& caption, UINT type,
             MessageBoxCloser* closer) override;

private:
    MessageBoxHost* previous_;
};
