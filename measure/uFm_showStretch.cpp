// The measurement view's window, set-up, grid, lenses and keys; the two-point
// measurement itself is in uFm_showStretch_measure.cpp.
#include "uFm_showStretch.h"

#include "CalibrateDialog.h"
#include "DivisionLabel.h"
#include "Lenses.h"
#include "UserCalibration.h"
#include "ui_Fm_showStretch.h"

#include "platform/imaging/stretch.h"
#include "platform/vcl/binder.h"
#include "platform/vcl/color.h"
#include "platform/vcl/rasterops.h"
#include "platform/win/steptiming.h"
#include "platform/win/system.h"

#include <QBackingStore>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// Grid pen colours by number 1..5.
const TColor GridColors[6] = {clBlack, clBlack, clWhite, clRed, clYellow, clBlue};

// The classic system colours of a panel, its raised edge included.
QPalette panelPalette() {
    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, toQColor(clBtnFace));
        p.setColor(group, QPalette::Button, toQColor(clBtnFace));
        p.setColor(group, QPalette::WindowText, toQColor(clWindowText));
        p.setColor(group, QPalette::ButtonText, toQColor(clBtnText));
        p.setColor(group, QPalette::Text, toQColor(clWindowText));
        p.setColor(group, QPalette::Base, toQColor(clWindow));
        p.setColor(group, QPalette::Light, toQColor(clBtnHighlight));
        p.setColor(group, QPalette::Midlight, toQColor(clBtnFace));
        p.setColor(group, QPalette::Mid, toQColor(clBtnShadow));
        p.setColor(group, QPalette::Dark, toQColor(clBtnShadow));
        p.setColor(group, QPalette::Shadow, toQColor(clWindowFrame));
    }
    return p;
}

// Logs the view's first paint of its picture and the end of that paint's flush.
class FirstPaintTiming : public QObject {
public:
    explicit FirstPaintTiming(StepTimer* timing) : timing_(timing) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWindowType() == false &&
            static_cast<QWidget*>(watched)->isWindow()) {
            timing_->step("to-show");
            return false;
        }
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            timing_->step("show-to-paint");
            QTimer::singleShot(0, this, [this] { timing_->step("paint-and-flush"); });
        }
        return false;
    }

private:
    StepTimer* timing_;
    bool seen_ = false;
};

// A picture of the screen's size in memory that has been written once: a fresh one
// faults in every page at its first write, which on a large screen costs more than
// the resampling itself.
QImage writtenPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    if (!picture.isNull())
        picture.fill(0);
    return picture;
}

} // namespace

TFm_showStretch::TFm_showStretch(QWidget* parent)
    : QDialog(parent), CalibrationTexts(currentCalibrationTexts()),
      LensCalibration(currentLensCalibration()) {
    StepTimer timing("view-create");
    setupUi(this);
    timing.step("setup-ui");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The panels stand on the picture in the button face colour with dark text
    // whatever the desktop theme: a dark theme would leave black text on dark grey.
    for (QFrame* panel : {JvPanel1, JvPanel2, JvPanel3})
        panel->setPalette(panelPalette());

    Timer1 = new TTimer(this, "Timer1");
    Timer1->SetInterval(100);
    Timer1->SetEnabled(false);
    Timer1->setProperty("OnTimer", "Timer1Timer");

    // The lens choice lives under HKEY_CURRENT_USER\software\vorn\capture\Fm_showStretch.
    JvFormStorage1 = std::make_unique<TFormStorage>(this, "JvFormStorage1");
    JvFormStorage1->Root = QStringLiteral("software\\vorn\\capture");
    JvFormStorage1->Path = QStringLiteral("Fm_showStretch\\");
    JvFormStorage1->StoredProps = {"jr250.Checked", "jr50.Checked", "jr650.Checked"};
    JvFormStorage1->OnRestorePlacement = [this](QObject* sender) {
        JvFormStorage1RestorePlacement(sender);
    };

    FUnbound = bindHandlers(this);
    FormCreate();
    StretchedImage->installEventFilter(this);
    timing.step("rest");
}

TFm_showStretch::~TFm_showStretch() {
    // The storage saves (if the view did not close) while the radio buttons live.
    JvFormStorage1.reset();
}

void TFm_showStretch::FormCreate() {
    FWorkBitmap = std::make_unique<TBitmap>();
    FBackground = std::make_unique<TBitmap>();
}

TBitmap* TFm_showStretch::resultBitmap() {
    return StretchedImage->Picture()->Bitmap();
}

const TBitmap* TFm_showStretch::stretchedFrame() const {
    return FNoPicture || FWorkBitmap->Empty() ? nullptr : FWorkBitmap.get();
}

