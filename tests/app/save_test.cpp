// Saving the frozen picture: the three variants in both formats read back from
// disk, the dialog's filters, cancelling, overwriting, and saves that cannot be
// written (the default error box, the old file kept whole, no partial file left).
#include "app_fixture.h"
#include "saved_files.h"

#include "app/AppLog.h"

#include "platform/imaging/stretch.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/image.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <csignal>
#include <sys/resource.h>

namespace {

using apptest::AppTest;

// Drives the form's two save actions through a scripted dialog and compares what lands on disk
// with the frozen frame. A test builds the form, waits for a live picture, freezes it, queues a
// file name and filter index in saves, and only then triggers the action, which takes the queued
// answer. Files are read back through the apptest readers or QImage, and error boxes collect in
// boxes. Two guard classes change process-wide state, the file size limit and the message handler,
// and put it back in their destructors, so they live only around the saves they watch.
const QString JpgFilter = "JPG/JPEG(*.jpg)|*.jpg|Max. Size of JPG/JPEG(*.jpg)|*.jpg|"
                          "Measure Result of JPG/JPEG(*.jpg)|*.jpg";
// Each label|pattern pair counts as one filter, numbered from 1, so index 2 is the "Max. size"
// pair. The three patterns are equal, which leaves the index as the only sign of the variant
// wanted.
const QString BmpFilter = "Bitmap files(*.bmp)|*.bmp|Max. size of Bitmap files(*.bmp)|*.bmp|"
                          "Measure Result of Bitmap files(*.bmp)|*.bmp";

struct VariantCase {
    const char* name;
    bool jpeg;
    int filterIndex;
    int screenHeight;
    bool confirmView; // the measurement view ended with Enter
    // What the saved file must show. Screen-size pictures take the screen's height and the frame's
    // 4:3 shape: 768 * 640 / 480 = 1024, and 800 * 640 / 480 = 1066.67, cut to 1066. bitCount is
    // compared for bitmaps only.
    int width, height, bitCount;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// VariantCase; failures then print the case name instead of raw bytes.
void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveVariant : public AppTest, public testing::WithParamInterface<VariantCase> {};

TEST_P(SaveVariant, WritesThePictureOfTheChosenFilter) {
    const VariantCase& c = GetParam();
    // A 16:10 screen is wider than the 4:3 frame: 768 gives 1228 x 768. The expected width of 1024
    // therefore shows that the picture keeps its shape and does not fill the screen.
    setScreenSizeOverride(QSize(c.screenHeight * 16 / 10, c.screenHeight));
    TForm1* f = makeForm();
    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeAndMeasure(c.confirmView));

    const QString file = dir + (c.jpeg ? "/picture.jpg" : "/picture.bmp");
    // Must come before trigger(): with nothing queued the dialog counts as cancelled and no file
    // appears.
    saves.choose(file, c.filterIndex);
    (c.jpeg ? f->SavetoJPG1 : f->SavetoBMP1)->trigger();
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_EQ(saves.shown.size(), 1u);
    EXPECT_EQ(saves.shown[0].filter, c.jpeg ? JpgFilter : BmpFilter);
    EXPECT_EQ(saves.shown[0].defaultExt, c.jpeg ? "jpg" : "bmp");
    EXPECT_TRUE(saves.shown[0].fileName.isEmpty());

    if (c.jpeg) {
        const apptest::JpegFacts j = apptest::readJpegFacts(file);
        ASSERT_TRUE(j.valid);
        EXPECT_TRUE(j.baseline);
        EXPECT_EQ(j.components, 3);
        // A JPEG file does not store its quality; the reader works it out from the first
        // quantisation table. At 45 the scale is 5000 / 45 = 111, so the table's first entry is
        // (16 * 111 + 50) / 100 = 18.
        EXPECT_EQ(j.quality, 45);
        EXPECT_EQ(j.width, c.width);
        EXPECT_EQ(j.height, c.height);
    } else {
        const apptest::BmpHeader h = apptest::readBmpHeader(file);
        ASSERT_TRUE(h.valid);
        EXPECT_EQ(h.width, c.width);
        // The sign matters too: a bitmap stored top-down has a negative height and would fail
        // here.
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.bitCount, c.bitCount);
    }

