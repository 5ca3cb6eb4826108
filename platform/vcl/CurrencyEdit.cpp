// The numeric edit: a validator admits only number-shaped text, typing updates the
// Value at once (so a dialog closed without leaving the field keeps what was typed),
// and leaving the field puts the value back into its display form.
#include "CurrencyEdit.h"

#include <QFocusEvent>
#include <QLocale>
#include <QRegularExpressionValidator>

#include <cmath>

namespace {

// The number typed, in the locale's notation or with a '.'; nothing for text that
// is no number yet ("", "-", "1.").
bool parseTyped(const QString& text, double& out) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    out = QLocale().toDouble(t, &ok);
    if (!ok)
        out = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(out);
}

// The value as the display picture shows it. Pictures are "0" or "0." followed by
// zeros (whole digits, then that many decimals); the value is rounded half away
// from zero on its 15-digit decimal form, so 2.5 shows "3" and 2.675 with "0.00"
// shows "2.68" (its binary value is a hair below). Any other picture, or none,
// shows the plain number.
QString pictureText(const QString& picture, double value) {
    static const QRegularExpression shape(QStringLiteral("^0(?:\\.(0+))?$"));
    const QRegularExpressionMatch match = shape.match(picture);
    if (!match.hasMatch())
        return QString::number(value, 'g', 15).replace('.', QLocale().decimalPoint());
    const int decimals = int(match.capturedLength(1));
    // |value| is digits * 10^(exponent - 14), digits holding its 15 significant figures.
    const QString e = QString::number(std::fabs(value), 'e', 14);
    const qsizetype ePos = e.indexOf('e');
    const qint64 digits = (e.left(1) + e.mid(2, ePos - 2)).toLongLong();
    const int shift = e.mid(ePos + 1).toInt() - 14 + decimals; // shown = digits * 10^shift
    QString text;
    if (shift >= 0) {
        text = QString::number(digits) + QString(shift, '0');
    } else if (shift >= -15) {
        const auto unit = static_cast<qint64>(std::pow(10.0, -shift) + 0.5);
        text = QString::number(digits / unit + ((digits % unit) * 2 >= unit ? 1 : 0));
    } else {
        text = QStringLiteral("0");
    }
    if (decimals > 0) {
        text = text.rightJustified(decimals + 1, '0');
        text.insert(text.size() - decimals, QLocale().decimalPoint());
    }
    static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
    return value < 0 && text.contains(nonZero) ? QLatin1Char('-') + text : text;
}

} // namespace

TCurrencyEdit::TCurrencyEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    updateValidator();
    connect(this, &QLineEdit::textEdited, this, &TCurrencyEdit::onTextEdited);
    connect(this, &QLineEdit::returnPressed, this, &TCurrencyEdit::commitText);
    refresh();
}

void TCurrencyEdit::SetValue(double value) {
    const double v = clamped(std::isfinite(value) ? value : 0.0);
    const bool changed = v != value_;
    value_ = v;
    refresh();
    if (changed)
        Q_EMIT ValueChanged(value_);
}

void TCurrencyEdit::SetDisplayFormat(const QString& format) {
    displayFormat_ = format;
    refresh();
}

void TCurrencyEdit::SetDecimalPlaces(int places) {
    decimalPlaces_ = qMax(0, places);
    updateValidator();
    refresh();
}

void TCurrencyEdit::SetMinValue(double value) {
    minValue_ = value;
    SetValue(value_);
}

void TCurrencyEdit::SetMaxValue(double value) {
    maxValue_ = value;
    SetValue(value_);
}

QString TCurrencyEdit::DisplayText() const {
    return pictureText(displayFormat_, value_);
}

QString TCurrencyEdit::EditText() const {
    QString text = QString::number(value_, 'f', decimalPlaces_);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    text.replace('.', QLocale().decimalPoint());
    return text == "-0" ? QStringLiteral("0") : text;
}

void TCurrencyEdit::focusInEvent(QFocusEvent* event) {
    editing_ = true;
    refresh();
    QLineEdit::focusInEvent(event);
    selectAll();
}

void TCurrencyEdit::focusOutEvent(QFocusEvent* event) {
    commitText();
    editing_ = false;
    refresh();
    QLineEdit::focusOutEvent(event);
}

void TCurrencyEdit::onTextEdited(const QString& text) {
    double v = 0;
    if (text.trimmed().isEmpty())
        v = 0;
    else if (!parseTyped(text, v))
        return;
    const double c = clamped(v);
    if (c != value_) {
        value_ = c;
        Q_EMIT ValueChanged(value_);
    }
}

void TCurrencyEdit::commitText() {
    onTextEdited(text());
    if (editing_)
        setText(EditText());
}

double TCurrencyEdit::clamped(double value) const {
    if (minValue_ == maxValue_)
        return value;
    return qBound(qMin(minValue_, maxValue_), value, qMax(minValue_, maxValue_));
}

void TCurrencyEdit::refresh() {
    const QString text = editing_ ? EditText() : DisplayText();
    if (text != this->text())
        setText(text);
}

void TCurrencyEdit::updateValidator() {
    const QString point = QRegularExpression::escape(QLocale().decimalPoint());
    const QString pattern = decimalPlaces_ > 0
                                ? QStringLiteral("\\s*-?\\d*(?:(?:%1|\\.)\\d{0,%2})?\\s*")
                                      .arg(point)
                                      .arg(decimalPlaces_)
                                : QStringLiteral("\\s*-?\\d*\\s*");
    if (!validator_) {
        validator_ = new QRegularExpressionValidator(this);
        setValidator(validator_);
    }
    validator_->setRegularExpression(QRegularExpression(pattern));
}
