// latency_probe: starts one program under the current X display and times, from the
// outside, what an operator waits for: start -> main window mapped -> picture shown;
// a click on Freeze -> the measurement view mapped -> its picture painted; Enter ->
// the main window focused again; with --save, File > Save to JPG, the path typed into
// the file dialog and its last file type (the Measure Result) chosen, Return -> the
// file complete at PATH (both programs write it whole under a temporary name and
// rename it, so a file at PATH is a complete one). Real input through XTest, the
// screen polled with XGetImage every millisecond or so.
//   latency_probe [--click X,Y] [--settle MS] [--save PATH] -- PROGRAM [ARGS...]
// X,Y: where Freeze is, inside the main window (default: the toolbar's Freeze button,
// found from the window's height). Prints "NAME MILLISECONDS" lines; exit status 0
// when every step was seen, 2 when no view was shown, 1 for other failures.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool containsColumn(int cx) const { return cx >= x && cx < x + w; }
    bool containsRow(int cy) const { return cy >= y && cy < y + h; }
};

Display* dpy = nullptr;
Window root = 0;
pid_t child = 0;

// One row of the screen as 32-bit pixels.
std::vector<unsigned long> readRow(int x, int y, int w) {
    std::vector<unsigned long> row;
    XImage* image = XGetImage(dpy, root, x, y, unsigned(w), 1, AllPlanes, ZPixmap);
    if (!image)
        return row;
    row.reserve(size_t(w));
    for (int i = 0; i < w; ++i)
        row.push_back(XGetPixel(image, i, 0));
    XDestroyImage(image);
    return row;
}

size_t distinct(const std::vector<unsigned long>& row) {
    std::set<unsigned long> seen(row.begin(), row.end());
    return seen.size();
}

// A row shows a picture: textured, not one or two flat colours.
bool textured(const std::vector<unsigned long>& row) {
    return distinct(row) >= 16;
}

// Waits up to `ms` for a MapNotify of a top-level window that `accept` takes.
template <class Accept> Window waitForMap(double deadline, Accept accept, double* when) {
    for (;;) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MapNotify && e.xmap.event == root) {
                const double t = nowMs();
                XWindowAttributes a;
                if (XGetWindowAttributes(dpy, e.xmap.window, &a) && accept(a)) {
                    *when = t;
                    return e.xmap.window;
                }
            }
        }
        const double left = deadline - nowMs();
        if (left <= 0)
            return 0;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(dpy), &fds);
        timeval tv{0, long(std::min(left, 50.0) * 1000)};
        select(ConnectionNumber(dpy) + 1, &fds, nullptr, nullptr, &tv);
    }
}

void drainEvents() {
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
    }
}

// Polls until `done` holds, about every millisecond; false at the deadline.
template <class Done> bool poll(double deadline, Done done, double* when) {
    while (nowMs() < deadline) {
        drainEvents();
        if (done()) {
            *when = nowMs();
            return true;
        }
        usleep(1000);
    }
    return false;
}

