// The measurement view's two-point length: start (key M), the two clicks, the
// rubber-band line that follows the pointer, the length and the burned-in labels.
#include "uFm_showStretch.h"

#include "LocaleFormat.h"
#include "ScaleBar.h"

#include "platform/win/messages.h"
#include "platform/win/msgbox.h"
#include "platform/win/steptiming.h"

#include <QFrame>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The distance of two points in whole pixels, truncated.
long double wholePixels(TPoint a, TPoint b) {
    // 64-bit squares: no overflow for any coordinates a screen can give.
    const long long dx = std::llabs(static_cast<long long>(a.X) - b.X);
    const long long dy = std::llabs(static_cast<long long>(a.Y) - b.Y);
    return std::trunc(std::sqrt(static_cast<long double>(dx * dx + dy * dy)));
}

// The patch under a line from a to b: its bounding box and one more column and row.
TRect patchOf(TPoint a, TPoint b) {
    return Rect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 2,
                std::max(a.Y, b.Y) + 2);
}

} // namespace

// The image reports its own (logical) pixels; the picture lies 1:1 on device pixels.
int TFm_showStretch::toPicture(int logical) const {
    return qRound(logical * StretchedImage->devicePixelRatioF());
}

void TFm_showStretch::startMeasurement() {
    if (!LensSelected()) {
        MessageBox(::windowHandle(this), QStringLiteral("Please select a lens"),
                   QStringLiteral("Warning"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The completed measurements stay, with their lines, until Backspace takes them
    // back: a line on the picture always has its length.
    FMeasuring = true;
    JvPanel2->setVisible(true);
    JvPanel3->setVisible(false);
    FPointState = 1;
    JvLabel5->setText(QStringLiteral("Select the first point."));
}

void TFm_showStretch::abandonMeasurement() {
    if (!FMeasuring)
        return;
    Timer1->SetEnabled(false);
    if (FPointState == 2 && !FStartSnapshot.isNull())
        restoreSnapshot();
    FStartSnapshot = QImage();
    FBackground->SetWidth(0);
    FMeasuring = false;
    FPointState = FResults.empty() ? 0 : 2;
    FFirstPoint = TPoint{};
    FLastEnd = TPoint{};
    JvPanel2->setVisible(false);
    JvPanel3->setVisible(!FResults.empty());
}

// Any button places a point; clicks on the panels never get here.
void TFm_showStretch::StretchedImageMouseDown(QObject*, TMouseButton, TShiftState, int X, int Y) {
    X = toPicture(X);
    Y = toPicture(Y);
    if (!FMeasuring)
        return;
    if (FPointState == 1) {
        // What the picture was before this line: Escape or Backspace bring it back.
        StepTimer timing("first-point");
        FStartSnapshot = snapshotPicture();
        timing.step("snapshot");
        FFirstPoint = Point(X, Y);
        FPointState = 2;
        JvLabel5->setText(QStringLiteral("Select the second point."));
        FLastEnd = TPoint{};
        Timer1->SetEnabled(true);
    } else {
        FSecondPoint = Point(X, Y);
        FMeasuring = false;
        JvLabel5->setText(QStringLiteral("Show Result"));
        JvPanel2->setVisible(false);
        JvPanel3->setVisible(true);
        Timer1->SetEnabled(false);
        // The rubber band ends where the pointer was at its last step, which may lag
        // the click: the line that stays runs to the click itself.
        TCanvas* canvas = pictureCanvas();
        if (FBackground->Width() > 0)
            canvas->CopyRect(patchOf(FFirstPoint, FLastEnd), FBackground->Canvas(),
                             Rect(0, 0, FBackground->Width() - 1, FBackground->Height() - 1));
        FBackground->SetWidth(0);
        canvas->Pen.Color = clRed;
        canvas->MoveTo(FFirstPoint.X, FFirstPoint.Y);
        canvas->LineTo(X, Y);
        TJournalMeasurement m;
        m.First = FFirstPoint;
        m.Second = FSecondPoint;
        m.Pixels = static_cast<long long>(wholePixels(FFirstPoint, FSecondPoint));
        FFirstPoint = TPoint{};
        FLastEnd = TPoint{};
        canvas->Ellipse(X - 5, Y - 5, X + 5, Y + 5);
        FResults.add(m, FStartSnapshot, canvas, screenRatio());
        FStartSnapshot = QImage();
        followLens();
        return;
    }
    // The mark takes the canvas's current pen: black on a fresh picture, red once
    // a rubber band was drawn on it.
    pictureCanvas()->Ellipse(X - 5, Y - 5, X + 5, Y + 5);
}

void TFm_showStretch::StretchedImageMouseMove(QObject*, TShiftState, int X, int Y) {
    if (FPointState == 2 && FMeasuring)
        TrackedPoint = Point(toPicture(X), toPicture(Y));
}

// One rubber-band step: only the line's patch is put back and saved again, the
// picture is never rebuilt.
void TFm_showStretch::Timer1Timer(QObject*) {
    Timer1->SetEnabled(false);
    try {
        if (FPointState == 2 && FFirstPoint.X != 0 && FFirstPoint.Y != 0) {
            TCanvas* canvas = pictureCanvas();
            const TPoint cur = TrackedPoint;
            if (FBackground->Width() > 0) {
                canvas->CopyRect(patchOf(FFirstPoint, FLastEnd), FBackground->Canvas(),
                                 Rect(0, 0, FBackground->Width() - 1, FBackground->Height() - 1));
            }
            FLastEnd = cur;
            if (FLastEnd.X != 0 && FLastEnd.Y != 0 && !(FLastEnd == FFirstPoint)) {
                FBackground->SetSize(std::abs(FLastEnd.X - FFirstPoint.X) + 3,
                                     std::abs(FLastEnd.Y - FFirstPoint.Y) + 3);
                FBackground->Canvas()->CopyRect(
                    Rect(0, 0, FBackground->Width() - 1, FBackground->Height() - 1), canvas,
                    patchOf(FFirstPoint, FLastEnd));
                canvas->Pen.Color = clRed;
                canvas->MoveTo(FFirstPoint.X, FFirstPoint.Y);
                canvas->LineTo(FLastEnd.X, FLastEnd.Y);
                JvLabel9->setText(QStringLiteral("Length: ") +
                                  formatFixed(LineLength(FFirstPoint, FLastEnd), 8, 4) +
                                  QStringLiteral("  mm"));
            }
        }
    } catch (...) {
        Timer1->SetEnabled(FPointState == 2 && FMeasuring);
        throw;
    }
    Timer1->SetEnabled(FPointState == 2 && FMeasuring);
}

double TFm_showStretch::LineLength(TPoint A, TPoint B) const {
    return static_cast<double>(wholePixels(A, B) * static_cast<long double>(FScale));
}

// The kept pixel distances under the lens now in force: the panel, the journal and
// the burned-in text all say the lens and lengths the picture will carry.
void TFm_showStretch::followLens() {
    for (int i = 0; i < FResults.count(); ++i) {
        TJournalMeasurement& m = FResults.at(i);
        m.Lens = FLensText;
        m.MmPerPixel = FScale;
        m.Calibration = FCalibrationSource;
        m.Millimetres = LineLength(m.First, m.Second);
    }
    showMeasurements();
}

void TFm_showStretch::drawMeasurement() {
    FResults.redraw(pictureCanvas(), screenRatio());
    // A started line begins again on the rebuilt picture.
    if (FMeasuring && FPointState == 2)
        FStartSnapshot = snapshotPicture();
}

// The lens, scale and source are those of the lengths shown, which follow a lens
// chosen after the measurement. All carry the same time: they are one picture's.
void TFm_showStretch::keepMeasurement() {
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < FResults.count(); ++i) {
        TJournalMeasurement& m = FResults.at(i);
        m.Time = now;
        m.Camera = currentCameraName();
        m.Screen = FScreen;
        m.Number = i + 1;
        journalMeasurement(m);
    }
}

TJournalMeasurement TFm_showStretch::pictureScale() const {
    TJournalMeasurement m;
    m.Measured = false;
    m.Lens = FLensText;
    m.MmPerPixel = FScale;
    m.Calibration = FCalibrationSource;
    m.Screen = FScreen;
    return m;
}

QString TFm_showStretch::resultComment() const {
    QString text = QStringLiteral("Measure Result; lens %1; scale %2 mm/px")
                       .arg(FLensText, QString::number(FScale, 'g', 10));
    auto length = [](const TJournalMeasurement& m) {
        return QStringLiteral("%1 mm (%2 px)")
            .arg(QString::number(m.Millimetres, 'f', 4))
            .arg(m.Pixels);
    };
    if (FResults.count() == 1) {
        text += QStringLiteral("; length ") + length(FResults.last());
    } else if (FResults.count() > 1) {
        QStringList lengths;
        for (int i = 0; i < FResults.count(); ++i)
            lengths << QStringLiteral("%1: ").arg(i + 1) + length(FResults.at(i));
        text += QStringLiteral("; lengths ") + lengths.join(QStringLiteral(", "));
    } else {
        text += QStringLiteral("; no length measured");
    }
    text += QStringLiteral("; calibration %1").arg(FCalibrationSource);
    if (!FResults.empty() && FResults.last().Time.isValid())
        text += QStringLiteral("; measured %1").arg(journalTime(FResults.last().Time));
    return text;
}

// Blue 14-point text on a white box of its own size, over whatever the picture shows;
// on a denser screen everything grows with it, keeping its share of the picture.
void TFm_showStretch::BurnInLabels() {
    TCanvas* canvas = pictureCanvas();
    const qreal ratio = screenRatio();
    auto at = [ratio](int y) { return qRound(y * ratio); };
    canvas->Font.Color = clBlue;
    if (ratio == 1.0)
        canvas->Font.SetSize(14);
    else
        canvas->Font.SetHeight(-qRound(14 * FontPixelsPerInch / 72.0 * ratio));
    canvas->Brush.Style = bsSolid;
    canvas->Brush.Color = clWhite;
    canvas->TextOut(at(10), at(10), JvLabel1->text());
    canvas->TextOut(at(10), at(40), FLensText);
    // Without a completed measurement there is no length to state.
    if (FResults.count() == 1) {
        canvas->TextOut(at(10), at(70), JvLabel8->text());
    } else if (FResults.count() > 1) {
        const int width = FWidth - 2 * at(10);
        int y = at(70);
        for (const QString& line : FResults.lengthLines(canvas, width)) {
            if (y + canvas->TextHeight(line) > FHeight)
                break; // never past the picture
            canvas->TextOut(at(10), y, line);
            y += at(30);
        }
    }
    if (FBarShown && LensSelected())
        if (const auto bar = scaleBarFor(FScale, FWidth)) {
            drawScaleBar(canvas->Image(), *bar, ratio);
            canvas->Changed();
        }
}