TCanvas* TFm_showStretch::pictureCanvas() {
    return resultBitmap()->Canvas();
}

void TFm_showStretch::PrepareView(TImage* Image) {
    PrepareView(Image ? Image->Picture()->Graphic() : nullptr);
}

void TFm_showStretch::PrepareWindow() {
    const QSize screen = screenSize(this->screen());
    if (FWindowPrepared && screen == FScreen && this->screen() == FPreparedOn &&
        !FStretchTarget.isNull())
        return;
    StepTimer timing("prepare-window");
    FScreen = screen;
    FPreparedOn = this->screen();
    FHeight = screen.height();
    FWidth = (4 * FHeight) / 3;
    placeOnScreen();

    const qreal ratio = screenRatio();
    auto logical = [ratio](int devicePixels) { return qRound(devicePixels / ratio); };
    // The view overhangs the right edge of a screen narrower than 4/3 of its height
    // (1365 on 1280 x 1024); the corner panels stay where the operator sees them.
    const int viewLeft = std::max(0, (screen.width() - FWidth) / 2);
    const int rightEdge = std::min(FWidth, screen.width() - viewLeft);
    // A full-screen window starts at the screen's origin; the picture keeps the
    // place a placed window would have had inside it.
    const QPoint inset = platformPlacesWindows() ? QPoint() : QPoint(logical(viewLeft), 0);
    ClientLayout->setContentsMargins(inset.x(), inset.y(), 0, 0);
    for (QFrame* panel : {JvPanel3, JvPanel2})
        panel->move(inset + QPoint(logical(rightEdge) - panel->width(),
                                   logical(FHeight) - panel->height()));
    JvPanel1->move(inset + QPoint(1, logical(FHeight) - JvPanel1->height()));
    timing.step("place");

    // The window system's window (title, icon, properties) is made now, placed,
    // rather than when the view is shown. Where the platform places nothing
    // (Wayland) the full-screen request is made with the window, at show.
    if (platformPlacesWindows()) {
        winId();
        timing.step("native-window");
        // Its backing store too, at the window's size and written once: its first
        // paint is then a copy into memory that is already there.
        QBackingStore* store = isVisible() ? nullptr : backingStore();
        if (store) {
            const QRect all(QPoint(), size());
            store->resize(all.size());
            store->beginPaint(all);
            if (QPaintDevice* device = store->paintDevice()) {
                QPainter painter(device);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(all, palette().window());
            }
            store->endPaint();
        }
        timing.step("backing-store");
    }
    // The memory of the screen-size picture, for the resampler.
    FStretchTarget = writtenPicture(FWidth, FHeight);
    FDrawTarget = QImage();
    timing.step("picture-memory");
    FWindowPrepared = true;
}

void TFm_showStretch::PrepareDrawingMemory() {
    if (FWindowPrepared && FDrawTarget.isNull())
        FDrawTarget = writtenPicture(FWidth, FHeight);
}

void TFm_showStretch::PrepareView(const TBitmap* Frame) {
    FNoPicture = !Frame || Frame->Empty();
    if (FNoPicture)
        return;
    PrepareWindow();
    StepTimer timing("prepare");
    StretchedImage->Picture()->Clear();
    QImage stretched = std::move(FStretchTarget);
    FStretchTarget = QImage();
    if (Stretch(FWidth, FHeight, sfSpline, 0, Frame->Image(), stretched))
        FWorkBitmap->setImage(stretched, pf32bit);
    timing.step("resample");
    StretchedImage->Picture()->Assign(FWorkBitmap.get());
    timing.step("assign");
    FOwnPictureDue = true;

    FGridShown = false;
    FGridColor = 1;
    FMeasuring = false;
    FFirstPoint = TPoint{};
    FResults.clear();
    FStartSnapshot = QImage();
}

qreal TFm_showStretch::screenRatio() const {
    return screen() ? screen()->devicePixelRatio() : 1.0;
}

// Centred on the screen, but never above or left of it: a view wider than the
// screen starts at its left edge and overhangs the right one. The screen is the
// view's own (setScreen), the main window's when it opens the view.
void TFm_showStretch::placeOnScreen() {
    if (!platformPlacesWindows()) {
        // A Wayland client cannot place its windows; a full-screen request on the
        // screen is how it gets the screen's origin, above any panel of the shell.
        setWindowState(windowState() | Qt::WindowFullScreen);
        return;
    }
    const QSize screen = screenSize(this->screen());
    const qreal ratio = screenRatio();
    const int left = std::max(0, (screen.width() - FWidth) / 2);
    const int top = std::max(0, (screen.height() - FHeight) / 2);
    const QPoint origin = this->screen() ? this->screen()->geometry().topLeft() : QPoint();
    // Setting the geometry before showing also keeps Qt from centring the
    // borderless dialog over its parent.
    setGeometry(origin.x() + qRound(left / ratio), origin.y() + qRound(top / ratio),
                qRound(FWidth / ratio), qRound(FHeight / ratio));
}