void stopChild() {
    if (child > 0) {
        kill(child, SIGTERM);
        for (int i = 0; i < 300; ++i) {
            if (waitpid(child, nullptr, WNOHANG) == child) {
                child = 0;
                return;
            }
            usleep(10000);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        child = 0;
    }
}

void click(int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
}

// One key, with Shift where the key's plain level is another symbol ('A', '_'), and
// with `modifier` (a modifier's keysym, or 0) held.
void key(KeySym sym, KeySym modifier = 0) {
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    if (!modifier && XkbKeycodeToKeysym(dpy, code, 0, 0) != sym)
        modifier = XK_Shift_L;
    const KeyCode held = modifier ? XKeysymToKeycode(dpy, modifier) : 0;
    if (held)
        XTestFakeKeyEvent(dpy, held, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    if (held)
        XTestFakeKeyEvent(dpy, held, False, CurrentTime);
    XFlush(dpy);
}

// Types a path: letters, digits and / . - _ (what a temporary folder's name holds).
bool typePath(const char* path) {
    for (const char* c = path; *c; ++c) {
        const char name[2] = {*c, 0};
        KeySym sym = XStringToKeysym(name);
        switch (*c) {
        case '/':
            sym = XK_slash;
            break;
        case '.':
            sym = XK_period;
            break;
        case '-':
            sym = XK_minus;
            break;
        case '_':
            sym = XK_underscore;
            break;
        default:
            break;
        }
        if (sym == NoSymbol || !XKeysymToKeycode(dpy, sym))
            return false;
        key(sym);
    }
    return true;
}

bool fileThere(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The focus is on `w` or one of its children.
bool focusedOn(Window w) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    while (focus != 0 && focus != PointerRoot && focus != root) {
        if (focus == w)
            return true;
        Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, focus, &r, &parent, &children, &n))
            return false;
        if (children)
            XFree(children);
        focus = parent;
    }
    return false;
}

// Windows come and go under the probe (a view closing while its focus is read).
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

