// The measurement view's two-point length: start (key M), the two clicks, the
// rubber-band line that follows the pointer, the length and the burned-in labels.
#include "uFm_showStretch.h"

#include "LocaleFormat.h"

#include "platform/win/messages.h"
#include "platform/win/msgbox.h"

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
    // A new measurement: the last one is no longer the view's result, and is not
    // drawn again on a rebuilt picture.
    FHasResult = false;
    FLastResult = TJournalMeasurement{};
    JvLabel8->clear();
    FMeasuring = true;
    JvPanel2->setVisible(true);
    JvPanel3->setVisible(false);
    FPointState = 1;
    JvLabel5->setText(QStringLiteral("Select the first point."));
}

// Any button places a point; clicks on the panels never get here.
void TFm_showStretch::StretchedImageMouseDown(QObject*, TMouseButton, TShiftState, int X, int Y) {
    X = toPicture(X);
    Y = toPicture(Y);
    if (!FMeasuring)
        return;
    if (FPointState == 1) {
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
        FLastResult.First = FFirstPoint;
        FLastResult.Second = FSecondPoint;
        FLastResult.Pixels = static_cast<long long>(wholePixels(FFirstPoint, FSecondPoint));
        FHasResult = true;
        followLens();
        FFirstPoint = TPoint{};
        FLastEnd = TPoint{};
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

// The kept pixel distance under the lens now in force: the panel, the journal and
// the burned-in text all say the lens and length the picture will carry.
void TFm_showStretch::followLens() {
    if (!FHasResult)
        return;
    FLastResult.Lens = FLensText;
    FLastResult.MmPerPixel = FScale;
    FLastResult.Calibration = FCalibrationSource;
    FLastResult.Millimetres = LineLength(FLastResult.First, FLastResult.Second);
    JvLabel8->setText(QStringLiteral("(") + formatFixed(FLastResult.Millimetres, 8, 4) +
                      QStringLiteral("     mm)"));
}

void TFm_showStretch::drawMeasurement() {
    if (!FHasResult)
        return;
    TCanvas* canvas = pictureCanvas();
    canvas->Pen.Color = clRed;
    canvas->MoveTo(FLastResult.First.X, FLastResult.First.Y);
    canvas->LineTo(FLastResult.Second.X, FLastResult.Second.Y);
    for (const TPoint p : {FLastResult.First, FLastResult.Second})
        canvas->Ellipse(p.X - 5, p.Y - 5, p.X + 5, p.Y + 5);
}

// The lens, scale and source are those of the length shown, which follows a lens
// chosen after the measurement.
void TFm_showStretch::keepMeasurement() {
    if (!FHasResult)
        return;
    FLastResult.Time = QDateTime::currentDateTime();
    FLastResult.Camera = currentCameraName();
    FLastResult.Screen = FScreen;
    journalMeasurement(FLastResult);
}

QString TFm_showStretch::resultComment() const {
    QString text = QStringLiteral("Measure Result; lens %1; scale %2 mm/px")
                       .arg(FLensText, QString::number(FScale, 'g', 10));
    if (FHasResult)
        text += QStringLiteral("; length %1 mm (%2 px)")
                    .arg(QString::number(FLastResult.Millimetres, 'f', 4))
                    .arg(FLastResult.Pixels);
    else
        text += QStringLiteral("; no length measured");
    text += QStringLiteral("; calibration %1").arg(FCalibrationSource);
    if (FHasResult && FLastResult.Time.isValid())
        text += QStringLiteral("; measured %1").arg(journalTime(FLastResult.Time));
    return text;
}

// Blue 14-point text on a white box of its own size, over whatever the picture shows.
void TFm_showStretch::BurnInLabels() {
    TCanvas* canvas = pictureCanvas();
    canvas->Font.Color = clBlue;
    canvas->Font.SetSize(14);
    canvas->Brush.Style = bsSolid;
    canvas->Brush.Color = clWhite;
    canvas->TextOut(10, 10, JvLabel1->text());
    canvas->TextOut(10, 40, FLensText);
    // Without a completed measurement there is no length to state.
    if (FHasResult)
        canvas->TextOut(10, 70, JvLabel8->text());
}