int TFm_showStretch::ShowModal() {
    StepTimer timing("view");
    if (timing.running()) {
        // The picture's first paint, and the return to the event loop after its
        // flush to the screen.
        auto* firstPaint = new FirstPaintTiming(&timing);
        StretchedImage->installEventFilter(firstPaint);
        installEventFilter(firstPaint);
        FShowTiming = &timing;
        const int result = exec();
        FShowTiming = nullptr;
        delete firstPaint;
        return result;
    }
    return exec();
}

void TFm_showStretch::showEvent(QShowEvent* event) {
    if (FShowTiming)
        FShowTiming->step("lens-restored");
    QDialog::showEvent(event);
    if (FNoPicture)
        QMetaObject::invokeMethod(
            this, [this] { done(mrCancel); }, Qt::QueuedConnection);
}

bool TFm_showStretch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StretchedImage && event->type() == QEvent::Paint && FOwnPictureDue) {
        FOwnPictureDue = false;
        QTimer::singleShot(0, this, [this] { ownShownPicture(); });
    }
    return QDialog::eventFilter(watched, event);
}

// The shown picture shares its memory with the clean frame (G, the Max. size save),
// so the first line or text drawn on it would copy it into fresh memory: 50 ms at
// 2400 x 1800, mostly page faults, and on Enter that is time the operator waits
// for the main window. Once the view is painted, the copy is made, into memory
// written ahead where there is some. The pixels are the same: nothing is repainted.
// The memory of the first line's snapshot follows, while the operator looks.
void TFm_showStretch::ownShownPicture() {
    QImage& shown = pictureCanvas()->Image();
    if (shown.isNull() || shown.isDetached())
        return;
    raster::copyInto(shown, FDrawTarget);
    if (FDrawTarget.isNull())
        return;
    shown = std::exchange(FDrawTarget, QImage());
    QTimer::singleShot(0, this, [this] {
        if (FSnapshotMemory.isNull() && FWidth > 0)
            FSnapshotMemory = writtenPicture(FWidth, FHeight);
    });
}

// Each line starts with a copy of the whole picture (Escape puts it back, the line's
// undo keeps the pixels under it); made in the same memory each time, it costs a
// copy, not the page faults of a fresh screen-size picture.
QImage TFm_showStretch::snapshotPicture() {
    FStartSnapshot = QImage(); // not a holder of the memory while it is written
    raster::copyInto(pictureCanvas()->Image(), FSnapshotMemory);
    return FSnapshotMemory;
}

// The picture and the snapshot change places: the line's picture becomes the next
// snapshot's memory.
void TFm_showStretch::restoreSnapshot() {
    TCanvas* canvas = pictureCanvas();
    if (FStartSnapshot.constBits() == FSnapshotMemory.constBits()) {
        FStartSnapshot = QImage();
        std::swap(canvas->Image(), FSnapshotMemory);
    } else {
        canvas->Image() = std::exchange(FStartSnapshot, QImage());
    }
    canvas->Changed();
}

void TFm_showStretch::ToggleGrid() {
    FGridShown = !FGridShown;
    // The rubber band's saved patch belongs to the old picture; putting it back
    // on the rebuilt one would punch a hole into it.
    FBackground->SetWidth(0);
    if (!FGridShown) {
        resultBitmap()->Assign(FWorkBitmap.get());
        drawMeasurement();
        return;
    }
    const int W = (FHeight * 4) / 3;
    auto lined = std::make_unique<TBitmap>();
    lined->Assign(FWorkBitmap.get());
    TCanvas* c = lined->Canvas();
    c->Pen.Style = psSolid;
    c->Pen.Width = 1;
    c->Pen.Color = GridColors[FGridColor];
    const int stepY = FHeight / 5;
    for (int y = 0; y <= FHeight && stepY > 0;) {
        y += stepY;
        c->MoveTo(0, y);
        c->LineTo(W, y);
    }
    const int stepX = FWidth / 7;
    for (int x = W - stepX; x >= 0 && stepX > 0; x -= stepX) {
        c->MoveTo(x, 0);
        c->LineTo(x, FHeight);
    }
    // A fresh picture: its canvas starts with the default pen and brush.
    StretchedImage->Picture()->Clear();
    StretchedImage->Picture()->Assign(lined.get());
    drawMeasurement();
}

