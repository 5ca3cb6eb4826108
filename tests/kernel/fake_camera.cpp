// A fake USB camera 055F:C211 on gadgetfs for the real-kernel tests: UVC 1.0
// descriptors with a bulk streaming endpoint (dummy_hcd fails every isochronous
// transfer), YUYV and/or MJPG at 1280x720, 320x240 and 640x480 in that order (with
// two formats: 1280x720 and 640x480), frames of camera_pattern.h. The host side is the kernel's own
// uvcvideo. Exiting (or being killed) unplugs it; starting it again plugs it back in.
// With one format it has a Processing Unit with brightness, contrast, gain and white
// balance (processing_unit.h); brightness changes its YUYV picture.
//
// fake_camera [--formats yuyv,mjpg] [--error-every N] [--truncate-every N]
//             [--stall-after N] [--first-frame-after S] [--pause-after N --pause-for S]
//             [--damage-after N --damage-for S] [--log FILE] [--udc /dev/gadget/dummy_udc]
//   --error-every N     frames k with (k mod 256) % N != 0 carry the UVC error bit
//                       and a flat magenta picture; the others are whole
//   --truncate-every N  frames k with (k mod 256) % N != 0 are cut to a tenth of
//                       their bytes
// (The picture shows k's low 8 bits only; damage follows what the picture shows,
// so a test that reads the number back can tell which frames were whole.)
//   --stall-after N     after N frames in all, send nothing more, whatever the
//                       driver does (a restarted stream stays silent too)
//   --first-frame-after S  the first frame comes S seconds after the first commit
//   --pause-after N --pause-for S  after N frames in all, nothing for S seconds
//                       (restarts included), then frames again
//   --damage-after N --damage-for S  after N frames in all, S seconds of frames with
//                       the UVC error bit, then whole ones again
//
// Control requests are answered on their own thread, which never waits for the
// streaming thread: the driver gives each request only a few seconds.
#include "camera_frames.h"
#include "processing_unit.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <linux/usb/ch9.h>
#include <linux/usb/gadgetfs.h>
#include <linux/usb/video.h>

