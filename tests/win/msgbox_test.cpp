// Message boxes go through the installed host with caption, text, icon and owner,
// and the code that opened one can close it.
#include "platform/win/msgbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

TEST(MessageBox, RecorderKeepsEveryBoxAndAnswers) {
    QWidget owner;
    MessageBoxRecorder rec;
    rec.answer = IDCANCEL;
    EXPECT_EQ(MessageBox(windowHandle(&owner), "text", "caption", MB_OK | MB_ICONERROR), IDCANCEL);
    EXPECT_EQ(MessageBox(0, "t2", "c2", MB_ICONWARNING), IDCANCEL);
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0].text, "text");
    EXPECT_EQ(rec.boxes[0].caption, "caption");
    EXPECT_EQ(rec.boxes[0].icon, MessageIcon::Error);
    EXPECT_EQ(rec.boxes[0].owner, &owner);
    EXPECT_EQ(rec.boxes[1].icon, MessageIcon::Warning);
    EXPECT_EQ(rec.boxes[1].owner, nullptr);
    EXPECT_EQ(iconOfStyle(MB_ICONINFORMATION), MessageIcon::Information);
}

// The closer ends a real box as its close command does, with the escape button's
// answer; closed, the closer holds nothing.
TEST(MessageBox, CloserClosesTheOpenQtBox) {
    const struct {
        UINT type;
        int answer;
    } cases[] = {{MB_OK | MB_ICONERROR, IDOK}, {MB_YESNO | MB_ICONQUESTION, IDNO}};
    for (const auto& c : cases) {
        MessageBoxCloser closer;
        bool wasOpen = false;
        bool rescued = false;
        QTimer::singleShot(0, [&] {
            wasOpen = closer.isOpen();
            closer.close();
        });
        // Should the closer fail, the box must still end for the test to report it.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                rescued = true;
                box->done(QMessageBox::Ok);
            }
        });
        rescue.start(5000);
        EXPECT_EQ(MessageBox(0, "text", "caption", c.type, &closer), c.answer);
        EXPECT_TRUE(wasOpen);
        EXPECT_FALSE(rescued);
        EXPECT_FALSE(closer.isOpen());
        closer.close(); // nothing open: nothing happens
    }
}

// A held box runs its own loop until the program closes it or the hold ends.
TEST(MessageBox, RecorderHoldsABoxOpenUntilItIsClosed) {
    MessageBoxRecorder rec;
    rec.holdOpen = std::chrono::seconds(10);
    MessageBoxCloser closer;
    int openInside = 0;
    rec.whileOpen = [&](std::size_t index) {
        EXPECT_EQ(index, 0u);
        openInside = rec.openNow;
        QTimer::singleShot(0, [&] { closer.close(); });
    };
    EXPECT_EQ(MessageBox(0, "held", "caption", MB_OK, &closer), IDOK);
    EXPECT_EQ(openInside, 1);
    EXPECT_EQ(rec.openNow, 0);
    EXPECT_EQ(rec.mostOpen, 1);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_TRUE(rec.boxes[0].closedByProgram);

    rec.holdOpen = std::chrono::milliseconds(10);
    rec.whileOpen = nullptr;
    EXPECT_EQ(MessageBox(0, "answered", "caption", MB_OK), IDOK);
    EXPECT_FALSE(rec.boxes[1].closedByProgram);
}

// A refusal naming a 400-character file: the real box stays narrower than the
// screen, shows the name's start and end, and holds the whole text in its details.
TEST(MessageBox, ALongNameIsShortenedInTheMiddleAndTheBoxKeepsASaneWidth) {
    const QString name = "/home/op/" + QString(380, 'n') + "/registry.ini";
    const QString text = QString("Cannot read the registry file \"%1\". Is a directory").arg(name);
    const QString shown = boxText(text);
    EXPECT_TRUE(shown.startsWith("Cannot read the registry file \"/home/op/nnn"));
    EXPECT_TRUE(shown.endsWith("nnn/registry.ini\". Is a directory"));
    EXPECT_LT(shown.size(), 140);
    EXPECT_EQ(boxText("Short words stay as they are."), "Short words stay as they are.");

    QRect geometry;
    QString label, details;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            geometry = box->frameGeometry();
            label = box->text();
            details = box->detailedText();
            box->done(QMessageBox::Ok);
        }
    });
    MessageBox(0, text, "capture", MB_OK | MB_ICONERROR);
    EXPECT_EQ(label, shown);
    EXPECT_EQ(details, text);
    ASSERT_FALSE(geometry.isEmpty());
    EXPECT_LT(geometry.width(), 700) << "a box of a sane width";
}
