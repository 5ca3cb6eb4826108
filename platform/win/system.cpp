// Tick counter, file checks, WinExec's command-line splitting and program start,
// and the screen size, each with the setter that tests use to replace it.
#include "system.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <chrono>
#include <mutex>

namespace {

std::mutex g_mutex; // guards the overrides below: tick source, WinExec and screen size
std::function<DWORD()> g_tickSource;
std::function<UINT(const QString&, UINT)> g_winExec;
QSize g_screenOverride;

DWORD realTicks() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeping the low 32 bits makes the count wrap to 0 after 4294967295 ms, about 49.7 days;
    // intervals stay right across the wrap when subtracted as DWORD.
    return static_cast<DWORD>(static_cast<std::uint64_t>(ms));
}

bool isBlank(QChar c) {
    return c == ' ' || c == '\t';
}

} // namespace

DWORD GetTickCount() {
    std::function<DWORD()> source;
    {
        // Copied under the lock but called outside it: the mutex is not recursive, so a source
        // that calls a setter here would otherwise deadlock.
        std::lock_guard lock(g_mutex);
        source = g_tickSource;
    }
    return source ? source() : realTicks();
}

void setTickCountSource(std::function<DWORD()> source) {
    std::lock_guard lock(g_mutex);
    g_tickSource = std::move(source);
}

bool FileExists(const QString& path) {
    QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

QStringList splitCommandLine(const QString& line) {
    QStringList args;
    int i = 0;
    const int n = line.size();
    while (i < n && isBlank(line[i]))
        ++i;
    if (i >= n)
        return args;

    // The program name: quotes group, backslashes are plain characters.
    QString program;
    // The closing quote ends the program even without a blank after it: "a b"c gives a b, then the
    // argument c. In an unquoted name a later quote is an ordinary character.
    if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"')
            program += line[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && !isBlank(line[i]))
            program += line[i++];
    }
    args << program;

    while (true) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        QString arg;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(line[i]))) {
            if (line[i] == '\\') {
                int slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    // Three backslashes and a quote give one backslash and a literal quote; four
                    // give two backslashes, and the quote then opens or closes a group.
                    arg += QString(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                    // An even count leaves the quote to the branch below.
                } else {
                    arg += QString(slashes, '\\');
                }
            } else if (line[i] == '"') {
                // Inside quotes a doubled quote stands for one and the group stays open: "a""b"
                // gives a"b.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        // Reached only after a non-blank character, so "" adds an empty argument while trailing
        // blanks add none.
        args << arg;
    }
    return args;
}

UINT WinExec(const QString& commandLine, UINT showCmd) {
    std::function<UINT(const QString&, UINT)> handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_winExec;
    }
    if (handler)
        return handler(commandLine, showCmd);

    QStringList args = splitCommandLine(commandLine);
    if (args.isEmpty() || args.first().isEmpty())
        return 0;
    QString program = args.takeFirst();
    // Only the program's path is converted; the arguments keep their backslashes.
    program.replace('\\', '/');
    QFileInfo fi(program);
    // A bare name skips this check, because startDetached looks it up in PATH.
    if (program.contains('/') && !fi.exists())
        return ERROR_PATH_NOT_FOUND;
    if (!QProcess::startDetached(program, args))
        return ERROR_FILE_NOT_FOUND;
    // Any value above 31 means success to callers. showCmd reaches only a replaced handler.
    return 33;
}

void setWinExecHandler(std::function<UINT(const QString&, UINT)> handler) {
    std::lock_guard lock(g_mutex);
    g_winExec = std::move(handler);
}

QSize screenSize(const QScreen* screen) {
    {
        std::lock_guard lock(g_mutex);
        // A default-constructed QSize is invalid, so the real screen is used until a size is set.
        if (g_screenOverride.isValid())
            return g_screenOverride;
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(1024, 768);
    // Qt gives the size in device-independent pixels: 1280x800 at a ratio of 1.5 becomes
    // 1920x1200.
    return screen->size() * screen->devicePixelRatio();
}

void setScreenSizeOverride(QSize size) {
    std::lock_guard lock(g_mutex);
    g_screenOverride = size;
}

bool platformPlacesWindows() {
    // A prefix match, as Qt also has platform names such as wayland-egl.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
