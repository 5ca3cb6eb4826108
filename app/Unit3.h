// TForm3: the About box, a fixed dialog with the maker's contact text, centred on
// the main window. It has no behaviour of its own.
#pragma once

#include <QDialog>

#include <memory>

#include "ui_Unit3.h"

// Label1 comes from the form description through the generated class.
class TForm3 : public QDialog, public Ui::TForm3 {
    Q_OBJECT
public:
    explicit TForm3(QWidget* Owner);
    ~TForm3() override;

    // Shows the box modally and returns its modal result.
    int ShowModal();
};
