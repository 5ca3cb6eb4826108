// The About box, set up from its form description.
#include "Unit3.h"

TForm3::TForm3(QWidget* Owner) : QDialog(Owner) {
    setupUi(this);
    // Form descriptions give font sizes in points; the label's height is in pixels.
    QFont font = Label1->font();
    font.setPixelSize(Label1->property("PixelHeight").toInt());
    Label1->setFont(font);
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

TForm3::~TForm3() = default;

int TForm3::ShowModal() {
    // Centred on the owner's window, whatever the window system would choose.
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->geometry();
        setGeometry(QRect(area.center() - rect().center(), size()));
    }
    return exec();
}
