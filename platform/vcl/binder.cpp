// Handler binding. Signals are connected to small lambdas that call the form's
// method through the meta-object system; mouse, show, hide and close events are
// dispatched by one filter object per form, keys by one application-wide filter
// per form that has key handlers (it also serves the key preview).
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

const char* parameters(Shape shape) {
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
    int of(Event e) const { return methods.value(static_cast<int>(e), -1); }
};

class FormBinder;

// The application-wide filter through which every key handler of a form is called.
class KeyFilter : public QObject {
public:
    explicit KeyFilter(FormBinder* binder);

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

    void add(QObject* target, Event e, int method) {
        handlers_[target].methods.insert(static_cast<int>(e), method);
    }
    void watch(QWidget* widget) {
        if (!watched_.contains(widget)) {
            watched_.insert(widget);
            widget->installEventFilter(this);
        }
    }
    void setKeyPreview() {
        keyPreview_ = true;
        watchKeys();
    }
    void watchKeys() {
        if (!keys_) {
            keys_ = new KeyFilter(this);
            qApp->installEventFilter(keys_);
        }
    }
    bool filterKey(QObject* watched, QKeyEvent* key);

    void notify(int method, QObject* sender) {
        void* args[] = {nullptr, &sender};
        invoke(method, sender, args);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void invoke(int method, QObject* sender, void** args) {
        QPointer<QWidget> form = form_;
        callHandled(sender, [&] {
            if (form)
                QMetaObject::metacall(form, QMetaObject::InvokeMetaMethod, method, args);
        });
    }
    bool dispatchKey(int method, QObject* sender, QKeyEvent* key);
    bool dispatchMouse(QWidget* w, const Handlers& h, QMouseEvent* mouse);

    QWidget* form_;
    QHash<QObject*, Handlers> handlers_;
    QSet<QObject*> watched_;
    bool keyPreview_ = false;
    KeyFilter* keys_ = nullptr; // a Qt child; made when the form has key handlers
    // The key events this binder is delivering right now (see filterKey).
    QList<const QEvent*> delivering_;
};

KeyFilter::KeyFilter(FormBinder* binder) : QObject(binder), binder_(binder) {}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    return binder_->filterKey(watched, static_cast<QKeyEvent*>(event));
}

bool FormBinder::dispatchKey(int method, QObject* sender, QKeyEvent* key) {
    WORD vk = virtualKeyOf(*key);
    if (vk == 0)
        return false;
    TShiftState shift = shiftStateOf(key->modifiers());
    void* args[] = {nullptr, &sender, &vk, &shift};
    invoke(method, sender, args);
    return vk == 0; // the handler ate the key
}

bool FormBinder::dispatchMouse(QWidget* w, const Handlers& h, QMouseEvent* mouse) {
    QPoint pos = mouse->position().toPoint();
    // An event that reaches a parent after its child ignored it is not the parent's.
    if (w->childAt(pos))
        return false;
    int x = pos.x(), y = pos.y();
    QObject* sender = w;
    TShiftState shift = shiftStateOf(mouse->modifiers(), mouse->buttons());
    TMouseButton button = mouseButtonOf(mouse->button());
    switch (mouse->type()) {
    case QEvent::MouseButtonDblClick:
        shift |= ssDouble;
        [[fallthrough]];
    case QEvent::MouseButtonPress:
        if (h.of(Event::MouseDown) >= 0) {
            void* args[] = {nullptr, &sender, &button, &shift, &x, &y};
            invoke(h.of(Event::MouseDown), sender, args);
        }
        if (mouse->type() == QEvent::MouseButtonDblClick && h.of(Event::DblClick) >= 0)
            notify(h.of(Event::DblClick), sender);
        break;
    case QEvent::MouseButtonRelease:
        if (h.of(Event::MouseUp) >= 0) {
            void* args[] = {nullptr, &sender, &button, &shift, &x, &y};
            invoke(h.of(Event::MouseUp), sender, args);
        }
        if (h.of(Event::Click) >= 0 && mouse->button() == Qt::LeftButton && w->rect().contains(pos))
            notify(h.of(Event::Click), sender);
        break;
    case QEvent::MouseMove:
        if (h.of(Event::MouseMove) >= 0) {
            void* args[] = {nullptr, &sender, &shift, &x, &y};
            invoke(h.of(Event::MouseMove), sender, args);
        }
        break;
    default:
        break;
    }
    return false;
}

