// Handler binding. Signals are connected to small lambdas that call the form's
// method through the meta-object system; input, show, hide and close events are
// dispatched by one filter object per form, which also keeps the key preview.
#include "binder.h"

#include "application.h"
#include "timer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

enum class Shape { Notify, MouseButton, MouseMove, Key, Close };

enum class Event {
    Click,
    DblClick,
    Timer,
    Show,
    Hide,
    Resize,
    Change,
    MouseDown,
    MouseUp,
    MouseMove,
    KeyDown,
    KeyUp,
    Close
};

struct EventInfo {
    const char* name;
    Event event;
    Shape shape;
};

const EventInfo knownEvents[] = {
    {"OnClick", Event::Click, Shape::Notify},
    {"OnDblClick", Event::DblClick, Shape::Notify},
    {"OnTimer", Event::Timer, Shape::Notify},
    {"OnShow", Event::Show, Shape::Notify},
    {"OnHide", Event::Hide, Shape::Notify},
    {"OnResize", Event::Resize, Shape::Notify},
    {"OnChange", Event::Change, Shape::Notify},
    {"OnMouseDown", Event::MouseDown, Shape::MouseButton},
    {"OnMouseUp", Event::MouseUp, Shape::MouseButton},
    {"OnMouseMove", Event::MouseMove, Shape::MouseMove},
    {"OnKeyDown", Event::KeyDown, Shape::Key},
    {"OnKeyUp", Event::KeyUp, Shape::Key},
    {"OnClose", Event::Close, Shape::Close},
};

const char* Parameters(Shape shape) {
    switch (shape) {
    case Shape::Notify:
        return "(QObject*)";
    case Shape::MouseButton:
        return "(QObject*,TMouseButton,TShiftState,int,int)";
    case Shape::MouseMove:
        return "(QObject*,TShiftState,int,int)";
    case Shape::Key:
        return "(QObject*,WORD&,TShiftState)";
    case Shape::Close:
        return "(QObject*,TCloseAction&)";
    }
    return "()";
}

// Handlers of one object, by event; -1 where none.
struct Handlers {
    QHash<int, int> methods;
    int Of(Event e) const { return methods.value(static_cast<int>(e), -1); }
};

// Qt hands an ignored key event to the parents of its receiver one after the
// other; the same event must reach a handler only once. Successive events are often
// built at the same address (Shift's press, then the letter's), so the key itself
// must match as well.
class PropagationGuard {
public:
    bool AlreadySeen(QEvent* e, QObject* receiver) {
        auto* w = qobject_cast<QWidget*>(receiver);
        auto* last = qobject_cast<QWidget*>(receiver_.data());
        const KeyId id = IdOf(e);
        const bool seen = e == event_ && e->type() == type_ && id == key_ && w && last &&
                          (w == last || w->isAncestorOf(last));
        event_ = e;
        type_ = e->type();
        key_ = id;
        receiver_ = receiver;
        return seen;
    }

private:
    struct KeyId {
        int key = 0;
        int modifiers = 0;
        bool autoRepeat = false;
        quint64 timestamp = 0;
        friend bool operator==(const KeyId&, const KeyId&) = default;
    };
    static KeyId IdOf(QEvent* e) {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return {};
        auto* k = static_cast<QKeyEvent*>(e);
        return {k->key(), static_cast<int>(k->modifiers().toInt()), k->isAutoRepeat(),
                k->timestamp()};
    }
    QEvent* event_ = nullptr;
    QEvent::Type type_ = QEvent::None;
    KeyId key_;
    QPointer<QObject> receiver_;
};

class FormBinder;

// The application-wide filter of a form's key preview.
class KeyPreviewFilter : public QObject {
public:
    explicit KeyPreviewFilter(FormBinder* binder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FormBinder* binder_;
};

class FormBinder : public QObject {
public:
    explicit FormBinder(QWidget* form) : QObject(form), form_(form) {
        setObjectName(QStringLiteral("vcl_handler_binder"));
    }

    void Add(QObject* target, Event e, int method) {
        handlers_[target].methods.insert(static_cast<int>(e), method);
    }
    void Watch(QWidget* widget) {
        if (!watched_.contains(widget)) {
            watched_.insert(widget);
            widget->installEventFilter(this);
        }
    }
    void SetKeyPreview(bool on) {
        if (on == keyPreview_)
            return;
        keyPreview_ = on;
        if (on)
            qApp->installEventFilter(preview_);
        else
            qApp->removeEventFilter(preview_);
    }
    bool PreviewKey(QObject* watched, QEvent* event);

