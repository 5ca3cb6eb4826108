// Picture formatting of numbers: the format is parsed into its placeholders and
// literals, the value rounded on its decimal digits (not on the binary value, so
// 2.675 with "0.00" gives 2.68 as a person expects), then laid out.
#include "FormatFloat.h"

#include <QStringList>

#include <cmath>

namespace {

// One section of a format after parsing. "#,##0.00 mm" gives minInt 1, minDec 2, maxDec 2,
// grouping on and suffix " mm". Without a digit placeholder all the literal text is in prefix.
struct Picture {
    QString prefix;
    QString suffix;
    bool hasDigits = false;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool grouping = false;
};

// Splits on ';' outside quotes.
QStringList sections(const QString& format) {
    QStringList out;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            // Quote marks stay in the section text, since parsePicture needs them to tell literals
            // from placeholders.
            current += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            current += c;
        } else if (c == ';') {
            out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last section is added even when empty, so the list has at least one entry and secs[0]
    // exists for an empty choice to fall back on.
    out << current;
    return out;
}

Picture parsePicture(const QString& section) {
    Picture p;
    QString literal; // collected since the last placeholder
    bool seenDigit = false;
    bool afterPoint = false;
    int intPlaceholders = 0;
    int firstZero = -1; // index among the integer placeholders
    int decPlaceholders = 0;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        const bool digit = c == '0' || c == '#';
        // Once the point is seen, further points and commas are literal text.
        const bool point = c == '.' && !afterPoint;
        const bool group = c == ',' && !afterPoint;
        if (!digit && !point && !group) {
            literal += c;
            continue;
        }
        // Text between placeholders follows the number.
        if (!seenDigit)
            p.prefix += literal;
        else
            p.suffix += literal;
        literal.clear();
        if (digit) {
            seenDigit = true;
            if (afterPoint) {
                ++decPlaceholders;
                // The last '0' sets the minimum, so "0.0#" requires one decimal and "0.#0" two.
                if (c == '0')
                    p.minDec = decPlaceholders;
            } else {
                if (c == '0' && firstZero < 0)
                    firstZero = intPlaceholders;
                ++intPlaceholders;
            }
        } else if (point) {
            afterPoint = true;
        } else {
            p.grouping = true;
        }
    }
    if (seenDigit)
        p.suffix += literal;
    else
        p.prefix += literal;
    p.hasDigits = seenDigit;
    // Every integer place from the first '0' rightwards must be filled: "#0##" has four places and
    // its first zero at index 1, so minInt is 3.
    p.minInt = firstZero < 0 ? 0 : intPlaceholders - firstZero;
    p.maxDec = decPlaceholders;
    return p;
}

// |value| rounded half away from zero to `decimals` places, from its 15 significant
// decimal digits: the integer digits (no leading zeros, empty for 0) and exactly
// `decimals` fraction digits.
void roundDecimal(double magnitude, int decimals, QString& intPart, QString& fracPart) {
    QString digits;
    int pointPos = 0; // digits before the decimal point
    if (magnitude != 0) {
        const QString e = QString::number(magnitude, 'e', 14); // d.dddddddddddddde+XX
        const qsizetype ePos = e.indexOf('e');
        digits = e.left(1) + e.mid(2, ePos - 2);
        pointPos = e.mid(ePos + 1).toInt() + 1;
    }
    // Count of leading digits that survive. 2.675 to two places has pointPos 1, so keep is 3 and
    // the '5' at index 3 rounds 267 up to 268. A negative count means the value lies below a tenth
    // of the last place and becomes zero.
    const int keep = pointPos + decimals;
    if (keep < 0) {
        digits.clear();
    } else if (keep < digits.size()) {
        const bool up = digits[keep] >= '5';
        digits.truncate(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                digits[i] = QChar(digits[i].unicode() + 1);
            } else {
                // The carry ran past the first digit: 9.99 to one place turns "99" into "00", then
                // "100" with the point one place further right, giving 10.0.
                digits.prepend('1');
                ++pointPos;
            }
        }
    }
    // Lay the digits out around the decimal point.
    if (pointPos > 0) {
        intPart = digits.left(pointPos);
        // Values beyond 15 integer digits are filled up with zeros; 1e20 gets six.
        intPart += QString(qMax(0, pointPos - int(intPart.size())), '0');
        fracPart = digits.mid(pointPos);
    } else {
        intPart.clear();
        fracPart = QString(-pointPos, '0') + digits;
    }
    fracPart = fracPart.left(decimals);
    fracPart += QString(decimals - fracPart.size(), '0');
    while (intPart.startsWith('0'))
        intPart.remove(0, 1);
}

QString groupDigits(const QString& digits, const QString& separator) {
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Counting the digits still to come puts separators in place from the right: 1234567 is
        // split before the 2 and the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

} // namespace

QString FormatFloat(const QString& format, double value, const QLocale& locale) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (format.isEmpty()) {
        QString general = QString::number(value, 'g', 15);
        general.replace('.', locale.decimalPoint());
        return general;
    }

    const QStringList secs = sections(format);
    int chosen = 0;
    // An empty section falls back to the first one, which then supplies its own minus sign. The
    // choice looks at the value before rounding.
    if (value < 0 && secs.size() > 1 && !secs[1].isEmpty())
        chosen = 1;
    else if (value == 0 && secs.size() > 2 && !secs[2].isEmpty())
        chosen = 2;
    const Picture p = parsePicture(secs[chosen]);
    if (!p.hasDigits)
        return p.prefix;

    QString intPart, fracPart;
    roundDecimal(std::fabs(value), p.maxDec, intPart, fracPart);
    // Tested before the trimming and padding below, which alter both parts. It keeps -0.001 under
    // "0.00" from showing as "-0.00".
    const bool zero = intPart.isEmpty() && fracPart.count('0') == fracPart.size();
    while (fracPart.size() > p.minDec && fracPart.endsWith('0'))
        fracPart.chop(1);
    if (intPart.size() < p.minInt)
        intPart.prepend(QString(p.minInt - intPart.size(), '0'));
    // Grouping comes after padding so that the added zeros are grouped too: 12 under "0,000"
    // becomes 0012, then 0,012 with a comma separator.
    if (p.grouping)
        intPart = groupDigits(intPart, locale.groupSeparator());

    QString out;
    // The sign goes ahead of the literal prefix: -5 under "$0" gives "-$5".
    if (value < 0 && chosen == 0 && !zero)
        out += '-';
    out += p.prefix;
    out += intPart;
    // When no decimals remain the separator goes as well, so 3 under "0.##" is "3".
    if (!fracPart.isEmpty())
        out += locale.decimalPoint() + fracPart;
    out += p.suffix;
    return out;
}
