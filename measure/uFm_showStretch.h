// TFm_showStretch: the measurement view. A borderless, stay-on-top modal window as
// high as the screen and 4/3 as wide, showing the frozen frame resampled to that
// size, with a grid, three lenses and a two-point length measurement.
//
// Use (the main window, on every freeze):
//     TFm_showStretch view;                 // texts from setCalibrationTextsProvider
//     view.CalibrationTexts = texts;        // or set them here, before ShowModal
//     view.PrepareView(Image1);
//     if (view.ShowModal() == mrOk)
//         FMeasureResult->Assign(view.resultBitmap());   // 32-bit, the view's size
//
// The view works in device pixels: its picture is screenSize() (device pixels) high
// and drawn 1:1 on them, so one picture pixel is one screen pixel on any density.
// GUI thread only.
#pragma once

#include "CalibrationTexts.h"
#include "LensCalibration.h"
#include "MeasureJournal.h"
#include "MeasurementList.h"

#include "platform/vcl/FormStorage.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/geometry.h"
#include "platform/vcl/image.h"
#include "platform/vcl/input.h"
#include "platform/vcl/timer.h"
#include "platform/win/steptiming.h"

#include <QDialog>
#include <QImage>

class QLabel;

#include <cstdint>
#include <memory>

// Out of moc's sight: uic writes this header in the same build step in which moc
// reads this one, and what moc makes of it must not depend on which came first.
#ifndef Q_MOC_RUN
#include "ui_Fm_showStretch.h"
#endif

// The components of the form description (StretchedImage, JvPanel1, jr50, ...) are
// members through the generated class; mouse handlers get the image's own (logical)
// pixels and turn them into picture pixels.
class TFm_showStretch : public QDialog, public Ui::Fm_showStretch {
    Q_OBJECT
public:
    explicit TFm_showStretch(QWidget* parent = nullptr);
    ~TFm_showStretch() override;

    // The set.ini texts shown in the lens panel; taken from the installed provider
    // when the view is made, and read by every ApplyLens.
    TCalibrationTexts CalibrationTexts;
    // The lenses' scales from set.ini where given (setLensCalibrationProvider), taken
    // when the view is made and read by every ApplyLens.
    TLensCalibration LensCalibration;

    // Sizes and places the view and its panels, resamples the frame of `Image`
    // and resets the grid and the measurement. A frame without a picture makes the
    // view end with mrCancel as soon as it is shown.
    // The screen is the view's own: the caller's with setScreen(screen()) first.
    void PrepareView(TImage* Image);
    void PrepareView(const TBitmap* Frame);
    // The part of PrepareView that needs no frame: the size and place of the view
    // and its panels, its window and the memory of its picture. Freeze calls it
    // while the frame is on its way; PrepareView calls it when that was not done
    // (or the screen changed since).
    void PrepareWindow();
    // Also the memory the shown picture is copied into once it is on the screen,
    // before anything is drawn on it (after PrepareWindow, in idle time); without
    // it the copy takes fresh memory.
    void PrepareDrawingMemory();
    // Shows the view modally; mrOk after Enter, mrCancel for any other way out.
    int ShowModal();

    // The annotated picture (the bitmap of StretchedImage), valid while the view lives.
    TBitmap* resultBitmap();
    // The frame resampled to the view's size with nothing drawn on it; null when the
    // view has no picture. Valid while the view lives.
    const TBitmap* stretchedFrame() const;

    void ToggleGrid();
    void ApplyLens();
    bool LensSelected() const;
    // Distance of two picture points in millimetres: whole pixels (truncated) times
    // the lens scale.
    double LineLength(TPoint A, TPoint B) const;
    void BurnInLabels();

