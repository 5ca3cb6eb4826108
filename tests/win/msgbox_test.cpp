// Message boxes go through the installed host with caption, text, icon and owner.
#include "platform/win/msgbox.h"

#include <gtest/gtest.h>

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