namespace {

constexpr std::uint16_t kVendor = 0x055f, kProduct = 0xc211;
constexpr std::uint8_t kEpAddr = 0x81;
constexpr std::uint32_t kPayload = 16384; // dwMaxPayloadTransferSize, header included
constexpr int kCtrlLen = 26;              // UVC 1.0 probe/commit
constexpr std::uint32_t kInterval = 333333;

using kcam::Fmt;
using kcam::Size;

// gadgetfs answers a configuration descriptor of at most 256 bytes (a longer one
// times out on the host): three sizes fit for one format, two for two.
const Size kSizesOne[] = {{1280, 720}, {320, 240}, {640, 480}};
const Size kSizesTwo[] = {{1280, 720}, {640, 480}};
const Size* sizes = kSizesOne;
int numSizes = 3;

struct Options {
    std::vector<Fmt> formats{Fmt::Yuyv, Fmt::Mjpg};
    unsigned errorEvery = 0, truncateEvery = 0, stallAfter = 0;
    double firstFrameAfter = 0, pauseFor = 0, damageFor = 0;
    unsigned pauseAfter = 0, damageAfter = 0;
    const char* udc = "/dev/gadget/dummy_udc";
    const char* log = nullptr;
} opt;

FILE* logFile = stdout;
double uptime() {
    timespec t;
    clock_gettime(CLOCK_BOOTTIME, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}
void log(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    fprintf(logFile, "camera %8.3f ", uptime());
    vfprintf(logFile, fmt, ap);
    fputc('\n', logFile);
    fflush(logFile);
    va_end(ap);
}

// ---- descriptors ----
struct Bytes {
    std::vector<std::uint8_t> d;
    void put(std::initializer_list<int> v) {
        for (int b : v)
            d.push_back(std::uint8_t(b));
    }
    void le16(int o, unsigned v) { d[o] = v & 0xff, d[o + 1] = (v >> 8) & 0xff; }
};
#define LE16(x) int((x)&0xff), int(((x) >> 8) & 0xff)
#define LE32(x) LE16(x), int(((x) >> 16) & 0xff), int(((x) >> 24) & 0xff)

std::uint32_t frameBytes(int sizeIndex) { // the largest frame of a size (YUYV's)
    return std::uint32_t(sizes[sizeIndex].w) * sizes[sizeIndex].h * 2;
}

std::vector<std::uint8_t> configDescriptor(int maxPacket) {
    const int nf = int(opt.formats.size());
    Bytes c;
    c.put({9, USB_DT_CONFIG, 0, 0, 2, 1, 0, 0x80, 250});
    c.put({8, USB_DT_INTERFACE_ASSOCIATION, 0, 2, USB_CLASS_VIDEO,
           UVC_SC_VIDEO_INTERFACE_COLLECTION, 0, 2});
    c.put({9, USB_DT_INTERFACE, 0, 0, 0, USB_CLASS_VIDEO, UVC_SC_VIDEOCONTROL, 0, 2});
    const int vc = int(c.d.size());
    c.put({13, USB_DT_CS_INTERFACE, UVC_VC_HEADER, LE16(0x0100), 0, 0, LE32(48000000), 1, 1});
    c.put({18, USB_DT_CS_INTERFACE, UVC_VC_INPUT_TERMINAL, 1, LE16(UVC_ITT_CAMERA), 0, 0, 0, 0, 0,
           0, 0, 0, 3, 0, 0, 0});
    // The Processing Unit's controls fit beside one format only (see the sizes above).
    const bool unit = nf == 1;
    if (unit) {
        const auto pu = kcam::processingUnitDescriptor(1);
        c.d.insert(c.d.end(), pu.begin(), pu.end());
    }
    c.put({9, USB_DT_CS_INTERFACE, UVC_VC_OUTPUT_TERMINAL, 2, LE16(UVC_TT_STREAMING), 0,
           unit ? kcam::kProcessingUnitId : 1, 0});
    c.le16(vc + 5, unsigned(c.d.size() - vc));
    c.put({9, USB_DT_INTERFACE, 1, 0, 1, USB_CLASS_VIDEO, UVC_SC_VIDEOSTREAMING, 0, 0});
    const int vs = int(c.d.size());
    c.put({13 + nf, USB_DT_CS_INTERFACE, UVC_VS_INPUT_HEADER, nf, 0, 0, kEpAddr, 0, 2, 0, 0, 0, 1});
    for (int i = 0; i < nf; ++i)
        c.put({0});
    for (int f = 0; f < nf; ++f) {
        // The YUY2 format descriptor, its GUID on one line.
        // clang-format off
        if (opt.formats[f] == Fmt::Yuyv)
            c.put({27, USB_DT_CS_INTERFACE, UVC_VS_FORMAT_UNCOMPRESSED, f + 1, numSizes,
                   'Y', 'U', 'Y', '2', 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71,
                   16, 1, 0, 0, 0, 0});
        // clang-format on
        else
            c.put(
                {11, USB_DT_CS_INTERFACE, UVC_VS_FORMAT_MJPEG, f + 1, numSizes, 0, 1, 0, 0, 0, 0});
        const int sub =
            opt.formats[f] == Fmt::Yuyv ? UVC_VS_FRAME_UNCOMPRESSED : UVC_VS_FRAME_MJPEG;
        for (int s = 0; s < numSizes; ++s) {
            const std::uint32_t bytes = frameBytes(s);
            c.put({30, USB_DT_CS_INTERFACE, sub, s + 1, 0, LE16(sizes[s].w), LE16(sizes[s].h),
                   LE32(bytes * 8 * 30), LE32(bytes * 8 * 30), LE32(bytes), LE32(kInterval), 1,
                   LE32(kInterval)});
        }
    }
    c.le16(vs + 4, unsigned(c.d.size() - vs));
    c.put({7, USB_DT_ENDPOINT, kEpAddr, USB_ENDPOINT_XFER_BULK, LE16(maxPacket), 0});
    c.le16(2, unsigned(c.d.size()));
    return c.d;
}

// ---- probe/commit state, shared by the two threads ----
pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
std::uint8_t probe[kCtrlLen];
int epfd = -1;
bool configured = false;
unsigned commitGen = 0;   // bumps at every stop and start of a stream
unsigned streamerGen = 0; // the last one the streaming thread has seen while idle
bool armed = false;       // a committed stream is wanted
int streamFormat = 1, streamFrame = 1;
pthread_t streamer;
int ep0 = -1;
double firstCommitAt = 0; // uptime of the first commit (under mu)

// Frames sent in all and the windows of the timed faults (streaming thread only).
unsigned sentTotal = 0;
double pauseUntil = 0, damageUntil = 0;

void fillCtrl(std::uint8_t* c, int format, int frame, std::uint32_t interval) {
    memset(c, 0, kCtrlLen);
    c[0] = 1; // bmHint: frame interval
    c[2] = std::uint8_t(format);
    c[3] = std::uint8_t(frame);
    memcpy(c + 4, &interval, 4);
    const std::uint32_t maxFrame = frameBytes(frame - 1), payload = kPayload;
    memcpy(c + 18, &maxFrame, 4);
    memcpy(c + 22, &payload, 4);
}

void reply(const void* b, int n, int wLength) {
    if (write(ep0, b, n < wLength ? n : wLength) < 0)
        log("ep0 write: %s", strerror(errno));
}
void ack() {
    if (read(ep0, nullptr, 0) < 0)
        log("ep0 ack: %s", strerror(errno));
}
void stall(const usb_ctrlrequest& s) { // an i/o in the wrong direction stalls ep0
    int r = (s.bRequestType & USB_DIR_IN) ? int(read(ep0, nullptr, 0)) : int(write(ep0, "", 0));
    (void)r;
}

void enableEndpoint() {
    pthread_mutex_lock(&mu);
    if (epfd >= 0)
        close(epfd);
    epfd = open("/dev/gadget/ep1in-bulk", O_RDWR);
    const std::uint8_t d[] = {1,         0,
                              0,         0,
                              7,         USB_DT_ENDPOINT,
                              kEpAddr,   USB_ENDPOINT_XFER_BULK,
                              LE16(64),  0,
                              7,         USB_DT_ENDPOINT,
                              kEpAddr,   USB_ENDPOINT_XFER_BULK,
                              LE16(512), 0};
    if (epfd < 0 || write(epfd, d, sizeof d) < 0) {
        log("endpoint setup failed: %s", strerror(errno));
        if (epfd >= 0)
            close(epfd);
        epfd = -1;
    }
    pthread_mutex_unlock(&mu);
}

// A stream is stopped before the host can take a byte of the next one: the
// streaming thread may sit in a bulk write that the stopped host never took,
// and a signal makes that write give up.
void stopStream() {
    pthread_mutex_lock(&mu);
    armed = false;
    const unsigned gen = ++commitGen;
    pthread_cond_broadcast(&cv);
    pthread_mutex_unlock(&mu);
    for (int i = 0; i < 500; ++i) {
        pthread_mutex_lock(&mu);
        const bool idle = streamerGen == gen;
        pthread_mutex_unlock(&mu);
        if (idle)
            return;
        pthread_kill(streamer, SIGUSR1);
        usleep(1000);
    }
    log("the streaming thread did not stop for commit %u", gen);
}

void startStream(int format, int frame) {
    pthread_mutex_lock(&mu);
    if (firstCommitAt == 0)
        firstCommitAt = uptime();
    streamFormat = format;
    streamFrame = frame;
    armed = true;
    ++commitGen;
    pthread_cond_broadcast(&cv);
    pthread_mutex_unlock(&mu);
}

void stringDescriptor(int index, int wLength) {
    static const char* s[] = {nullptr, "Kernel Test", "Fake Microscope Camera", "KT0001"};
    std::uint8_t b[64] = {0, USB_DT_STRING};
    if (index == 0) {
        b[0] = 4, b[2] = 0x09, b[3] = 0x04;
    } else if (index < 4) {
        const int n = int(strlen(s[index]));
        for (int i = 0; i < n; i++)
            b[2 + 2 * i] = std::uint8_t(s[index][i]);
        b[0] = std::uint8_t(2 + 2 * n);
    } else {
        return stall({USB_DIR_IN, 0, 0, 0, 0});
    }
    reply(b, b[0], wLength);
}

// A request to the Processing Unit: SET_CUR's data is read at once (see below).
void unitRequest(const usb_ctrlrequest& s, int cs) {
    if (s.bRequest == UVC_SET_CUR) {
        std::uint8_t b[64] = {};
        const int n = int(read(ep0, b, s.wLength < 64 ? s.wLength : 64));
        if (n < 0)
            log("SET_CUR data lost: %s", strerror(errno));
        else if (!kcam::processingUnitSet(cs, b, n))
            log("unit control %d refused", cs);
        else
            log("unit control %d set", cs);
        return;
    }
    std::vector<std::uint8_t> answer;
    if (!kcam::processingUnitGet(s.bRequest, cs, &answer)) {
        log("stall unit request %02x cs %d", s.bRequest, cs);
        return stall(s);
    }
    reply(answer.data(), int(answer.size()), s.wLength);
}

void handleSetup(const usb_ctrlrequest& s) {
    const int wLength = s.wLength, type = s.bRequestType & USB_TYPE_MASK;
    if (type == USB_TYPE_STANDARD) {
        switch (s.bRequest) {
        case USB_REQ_GET_DESCRIPTOR:
            if ((s.wValue >> 8) == USB_DT_STRING)
                return stringDescriptor(s.wValue & 0xff, wLength);
            break;
        case USB_REQ_SET_CONFIGURATION:
            // The endpoint exists before the ack: the host may submit at once.
            if (s.wValue)
                enableEndpoint();
            pthread_mutex_lock(&mu);
            configured = s.wValue != 0;
            pthread_cond_broadcast(&cv);
            pthread_mutex_unlock(&mu);
            log("SET_CONFIGURATION %d", s.wValue);
            return ack();
        case USB_REQ_SET_INTERFACE:
            return ack();
        case USB_REQ_GET_INTERFACE: {
            const std::uint8_t z = 0;
            return reply(&z, 1, wLength);
        }
        }
        log("stall standard request %02x.%02x", s.bRequestType, s.bRequest);
        return stall(s);
    }
    const int intf = s.wIndex & 0xff, cs = s.wValue >> 8;
    if (type == USB_TYPE_CLASS && intf == 0 && (s.wIndex >> 8) == kcam::kProcessingUnitId)
        return unitRequest(s, cs);
    if (type != USB_TYPE_CLASS || intf != 1 ||
        (cs != UVC_VS_PROBE_CONTROL && cs != UVC_VS_COMMIT_CONTROL)) {
        log("stall class request %02x.%02x v%04x i%04x", s.bRequestType, s.bRequest, s.wValue,
            s.wIndex);
        return stall(s);
    }
    std::uint8_t c[kCtrlLen];
    switch (s.bRequest) {
    case UVC_SET_CUR: {
        // The data first, at once: the host completes the request as soon as its
        // data arrives, and its next request makes this read fail (EIDRM) and
        // leaves that request unanswerable, to time out in the driver.
        std::uint8_t b[64] = {};
        const int n = int(read(ep0, b, wLength < 64 ? wLength : 64));
        if (n < 0) {
            log("SET_CUR data lost: %s", strerror(errno));
            return;
        }
        const int nf = int(opt.formats.size());
        if (cs == UVC_VS_COMMIT_CONTROL)
            stopStream();
        const int format = b[2] >= 1 && b[2] <= nf ? b[2] : 1;
        const int frame = b[3] >= 1 && b[3] <= numSizes ? b[3] : 1;
        std::uint32_t interval;
        memcpy(&interval, b + 4, 4);
        pthread_mutex_lock(&mu);
        fillCtrl(probe, format, frame, interval ? interval : kInterval);
        pthread_mutex_unlock(&mu);
        if (cs == UVC_VS_PROBE_CONTROL)
            log("PROBE %d/%d", format, frame);
        if (cs == UVC_VS_COMMIT_CONTROL) {
            startStream(format, frame);
            log("COMMIT %s %dx%d (%d bytes)",
                opt.formats[format - 1] == Fmt::Yuyv ? "YUYV" : "MJPG", sizes[frame - 1].w,
                sizes[frame - 1].h, n);
        }
        return;
    }
    case UVC_GET_CUR:
    case UVC_GET_MIN:
    case UVC_GET_MAX:
        log("GET %02x %s", s.bRequest, cs == UVC_VS_PROBE_CONTROL ? "PROBE" : "COMMIT");
        pthread_mutex_lock(&mu);
        memcpy(c, probe, kCtrlLen);
        pthread_mutex_unlock(&mu);
        return reply(c, kCtrlLen, wLength);
    case UVC_GET_DEF:
        fillCtrl(c, 1, 1, kInterval);
        return reply(c, kCtrlLen, wLength);
    case UVC_GET_LEN: {
        const std::uint8_t l[2] = {kCtrlLen, 0};
        return reply(l, 2, wLength);
    }
    case UVC_GET_INFO: {
        const std::uint8_t i = 3;
        return reply(&i, 1, wLength);
    }
    }
    log("stall probe request %02x", s.bRequest);
    stall(s);
}

void onSignal(int) {}

// Waits while a timed fault keeps the camera quiet; false when the stream was
// stopped meanwhile.
bool holdBack(unsigned gen) {
    double until = 0;
    if (opt.firstFrameAfter > 0 && sentTotal == 0) {
        pthread_mutex_lock(&mu);
        until = firstCommitAt + opt.firstFrameAfter;
        pthread_mutex_unlock(&mu);
    }
    if (opt.pauseAfter && sentTotal >= opt.pauseAfter) {
        if (pauseUntil == 0) {
            pauseUntil = uptime() + opt.pauseFor;
            log("pausing for %.1f s after %u frames", opt.pauseFor, sentTotal);
        }
        until = std::max(until, pauseUntil);
    }
    bool held = false;
    while (uptime() < until) {
        held = true;
        pthread_mutex_lock(&mu);
        const bool current = commitGen == gen && configured;
        pthread_mutex_unlock(&mu);
        if (!current)
            return false;
        usleep(10000);
    }
    if (held)
        log("frames again after the quiet time");
    return true;
}

bool inDamageWindow() {
    if (!opt.damageAfter || sentTotal < opt.damageAfter)
        return false;
    if (damageUntil == 0) {
        damageUntil = uptime() + opt.damageFor;
        log("damaged frames for %.1f s after %u frames", opt.damageFor, sentTotal);
    }
    const bool inside = uptime() < damageUntil;
    static bool told = false;
    if (!inside && !told) {
        told = true;
        log("whole frames again");
    }
    return inside;
}

void* stream(void*) {
    std::vector<std::uint8_t> payload(kPayload);
    unsigned gen = 0;
    for (;;) {
        pthread_mutex_lock(&mu);
        for (;;) {
            streamerGen = commitGen;
            if (configured && epfd >= 0 && armed && commitGen != gen)
                break;
            pthread_cond_wait(&cv, &mu);
        }
        gen = commitGen;
        const int fd = epfd;
        const Fmt fmt = opt.formats[streamFormat - 1];
        const Size size = sizes[streamFrame - 1];
        pthread_mutex_unlock(&mu);
        log("stream %u starts", gen);
        kcam::Frames& frames = kcam::framesOf(fmt, size);
        int fid = 0;
        for (std::uint32_t k = 0;; ++k) {
            if (opt.stallAfter && sentTotal >= opt.stallAfter) {
                log("stalling after %u frames", sentTotal);
                break;
            }
            if (!holdBack(gen))
                break;
            const std::uint32_t shown = k & 0xff;
            const bool damaged =
                (opt.errorEvery && shown % opt.errorEvery != 0) || inDamageWindow();
            const std::vector<std::uint8_t>* sent = &frames.get(k, damaged);
            // The picture follows the unit's brightness (YUYV: its luma).
            static std::vector<std::uint8_t> brightened;
            if (const int level = kcam::brightness(); level != 0 && fmt == Fmt::Yuyv) {
                brightened = *sent;
                kcam::brighten(brightened, level);
                sent = &brightened;
            }
            const std::vector<std::uint8_t>& whole = *sent;
            const std::size_t length = opt.truncateEvery && shown % opt.truncateEvery != 0
                                           ? whole.size() / 10
                                           : whole.size();
            bool ok = true;
            for (std::size_t off = 0; off < length && ok;) {
                const std::size_t n = std::min<std::size_t>(length - off, kPayload - 2);
                const bool last = off + n == length;
                payload[0] = 2;
                payload[1] = std::uint8_t(UVC_STREAM_EOH | fid | (last ? UVC_STREAM_EOF : 0) |
                                          (damaged ? UVC_STREAM_ERR : 0));
                memcpy(&payload[2], &whole[off], n);
                pthread_mutex_lock(&mu);
                ok = commitGen == gen && configured;
                pthread_mutex_unlock(&mu);
                if (ok && write(fd, payload.data(), n + 2) < 0) {
                    if (errno != EINTR)
                        log("bulk write: %s (frame %u)", strerror(errno), k);
                    ok = false;
                }
                off += n;
            }
            if (!ok)
                break;
            if (k == 0)
                log("first frame sent");
            ++sentTotal;
            fid ^= UVC_STREAM_FID;
        }
    }
    return nullptr;
}

bool parseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v)
            return false;
        ++i;
        if (a == "--formats") {
            opt.formats.clear();
            for (const char* p = v; *p;) {
                if (!strncmp(p, "yuyv", 4))
                    opt.formats.push_back(Fmt::Yuyv);
                else if (!strncmp(p, "mjpg", 4))
                    opt.formats.push_back(Fmt::Mjpg);
                else
                    return false;
                p += 4;
                if (*p == ',')
                    ++p;
            }
        } else if (a == "--error-every") {
            opt.errorEvery = unsigned(atoi(v));
        } else if (a == "--truncate-every") {
            opt.truncateEvery = unsigned(atoi(v));
        } else if (a == "--stall-after") {
            opt.stallAfter = unsigned(atoi(v));
        } else if (a == "--first-frame-after") {
            opt.firstFrameAfter = atof(v);
        } else if (a == "--pause-after") {
            opt.pauseAfter = unsigned(atoi(v));
        } else if (a == "--pause-for") {
            opt.pauseFor = atof(v);
        } else if (a == "--damage-after") {
            opt.damageAfter = unsigned(atoi(v));
        } else if (a == "--damage-for") {
            opt.damageFor = atof(v);
        } else if (a == "--log") {
            opt.log = v;
        } else if (a == "--udc") {
            opt.udc = v;
        } else {
            return false;
        }
    }
    return !opt.formats.empty();
}

} // namespace

