// Qt keys and modifiers to virtual-key codes and shift states.
#include "input.h"

#include <QKeyEvent>

// Translates Qt's keys, modifiers and buttons into the codes that handlers receive, keeping no
// state between calls. The overload taking an event asks this one first and turns to the event's
// text only when the answer is 0. Ranges of consecutive keys are computed by offset, the rest go
// through the switch.
WORD virtualKeyOf(int key, Qt::KeyboardModifiers modifiers, quint32 /*nativeScanCode*/) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<WORD>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Qt gives both digit blocks the same key, so only the modifier tells them apart: 5 on the
        // keypad becomes 0x65, on the main block '5' (0x35).
        if (modifiers.testFlag(Qt::KeypadModifier))
            return static_cast<WORD>(VK_NUMPAD0 + (key - Qt::Key_0));
        return static_cast<WORD>('0' + (key - Qt::Key_0));
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<WORD>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; the direction is left to the shift state.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    // Shifted digits of the main block (US layout) keep the digit's code.
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    case Qt::Key_Asterisk:
        // Shift+8 and the keypad's multiply key both arrive as this key, so the modifier decides.
        return modifiers.testFlag(Qt::KeypadModifier) ? 0x6A : '8';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_ParenRight:
        return '0';
    default:
        return 0;
    }
}

WORD virtualKeyOf(const QKeyEvent& event) {
    WORD vk = virtualKeyOf(event.key(), event.modifiers(), event.nativeScanCode());
    if (vk == 0) {
        // Some layouts report a letter only through its text.
        const QString text = event.text();
        // The range is tested after upper-casing, so "q" gives 'Q' while "é" becomes U+00C9, lies
        // beyond 'Z' and leaves 0.
        if (text.size() == 1 && text[0].isLetter() && text[0].toUpper().unicode() >= 'A' &&
            text[0].toUpper().unicode() <= 'Z')
            vk = text[0].toUpper().unicode();
    }
    return vk;
}

// Combines held modifiers and buttons into one set; ssDouble is never set here, as neither
// argument tells of a double click.
TShiftState shiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s;
    if (modifiers.testFlag(Qt::ShiftModifier))
        s |= ssShift;
    if (modifiers.testFlag(Qt::AltModifier))
        s |= ssAlt;
    if (modifiers.testFlag(Qt::ControlModifier))
        s |= ssCtrl;
    if (buttons.testFlag(Qt::LeftButton))
        s |= ssLeft;
    if (buttons.testFlag(Qt::RightButton))
        s |= ssRight;
    if (buttons.testFlag(Qt::MiddleButton))
        s |= ssMiddle;
    return s;
}

TMouseButton mouseButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        // Also the answer for Qt::NoButton, which Qt reports for mouse moves.
        return mbLeft;
    }
}