    // The frame as grabbed is written pixel for pixel (BMP) or close to it (JPEG).
    if (c.width == 640) {
        // Width 640 marks the cases that write the frame itself: index 1, an index outside 1 to 3,
        // and a measure result whose view was cancelled. The larger pictures are resampled and
        // have no matching frame pixels.
        const QImage written(file);
        const QImage frame =
            f->Image1->Picture()->Bitmap()->Image().convertToFormat(QImage::Format_RGB32);
        // Has to stop the test on a mismatch, because the loops below read both images with the
        // frame's coordinates.
        ASSERT_EQ(written.size(), frame.size());
        // QImage's comparison also looks at the pixel format, so both sides are brought to RGB32
        // first.
        const QImage w = written.convertToFormat(QImage::Format_RGB32);
        if (!c.jpeg) {
            EXPECT_EQ(w, frame);
        } else {
            double diff = 0;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x)
                    diff += qAbs(qGreen(w.pixel(x, y)) - qGreen(frame.pixel(x, y)));
            // The mean green difference per pixel. For 640 x 480 = 307200 pixels the sum must stay
            // below 3686400.
            EXPECT_LT(diff / (frame.width() * frame.height()), 12.0);
        }
    }
}

// Confirming the view decides what index 3 writes: the screen-size picture after Enter, the plain
// frame otherwise. Bitmaps of the screen size have 32 bits per pixel, those of the frame 24.
INSTANTIATE_TEST_SUITE_P(
    Variants, SaveVariant,
    testing::Values(VariantCase{"jpg_frame", true, 1, 768, false, 640, 480, 24},
                    VariantCase{"jpg_screen_768", true, 2, 768, false, 1024, 768, 24},
                    VariantCase{"jpg_screen_800", true, 2, 800, false, 1066, 800, 24},
                    VariantCase{"jpg_result_confirmed", true, 3, 768, true, 1024, 768, 24},
                    VariantCase{"jpg_result_cancelled", true, 3, 768, false, 640, 480, 24},
                    VariantCase{"jpg_other_index_is_frame", true, 7, 768, false, 640, 480, 24},
                    VariantCase{"bmp_frame", false, 1, 768, false, 640, 480, 24},
                    VariantCase{"bmp_screen_768", false, 2, 768, false, 1024, 768, 32},
                    VariantCase{"bmp_screen_800", false, 2, 800, false, 1066, 800, 32},
                    VariantCase{"bmp_result_confirmed", false, 3, 768, true, 1024, 768, 32},
                    VariantCase{"bmp_result_cancelled", false, 3, 768, false, 640, 480, 24}),
    [](const testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

// Saves go to a folder of their own, so files() lists only what a save, or the test itself, put
// there.
class Saving : public AppTest {
protected:
    // An ASSERT returns from the function that holds it, so a failure here is recorded and ends
    // freeze(), while the calling test runs on.
    void freeze() {
        makeForm();
        ASSERT_TRUE(waitForLivePicture());
        ASSERT_TRUE(freezeAndMeasure(false));
    }
    QStringList files() const { return QDir(dir + "/out").entryList(QDir::Files); }
    void SetUp() override {
        AppTest::SetUp();
        QDir().mkpath(dir + "/out");
    }
};

TEST_F(Saving, CancelWritesNothing) {
    freeze();
    form->SavetoJPG1->trigger(); // nothing scripted: the dialog is cancelled
    form->SavetoBMP1->trigger();
    // Both dialogs did open, so the empty folder comes from cancelling and not from actions that
    // never ran.
    EXPECT_EQ(saves.shown.size(), 2u);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(boxes.boxes.empty());
}

// Freeze keeps the measurement view's screen-size picture: a "Max. size" save of
// the same frame on the same screen writes it as it is, one after the screen or
// the frame changed resamples. Every file holds exactly a fresh resampling.
TEST_F(Saving, MaxSizeSaveUsesTheViewsPictureWhileFrameAndScreenStay) {
    setScreenSizeOverride(QSize(1280, 768));
    freeze();
    // Resamples the frame as it is at the time of the call, so the expected picture follows later
    // changes to the frame. EXPECT is used because ASSERT cannot stand in a function that returns
    // a value.
    auto resampled = [this](QSize size) {
        QImage scaled;
        EXPECT_TRUE(Stretch(size.width(), size.height(), sfSpline, 0,
                            form->Image1->Picture()->Bitmap()->Image(), scaled));
        return scaled.convertToFormat(QImage::Format_RGB32);
    };
    auto saveMaxSize = [this](const QString& name) {
        const QString file = dir + "/out/" + name;
        saves.choose(file, 2);
        form->SavetoBMP1->trigger();
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    };
    // QImage changes its cache key when the pixels are altered or the image is replaced, so an
    // equal key means the view's picture was left alone.
    auto scaledKey = [this] {
        return form->scaledImage()->Picture()->Bitmap()->Image().cacheKey();
    };

    const qint64 kept = scaledKey();
    EXPECT_EQ(saveMaxSize("same.bmp"), resampled(QSize(1024, 768)));
    EXPECT_EQ(scaledKey(), kept) << "the view's picture was not used";

    setScreenSizeOverride(QSize(1280, 800));
    // The kept picture is 1024 x 768 and no longer fits the screen; 1066 x 800 can only come from
    // a new resampling.
    EXPECT_EQ(saveMaxSize("taller.bmp"), resampled(QSize(1066, 800)));

    // A frame written to after the freeze is another picture.
    TCanvas* frame = form->Image1->Picture()->Bitmap()->Canvas();
    frame->Brush.Color = clWhite;
    // Whitens the upper left quarter of the 640 x 480 frame. The screen stays as it was, so only
    // the content, not the size, tells the new picture from the previous one.
    frame->FillRect(Rect(0, 0, 320, 240));
    EXPECT_EQ(saveMaxSize("changed.bmp"), resampled(QSize(1066, 800)));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Saving, SavingTwiceOverwritesSilently) {
    freeze();
    const QString file = dir + "/out/same.bmp";
    saves.choose(file, 2);
    form->SavetoBMP1->trigger();
    // The second save picks the 640 wide frame after the screen-size picture, so the width read
    // back tells which of the two the file holds.
    saves.choose(file, 1);
    form->SavetoBMP1->trigger();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(apptest::readBmpHeader(file).width, 640);
    EXPECT_EQ(files(), QStringList({"same.bmp"}));
}

TEST_F(Saving, FolderThatDoesNotExistShowsTheErrorBox) {
    freeze();
    for (QAction* item : {form->SavetoJPG1, form->SavetoBMP1}) {
        // Cleared for each action, so that a count of one means one box from this trigger.
        boxes.boxes.clear();
        const QString file = dir + "/missing/picture";
        saves.choose(file, 1);
        item->trigger();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes[0].text.startsWith("Cannot create file"))
            << boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(boxes.boxes[0].text.contains(file));
        EXPECT_EQ(boxes.boxes[0].caption, Application->Title());
        EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
        // The failed save must not create the missing folder either.
        EXPECT_FALSE(QDir(dir + "/missing").exists());
    }
    // The window stays in its state.
    EXPECT_TRUE(form->SavetoJPG1->isEnabled());
    EXPECT_EQ(form->statusText(0), "Captured a picture");
}

// Limits the size of files this process writes while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error instead, which is how this stands in for a full
        // disk.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit goes down. The hard limit stays, since an unprivileged process could
        // not raise it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back before the handler, so no write can meet the low limit while the
        // signal would end the process.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(Saving, FullDiskKeepsTheOldFileWholeAndLeavesNoPartialFile) {
    freeze();
    const QByteArray old = "the picture saved yesterday";
    for (QAction* item : {form->SavetoJPG1, form->SavetoBMP1}) {
        boxes.boxes.clear();
        const QString file = dir + "/out/kept";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(old);
        f.close();
        saves.choose(file, 2); // the screen-size picture: far beyond the limit
        {
            // Held in a block of its own so that the checks below run without the limit. Even the
            // plain frame needs 640 * 480 * 3 = 921600 bytes as a bitmap, against 16384 allowed.
            FileSizeLimit limit(16 * 1024);
            item->trigger();
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
        EXPECT_TRUE(boxes.boxes[0].text.contains("kept")) << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(apptest::readAll(file), old);
        // The old file alone: a partial file left beside it under another name would show up here.
        EXPECT_EQ(files(), QStringList({"kept"}));
    }
}

TEST_F(Saving, NothingIsWrittenWhileTheWindowHoldsNoPicture) {
    freeze();
    // Cleared after the freeze, so the actions meet a frozen window whose Image1 is empty. Both
    // must end with neither a file nor a box.
    form->Image1->Picture()->Clear();
    saves.choose(dir + "/out/empty.jpg", 1);
    form->SavetoJPG1->trigger();
    saves.choose(dir + "/out/empty.bmp", 1);
    form->SavetoBMP1->trigger();
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(boxes.boxes.empty());
}

// Records the info messages of capture.app while alive, turned on by the README's
// rule for everything, as the program takes it.
class AppInfoLog {
public:
    AppInfoLog() {
        log_ = this;
        installLogLevelFilter();
        QLoggingCategory::setFilterRules(QStringLiteral("capture.*.debug=true"));
        // A message handler is a plain function pointer, so the lambda cannot capture this and
        // goes through log_. That is why log_ is set first and only one AppInfoLog may live at a
        // time.
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& ctx,
                                              const QString& text) {
            if (type == QtInfoMsg && ctx.category && QLatin1String(ctx.category) == "capture.app")
                log_->lines << text;
        });
    }
    ~AppInfoLog() {
        // The handler goes first; a message arriving after log_ is null would otherwise be written
        // through a null pointer.
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        log_ = nullptr;
    }
    QStringList lines;

