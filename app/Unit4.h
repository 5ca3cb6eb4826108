// TForm4: the Configuration dialog of the idle playback: waiting time in minutes,
// the AVI file, the player's folder and a Test button. Its form storage keeps the
// three values under software\vorn\simpAP, restoring them on show and saving them
// on close.
#pragma once

// Out of moc's sight: uic writes this header in the same build step in which moc
// reads this one, and what moc makes of it must not depend on which came first.
#ifndef Q_MOC_RUN
#include "ui_Unit4.h"
#endif

#include "platform/vcl/FormStorage.h"

#include <QDialog>

#include <memory>

// The components of the form description (Label1, CurrencyEdit1, ...) are members
// through the generated class.
class TForm4 : public QDialog, public Ui::TForm4 {
    Q_OBJECT
public:
    // The window's outer size (frame included), placed centred on the screen.
    static constexpr int kOuterWidth = 398;
    static constexpr int kOuterHeight = 228;

    explicit TForm4(QWidget* Owner);
    ~TForm4() override;

    // Shows the dialog modally; mrCancel when closed by its Close button or the frame.
    int ShowModal();

    // Handler names of the form description that matched no method (none expected).
    QStringList unboundHandlers() const { return FUnbound; }

    // Components made in code.
    std::unique_ptr<TFormStorage> FormStorage1;

public Q_SLOTS:
    void Button1Click(QObject* Sender);

private:
    QStringList FUnbound;
};
