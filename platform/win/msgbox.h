// Message boxes through a host: the default shows a real modal Qt box; tests install
// a recorder that keeps every box and answers it at once.
#pragma once

#include "messages.h"

#include <QString>

#include <memory>
#include <vector>

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

enum class MessageIcon { None, Error, Warning, Information, Question };

MessageIcon iconOfStyle(UINT type);

class MessageBoxHost {
public:
    virtual ~MessageBoxHost() = default;
    // Shows one box and returns the button pressed (IDOK ...).
    virtual int show(QWidget* owner, const QString& text, const QString& caption, UINT type) = 0;
};

// Shows a modal box owned by the window of `owner` (0: none). GUI thread only.
int MessageBox(HWND owner, const QString& text, const QString& caption, UINT type);

// Installs a host (null restores the Qt default); returns the previous one.
MessageBoxHost* setMessageBoxHost(MessageBoxHost* host);

// A host that records every box and answers with `answer` at once.
class MessageBoxRecorder : public MessageBoxHost {
public:
    struct Box {
        QString text;
        QString caption;
        MessageIcon icon;
        UINT type;
        QWidget* owner;
    };
    int answer = IDOK;
    std::vector<Box> boxes;

    // Installs itself for its lifetime.
    MessageBoxRecorder();
    ~MessageBoxRecorder() override;
    int show(QWidget* owner, const QString& text, const QString& caption, UINT type) override;

private:
    MessageBoxHost* previous_;
};
