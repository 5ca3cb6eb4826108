// The numeric edit: a validator admits only number-shaped text, typing updates the
// Value at once (so a dialog closed without leaving the field keeps what was typed),
// and leaving the field puts the value back into its display form.
#include "CurrencyEdit.h"

#include "FormatFloat.h"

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
    return FormatFloat(displayFormat_, value_);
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
