// The Configuration dialog, set up from its form description; the Test button plays
// the chosen file at once with the idle playback's command line.
#include "Unit4.h"

#include "IdlePlayback.h"

#include "platform/vcl/binder.h"
#include "platform/vcl/forms.h"
#include "platform/win/system.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

TForm4::TForm4(QWidget* Owner) : QDialog(Owner) {
    setupUi(this);

    // Form descriptions give font sizes in points; this form's font is in pixels.
    QFont f = font();
    f.setPixelSize(property("PixelHeight").toInt());
    setFont(f);
    // Labels size themselves to their text from their place.
    for (QLabel* label : {Label1, Label2, Label3, Label4})
        label->adjustSize();
    // A close button carries its kind's glyph.
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    FormStorage1 = std::make_unique<TFormStorage>(this, "FormStorage1");
    FormStorage1->Root = QStringLiteral("software\\vorn");
    FormStorage1->Path = QStringLiteral("simpAP");
    FormStorage1->StoredProps = {"CurrencyEdit1.Value", "FilenameEdit1.FileName",
                                 "DirectoryEdit1.Text"};

    FUnbound = bindHandlers(this);

    // Centred on the screen by the outer size; placing it before it is shown also
    // keeps Qt from centring it over its owner instead.
    const QSize screen = screenSize();
    move((screen.width() - kOuterWidth) / 2, (screen.height() - kOuterHeight) / 2);
    // The first control in the tab order has the focus when the dialog opens.
    BitBtn1->setFocus();
}

// The storage goes first: it saves from the components, if it has not yet saved.
TForm4::~TForm4() {
    FormStorage1.reset();
}

int TForm4::ShowModal() {
    const int result = exec();
    return result == QDialog::Rejected ? mrCancel : result;
}

void TForm4::Button1Click(QObject*) {
    const QString file = FilenameEdit1->FileName();
    if (!FileExists(file))
        return;
    WinExec(idleplayback::playerCommandLine(DirectoryEdit1->text(), file), SW_SHOWMAXIMIZED);
}
