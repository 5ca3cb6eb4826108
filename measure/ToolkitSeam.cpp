// The measurement view's stand-ins for toolkit pieces: picture widget, timer,
// handler binding by name and the form's key preview.
#include "ToolkitSeam.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace measure_seam {
namespace {

// The form's method of that name, or -1.
int methodIndex(QObject* form, const QByteArray& name) {
    // The search starts at methodOffset(), so only methods declared in the form's own class are
    // found, not inherited ones. They must be known to moc, as slots or Q_INVOKABLE are. Only
    // names are compared, so the first of several overloads wins.
    const QMetaObject* meta = form->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).name() == name)
            return i;
    return -1;
}

// Calls a handler with its arguments given as pointers, the way moc's own calls do,
// so reference parameters (the key of OnKeyDown) can be changed by the handler.
void invoke(QObject* form, int index, void** args) {
    // Nothing checks types here. args[0] is the place for a return value, unused by these
    // handlers, and each further entry must point to exactly the type the handler declares, in its
    // order.
    QMetaObject::metacall(form, QMetaObject::InvokeMetaMethod, index, args);
}

TShiftState shiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    TShiftState s;
    if (mods & Qt::ShiftModifier)
        s |= ssShift;
    if (mods & Qt::ControlModifier)
        s |= ssCtrl;
    if (mods & Qt::AltModifier)
        s |= ssAlt;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Mouse events of one widget to the form's handlers, in device pixels.
class MouseDispatcher : public QObject {
public:
    // An index of -1 means that there is no handler for that event. The filter is a child of the
    // widget and goes with it; the form is held by a QPointer, as it may go first.
    MouseDispatcher(QWidget* widget, QObject* form, int down, int move)
        : QObject(widget), widget_(widget), form_(form), down_(down), move_(move) {}

protected:
    // The result is always false: the handlers only watch, and the widget still receives its
    // event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_ || !form_)
            return false;
        const auto type = event->type();
        // Qt sends a double-click event in place of the second press, so without it the second of
        // two quick clicks would be lost.
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseMove)
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        const qreal ratio = widget_->devicePixelRatioF();
        // Positions are logical and may be fractional: 10.7 at ratio 1.5 is 16.05, so pixel 16.
        // Floor matters left of or above the widget during a drag, where -0.4 must become -1; a
        // bare cast would give 0, a pixel inside.
        int x = static_cast<int>(std::floor(me->position().x() * ratio));
        int y = static_cast<int>(std::floor(me->position().y() * ratio));
        QObject* sender = widget_;
        TShiftState shift = shiftOf(me->modifiers(), me->buttons());
        if (type == QEvent::MouseMove) {
            if (move_ >= 0) {
                void* args[] = {nullptr, &sender, &shift, &x, &y};
                invoke(form_, move_, args);
            }
        } else if (down_ >= 0) {
            // Any button other than right or middle is reported as left.
            TMouseButton button = me->button() == Qt::RightButton    ? mbRight
                                  : me->button() == Qt::MiddleButton ? mbMiddle
                                                                     : mbLeft;
            void* args[] = {nullptr, &sender, &button, &shift, &x, &y};
            invoke(form_, down_, args);
        }
        return false;
    }

private:
    QWidget* widget_;
    QPointer<QObject> form_;
    int down_, move_;
};

class KeyPreview : public QObject {
public:
    KeyPreview(QWidget* form, int handler) : QObject(form), form_(form), handler_(handler) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !form_ || !form_->isVisible())
            return false;
        // Installed on the application, the filter sees the events of every object, so keys bound
        // for anything but the form or its focus widget are let through here.
        if (watched != form_ && watched != form_->focusWidget())
            return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        // Keys without a code in virtualKey, such as the arrows, skip the handler and go straight
        // on to their receiver.
        WORD key = virtualKey(ke->key());
        if (key == 0)
            return false;
        QObject* sender = form_;
        TShiftState shift = shiftOf(ke->modifiers(), Qt::NoButton);
        void* args[] = {nullptr, &sender, &key, &shift};
        invoke(form_, handler_, args);
        return key == 0; // a handler that clears the key swallows it
    }

