// TCalibrateDialog: calibrates one lens from a measured line of known length
// ("Calibrate 250X: this line is [ ] mm") and, while open, checks the lens: the
// length the lens now gives for that line against the typed one, in percent.
// GUI thread only.
#pragma once

// Out of moc's sight: uic writes this header in the same build step in which moc
// reads this one, and what moc makes of it must not depend on which came first.
#ifndef Q_MOC_RUN
#include "ui_CalibrateDialog.h"
#endif

#include <QDialog>

#include <functional>
#include <optional>

class TCalibrateDialog : public QDialog, public Ui::CalibrateDialog {
    Q_OBJECT
public:
    // What the dialog ends with: Rejected (Cancel), Accepted (OK with a sane value)
    // or DefaultChosen (the lens back to its default).
    enum Outcome { DefaultChosen = 2 };

    // `pixels` whole view pixels measured, `shownMm` what the lens gives for them now
    // with its calibration `source`, `viewHeight` the view's height in pixels.
    TCalibrateDialog(QWidget* parent, const QString& lensCaption, long long pixels, double shownMm,
                     const QString& source, int viewHeight);

    // The millimetres per division the typed length gives; empty (with problem()
    // saying why) when it is refused.
    std::optional<double> mmPerDivision() const;
    QString problem() const;

    // Shortest line that may calibrate a lens, in view pixels.
    static constexpr long long MinPixels = 20;

    void accept() override;

private:
    void updateCheck();
    void showCheck(const QString& text);
    std::optional<double> typedMm() const;

    long long FPixels;
    double FShownMm;
    int FHeight;
};

// Runs the dialog; the default is exec(). Tests install one that types and answers
// (an empty function restores the default).
void setCalibrateDialogHost(std::function<int(TCalibrateDialog&)> host);
int runCalibrateDialog(TCalibrateDialog& dialog);
