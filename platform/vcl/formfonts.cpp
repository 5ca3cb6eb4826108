// Font mapping of the form faces through Qt's family substitutes, which also reach
// the style sheets' fonts and the canvas. Installed from a start-up routine of the
// application, so it is in place before a form measures a text.
#include "formfonts.h"

#include "vcl_log.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace vcl {
namespace {

struct FormFace {
    const char* family;
    QStringList substitutes;
};

// Liberation (fonts-liberation2) and Croscore (Arimo, Tinos) share the advance
// widths of the usual Windows faces, URW and GNU FreeFont those of their PostScript
// twins. Condensed DejaVu Sans is narrow enough for the sans texts; no DejaVu serif
// is narrow enough for the measurement view's panels.
const FormFace& sansFace() {
    static const FormFace face{"MS Sans Serif",
                               {"Liberation Sans", "Arimo", "Arial", "Nimbus Sans", "Nimbus Sans L",
                                "FreeSans", "DejaVu Sans Condensed"}};
    return face;
}
const FormFace& serifFace() {
    static const FormFace face{
        "Times New Roman",
        {"Liberation Serif", "Tinos", "Nimbus Roman", "Nimbus Roman No9 L", "FreeSerif"}};
    return face;
}

} // namespace

QStringList formFontSubstitutes(const QString& formFamily) {
    for (const FormFace* face : {&sansFace(), &serifFace()})
        if (formFamily.compare(QLatin1String(face->family), Qt::CaseInsensitive) == 0)
            return face->substitutes;
    return {};
}

void checkFormFonts() {
    for (const FormFace* face : {&sansFace(), &serifFace()})
        resolvedFormFamily(QLatin1String(face->family));
}

void installFormFonts() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const FormFace* face : {&sansFace(), &serifFace()})
        QFont::insertSubstitutions(QLatin1String(face->family), face->substitutes);
}

QString resolvedFormFamily(const QString& formFamily) {
    installFormFonts();
    const QString family = QFontInfo(QFont(formFamily)).family();
    static QStringList warned;
    const QStringList faces = formFontSubstitutes(formFamily);
    if (!faces.isEmpty() && !faces.contains(family) && !warned.contains(formFamily)) {
        warned << formFamily;
        qCWarning(lcVcl).noquote() << "no face with the widths of" << formFamily
                                   << "is installed (fonts-liberation2); texts may be clipped";
    }
    return family;
}

} // namespace vcl

namespace {
void installFormFontsAtStart() {
    vcl::installFormFonts();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFormFontsAtStart)
