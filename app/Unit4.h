// TForm4: the Configuration dialog of the idle playback: waiting time in minutes,
// the AVI file, the player's folder and a Test button. Its form storage keeps the
// three values under software\vorn\simpAP, restoring them on show and saving them
// on close.
#pragma once

#include "platform/vcl/FormStorage.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class TCurrencyEdit;
class TDirectoryEdit;
class TFilenameEdit;
namespace Ui {
class TForm4;
}

class TForm4 : public QDialog {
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
    QStringList UnboundHandlers() const { return FUnbound; }

    // Components, with the names of the form description.
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    TCurrencyEdit* CurrencyEdit1;
    TFilenameEdit* FilenameEdit1;
    TDirectoryEdit* DirectoryEdit1;
    QPushButton* Button1;
    QPushButton* BitBtn1;
    std::unique_ptr<TFormStorage> FormStorage1;

public Q_SLOTS:
    void Button1Click(QObject* Sender);

private:
    std::unique_ptr<Ui::TForm4> ui;
    QStringList FUnbound;
};
