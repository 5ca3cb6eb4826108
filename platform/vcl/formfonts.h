// The faces that form descriptions name ("MS Sans Serif", "Times New Roman") are not
// on Linux. Each is mapped to a free face with the same advance widths, so that the
// texts fit the fixed boxes the forms were laid out with.
#pragma once

#include <QString>
#include <QStringList>

namespace vcl {

// The faces tried for a form face, in order: metric-compatible ones first, then a
// narrow face that still fits. Empty for a face that needs no mapping.
QStringList formFontSubstitutes(const QString& formFamily);

// Installs the mapping for every form face. Runs by itself when the application
// starts, before any form is made; calling it again does nothing.
void installFormFonts();

// The installed face a form face ends up as ("Liberation Sans" for "MS Sans Serif"
// when fonts-liberation2 is there). Needs a QGuiApplication.
QString resolvedFormFamily(const QString& formFamily);

// Says once on the log (capture.vcl) for each form face that no fitting face is
// installed. Needs a QGuiApplication.
void checkFormFonts();

} // namespace vcl