int fail(int status, const char* what) {
    std::fprintf(stderr, "latency_probe: %s\n", what);
    stopChild();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    int clickX = -1, clickY = -1, settleMs = 1000;
    const char* savePath = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--click") && i + 1 < argc)
            std::sscanf(argv[++i], "%d,%d", &clickX, &clickY);
        else if (!std::strcmp(argv[i], "--settle") && i + 1 < argc)
            settleMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--save") && i + 1 < argc)
            savePath = argv[++i];
        else if (!std::strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            break;
    }
    if (i >= argc) {
        std::fprintf(stderr,
                     "usage: latency_probe [--click X,Y] [--settle MS] [--save PATH] -- PROGRAM "
                     "[ARGS...]\n");
        return 1;
    }
    dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return fail(1, "no display");
    int ev = 0, er = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &ev, &er, &major, &minor))
        return fail(1, "no XTest on this display");
    XSetErrorHandler(ignoreErrors);
    root = DefaultRootWindow(dpy);
    const int screenW = DisplayWidth(dpy, DefaultScreen(dpy));
    const int screenH = DisplayHeight(dpy, DefaultScreen(dpy));
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const double t0 = nowMs();
    child = fork();
    if (child == 0) {
        execvp(argv[i], argv + i);
        _exit(127);
    }

    // Start: the main window (the first large top-level window) and its picture.
    double mapped = 0;
    const Window main = waitForMap(
        t0 + 20000, [](const XWindowAttributes& a) { return a.width >= 300 && a.height >= 300; },
        &mapped);
    if (!main)
        return fail(1, "no main window");
    XWindowAttributes ma;
    XGetWindowAttributes(dpy, main, &ma);
    const Rect mainRect{ma.x, ma.y, ma.width, ma.height};
    // The video area's middle row: 480 lines high above a 19-line status bar.
    const int liveRow = mainRect.y + mainRect.h - 19 - 240;
    double live = 0;
    if (!poll(
            t0 + 20000, [&] { return textured(readRow(mainRect.x + 8, liveRow, mainRect.w - 16)); },
            &live))
        return fail(1, "no live picture");
    std::printf("start_mapped %.1f\nstart_live %.1f\n", mapped - t0, live - t0);

    // Freeze. The view is as high as the screen and 4/3 as wide, centred.
    usleep(unsigned(settleMs) * 1000);
    const int viewH = screenH, viewW = 4 * screenH / 3;
    const Rect view{std::max(0, (screenW - viewW) / 2), 0, std::min(viewW, screenW), viewH};
    // Rows of the view outside the main window (its live picture changes by itself).
    struct Sample {
        int y;
        std::vector<int> columns; // relative to view.x
        std::vector<unsigned long> before;
    };
    std::vector<Sample> samples;
    for (int y : {view.y + 6, view.y + view.h / 2, view.y + view.h - 6}) {
        Sample s{y, {}, {}};
        const std::vector<unsigned long> row = readRow(view.x, y, view.w);
        for (int c = 0; c < view.w; ++c)
            if (!(mainRect.containsRow(y) && mainRect.containsColumn(view.x + c))) {
                s.columns.push_back(c);
                s.before.push_back(row[size_t(c)]);
            }
        if (!s.columns.empty())
            samples.push_back(std::move(s));
    }
    auto painted = [&] {
        for (const Sample& s : samples) {
            const std::vector<unsigned long> row = readRow(view.x, s.y, view.w);
            if (row.size() != size_t(view.w))
                return false;
            std::vector<unsigned long> seen;
            size_t changed = 0;
            for (size_t k = 0; k < s.columns.size(); ++k) {
                const unsigned long p = row[size_t(s.columns[k])];
                seen.push_back(p);
                changed += p != s.before[k];
            }
            if (changed * 10 < s.columns.size() * 9 || !textured(seen))
                return false;
        }
        return true;
    };
    if (clickX < 0) {
        // The Freeze button: 25 x 22 at (58, 2) on the toolbar below the menu bar.
        clickX = 58 + 12;
        clickY = (mainRect.h - 528) + 2 + 11;
    }
    drainEvents();
    const double clicked = nowMs();
    click(mainRect.x + clickX, mainRect.y + clickY);
    double viewMapped = 0, viewPainted = 0;
    const Window viewWindow = waitForMap(
        clicked + 10000,
        [&](const XWindowAttributes& a) { return a.height >= viewH - 2 && a.width >= view.w - 2; },
        &viewMapped);
    if (!viewWindow)
        return fail(2, "Freeze showed no view");
    if (!poll(clicked + 10000, painted, &viewPainted))
        return fail(2, "the view was mapped but its picture never painted");
    std::printf("freeze_mapped %.1f\nfreeze_painted %.1f\n", viewMapped - clicked,
                viewPainted - clicked);

    // Enter: the view closes and the main window has the focus again.
    usleep(unsigned(settleMs) * 1000);
    XSetInputFocus(dpy, viewWindow, RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);
    const double entered = nowMs();
    key(XK_Return);
    double focused = 0;
    if (!poll(
            entered + 10000, [&] { return focusedOn(main); }, &focused))
        return fail(1, "the main window did not get the focus back after Enter");
    std::printf("enter_focus %.1f\n", focused - entered);
    std::fflush(stdout);

    if (savePath) {
        // File > Save to JPG: the dialog is the first large window mapped after it.
        usleep(unsigned(settleMs) * 1000);
        unlink(savePath);
        drainEvents();
        key(XK_f, XK_Alt_L);
        key(XK_j);
        double shown = 0;
        const Window dialog = waitForMap(
            nowMs() + 10000,
            [](const XWindowAttributes& a) { return a.width >= 400 && a.height >= 250; }, &shown);
        if (!dialog)
            return fail(1, "File > Save to JPG showed no file dialog");
        // Typed only once the dialog has the keyboard: keys before would be commands.
        if (!poll(
                shown + 10000, [&] { return focusedOn(dialog); }, &shown))
            return fail(1, "the file dialog did not get the focus");
        if (!typePath(savePath))
            return fail(1, "the save path has a character the probe cannot type");
        key(XK_Tab); // to the file types
        key(XK_End); // the last one: the Measure Result
        // The dialog settles (its completer looks at the folder) before the clock starts.
        usleep(unsigned(settleMs) * 1000 / 2);
        drainEvents();
        const double confirmed = nowMs();
        key(XK_Return);
        double saved = 0;
        if (!poll(
                confirmed + 10000, [&] { return fileThere(savePath); }, &saved))
            return fail(1, "the Measure Result was not saved");
        std::printf("save_result %.1f\n", saved - confirmed);
        std::fflush(stdout);
    }
    stopChild();
    XCloseDisplay(dpy);
    return 0;
}