private:
    static WORD virtualKey(int qtKey) {
        // For letters and digits Qt's key values equal the virtual-key codes (A is 0x41, 0 is
        // 0x30), so a cast is enough. Letters arrive as capitals whether or not Shift is held. 0
        // stands for a key that is not passed on.
        if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) ||
            (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
            return static_cast<WORD>(qtKey);
        switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return 0x20;
        default:
            return 0;
        }
    }
    QPointer<QWidget> form_;
    int handler_;
};

} // namespace

// The result is never null, even after SetBitmap was given a null pointer. The picture keeps
// ownership, so the pointer is good only until the next SetBitmap. Creation goes through SetBitmap
// to get the change hook connected.
TBitmap* TPicture::Bitmap() {
    if (!bitmap_)
        SetBitmap(std::make_unique<TBitmap>());
    return bitmap_.get();
}

// The former bitmap is destroyed here. The new one gets the hook before the change is reported, so
// later drawing on it is reported as well.
void TPicture::SetBitmap(std::unique_ptr<TBitmap> bitmap) {
    bitmap_ = std::move(bitmap);
    if (bitmap_)
        bitmap_->OnChange = changed_;
    if (changed_)
        changed_();
}

// Each change of the picture only schedules a repaint, so many drawing steps in a row can be
// merged into one.
TImage::TImage(QWidget* parent) : QWidget(parent), picture_([this] { update(); }) {}

TImage::~TImage() = default;

void TImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    TBitmap* bitmap = picture_.Bitmap();
    if (bitmap->Empty())
        return;
    // The device pixel ratio is set on a copy, so the bitmap keeps its own. With it the image is
    // drawn unscaled on a high-density screen.
    QImage image = bitmap->Image();
    image.setDevicePixelRatio(devicePixelRatioF());
    p.drawImage(QPointF(0, 0), image);
}

void TTimer::SetEnabled(bool on) {
    // Enabling a timer that is already running starts its interval afresh.
    if (on)
        start();
    else
        stop();
}

// Only objects that exist at the time of the call are bound, so the form must be fully built. A
// second call would connect everything twice and run each handler twice per event.
QStringList BindHandlers(QWidget* form) {
    QStringList unmatched;
    QList<QObject*> objects = form->findChildren<QObject*>();
    objects.prepend(form);
    // Gives -2 when the property is not set and -1 when it names no method; only the latter is
    // reported. Callers need only test for 0 or more.
    auto lookup = [&](QObject* o, const char* property) {
        const QString name = o->property(property).toString();
        if (name.isEmpty())
            return -2;
        const int index = methodIndex(form, name.toLatin1());
        if (index < 0)
            unmatched << name;
        return index;
    };
    for (QObject* o : objects) {
        if (auto* button = qobject_cast<QAbstractButton*>(o)) {
            const int click = lookup(o, "OnClick");
            // With the form as context the connection ends when the form is destroyed, so the
            // lambda never uses a dead form.
            if (click >= 0)
                QObject::connect(button, &QAbstractButton::clicked, form, [form, click, button] {
                    QObject* sender = button;
                    void* args[] = {nullptr, &sender};
                    invoke(form, click, args);
                });
        }
        if (auto* timer = qobject_cast<QTimer*>(o)) {
            const int tick = lookup(o, "OnTimer");
            if (tick >= 0)
                QObject::connect(timer, &QTimer::timeout, form, [form, tick, timer] {
                    QObject* sender = timer;
                    void* args[] = {nullptr, &sender};
                    invoke(form, tick, args);
                });
        }
        if (auto* widget = qobject_cast<QWidget*>(o); widget && widget != form) {
            const int down = lookup(o, "OnMouseDown");
            const int move = lookup(o, "OnMouseMove");
            if (down >= 0 || move >= 0) {
                // Without tracking, Qt delivers moves only while a button is held, and OnMouseMove
                // would miss plain hovering.
                widget->setMouseTracking(move >= 0);
                widget->installEventFilter(new MouseDispatcher(widget, form, down, move));
            }
        }
    }
    return unmatched;
}

// Without the property, or when it matches no method, nothing is installed and nothing is
// reported. Call it once per form, as each call adds another filter. The filter is the form's
// child and goes with it.
void EnableKeyPreview(QWidget* form) {
    const QString name = form->property("OnKeyDown").toString();
    const int index = name.isEmpty() ? -1 : methodIndex(form, name.toLatin1());
    if (index >= 0)
        qApp->installEventFilter(new KeyPreview(form, index));
}

} // namespace measure_seam
