// FormatFloat: turns a number into text by a picture format such as "0", "0.00"
// or "#,##0.00 mm", the way numeric edits and labels of the toolkit display values.
#pragma once

#include <QLocale>
#include <QString>

// Format pictures, per section:
//   0  a digit, always shown (leading or trailing zero when needed)
//   #  a digit, shown only when significant
//   .  the decimal separator (the first one counts)
//   ,  thousands grouping when it stands among the integer placeholders
//   "text" or 'text'  literal text; other characters are literal too
// Up to three sections separated by ';' serve positive, negative and zero values;
// the negative section gets no minus sign of its own. Literal text before the first
// placeholder leads the number, text after the last one follows it. An empty format
// gives the general form with up to 15 significant digits. The value is rounded half
// away from zero at the last decimal placeholder, from its 15-digit decimal form.
// Separators come from `locale`. Infinities and NaN are written "INF", "-INF", "NAN".
QString FormatFloat(const QString& format, double value, const QLocale& locale = QLocale());
