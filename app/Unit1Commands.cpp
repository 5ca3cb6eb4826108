// The main window's picture commands: Freeze with the measurement view, Preview,
// the two saves with their three variants, and the small commands around them.
#include "Unit1.h"

#include "AppLog.h"
#include "SaveFolder.h"
#include "Unit1Saving.h"
#include "Unit3.h"

using saving::loggedSave;
using saving::MeasureResultVariant;

#include "measure/MeasureJournal.h"
#include "measure/uFm_showStretch.h"
#include "vcap/VCap.h"

#include "platform/imaging/stretch.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/image.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/savedialog.h"
#include "platform/vcl/timer.h"
#include "platform/win/steptiming.h"
#include "platform/win/system.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

namespace {
const QString JpgFilter =
    QStringLiteral("JPG/JPEG(*.jpg)|*.jpg|Max. Size of JPG/JPEG(*.jpg)|*.jpg|Measure Result of "
                   "JPG/JPEG(*.jpg)|*.jpg");
const QString BmpFilter = QStringLiteral(
    "Bitmap files(*.bmp)|*.bmp|Max. size of Bitmap files(*.bmp)|*.bmp|Measure Result of "
    "Bitmap files(*.bmp)|*.bmp");
} // namespace

void TForm1::Freeze1Click(QObject*) {
    if (FFreezing)
        return;
    FFreezing = true;
    const auto freezeEnds = qScopeGuard([this] { FFreezing = false; });
    StepTimer timing("freeze");
    FFrameGrabbed = false;
    // Nothing was armed (no graph, or the preview is not running): no frame will come.
    if (VideoCapture1->GrabFrame()) {
        // Without a view made ahead, it is made while the frame is on its way (up to
        // a frame period).
        if (!FSpareView)
            FSpareView = makeMeasurementView();
        timing.step("make-view");
        waitForFrame();
    }
    timing.step("wait-frame");
    if (Application->Terminated() || FClosed)
        return;
    if (!FFrameGrabbed) {
        setStatusText(0, QStringLiteral("The camera delivered no picture"));
        return;
    }
    VideoCapture1->StopPreview();
    timing.step("stop-preview");
    Panel1->show();
    Panel1->raise();
    SavetoJPG1->setEnabled(true);
    SavetoBMP1->setEnabled(true);
    SavetoTIFF1->setEnabled(true);
    Preview1->setEnabled(true);
    Freeze1->setEnabled(false);
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(true);
    BitBtn2->setFocus();
    setStatusText(0, QStringLiteral("Captured a picture"));
    timing.step("window-state");

    const auto nextView = qScopeGuard([this] { scheduleSpareView(); });
    const std::unique_ptr<TFm_showStretch> view = takeMeasurementView();
    view->PrepareView(Image1);
    timing.step("prepare-view");
    keepScaledFrame(Image1->Picture()->Bitmap(), view->stretchedFrame());
    FMeasureComment.clear();
    FMeasureShown.reset();
    const int outcome = view->ShowModal();
    // The pixel size the saves state: the scale the view measured with, if any.
    FViewScale = view->LensSelected() ? view->scale() : 0;
    FViewHeight = view->pictureSize().height();
    if (outcome == mrOk) {
        FMeasureResult->Assign(view->resultBitmap());
        FMeasureComment = view->resultComment();
        // Without a length the picture still states a lens, scale and source.
        FMeasureShown = view->hasMeasurement() ? view->measurement() : view->pictureScale();
    } else {
        FMeasureResult->Assign(Image1->Picture()->Bitmap());
    }
}

std::unique_ptr<TFm_showStretch> TForm1::makeMeasurementView() {
    auto view = std::make_unique<TFm_showStretch>(nullptr);
    view->setScreen(screen());
    view->PrepareWindow();
    return view;
}

std::unique_ptr<TFm_showStretch> TForm1::takeMeasurementView() {
    if (!FSpareView)
        return makeMeasurementView();
    std::unique_ptr<TFm_showStretch> view = std::move(FSpareView);
    // What a view takes when it is made, as of now; the window may have moved to
    // another screen since.
    view->CalibrationTexts = currentCalibrationTexts();
    view->LensCalibration = currentLensCalibration();
    view->setScreen(screen());
    view->PrepareWindow();
    return view;
}

void TForm1::scheduleSpareView() {
    // Late enough to keep out of the way of the live picture's start and of the
    // operator's next steps, early enough for the next Freeze.
    constexpr int kSpareViewDelayMs = 300;
    QTimer::singleShot(kSpareViewDelayMs, this, [this] {
        if (!FSpareView && !FFreezing && !FClosed && !Application->Terminated()) {
            FSpareView = makeMeasurementView();
            FSpareView->PrepareDrawingMemory();
        }
    });
}

