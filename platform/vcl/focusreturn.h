// After a modal window of the program closes (the measurement view, a dialog, a
// message box), its main window takes the keyboard focus back: without a window
// manager nothing else gives it, and keys would go to the root window.
#pragma once

class QWidget;

// Watches the application's modal windows for as long as mainWindow lives.
// GUI thread only.
void returnFocusAfterModals(QWidget* mainWindow);
