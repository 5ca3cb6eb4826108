// The measurement view on a high-density screen (pixel ratio 2), run in a program of
// its own because the offscreen screen is fixed when the application starts.
#include "tests/support/test_support.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(ViewDensityTest, PictureIsTheScreenInDevicePixelsAndClicksLandOnThem) {
    const QString dir = testsupport::freshTempDir("view-density");
    QFile config(dir + "/screen.json");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"windowFrameMargins": false, "screens": [{"name": "s0", "x": 0, "y": 0,
        "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})");
    config.close();

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(MEASURE_VIEW_PROBE), {dir + "/registry.ini", "--density"});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    // 768 logical rows at ratio 2 are 1536 screen pixels; the window covers them
    // with 1024 x 768 logical pixels, and a click at (50, 60) is picture pixel
    // (100, 120).
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
              "picture=2048x1536 bitmap=2048x1536 window=0,0,1024x768 ratio=2 first=100,120");
}

} // namespace