    void Notify(int method, QObject* sender) {
        void* args[] = {nullptr, &sender};
        Invoke(method, sender, args);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Invoke(int method, QObject* sender, void** args) {
        QPointer<QWidget> form = form_;
        CallHandled(sender, [&] {
            if (form)
                QMetaObject::metacall(form, QMetaObject::InvokeMetaMethod, method, args);
        });
    }
    bool DispatchKey(int method, QObject* sender, QKeyEvent* key);
    bool DispatchMouse(QWidget* w, const Handlers& h, QMouseEvent* mouse);

    QWidget* form_;
    QHash<QObject*, Handlers> handlers_;
    QSet<QObject*> watched_;
    bool keyPreview_ = false;
    KeyPreviewFilter* preview_ = new KeyPreviewFilter(this);
    PropagationGuard widgetKeys_, previewKeys_;
};

KeyPreviewFilter::KeyPreviewFilter(FormBinder* binder) : QObject(binder), binder_(binder) {}

bool KeyPreviewFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    return binder_->PreviewKey(watched, event);
}

bool FormBinder::DispatchKey(int method, QObject* sender, QKeyEvent* key) {
    WORD vk = VirtualKeyOf(*key);
    if (vk == 0)
        return false;
    TShiftState shift = ShiftStateOf(key->modifiers());
    void* args[] = {nullptr, &sender, &vk, &shift};
    Invoke(method, sender, args);
    return vk == 0; // the handler ate the key
}

bool FormBinder::DispatchMouse(QWidget* w, const Handlers& h, QMouseEvent* mouse) {
    QPoint pos = mouse->position().toPoint();
    // An event that reaches a parent after its child ignored it is not the parent's.
    if (w->childAt(pos))
        return false;
    int x = pos.x(), y = pos.y();
    QObject* sender = w;
    TShiftState shift = ShiftStateOf(mouse->modifiers(), mouse->buttons());
    TMouseButton button = MouseButtonOf(mouse->button());
    switch (mouse->type()) {
    case QEvent::MouseButtonDblClick:
        shift |= ssDouble;
        [[fallthrough]];
    case QEvent::MouseButtonPress:
        if (h.Of(Event::MouseDown) >= 0) {
            void* args[] = {nullptr, &sender, &button, &shift, &x, &y};
            Invoke(h.Of(Event::MouseDown), sender, args);
        }
        if (mouse->type() == QEvent::MouseButtonDblClick && h.Of(Event::DblClick) >= 0)
            Notify(h.Of(Event::DblClick), sender);
        break;
    case QEvent::MouseButtonRelease:
        if (h.Of(Event::MouseUp) >= 0) {
            void* args[] = {nullptr, &sender, &button, &shift, &x, &y};
            Invoke(h.Of(Event::MouseUp), sender, args);
        }
        if (h.Of(Event::Click) >= 0 && mouse->button() == Qt::LeftButton && w->rect().contains(pos))
            Notify(h.Of(Event::Click), sender);
        break;
    case QEvent::MouseMove:
        if (h.Of(Event::MouseMove) >= 0) {
            void* args[] = {nullptr, &sender, &shift, &x, &y};
            Invoke(h.Of(Event::MouseMove), sender, args);
        }
        break;
    default:
        break;
    }
    return false;
}

bool FormBinder::PreviewKey(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !form_)
        return false;
    QWidget* focus = form_->focusWidget();
    if (w != form_ && w != focus)
        return false;
    if (previewKeys_.AlreadySeen(event, w))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Handlers h = handlers_.value(form_);
    if (event->type() == QEvent::KeyPress && h.Of(Event::KeyDown) >= 0)
        return DispatchKey(h.Of(Event::KeyDown), form_, key);
    if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat() && h.Of(Event::KeyUp) >= 0)
        return DispatchKey(h.Of(Event::KeyUp), form_, key);
    return false;
}

