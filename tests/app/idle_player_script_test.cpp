// The player's command line through the real program starter: a small script named
// wmplayer.exe in a folder whose name has spaces stands in for the player, started
// by the Configuration dialog's Test button, and reports the arguments it received.
#include "app/Unit4.h"

#include "platform/vcl/FileDirEdit.h"
#include "platform/vcl/FormStorage.h"
#include "platform/win/registry.h"
#include "platform/win/system.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(PlayerScript, ReceivesTheThreeSwitchesAndTheFileAsSeparateArguments) {
    const QString root = testsupport::freshTempDir("player script");
    registry::setFilePath(root + "/registry.ini");
    const QString playerDir = root + "/Media Player dir";
    const QString report = root + "/arguments.txt";
    ASSERT_TRUE(QDir().mkpath(playerDir));
    {
        QFile script(playerDir + "/wmplayer.exe");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
                     "mv \"$0.part\" \"" +
                     report.toLocal8Bit() + "\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString clip = root + "/my videos/demo clip.avi";
    ASSERT_TRUE(QDir().mkpath(root + "/my videos"));
    {
        QFile f(clip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    TForm4 form(nullptr);
    form.DirectoryEdit1->setText(playerDir); // no backslash: the dialog appends one
    form.FilenameEdit1->SetFileName(clip);
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    ASSERT_TRUE(
        testsupport::waitUntil([&] { return QFile::exists(report); }, std::chrono::seconds(20)));
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(args, (QStringList{"/prefetch:0", "/Play", "/fullscreen", clip}));
    form.FormStorage1->Active = false;
    registry::setFilePath({});
}

} // namespace
