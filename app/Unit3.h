// TForm3: the About box, a fixed dialog with the maker's contact text, centred on
// the main window. It has no behaviour of its own.
#pragma once

#include <QDialog>

#include <memory>

// Out of moc's sight: uic writes this header in the same build step in which moc
// reads this one, and what moc makes of it must not depend on which came first.
#ifndef Q_MOC_RUN
#include "ui_Unit3.h"
#endif

// Label1 comes from the form description through the generated class.
class TForm3 : public QDialog, public Ui::TForm3 {
    Q_OBJECT
public:
    explicit TForm3(QWidget* Owner);
    ~TForm3() override;

    // Shows the box modally and returns its modal result.
    int ShowModal();
};