private:
    static inline AppInfoLog* log_ = nullptr;
    QtMessageHandler previous_;
};

TEST_F(Saving, EachSaveAndEachFailedSaveIsLogged) {
    freeze();
    // The log names the variant chosen in the dialog, not the picture written: freeze() cancels
    // the view, yet index 3 is logged as "measure result".
    const struct {
        QAction* item;
        int filterIndex;
        QString file;
        QString expected; // the line's start, before the size
    } cases[] = {
        {form->SavetoJPG1, 1, dir + "/out/a.jpg", "saved JPG as grabbed " + dir + "/out/a.jpg "},
        {form->SavetoJPG1, 2, dir + "/out/b.jpg", "saved JPG max. size " + dir + "/out/b.jpg "},
        {form->SavetoBMP1, 3, dir + "/out/c.bmp",
         "saved BMP measure result " + dir + "/out/c.bmp "},
        {form->SavetoBMP1, 1, dir + "/missing/d.bmp",
         "save failed: BMP as grabbed " + dir + "/missing/d.bmp - Cannot create file"},
    };
    for (const auto& c : cases) {
        // A new log for every case, so the single line expected below belongs to this save.
        AppInfoLog log;
        boxes.boxes.clear();
        saves.choose(c.file, c.filterIndex);
        c.item->trigger();
        ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
        const QString& line = log.lines[0];
        EXPECT_TRUE(line.startsWith(c.expected)) << line.toStdString();
        if (QFileInfo::exists(c.file)) {
            EXPECT_TRUE(boxes.boxes.empty());
            // Takes the byte count from the end of the line: "a.jpg 51234 bytes in 12 ms" yields
            // 51234, which must equal the size on disk.
            const QRegularExpression tail(" (\\d+) bytes in \\d+ ms$");
            const QRegularExpressionMatch m = tail.match(line);
            ASSERT_TRUE(m.hasMatch()) << line.toStdString();
            EXPECT_EQ(m.captured(1).toLongLong(), QFileInfo(c.file).size());
        } else {
            EXPECT_EQ(boxes.boxes.size(), 1u); // the failure still reaches the operator
        }
    }
}

} // namespace
