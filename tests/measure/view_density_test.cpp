// The measurement view on screens of pixel ratio 1, 1.5 and 2, each run in a program of
// its own because the offscreen screen is fixed when the application starts.
#include "tests/support/test_support.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct DensityCase {
    const char* ratio;
    const char* expected;
};

class ViewDensityTest : public ::testing::TestWithParam<DensityCase> {};

// 768 logical rows at ratio r are 768 r screen pixels; the window covers them with
// 1024 x 768 logical pixels, clicks at (50, 60) and (150, 60) are picture pixels
// (50 r, 60 r) and (150 r, 60 r), and the length between them is 100 r picture
// pixels: the lens scale applies to picture pixels whatever the ratio.
TEST_P(ViewDensityTest, PictureIsTheScreenInDevicePixelsAndLengthsAreInPicturePixels) {
    const DensityCase c = GetParam();
    const QString dir = testsupport::freshTempDir("view-density");
    QFile config(dir + "/screen.json");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QByteArray(R"({"windowFrameMargins": false, "screens": [{"name": "s0", "x": 0,
        "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": )") +
                 c.ratio + "}]}");
    config.close();

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(MEASURE_VIEW_PROBE), {dir + "/registry.ini", "--density"});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), c.expected);
}

// The burned-in labels take the same share of the picture at every ratio: their
// sizes grow with it (at ratio 1 they are exactly as ever, the other tests say).
TEST(ViewDensityBurnIn, LabelsKeepTheirShareOfThePicture) {
    QStringList shares;
    for (const char* ratio : {"1", "2"}) {
        const QString dir = testsupport::freshTempDir("view-density-burn");
        QFile config(dir + "/screen.json");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QByteArray(R"({"windowFrameMargins": false, "screens": [{"name": "s0",
            "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96,
            "logicalBaseDpi": 96, "dpr": )") +
                     ratio + "}]}");
        config.close();
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(MEASURE_VIEW_PROBE), {dir + "/registry.ini", "--burn-share"});
        ASSERT_TRUE(probe.waitForFinished(30000));
        ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        shares << QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    }
    auto value = [](const QString& s, const char* key) {
        return s.section(QString(key) + "=", 1, 1).section(' ', 0, 0).toDouble();
    };
    EXPECT_GT(value(shares[0], "width"), 0.2) << shares[0].toStdString();
    EXPECT_NEAR(value(shares[1], "width"), value(shares[0], "width"), 0.02)
        << shares.join(" / ").toStdString();
    EXPECT_NEAR(value(shares[1], "height"), value(shares[0], "height"), 0.01)
        << shares.join(" / ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, ViewDensityTest,
    ::testing::Values(
        DensityCase{"1", "picture=1024x768 bitmap=1024x768 window=0,0,1024x768 ratio=1 "
                         "first=50,60 second=150,60 pixels=100"},
        DensityCase{"1.5", "picture=1536x1152 bitmap=1536x1152 window=0,0,1024x768 ratio=1.5 "
                           "first=75,90 second=225,90 pixels=150"},
        DensityCase{"2", "picture=2048x1536 bitmap=2048x1536 window=0,0,1024x768 ratio=2 "
                         "first=100,120 second=300,120 pixels=200"}));

} // namespace
