// TCurrencyEdit: a one-line numeric edit. Without the focus it shows its Value in
// its DisplayFormat; with the focus it shows the plain number for typing, and what
// is typed becomes the Value as soon as it reads as a number.
#pragma once

#include <QLineEdit>

class QRegularExpressionValidator;

class TCurrencyEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue NOTIFY ValueChanged)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
    Q_PROPERTY(int DecimalPlaces READ DecimalPlaces WRITE SetDecimalPlaces)
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
public:
    explicit TCurrencyEdit(QWidget* parent = nullptr);

    double Value() const { return value_; }
    // Kept within MinValue..MaxValue when those differ; NaN and infinities give 0.
    void SetValue(double value);

    // The picture for display: "0" or "0.00..." (that many decimals), rounded half
    // away from zero; any other text shows the plain number.
    QString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& format);

    // Decimals accepted while typing (0: whole numbers only).
    int DecimalPlaces() const { return decimalPlaces_; }
    void SetDecimalPlaces(int places);

    // Both 0 (the default): no range.
    double MinValue() const { return minValue_; }
    void SetMinValue(double value);
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value);

    // The text shown without the focus, and the one given for typing.
    QString DisplayText() const;
    QString EditText() const;

Q_SIGNALS:
    void ValueChanged(double value);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onTextEdited(const QString& text);
    void commitText();
    double clamped(double value) const;
    void refresh();
    void updateValidator();

    double value_ = 0;
    QString displayFormat_;
    int decimalPlaces_ = 2;
    double minValue_ = 0;
    double maxValue_ = 0;
    bool editing_ = false;
    QRegularExpressionValidator* validator_ = nullptr; // owned as a Qt child
};