bool TFm_showStretch::LensSelected() const {
    return jr50->isChecked() || jr250->isChecked() || jr650->isChecked();
}

int TFm_showStretch::currentLens() const {
    return jr50->isChecked() ? 0 : jr250->isChecked() ? 1 : 2;
}

// The operator's calibration, then set.ini's, then the lens table's.
void TFm_showStretch::ApplyLens() {
    const int lens = currentLens();
    int height = FHeight;
    if (height <= 0)
        height = qRound(this->height() * screenRatio());
    const TUserCalibration user = readUserCalibration(lens);
    if (user.valid()) {
        FScale = scaleOfDivision(user.MmPerDivision, height);
        FCalibrationSource = QStringLiteral("calibrated ") + user.Date.toString(Qt::ISODate);
    } else {
        FScale = lensScale(lens, height, LensCalibration);
        FCalibrationSource = QString::fromLatin1(
            LensCalibration.fromSetIni(lens) ? JournalSourceSetIni : JournalSourceBuiltIn);
    }
    FLensText = QString::fromLatin1(lensRow(lens).LensText);
    JvLabel1->setText(divisionLabel(lens, CalibrationTexts, FScale,
                                    FWidth > 0 ? FWidth : (4 * height) / 3, height,
                                    FCalibrationSource));
    CalibrationLabel->setText(lensCaptionText(lens) + QStringLiteral(": ") + FCalibrationSource);
    fitLensCaption();
    followLens();
}

// The caption keeps the panel's face and size while it fits its box; a longer one
// (set.ini values with units, "0.95mm") is drawn a pixel smaller at a time until it
// fits, down to a size that stays readable on the picture.
void TFm_showStretch::fitLensCaption() {
    constexpr int kSmallestCaptionPx = 10;
    JvLabel1->ensurePolished();
    QFont font = JvLabel1->font();
    if (FCaptionPixelSize <= 0)
        FCaptionPixelSize = font.pixelSize();
    int px = FCaptionPixelSize;
    const int room = JvLabel1->contentsRect().width();
    const QString text = JvLabel1->text();
    while (px > kSmallestCaptionPx) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(text) <= room)
            break;
        --px;
    }
    JvLabel1->setStyleSheet(px == FCaptionPixelSize || FCaptionPixelSize <= 0
                                ? QString()
                                : QStringLiteral("QLabel { font-size: %1px; }").arg(px));
}

void TFm_showStretch::jr50Click(QObject*) {
    ApplyLens();
}

void TFm_showStretch::JvFormStorage1RestorePlacement(QObject*) {
    ApplyLens();
}

// Letters arrive as the virtual-key code of the upper-case letter, so Shift and
// Caps Lock make no difference, but for Shift+K. The key is left for the focused control.
void TFm_showStretch::FormKeyDown(QObject*, WORD& Key, TShiftState Shift) {
    switch (Key) {
    case VK_RETURN: {
        StepTimer timing("enter");
        // A started line has no length: it is not burned in.
        abandonMeasurement();
        BurnInLabels();
        timing.step("burn-in");
        keepMeasurement();
        timing.step("journal");
        done(mrOk);
        timing.step("hide");
        break;
    }
    case 'G':
        ToggleGrid();
        break;
    case 'S':
        JvPanel1->setVisible(!JvPanel1->isVisible());
        break;
    case 'C':
        if (FGridShown) {
            FGridColor = FGridColor + 1 > 5 ? 1 : FGridColor + 1;
            FGridShown = false;
            ToggleGrid();
        }
        break;
    case 'M':
        if (!FMeasuring)
            startMeasurement();
        break;
    case 'K':
        if (Shift & ssShift)
            askResetLensCalibration();
        else
            calibrateLens();
        break;
    case VK_ESCAPE:
        abandonMeasurement();
        break;
    case VK_BACK:
        undoMeasurement();
        break;
    case 'B':
        toggleScaleBar();
        break;
    case 'L':
        toggleLengthList();
        break;
    default:
        break;
    }
}

void TFm_showStretch::done(int result) {
    Timer1->SetEnabled(false);
    QDialog::done(result);
}

// The window manager's close (and anything else that rejects) ends with mrCancel.
void TFm_showStretch::reject() {
    done(mrCancel);
}

// Escape and Enter are the view's own business (FormKeyDown), not the dialog's.
void TFm_showStretch::keyPressEvent(QKeyEvent* event) {
    QWidget::keyPressEvent(event);
}