bool FormBinder::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool isKey = type == QEvent::KeyPress || type == QEvent::KeyRelease;
    if (!watched_.contains(watched))
        return false;
    // With the preview on, the application-wide filter serves the form's keys.
    if (isKey && keyPreview_ && watched == form_)
        return false;
    auto* w = static_cast<QWidget*>(watched);
    const Handlers h = handlers_.value(watched);
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return DispatchMouse(w, h, static_cast<QMouseEvent*>(event));
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (widgetKeys_.AlreadySeen(event, watched))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Event e = type == QEvent::KeyPress ? Event::KeyDown : Event::KeyUp;
        if (h.Of(e) < 0 || (type == QEvent::KeyRelease && key->isAutoRepeat()))
            return false;
        return DispatchKey(h.Of(e), watched, key);
    }
    case QEvent::Show:
        if (!event->spontaneous() && h.Of(Event::Show) >= 0)
            Notify(h.Of(Event::Show), watched);
        return false;
    case QEvent::Hide:
        if (!event->spontaneous() && h.Of(Event::Hide) >= 0)
            Notify(h.Of(Event::Hide), watched);
        return false;
    case QEvent::Resize:
        if (h.Of(Event::Resize) >= 0)
            Notify(h.Of(Event::Resize), watched);
        return false;
    case QEvent::Close: {
        if (h.Of(Event::Close) < 0)
            return false;
        TCloseAction action = caHide;
        QObject* sender = watched;
        void* args[] = {nullptr, &sender, &action};
        Invoke(h.Of(Event::Close), sender, args);
        if (action == caNone || action == caMinimize) {
            event->ignore();
            if (action == caMinimize)
                w->showMinimized();
            return true;
        }
        if (action == caFree)
            w->deleteLater();
        return false;
    }
    default:
        return false;
    }
}

FormBinder* BinderOf(QWidget* form, bool create) {
    for (QObject* child : form->children())
        if (child->objectName() == QLatin1String("vcl_handler_binder"))
            if (auto* b = dynamic_cast<FormBinder*>(child))
                return b;
    return create ? new FormBinder(form) : nullptr;
}

// Connects one handler; false when the object has no such event.
bool Connect(FormBinder* binder, QObject* obj, const EventInfo& info, int method) {
    auto notify = [binder, method, obj] { binder->Notify(method, obj); };
    auto* widget = qobject_cast<QWidget*>(obj);
    switch (info.event) {
    case Event::Click:
        if (auto* a = qobject_cast<QAction*>(obj)) {
            QObject::connect(a, &QAction::triggered, binder, notify);
            return true;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(obj)) {
            QObject::connect(b, &QAbstractButton::clicked, binder, notify);
            return true;
        }
        break;
    case Event::Timer:
        if (auto* t = qobject_cast<TTimer*>(obj)) {
            QObject::connect(t, &TTimer::timeout, binder, notify);
            return true;
        }
        if (auto* t = qobject_cast<QTimer*>(obj)) {
            QObject::connect(t, &QTimer::timeout, binder, notify);
            return true;
        }
        return false;
    case Event::Change:
        if (auto* e = qobject_cast<QLineEdit*>(obj)) {
            QObject::connect(e, &QLineEdit::textChanged, binder, notify);
            return true;
        }
        return false;
    case Event::MouseMove:
        if (widget)
            widget->setMouseTracking(true);
        break;
    default:
        break;
    }
    if (!widget)
        return false;
    binder->Add(obj, info.event, method);
    binder->Watch(widget);
    return true;
}

} // namespace

QStringList BindHandlers(QWidget* form) {
    QStringList unbound;
    FormBinder* binder = BinderOf(form, true);
    const QMetaObject* meta = form->metaObject();
    QList<QObject*> objects{form};
    objects += form->findChildren<QObject*>();
    for (QObject* obj : objects) {
        if (obj == binder)
            continue;
        for (const QByteArray& property : obj->dynamicPropertyNames()) {
            if (!property.startsWith("On"))
                continue;
            const QString handler = obj->property(property.constData()).toString();
            const QString entry =
                QStringLiteral("%1.%2=%3")
                    .arg(obj->objectName(), QString::fromLatin1(property), handler);
            const EventInfo* info = nullptr;
            for (const EventInfo& e : knownEvents)
                if (property == e.name)
                    info = &e;
            if (!info || handler.isEmpty()) {
                unbound << entry;
                continue;
            }
            const QByteArray signature = QMetaObject::normalizedSignature(
                (handler.toLatin1() + Parameters(info->shape)).constData());
            const int method = meta->indexOfMethod(signature.constData());
            if (method < 0 || !Connect(binder, obj, *info, method))
                unbound << entry;
        }
    }
    if (form->property("KeyPreview").toBool())
        binder->SetKeyPreview(true);
    return unbound;
}

void EnableKeyPreview(QWidget* form) {
    form->setProperty("KeyPreview", true);
    if (FormBinder* binder = BinderOf(form, false))
        binder->SetKeyPreview(true);
}
