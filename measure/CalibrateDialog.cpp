// The calibration dialog: the typed length, the refusals and the check in percent.
#include "measure/CalibrateDialog.h"

#include "measure/LensCalibration.h"
#include "measure/LocaleFormat.h"

#include <QLayout>
#include <QLocale>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {
// The holder is a function-local static, built on first use and handed out by reference, so the
// setter and the runner below work on the same object.
std::function<int(TCalibrateDialog&)>& host() {
    static std::function<int(TCalibrateDialog&)> h;
    return h;
}
} // namespace

void setCalibrateDialogHost(std::function<int(TCalibrateDialog&)> h) {
    host() = std::move(h);
}

// A host's return value stands in for that of exec(), so it must use the same codes: 0 Rejected, 1
// Accepted, 2 DefaultChosen.
int runCalibrateDialog(TCalibrateDialog& dialog) {
    return host() ? host()(dialog) : dialog.exec();
}

TCalibrateDialog::TCalibrateDialog(QWidget* parent, const QString& lensCaption, long long pixels,
                                   double shownMm, const QString& source, int viewHeight)
    : QDialog(parent), FPixels(pixels), FShownMm(shownMm), FHeight(viewHeight) {
    // Creates the labels, the edit and the button box, so it must run before anything below
    // touches them.
    setupUi(this);
    setWindowTitle(QStringLiteral("Calibrate %1").arg(lensCaption));
    PromptLabel->setText(QStringLiteral("Calibrate %1: this line is").arg(lensCaption));
    MeasuredLabel->setText(QStringLiteral("Measured: %1 px, %2 mm with the %3 calibration")
                               .arg(pixels)
                               .arg(formatFixed(shownMm, 0, 4), source));
    ButtonBox->button(QDialogButtonBox::RestoreDefaults)->setText(QStringLiteral("Default"));
    connect(ButtonBox, &QDialogButtonBox::accepted, this, &TCalibrateDialog::accept);
    connect(ButtonBox, &QDialogButtonBox::rejected, this, &TCalibrateDialog::reject);
    // The button box reports this button through neither accepted nor rejected, hence its own
    // connection; done() ends the dialog without accept(), so whatever is typed goes unchecked.
    connect(ButtonBox->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [this] { done(DefaultChosen); });
    connect(LengthEdit, &QLineEdit::textChanged, this, &TCalibrateDialog::updateCheck);
    LengthEdit->setFocus();
    // No text has changed yet, so the first check is asked for by hand.
    updateCheck();
}

// The operator's own decimal separator, or a point.
std::optional<double> TCalibrateDialog::typedMm() const {
    const QString text = LengthEdit->text().trimmed();
    bool ok = false;
    double mm = QLocale().toDouble(text, &ok);
    if (!ok)
        mm = QLocale::c().toDouble(text, &ok);
    // Text such as "inf" can parse as a number; dropping it here lets problem() answer that it is
    // not one.
    if (!ok || !std::isfinite(mm))
        return std::nullopt;
    return mm;
}

// The first test that fails supplies the reason, and an empty string means the length is usable;
// mmPerDivision(), updateCheck() and accept() all build on that. The pixel tests come first, so
// the division further down never has a zero divisor.
QString TCalibrateDialog::problem() const {
    if (FPixels <= 0)
        return QStringLiteral("The line has no length: measure a known distance first.");
    if (FPixels < MinPixels)
        return QStringLiteral("The line is %1 px: too short to calibrate (%2 px at least).")
            .arg(FPixels)
            .arg(MinPixels);
    const QString text = LengthEdit->text().trimmed();
    const QString ask = QStringLiteral("type the line's true length in millimetres.");
    if (text.isEmpty())
        return QStringLiteral("Type the line's true length in millimetres.");
    // "0,5" must not count as 5 (a thousands separator) where the point is decimal.
    if (text.contains(u',') && QLocale().decimalPoint() != QStringLiteral(","))
        return QStringLiteral("\"%1\" has a comma: write the decimal point as \"%2\", %3")
            .arg(text, QLocale().decimalPoint(), ask);
    const std::optional<double> mm = typedMm();
    if (!mm)
        return QStringLiteral("\"%1\" is not a number: %2").arg(text, ask);
    if (*mm < 0)
        return QStringLiteral("A length cannot be negative: %1").arg(ask);
    // This also protects updateCheck(), which divides by the typed length.
    if (*mm == 0)
        return QStringLiteral("A length of 0 cannot calibrate: %1").arg(ask);
    // A division is a fifth of the view's height. At height 1000 it is 200 px, so 0.5 mm typed for
    // a 400 px line gives 0.5 * 200 / 400 = 0.25 mm per division.
    const double perDivision = *mm * (FHeight / 5.0) / static_cast<double>(FPixels);
    if (!saneMmPerDivision(perDivision))
        return QStringLiteral("%1 mm over %2 px is %3 mm per division, outside 0.001 to 100.")
            .arg(formatFixed(*mm, 0, 4))
            .arg(FPixels)
            .arg(QString::number(perDivision, 'g', 4));
    return QString();
}

std::optional<double> TCalibrateDialog::mmPerDivision() const {
    // An empty problem() guarantees that typedMm() holds a value, so it can be dereferenced below.
    if (!problem().isEmpty())
        return std::nullopt;
    return *typedMm() * (FHeight / 5.0) / static_cast<double>(FPixels);
}

// The check: how far the lens as it stands is from the typed length.
void TCalibrateDialog::updateCheck() {
    const QString why = problem();
    if (!why.isEmpty()) {
        showCheck(why);
        return;
    }
    const double typed = *typedMm();
    // Relative to the typed length: 0.51 mm shown against 0.5 typed gives 2 %, and a positive
    // result means the lens reads too long.
    const double error = (FShownMm - typed) / typed * 100.0;
    showCheck(QStringLiteral("Error of the lens now: %1 % against %2 mm")
                  .arg(QLocale().toString(error, 'f', 2), formatFixed(typed, 0, 4)));
}

// A long reason wraps; the dialog grows to show all of it, never cut through a line.
void TCalibrateDialog::showCheck(const QString& text) {
    CheckLabel->setText(text);
    const int width = std::max(CheckLabel->width(), CheckLabel->minimumWidth());
    CheckLabel->setMinimumHeight(CheckLabel->heightForWidth(width));
    // Applies the label's new minimum height at once; otherwise minimumSizeHint() below could
    // still answer for the previous text.
    if (layout())
        layout()->activate();
    // Only ever grows: a shorter text lowers the label's minimum but leaves the dialog's size
    // alone.
    if (height() < minimumSizeHint().height())
        resize(width > 0 ? this->width() : sizeHint().width(), minimumSizeHint().height());
}

void TCalibrateDialog::accept() {
    // A refused length keeps the dialog open with the reason in view, so Accepted from exec()
    // means mmPerDivision() has a value.
    if (!mmPerDivision()) {
        showCheck(problem());
        return;
    }
    QDialog::accept();
}