int main(int argc, char** argv) {
    if (!parseOptions(argc, argv)) {
        fprintf(stderr,
                "usage: %s [--formats yuyv,mjpg] [--error-every N] [--truncate-every N] "
                "[--stall-after N] [--first-frame-after S] [--pause-after N --pause-for S] "
                "[--damage-after N --damage-for S] [--log FILE] [--udc PATH]\n",
                argv[0]);
        return 2;
    }
    if (opt.formats.size() > 1)
        sizes = kSizesTwo, numSizes = 2;
    if (opt.log && !(logFile = fopen(opt.log, "a")))
        return 1;
    struct sigaction sa = {};
    sa.sa_handler = onSignal; // no SA_RESTART: the signal ends a blocked bulk write
    sigaction(SIGUSR1, &sa, nullptr);
    fillCtrl(probe, 1, 1, kInterval);
    // Before plugging in: from then on this thread must answer requests at once.
    for (Fmt fmt : opt.formats) {
        kcam::framesOf(fmt, {640, 480}).get(0, false);
        kcam::framesOf(fmt, {640, 480}).get(1, false);
    }
    ep0 = open(opt.udc, O_RDWR);
    if (ep0 < 0) {
        log("open %s: %s", opt.udc, strerror(errno));
        return 1;
    }
    std::vector<std::uint8_t> all{0, 0, 0, 0};
    for (int maxPacket : {64, 512}) {
        const auto cfg = configDescriptor(maxPacket);
        all.insert(all.end(), cfg.begin(), cfg.end());
    }
    const std::uint8_t dev[] = {18,
                                USB_DT_DEVICE,
                                LE16(0x0200),
                                0xef,
                                0x02,
                                0x01,
                                64,
                                LE16(kVendor),
                                LE16(kProduct),
                                LE16(0x0100),
                                1,
                                2,
                                3,
                                1};
    all.insert(all.end(), dev, dev + sizeof dev);
    if (write(ep0, all.data(), all.size()) < 0) {
        log("descriptor write: %s", strerror(errno));
        return 1;
    }
    // The streaming thread alone takes SIGUSR1.
    pthread_create(&streamer, nullptr, stream, nullptr);
    // Control requests come first: this thread runs before any other, and never
    // waits for a page of the program to come in over the shared root.
    sched_param fifo{};
    fifo.sched_priority = 50;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo) != 0)
        log("no real-time priority for control requests");
    mlockall(MCL_CURRENT | MCL_FUTURE);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    log("plugged in");
    for (;;) {
        pollfd p = {ep0, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        usb_gadgetfs_event ev[5];
        const int n = int(read(ep0, ev, sizeof ev));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            log("ep0 read: %s", strerror(errno));
            if (errno == ENODEV || errno == ESHUTDOWN || errno == EBADF)
                break;
            continue;
        }
        for (int i = 0; i < n / int(sizeof ev[0]); i++) {
            switch (ev[i].type) {
            case GADGETFS_SETUP:
                handleSetup(ev[i].u.setup);
                break;
            case GADGETFS_DISCONNECT:
                pthread_mutex_lock(&mu);
                configured = false;
                pthread_mutex_unlock(&mu);
                log("DISCONNECT");
                break;
            default:
                break;
            }
        }
    }
    return 0;
}
