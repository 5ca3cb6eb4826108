// Keyboard and mouse as handlers receive them: virtual-key codes, the shift state
// and mouse buttons, converted from Qt's events. Letters arrive as the code of the
// upper-case letter whatever Shift and Caps Lock say.
#pragma once

#include "platform/types/types.h"

#include <QFlags>
#include <Qt>

class QKeyEvent;

enum TShiftFlag {
    ssShift = 0x1,
    ssAlt = 0x2,
    ssCtrl = 0x4,
    ssLeft = 0x8,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40
};
Q_DECLARE_FLAGS(TShiftState, TShiftFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

enum TMouseButton { mbLeft, mbRight, mbMiddle };

inline constexpr WORD VK_BACK = 0x08;
inline constexpr WORD VK_TAB = 0x09;
inline constexpr WORD VK_RETURN = 0x0D;
inline constexpr WORD VK_SHIFT = 0x10;
inline constexpr WORD VK_CONTROL = 0x11;
inline constexpr WORD VK_MENU = 0x12;
inline constexpr WORD VK_PAUSE = 0x13;
inline constexpr WORD VK_CAPITAL = 0x14;
inline constexpr WORD VK_ESCAPE = 0x1B;
inline constexpr WORD VK_SPACE = 0x20;
inline constexpr WORD VK_PRIOR = 0x21;
inline constexpr WORD VK_NEXT = 0x22;
inline constexpr WORD VK_END = 0x23;
inline constexpr WORD VK_HOME = 0x24;
inline constexpr WORD VK_LEFT = 0x25;
inline constexpr WORD VK_UP = 0x26;
inline constexpr WORD VK_RIGHT = 0x27;
inline constexpr WORD VK_DOWN = 0x28;
inline constexpr WORD VK_INSERT = 0x2D;
inline constexpr WORD VK_DELETE = 0x2E;
inline constexpr WORD VK_F1 = 0x70;      // F2 ... F24 follow
inline constexpr WORD VK_NUMPAD0 = 0x60; // NUMPAD1 ... NUMPAD9 follow

// The virtual-key code of a key event; 0 for keys without one. Letters give
// 'A'..'Z' and digits '0'..'9' (also shifted on the main block), the keypad's
// Enter gives VK_RETURN.
WORD virtualKeyOf(const QKeyEvent& event);
WORD virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode = 0);

TShiftState shiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
// The button of a press or release; Qt's other buttons count as the left one.
TMouseButton mouseButtonOf(Qt::MouseButton button);
