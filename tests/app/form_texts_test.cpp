// Every text of the program's forms fits its box in the font it is drawn with: the
// main window, the About box, the Configuration dialog and the measurement view
// with the texts they show at run time. The forms' places and sizes are fixed, so
// the form faces must map to faces of the same widths.
#include "app_fixture.h"

#include "app/Unit3.h"
#include "app/Unit4.h"

#include "measure/uFm_showStretch.h"

#include "platform/vcl/formfonts.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

using apptest::AppTest;

// A text's widest line and its line count, the access-key marks left out.
QSize textExtent(const QFontMetrics& fm, QString text) {
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    int width = 0;
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    return QSize(width, static_cast<int>(lines.size()) * fm.lineSpacing());
}

// What does not fit, one line per widget: its text wider than its box, or its box
// reaching into a sibling or out of its parent.
QStringList misfits(QWidget* form) {
    QStringList misfits;
    auto report = [&](QWidget* w, const QString& why) {
        misfits << QStringLiteral("%1/%2 \"%3\" in %4: %5")
                       .arg(form->objectName(), w->objectName(), w->property("text").toString(),
                            QFontInfo(w->font()).family(), why);
    };
    for (QWidget* w : form->findChildren<QWidget*>()) {
        QString text;
        int available = 0;
        int height = 0;
        w->ensurePolished();
        const QFontMetrics fm(w->font());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            available = label->contentsRect().width() - 2 * label->margin();
            height = label->contentsRect().height();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            // A push button keeps a margin around its text; a tool button only
            // its frame.
            QStyleOptionButton option;
            option.initFrom(button);
            const int margin =
                qobject_cast<QPushButton*>(button)
                    ? button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button)
                    : 2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option,
                                                       button);
            available = button->width() - margin -
                        (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
            height = button->height();
        }
        if (text.isEmpty() || !w->isVisibleTo(form))
            continue;
        const QSize extent = textExtent(fm, text);
        if (extent.width() > available)
            report(w, QStringLiteral("%1 px wide in %2").arg(extent.width()).arg(available));
        if (qobject_cast<QLabel*>(w) && extent.height() > height + fm.leading() + 1)
            report(w, QStringLiteral("%1 px high in %2").arg(extent.height()).arg(height));
        QWidget* parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry()))
            report(w, QStringLiteral("outside its parent"));
        for (QObject* o : parent->children()) {
            auto* sibling = qobject_cast<QWidget*>(o);
            if (sibling && sibling != w && sibling->isVisibleTo(form) && !sibling->isWindow() &&
                sibling->geometry().intersects(w->geometry()) && !sibling->isAncestorOf(w) &&
                !w->isAncestorOf(sibling))
                report(w, QStringLiteral("overlaps %1").arg(sibling->objectName()));
        }
    }
    return misfits;
}

TEST_F(AppTest, FormFacesMapToFacesOfTheSameWidths) {
    for (const char* face : {"MS Sans Serif", "Times New Roman"}) {
        const QString resolved = vcl::resolvedFormFamily(QLatin1String(face));
        EXPECT_TRUE(vcl::formFontSubstitutes(QLatin1String(face)).contains(resolved))
            << face << " is drawn as " << resolved.toStdString();
    }
}

TEST_F(AppTest, EveryTextOfEveryFormFitsItsBox) {
    // The division labels of the set.ini the program ships, with their units: the
    // caption "HOR. 0.95mm/DIV   VERT. 1.00mm/DIV" is wider than the lens panel in
    // the panel's 19 px face, so the view draws it smaller.
    writeSetIni("Caption=Scope\r\nh50=0.95mm\r\nw50=1.00mm\r\nh110=0.29mm\r\n"
                "w110=0.30mm\r\nh200=0.12mm\r\nw200=0.13mm\r\n");
    TForm1* f = makeForm();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    QStringList misfits;
    for (const char* status :
         {"Captured a picture", "Starting Preview", "The camera delivered no picture"}) {
        f->setStatusText(0, QLatin1String(status));
        misfits << ::misfits(f);
    }

    TForm3 about(f);
    about.show();
    misfits << ::misfits(&about);
    TForm4 config(f);
    config.show();
    misfits << ::misfits(&config);

    // The measurement view with the texts it shows while measuring, every lens.
    TFm_showStretch view;
    view.setObjectName("Fm_showStretch");
    view.PrepareView(f->Image1);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (QFrame* panel : {view.JvPanel1, view.JvPanel2, view.JvPanel3})
        panel->show();
    const char* prompts[] = {"Select the first point.", "Select the second point.", "Show Result"};
    for (int lens = 0; lens < 3; ++lens) {
        view.jr50->setChecked(lens == 0);
        view.jr250->setChecked(lens == 1);
        view.jr650->setChecked(lens == 2);
        view.ApplyLens();
        view.JvLabel5->setText(QLatin1String(prompts[lens]));
        const double length = 9999.9999 / (lens * 100 + 1);
        view.JvLabel9->setText("Length: " + QString::asprintf("%8.4f  mm", length));
        view.JvLabel8->setText(QString::asprintf("(%8.4f     mm)", length));
        misfits << ::misfits(&view);
    }
    misfits.removeDuplicates();
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join('\n').toStdString();
}

// The lens caption keeps the panel's face; it is drawn smaller only as far as its
// text needs, and a caption that fits keeps the panel's size.
TEST_F(AppTest, LensCaptionShrinksOnlyAsFarAsItsTextNeeds) {
    struct Case {
        const char* setIni;
        bool shrinks;
    } cases[] = {
        {"h50=0.95\r\nw50=1.00\r\n", false},
        {"h50=0.95mm\r\nw50=1.00mm\r\n", true},
        {"h50=0.123456789mm\r\nw50=0.123456789mm\r\n", true},
    };
    for (const Case& c : cases) {
        writeSetIni(QByteArray("Caption=Scope\r\n") + c.setIni);
        TForm1* f = makeForm();
        TFm_showStretch view;
        view.PrepareView(f->Image1);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.JvPanel1->show();
        const QFont panelFont = view.JvLabel2->font(); // a label the fit leaves alone
        view.jr50->setChecked(true);
        view.ApplyLens();
        const QLabel* caption = view.JvLabel1;
        const QFont font = caption->font();
        SCOPED_TRACE(caption->text().toStdString());
        EXPECT_EQ(QFontInfo(font).family(), QFontInfo(panelFont).family());
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(caption->text()),
                  caption->contentsRect().width());
        if (!c.shrinks) {
            EXPECT_EQ(font.pixelSize(), panelFont.pixelSize());
            continue;
        }
        EXPECT_LT(font.pixelSize(), panelFont.pixelSize());
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 1);
        EXPECT_GT(QFontMetrics(larger).horizontalAdvance(caption->text()),
                  caption->contentsRect().width())
            << "a pixel larger would still have fitted";
    }
}

} // namespace