    // State worth reading from outside (tests, the caller).
    double scale() const { return FScale; }
    const QString& lensText() const { return FLensText; }
    // Where the scale came from: "calibrated <date>" (the operator's, key K),
    // JournalSourceSetIni or JournalSourceBuiltIn.
    const QString& calibrationSource() const { return FCalibrationSource; }
    // The completed measurements of this view, following the lens chosen after them;
    // the last one is the result shown. Their Time is set when Enter keeps them.
    bool hasMeasurement() const { return !FResults.empty(); }
    const TJournalMeasurement& measurement() const { return FResults.last(); }
    const TMeasurementList& measurements() const { return FResults; }
    // What a picture without a length states: lens, scale, source and screen.
    TJournalMeasurement pictureScale() const;
    // The scale bar is shown (key B), and the list of lengths (key L).
    bool scaleBarShown() const { return FBarShown; }
    bool lengthListShown() const;
    // The text a saved "Measure Result" JPEG carries in its comment: lens, scale in
    // mm per pixel of the picture, the length (when one was measured) and the
    // calibration source.
    QString resultComment() const;
    // Index of the lens in force (0: 50X, 1: 250X, 2: 650X or none selected).
    int currentLens() const;
    bool gridShown() const { return FGridShown; }
    int gridColor() const { return FGridColor; }
    bool measuring() const { return FMeasuring; }
    int pointState() const { return FPointState; }
    TPoint firstPoint() const { return FFirstPoint; }
    TPoint secondPoint() const { return FSecondPoint; }
    // The view's picture size in device pixels (set by PrepareView).
    QSize pictureSize() const { return QSize(FWidth, FHeight); }
    // Handler names of the form description that match no method (should be none).
    const QStringList& unboundHandlers() const { return FUnbound; }

    // Components made in code.
    TTimer* Timer1;
    std::unique_ptr<TFormStorage> JvFormStorage1;

public Q_SLOTS:
    void FormKeyDown(QObject* Sender, WORD& Key, TShiftState Shift);
    void jr50Click(QObject* Sender);
    void JvFormStorage1RestorePlacement(QObject* Sender);
    void StretchedImageMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                 int Y);
    void StretchedImageMouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Timer1Timer(QObject* Sender);

public:
    void done(int result) override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // The shown picture in memory of its own, once it is on the screen.
    void ownShownPicture();
    // The picture as it is now, for FStartSnapshot, and that picture put back.
    QImage snapshotPicture();
    void restoreSnapshot();
    void startMeasurement();
    // Escape: the started line goes, and the picture under it comes back.
    void abandonMeasurement();
    // Backspace: the last completed measurement goes (uFm_showStretch_several.cpp).
    void undoMeasurement();
    void toggleScaleBar();
    void toggleLengthList();
    // The bar, the list and the result panel after the measurements changed.
    void showMeasurements();
    // Enter keeps the view's last completed measurement in the journal.
    void keepMeasurement();
    // The kept measurement's line and marks, drawn again on a rebuilt picture.
    void drawMeasurement();
    // Its length again with the lens now in force.
    void followLens();
    // K: the calibration dialog for the current lens; Shift+K: back to the default.
    void calibrateLens();
    void resetLensCalibration();
    void askResetLensCalibration();
    void placeOnScreen();
    qreal screenRatio() const;
    void fitLensCaption();
    int toPicture(int logical) const;
    TCanvas* pictureCanvas();

    std::unique_ptr<TBitmap> FWorkBitmap;
    std::unique_ptr<TBitmap> FBackground;
    bool FGridShown = false;
    std::uint8_t FGridColor = 0;
    bool FMeasuring = false;
    std::uint8_t FPointState = 0;
    TPoint FFirstPoint;
    TPoint FSecondPoint;
    TPoint FLastEnd;
    TPoint TrackedPoint;
    double FScale = 0.0;
    QString FLensText;
    int FCaptionPixelSize = 0; // the caption's size in the panel's face, once polished
    QString FCalibrationSource;
    // The completed measurements, each with the lens now in force.
    TMeasurementList FResults;
    // The picture before the first point of the started line.
    QImage FStartSnapshot;
    bool FBarShown = false;
    QWidget* FBarOverlay = nullptr;
    QLabel* FLengthList = nullptr;
    QSize FScreen;
    int FWidth = 0;
    int FHeight = 0;
    bool FNoPicture = false;
    QStringList FUnbound;
    StepTimer* FShowTiming = nullptr; // while ShowModal times its steps
    bool FWindowPrepared = false;
    const QScreen* FPreparedOn = nullptr;
    QImage FStretchTarget;       // the picture's memory, written once, for the resampler
    QImage FDrawTarget;          // the shown picture's own copy, written once
    bool FOwnPictureDue = false; // after the picture's first paint
    QImage FSnapshotMemory;      // FStartSnapshot's, kept from one line to the next
};
