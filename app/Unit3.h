// TForm3: the About box, a fixed dialog with the maker's contact text, centred on
// the main window. It has no behaviour of its own.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TForm3;
}

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* Owner);
    ~TForm3() override;

    // Shows the box modally and returns its modal result.
    int ShowModal();

    class QLabel* Label1;

private:
    std::unique_ptr<Ui::TForm3> ui;
};