// Qt offers a key event that its receiver ignored to the receiver's parents one
// after the other, so a filter that looked at each stop would meet one event at the
// focused edit and again at the form. Here a key event is taken at its first stop
// in the form where a handler wants it: the handlers run there, and then this
// function delivers the event from that stop itself, so the whole walk up the
// parents happens inside the call, and its later stops pass through untouched.
// "Already handled" is therefore a call still running, never an address kept from
// an event that may be gone: two events cannot be taken for one.
bool FormBinder::filterKey(QObject* watched, QKeyEvent* key) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !form_ || delivering_.contains(key) || (w != form_ && !form_->isAncestorOf(w)))
        return false;
    const bool down = key->type() == QEvent::KeyPress;
    if (!down && key->isAutoRepeat())
        return false;
    const Event e = down ? Event::KeyDown : Event::KeyUp;
    // The form previews keys meant for it or its focused widget; a widget's own
    // handler (the form's too when it does not preview) serves keys it receives.
    const bool previewHere = keyPreview_ && (w == form_ || w == form_->focusWidget());
    const int preview = previewHere ? handlers_.value(form_).of(e) : -1;
    const int own = keyPreview_ && w == form_ ? -1 : handlers_.value(w).of(e);
    if (preview < 0 && own < 0)
        return false;

    QPointer<FormBinder> self = this;
    QPointer<QWidget> receiver = w;
    bool eaten = preview >= 0 && dispatchKey(preview, form_, key);
    if (!eaten && own >= 0 && self && receiver)
        eaten = dispatchKey(own, w, key);
    if (eaten || !self || !receiver) {
        key->accept(); // ends Qt's walk: the key is used up
        return true;
    }
    delivering_.append(key);
    QCoreApplication::instance()->notify(w, key);
    if (self)
        delivering_.removeOne(key);
    // The walk up the parents has been made inside the call above; accepting ends
    // the outer one, which would otherwise repeat it.
    key->accept();
    return true;
}

bool FormBinder::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!watched_.contains(watched))
        return false;
    auto* w = static_cast<QWidget*>(watched);
    const Handlers h = handlers_.value(watched);
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return dispatchMouse(w, h, static_cast<QMouseEvent*>(event));
    case QEvent::Show:
        if (!event->spontaneous() && h.of(Event::Show) >= 0)
            notify(h.of(Event::Show), watched);
        return false;
    case QEvent::Hide:
        if (!event->spontaneous() && h.of(Event::Hide) >= 0)
            notify(h.of(Event::Hide), watched);
        return false;
    case QEvent::Resize:
        if (h.of(Event::Resize) >= 0)
            notify(h.of(Event::Resize), watched);
        return false;
    case QEvent::Close: {
        if (h.of(Event::Close) < 0)
            return false;
        TCloseAction action = caHide;
        QObject* sender = watched;
        void* args[] = {nullptr, &sender, &action};
        invoke(h.of(Event::Close), sender, args);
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

// The form's binder, made on first use.
FormBinder* binderOf(QWidget* form) {
    for (QObject* child : form->children())
        if (child->objectName() == QLatin1String("vcl_handler_binder"))
            if (auto* b = dynamic_cast<FormBinder*>(child))
                return b;
    return new FormBinder(form);
}

// Connects one handler; false when the object has no such event.
bool connectEvent(FormBinder* binder, QObject* obj, const EventInfo& info, int method) {
    auto notify = [binder, method, obj] { binder->notify(method, obj); };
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
    case Event::KeyDown:
    case Event::KeyUp:
        if (!widget)
            return false;
        binder->add(obj, info.event, method);
        binder->watchKeys();
        return true;
    default:
        break;
    }
    if (!widget)
        return false;
    binder->add(obj, info.event, method);
    binder->watch(widget);
    return true;
}

} // namespace

QStringList bindHandlers(QWidget* form) {
    QStringList unbound;
    FormBinder* binder = binderOf(form);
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
                (handler.toLatin1() + parameters(info->shape)).constData());
            const int method = meta->indexOfMethod(signature.constData());
            if (method < 0 || !connectEvent(binder, obj, *info, method))
                unbound << entry;
        }
    }
    if (form->property("KeyPreview").toBool())
        binder->setKeyPreview();
    return unbound;
}
