// The table of live windows behind HWNDs and the posting of messages: a posted
// message is queued per window and delivered on the GUI thread by a wake event.
#include "messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <mutex>
#include <unordered_map>

namespace {

// One posted window message, as PostMessage recorded it.
struct PostedMessage {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The Qt event that wakes a window's slot for one queued message. It carries no
// message itself: the record goes through the slot's own locked queue, so that the
// hand-over from the posting thread is visible to race checkers, which cannot see
// inside Qt's event queue. One wake per message keeps Qt's per-receiver order and
// lets a nested event loop in a handler deliver the next message as before.
QEvent::Type wakeType() {
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

// Receives the posted messages of one window; a child of that window, so it dies with it.
class WindowSlot : public QObject {
public:
    WindowSlot(QObject* window, HWND h) : QObject(window), window_(window), hwnd_(h) {}
    ~WindowSlot() override;

    // Queues a message and its wake-up. Called with the table locked, so the slot is alive.
    void post(const PostedMessage& m) {
        // The wake event is made and posted under the queue's lock: event() takes the
        // same lock before it looks at any event, which orders the event's memory too.
        std::lock_guard lock(queueMutex_);
        queue_.push_back(m);
        QCoreApplication::postEvent(this, new QEvent(wakeType()));
    }

    bool event(QEvent* e) override {
        std::unique_lock lock(queueMutex_);
        if (e->type() != wakeType()) {
            lock.unlock();
            return QObject::event(e);
        }
        if (queue_.empty())
            return true;
        const PostedMessage m = queue_.front();
        queue_.pop_front();
        lock.unlock();
        dispatch(m.msg, m.wParam, m.lParam);
        return true;
    }
    LRESULT dispatch(UINT msg, WPARAM w, LPARAM l) {
        // Copy: a handler may replace itself or destroy the window.
        MessageHandler h = handler;
        return h ? h(msg, w, l) : 0;
    }

    QObject* window_;
    HWND hwnd_;
    MessageHandler handler;

private:
    std::mutex queueMutex_; // guards queue_
    std::deque<PostedMessage> queue_;
};

struct Table {
    std::mutex mutex; // guards windows and next
    std::unordered_map<HWND, WindowSlot*> windows;
    HWND next = 0x10;
};

Table& table() {
    static Table t;
    return t;
}

WindowSlot::~WindowSlot() {
    // Unregistered before QObject's destructor drops the events still queued for us,
    // so a post racing with destruction either lands in that drop or finds no window.
    std::lock_guard lock(table().mutex);
    table().windows.erase(hwnd_);
}

WindowSlot* slotOf(QObject* window) {
    for (QObject* child : window->children())
        if (auto* s = dynamic_cast<WindowSlot*>(child); s && s->window_ == window)
            return s;
    return nullptr;
}

WindowSlot* slotFor(QObject* window) {
    if (WindowSlot* s = slotOf(window))
        return s;
    std::lock_guard lock(table().mutex);
    HWND h = table().next++;
    auto* s = new WindowSlot(window, h); // owned by `window`
    table().windows.emplace(h, s);
    return s;
}

WindowSlot* findSlot(HWND hwnd) {
    std::lock_guard lock(table().mutex);
    auto it = table().windows.find(hwnd);
    return it == table().windows.end() ? nullptr : it->second;
}

} // namespace

HWND windowHandle(QObject* window) {
    return window ? slotFor(window)->hwnd_ : 0;
}

HWND setMessageHandler(QObject* window, MessageHandler handler) {
    if (!window)
        return 0;
    WindowSlot* s = slotFor(window);
    s->handler = std::move(handler);
    return s->hwnd_;
}

QObject* windowObject(HWND hwnd) {
    WindowSlot* s = findSlot(hwnd);
    return s ? s->window_ : nullptr;
}

QWidget* windowWidget(HWND hwnd) {
    return qobject_cast<QWidget*>(windowObject(hwnd));
}

bool IsWindow(HWND hwnd) {
    return findSlot(hwnd) != nullptr;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(table().mutex);
    auto it = table().windows.find(hwnd);
    if (it == table().windows.end())
        return FALSE;
    it->second->post(PostedMessage{msg, wParam, lParam});
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowSlot* s = findSlot(hwnd);
    return s ? s->dispatch(msg, wParam, lParam) : 0;
}

HWND GetForegroundWindow() {
    QWidget* w = QApplication::activeWindow();
    return w ? windowHandle(w) : 0;
}