void TForm1::waitForFrame() {
    const QDeadlineTimer deadline(FrameWaitMs);
    // Wakes the wait regularly even when nothing else is posted, so the bound is kept.
    QTimer wake;
    wake.start(20);
    while (!FFrameGrabbed && !Application->Terminated() && !FClosed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TForm1::BitBtn1Click(QObject* Sender) {
    Freeze1Click(Sender);
}

void TForm1::VideoCapture1BitmapGrabbed(TCapturedBitmap* CapturedImage) {
    Image1->Picture()->Bitmap()->Assign(CapturedImage);
    FFrameGrabbed = true;
}

void TForm1::Preview1Click(QObject*) {
    Panel1->hide();
    VideoCapture1->StartPreview();
    SavetoJPG1->setEnabled(false);
    SavetoBMP1->setEnabled(false);
    SavetoTIFF1->setEnabled(false);
    Preview1->setEnabled(false);
    Freeze1->setEnabled(true);
    BitBtn1->setEnabled(true);
    BitBtn1->setFocus();
    BitBtn2->setEnabled(false);
    setStatusText(0, QStringLiteral("Starting Preview"));
    // A start that failed leaves Preview enabled, with what the camera does.
    showCameraState();
}

void TForm1::BitBtn2Click(QObject* Sender) {
    Preview1Click(Sender);
    if (!Timer1->Enabled())
        Timer1->SetEnabled(true);
}

void TForm1::ResampleToScreen(TImage* Image) {
    if (!FScaledImage)
        FScaledImage = std::make_unique<TImage>();
    TPicture* target = FScaledImage->Picture();
    if (Image->Picture()->Empty()) {
        target->Clear();
        return;
    }
    const int h = screenSize(screen()).height();
    const int w = (4 * h) / 3;
    const QImage& source = Image->Picture()->Bitmap()->Image();
    if (!target->Empty() && FScaledSourceKey == source.cacheKey() && FScaledSize == QSize(w, h))
        return;
    target->Clear();
    FScaledSourceKey = 0;
    QImage scaled;
    if (Stretch(w, h, sfSpline, 0, source, scaled)) {
        target->Bitmap()->setImage(scaled, pf32bit);
        FScaledSourceKey = source.cacheKey();
        FScaledSize = QSize(w, h);
    }
}

// The measurement view resamples the frozen frame to the screen exactly as a
// "Max. size" save does; its picture is kept (shared, not copied) for that save.
void TForm1::keepScaledFrame(const TBitmap* source, const TBitmap* scaled) {
    if (!FScaledImage || !scaled)
        return;
    FScaledImage->Picture()->Assign(scaled);
    FScaledSourceKey = source->Image().cacheKey();
    FScaledSize = QSize(scaled->Width(), scaled->Height());
}

const TBitmap* TForm1::saveVariant(int FilterIndex) {
    switch (FilterIndex) {
    case 2:
        ResampleToScreen(Image1);
        return FScaledImage->Picture()->Bitmap();
    case MeasureResultVariant:
        return FMeasureResult.get();
    default:
        return Image1->Picture()->Bitmap();
    }
}

bool TForm1::askSaveFile(const QString& defaultExt, const QString& filter) {
    SaveDialog1->FileName.clear();
    SaveDialog1->DefaultExt = defaultExt;
    SaveDialog1->Filter = filter;
    SaveDialog1->InitialDir = lastSaveFolder();
    if (!SaveDialog1->Execute())
        return false;
    return !Image1->Picture()->Empty();
}

void TForm1::SavetoJPG1Click(QObject*) {
    if (!askSaveFile(QStringLiteral("jpg"), JpgFilter))
        return;
    StepTimer timing("save-jpg");
    loggedSave("JPG", SaveDialog1->FilterIndex, SaveDialog1->FileName, [this, &timing] {
        TJPEGImage jpeg;
        jpeg.Assign(saveVariant(SaveDialog1->FilterIndex));
        jpeg.CompressionQuality = 45;
        if (SaveDialog1->FilterIndex == MeasureResultVariant)
            jpeg.Comment = FMeasureComment; // the picture carries its measurement
        jpeg.Compress();
        jpeg.SaveToFile(SaveDialog1->FileName);
        timing.step("encode-and-write");
    });
    keepSaveFolder(SaveDialog1->FileName);
    if (SaveDialog1->FilterIndex == MeasureResultVariant)
        journalSavedPicture(SaveDialog1->FileName, FMeasureShown ? &*FMeasureShown : nullptr);
    timing.step("folder-and-journal");
}

void TForm1::SavetoBMP1Click(QObject*) {
    if (!askSaveFile(QStringLiteral("bmp"), BmpFilter))
        return;
    loggedSave("BMP", SaveDialog1->FilterIndex, SaveDialog1->FileName, [this] {
        saveVariant(SaveDialog1->FilterIndex)->SaveToFile(SaveDialog1->FileName);
    });
    keepSaveFolder(SaveDialog1->FileName);
    // A bitmap has no place for a comment: its journal line is its record.
    if (SaveDialog1->FilterIndex == MeasureResultVariant)
        journalSavedPicture(SaveDialog1->FileName, FMeasureShown ? &*FMeasureShown : nullptr);
}

void TForm1::AboutVORN1Click(QObject*) {
    TForm3 about(this);
    about.ShowModal();
}

void TForm1::Exit1Click(QObject*) {
    close();
}

void TForm1::ToolButton4Click(QObject*) {
    Application->Terminate();
}

void TForm1::FormClose(QObject*, TCloseAction&) {
    FClosed = true;
    FSpareView.reset();
    VideoCapture1->StopCapture();
    FScaledImage.reset();
}

void TForm1::FormDestroy(QObject*) {
    FMeasureResult.reset();
}
