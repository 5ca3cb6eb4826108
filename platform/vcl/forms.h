// Small form vocabulary shared by windows and the binder: modal results and the
// close actions a close handler may choose.
#pragma once

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

// What OnClose lets happen: caNone keeps the window open, caHide hides it (the
// default), caFree hides and deletes it later, caMinimize minimises it.
enum TCloseAction { caNone, caHide, caFree, caMinimize };
