// Stand-ins for toolkit pieces the measurement view needs before platform/vcl offers
// them: the picture widget TImage, TTimer, modal results, virtual-key codes, the
// handler binder and the form's key preview. Kept small and in one namespace so the
// toolkit's own versions replace them by changing this one header.
#pragma once

#include "platform/com/types.h"
#include "platform/vcl/bitmap.h"

#include <QFlags>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace measure_seam {

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

inline constexpr WORD VK_RETURN = 0x0D;
inline constexpr WORD VK_ESCAPE = 0x1B;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftFlag {
    ssShift = 0x1,
    ssAlt = 0x2,
    ssCtrl = 0x4,
    ssLeft = 0x8,
    ssRight = 0x10,
    ssMiddle = 0x20
};
Q_DECLARE_FLAGS(TShiftState, TShiftFlag)

// The picture of an image: one bitmap, made on first use.
class TPicture {
public:
    explicit TPicture(std::function<void()> changed) : changed_(std::move(changed)) {}
    TBitmap* Bitmap();
    void SetBitmap(std::unique_ptr<TBitmap> bitmap);

private:
    std::unique_ptr<TBitmap> bitmap_;
    std::function<void()> changed_;
};

// Shows its picture 1:1 at the top-left, one picture pixel on one device pixel.
// Mouse handlers named by OnMouseDown / OnMouseMove get picture pixels.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;
    TPicture* Picture() { return &picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPicture picture_;
};

class TTimer : public QTimer {
    Q_OBJECT
public:
    using QTimer::QTimer;
    void SetInterval(int ms) { setInterval(ms); }
    void SetEnabled(bool on);
    bool Enabled() const { return isActive(); }
};

// Binds the On... dynamic properties of the form and its children to the form's
// methods of those names. Returns the names that match no method.
QStringList BindHandlers(QWidget* form);
// Sends every key meant for the form or one of its widgets to the form's OnKeyDown
// handler first (as a virtual-key code), then on to its receiver.
void EnableKeyPreview(QWidget* form);

} // namespace measure_seam

Q_DECLARE_OPERATORS_FOR_FLAGS(measure_seam::TShiftState)

using measure_seam::BindHandlers;
using measure_seam::EnableKeyPreview;
using measure_seam::mrCancel;
using measure_seam::mrNone;
using measure_seam::mrOk;
using measure_seam::TImage;
using measure_seam::TMouseButton;
using measure_seam::TPicture;
using measure_seam::TShiftState;
using measure_seam::TTimer;
using measure_seam::VK_ESCAPE;
using measure_seam::VK_RETURN;
