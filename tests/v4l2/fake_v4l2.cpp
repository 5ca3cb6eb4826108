// The scripted kernel behind the V4L2 tests. One mutex guards everything; Poll
// sleeps on a condition that every change signals, so no test waits on a timer.
#include "tests/v4l2/fake_v4l2.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace v4l2test {

namespace {

// Plays the part of the kernel for code that reaches V4L2 through the V4l2Io calls. Nodes hold the
// camera script and outlast the descriptors opened on them, while each descriptor keeps its own
// format, buffers and queue. A client negotiates a format, requests, maps and queues buffers, then
// starts streaming; a test pushes bytes, which fill the oldest queued buffer, and poll then
// reports it until DQBUF hands it back. Event and folder-watch descriptors share the same table
// and number range, so one poll can wait on all three kinds.
std::uint32_t bytesPerPixelTimes2(std::uint32_t fourcc) {
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        // Twice the bytes per pixel, so that formats with a fractional average could be held as
        // whole numbers; packed 4:2:2 takes 2 bytes per pixel, hence 4.
        return 4;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
        return 6;
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_ABGR32:
    case V4L2_PIX_FMT_BGR32:
        return 8;
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_YUV420:
        return 2; // luma pitch; the chroma follows
    default:
        return 0; // compressed
    }
}

// Gives "/dev" for "/dev/video0", without the trailing slash. Watches are matched against this
// text exactly, so a watch opened on "/dev/" would get no events.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Turns each whole frame rate into a time per frame, so 30 becomes 1/30 s, and keeps the order
// given.
FakeSize discrete(std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t> fps) {
    FakeSize s;
    s.width = w;
    s.height = h;
    for (std::uint32_t f : fps)
        s.intervals.push_back({1, f});
    return s;
}

// Replaces whatever node the path had, so its STREAMON count, last format and time per frame start
// afresh. It queues no folder event, which suits nodes that exist before the test begins.
void FakeV4l2::addNode(const std::string& path, FakeCamera camera) {
    std::lock_guard lock(mutex_);
    Node node;
    node.camera = std::move(camera);
    nodes_[path] = std::move(node);
}

void FakeV4l2::unplug(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        nodes_.erase(path);
        // The descriptors stay in the table, marked dead, until the client closes them. Plugging
        // the same path in again does not revive them: they go on answering -ENODEV, and the
        // client has to open the node anew.
        for (auto& [fd, d] : fds_)
            if (d.kind == Kind::Node && d.path == path)
                d.dead = true;
        queueFolderEvent(path, devices::v4l2::FolderEvent::Kind::Removed);
    }
    changed_.notify_all();
}

void FakeV4l2::plug(const std::string& path, FakeCamera camera) {
    // addNode takes the mutex itself and the mutex is not recursive, so this call must stay
    // outside the locked block below. It also comes first so that a client woken by the Added
    // event finds a node it can open.
    addNode(path, std::move(camera));
    {
        std::lock_guard lock(mutex_);
        queueFolderEvent(path, devices::v4l2::FolderEvent::Kind::Added);
    }
    changed_.notify_all();
}

// Must be called with the mutex held, and the caller signals changed_ after releasing it. Each
// watch of the folder gets its own copy of the event, with the bare file name, such as "video0".
void FakeV4l2::queueFolderEvent(const std::string& path, devices::v4l2::FolderEvent::Kind kind) {
    for (auto& [fd, d] : fds_)
        if (d.kind == Kind::Watch && d.path == folderOf(path))
            d.pending.push_back({kind, nameOf(path)});
}

bool FakeV4l2::pushFrame(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         bool damaged) {
    return pushFrameAt(path, bytes, damaged, -1);
}

bool FakeV4l2::pushFrameCapturedAt(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                   std::int64_t capturedUs) {
    return pushFrameAt(path, bytes, false, capturedUs);
}

bool FakeV4l2::pushFrameAt(const std::string& path, const std::vector<std::uint8_t>& bytes,
                           bool damaged, std::int64_t capturedUs) {
    {
        std::lock_guard lock(mutex_);
        Descriptor* target = nullptr;
        // The loop does not stop at the first match, so if several descriptors of the node are
        // streaming with buffers queued, the one with the highest number gets the frame.
        for (auto& [fd, d] : fds_)
            if (d.kind == Kind::Node && d.path == path && !d.dead && d.streaming &&
                !d.queue.empty())
                target = &d;
        if (!target)
            return false;
        fillOldest(*target, bytes, damaged, capturedUs);
    }
    changed_.notify_all();
    return true;
}

// Needs the mutex held and a non-empty queue; both callers check the queue first. The buffer
// leaves the queue but keeps its queued flag, so QBUF refuses it until DQBUF has returned it.
void FakeV4l2::fillOldest(Descriptor& d, const std::vector<std::uint8_t>& bytes, bool damaged,
                          std::int64_t capturedUs) {
    Buffer& b = d.buffers[d.queue.front()];
    d.queue.pop_front();
    // A frame longer than the buffer is cut to fit, and bytesUsed tells the client the length
    // actually stored. A shorter one leaves the old bytes behind it in place.
    const std::size_t n = std::min(bytes.size(), b.memory.size());
    std::memcpy(b.memory.data(), bytes.data(), n);
    b.bytesUsed = std::uint32_t(n);
    b.damaged = damaged;
    b.capturedUs = capturedUs;
    b.done = true;
    // The counter is shared by all nodes, so one node's numbers can have gaps when others also
    // receive frames. DQBUF relies on it rising to find the oldest filled buffer.
    b.sequence = sequence_++;
}

void FakeV4l2::frameAtStreamOn(const std::string& path, int streamOn,
                               std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(path);
    if (it == nodes_.end())
        return;
    // Only arms the frame; the STREAMON case delivers it when the node's count reaches this
    // number. An unknown path is ignored, so the node has to be added first.
    it->second.frameAtStreamOn = streamOn;
    it->second.streamOnFrame = std::move(bytes);
}

void FakeV4l2::setOpenError(const std::string& path, int openError) {
    {
        std::lock_guard lock(mutex_);
        auto it = nodes_.find(path);
        if (it == nodes_.end())
            return;
        it->second.camera.openError = openError;
        queueFolderEvent(path, devices::v4l2::FolderEvent::Kind::Changed);
    }
    changed_.notify_all();
}

int FakeV4l2::pollWaiters() const {
    std::lock_guard lock(mutex_);
    return waiters_;
}

int FakeV4l2::openNodeDescriptors() const {
    std::lock_guard lock(mutex_);
    // Descriptors of an unplugged node still count here until they are closed, which lets a test
    // notice a client that forgot to close one.
    return int(std::count_if(fds_.begin(), fds_.end(),
                             [](const auto& e) { return e.second.kind == Kind::Node; }));
}

int FakeV4l2::mappedBuffers() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [fd, d] : fds_)
        for (const Buffer& b : d.buffers)
            n += b.mapped ? 1 : 0;
    return n;
}

int FakeV4l2::streamOnCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(path);
    return it == nodes_.end() ? 0 : it->second.streamOns;
}

v4l2_pix_format FakeV4l2::lastFormat(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(path);
    return it == nodes_.end() ? v4l2_pix_format{} : it->second.lastFormat;
}

Fraction FakeV4l2::lastTimePerFrame(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(path);
    return it == nodes_.end() ? Fraction{0, 0} : it->second.timePerFrame;
}

int FakeV4l2::queuedBuffers(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [fd, d] : fds_)
        if (d.kind == Kind::Node && d.path == path)
            n += int(d.queue.size());
    // Filled buffers waiting for DQBUF are not included, since fillOldest has already taken them
    // off the queue.
    return n;
}

int FakeV4l2::open(const std::string& path, int) {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(path);
    if (it == nodes_.end())
        return -ENOENT;
    if (it->second.camera.openError)
        return it->second.camera.openError;
    Descriptor d;
    d.path = path;
    // Numbers only go up and are not reused after close, so a stale descriptor gets -EBADF rather
    // than reaching a newer one.
    const int fd = nextFd_++;
    fds_[fd] = std::move(d);
    return fd;
}

int FakeV4l2::close(int fd) {
    {
        std::lock_guard lock(mutex_);
        auto it = fds_.find(fd);
        if (it == fds_.end())
            return -EBADF;
        fds_.erase(it);
    }
    // Wakes a poll that is sleeping on this descriptor, which then finds it gone and reports
    // POLLNVAL.
    changed_.notify_all();
    return 0;
}

// Negotiates as S_FMT does: it changes the request to something the camera offers instead of
// failing. The camera needs at least one format and the chosen format at least one size, because
// the front of each list is the fallback.
void FakeV4l2::setFormat(const Node& node, v4l2_pix_format* pix) const {
    const FakeCamera& cam = node.camera;
    const FakeFormat* format = &cam.formats.front();
    for (const auto& f : cam.formats)
        if (f.fourcc == pix->pixelformat)
            format = &f;
    pix->pixelformat = format->fourcc;
    const FakeSize& first = format->sizes.front();
    bool found = false;
    for (const auto& s : format->sizes) {
        if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE && s.width == pix->width &&
            s.height == pix->height)
            found = true;
        if (s.type != V4L2_FRMSIZE_TYPE_DISCRETE && pix->width >= s.range.min_width &&
            pix->width <= s.range.max_width && pix->height >= s.range.min_height &&
            pix->height <= s.range.max_height)
            found = true;
    }
    // With adjustsSize even a listed size is replaced by the first one, so a client has to read
    // the answer back rather than trust its request.
    if (!found || cam.adjustsSize) {
        pix->width = first.type == V4L2_FRMSIZE_TYPE_DISCRETE ? first.width : first.range.min_width;
        pix->height =
            first.type == V4L2_FRMSIZE_TYPE_DISCRETE ? first.height : first.range.min_height;
    }
    pix->field = V4L2_FIELD_NONE;
    const std::uint32_t b2 = bytesPerPixelTimes2(pix->pixelformat);
    if (b2) {
        // YUYV at 640 wide gives 640 * 4 / 2 = 1280 bytes per line, plus any padding.
        pix->bytesperline = pix->width * b2 / 2 + cam.linePadding;
        const bool planar =
            pix->pixelformat == V4L2_PIX_FMT_NV12 || pix->pixelformat == V4L2_PIX_FMT_YUV420;
        // The planar formats add half as much again for chroma: NV12 at 640 x 480 without padding
        // is 640 * 480 * 3 / 2 = 460800 bytes. Padding counts in the chroma rows too, because the
        // size is built from bytesperline.
        pix->sizeimage =
            planar ? pix->bytesperline * pix->height * 3 / 2 : pix->bytesperline * pix->height;
    } else {
        pix->bytesperline = 0;
        pix->sizeimage = pix->width * pix->height; // room for any compressed frame
    }
}

int FakeV4l2::ioctl(int fd, unsigned long request, void* arg) {
    int r;
    {
        std::lock_guard lock(mutex_);
        auto it = fds_.find(fd);
        if (it == fds_.end() || it->second.kind != Kind::Node)
            return -EBADF;
        Descriptor& d = it->second;
        auto node = nodes_.find(d.path);
        // The dead flag is needed besides the lookup: after a replug the path exists again, but an
        // old descriptor must still fail.
        if (d.dead || node == nodes_.end())
            return -ENODEV;
        r = answer(d, node->second, request, arg);
    }
    // An ioctl can itself make a descriptor ready, as when STREAMON delivers an armed frame, so
    // pollers in other threads are woken to look again.
    changed_.notify_all();
    return r;
}

int FakeV4l2::answer(Descriptor& d, Node& node, unsigned long request, void* arg) {
    const FakeCamera& cam = node.camera;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        *cap = {};
        // Five bytes take in the terminating zero of "fake".
        std::memcpy(cap->driver, "fake", 5);
        // Like a driver: the name fills the field, cut short if it must be.
        std::memcpy(cap->card, cam.card.data(), std::min(cam.card.size(), sizeof cap->card - 1));
        cap->device_caps = cam.deviceCaps;
        cap->capabilities = cam.deviceCaps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(arg);
        // Clients enumerate by raising the index from 0 until -EINVAL, which marks the end of the
        // list rather than an error. Sizes and intervals below end the same way.
        if (desc->index >= cam.formats.size())
            return -EINVAL;
        desc->pixelformat = cam.formats[desc->index].fourcc;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* e = static_cast<v4l2_frmsizeenum*>(arg);
        for (const auto& f : cam.formats) {
            if (f.fourcc != e->pixel_format)
                continue;
            if (e->index >= f.sizes.size())
                return -EINVAL;
            const FakeSize& s = f.sizes[e->index];
            e->type = s.type;
            if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                e->discrete = {s.width, s.height};
            else
                e->stepwise = s.range;
            return 0;
        }
        return -EINVAL;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* e = static_cast<v4l2_frmivalenum*>(arg);
        for (const auto& f : cam.formats) {
            if (f.fourcc != e->pixel_format)
                continue;
            for (const auto& s : f.sizes) {
                const bool match =
                    s.type == V4L2_FRMSIZE_TYPE_DISCRETE
                        ? s.width == e->width && s.height == e->height
                        : e->width >= s.range.min_width && e->width <= s.range.max_width;
                if (!match)
                    continue;
                // A range is a single answer, at index 0. Its min is the shortest time per frame,
                // that is, the highest rate.
                if (s.intervalRange) {
                    if (e->index > 0)
                        return -EINVAL;
                    e->type = V4L2_FRMIVAL_TYPE_CONTINUOUS;
                    e->stepwise.min = {s.shortest.numerator, s.shortest.denominator};
                    e->stepwise.max = {s.longest.numerator, s.longest.denominator};
                    e->stepwise.step = {1, 1};
                    return 0;
                }
                if (e->index >= s.intervals.size())
                    return -EINVAL;
                e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                e->discrete = {s.intervals[e->index].numerator, s.intervals[e->index].denominator};
                return 0;
            }
        }
        return -EINVAL;
    }
    case VIDIOC_G_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        // A width of 0 means that no format was set on this descriptor. Unless a range admits 0,
        // setFormat finds no such size and falls back to the first one, giving the camera a
        // default format.
        if (d.format.width == 0) {
            d.format.pixelformat = cam.formats.front().fourcc;
            d.format.width = 0;
            setFormat(node, &d.format);
        }
        f->fmt.pix = d.format;
        return 0;
    }
    case VIDIOC_TRY_FMT:
        // The same negotiation as S_FMT, but nothing is stored, so neither the descriptor's format
        // nor lastFormat changes.
        setFormat(node, &static_cast<v4l2_format*>(arg)->fmt.pix);
        return 0;
    case VIDIOC_S_FMT: {
        if (cam.setFormatError)
            return cam.setFormatError;
        // Buffers were sized for the current format, so it cannot change while they exist. A
        // client first releases them with REQBUFS and a count of 0.
        if (!d.buffers.empty())
            return -EBUSY;
        auto* f = static_cast<v4l2_format*>(arg);
        setFormat(node, &f->fmt.pix);
        d.format = f->fmt.pix;
        node.lastFormat = f->fmt.pix;
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        // The time per frame belongs to the node, so a later open still sees it. It is kept as
        // asked, without checking it against the listed intervals.
        if (request == VIDIOC_S_PARM)
            node.timePerFrame = {p->parm.capture.timeperframe.numerator,
                                 p->parm.capture.timeperframe.denominator};
        p->parm.capture.timeperframe = {node.timePerFrame.numerator, node.timePerFrame.denominator};
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* req = static_cast<v4l2_requestbuffers*>(arg);
        if (req->memory != V4L2_MEMORY_MMAP)
            return -EINVAL;
        for (const Buffer& b : d.buffers)
            if (b.mapped)
                return -EBUSY; // the kernel refuses while buffers are mapped
        d.buffers.clear();
        d.queue.clear();
        // At most 8 buffers are given: a request for 20 returns a count of 8, which the client
        // must read back. Each is sized from the descriptor's format, so the format has to be set
        // beforehand.
        d.buffers.resize(std::min<std::uint32_t>(req->count, 8));
        for (Buffer& b : d.buffers)
            b.memory.resize(d.format.sizeimage);
        req->count = std::uint32_t(d.buffers.size());
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= d.buffers.size())
            return -EINVAL;
        b->length = std::uint32_t(d.buffers[b->index].memory.size());
        // A token for mmap rather than a position in memory: buffer 2 gets 0x20000, and mmap
        // divides by the same 0x10000 to get 2 back. The two places must change together.
        b->m.offset = b->index * 0x10000;
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= d.buffers.size() || d.buffers[b->index].queued)
            return -EINVAL;
        d.buffers[b->index].queued = true;
        d.buffers[b->index].done = false;
        d.queue.push_back(b->index);
        return 0;
    }
    case VIDIOC_DQBUF: {
        if (!d.streaming)
            return -EINVAL;
        Buffer* oldest = nullptr;
        std::uint32_t index = 0;
        // Buffers may be queued in any index order, so the lowest sequence number, not the lowest
        // index, decides which frame comes out first.
        for (std::uint32_t i = 0; i < d.buffers.size(); ++i)
            if (d.buffers[i].done && (!oldest || d.buffers[i].sequence < oldest->sequence)) {
                oldest = &d.buffers[i];
                index = i;
            }
        // DQBUF does not block; a client waits in poll and tries again.
        if (!oldest)
            return -EAGAIN;
        auto* b = static_cast<v4l2_buffer*>(arg);
        b->index = index;
        b->bytesused = oldest->bytesUsed;
        b->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | (oldest->damaged ? V4L2_BUF_FLAG_ERROR : 0);
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const auto us = oldest->capturedUs >= 0
                            ? oldest->capturedUs
                            : std::chrono::duration_cast<std::chrono::microseconds>(now).count();
        // Splits microseconds into the two timeval fields: 2500000 becomes 2 s and 500000 us.
        b->timestamp.tv_sec = us / 1'000'000;
        b->timestamp.tv_usec = us % 1'000'000;
        b->sequence = oldest->sequence;
        oldest->done = false;
        oldest->queued = false;
        return 0;
    }
    case VIDIOC_STREAMON:
        d.streaming = true;
        ++node.streamOns;
        // The count was raised just before, so it is at least 1 and the default of 0 never
        // matches. The client must have queued a buffer before STREAMON, or the armed frame is not
        // delivered.
        if (node.streamOns == node.frameAtStreamOn && !d.queue.empty())
            fillOldest(d, node.streamOnFrame, false);
        return 0;
    case VIDIOC_STREAMOFF:
        d.streaming = false;
        // Stopping drops queued buffers and filled but unread frames alike, so a client has to
        // queue its buffers again before the next frame can arrive. The buffers themselves and
        // their mappings remain.
        d.queue.clear();
        for (Buffer& b : d.buffers)
            b.queued = b.done = false;
        return 0;
    default:
        // The controls are passed by reference from the node, so they are shared by its
        // descriptors and not tied to one open.
        return answerControl(node.camera.controls, request, arg);
    }
}

std::int64_t FakeV4l2::controlValue(const std::string& path, std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto node = nodes_.find(path);
    if (node != nodes_.end())
        for (const FakeControl& c : node->second.camera.controls)
            if (c.id == id)
                return c.value;
    return -1;
}

void FakeV4l2::setControlError(const std::string& path, std::uint32_t id, int error) {
    std::lock_guard lock(mutex_);
    auto node = nodes_.find(path);
    if (node != nodes_.end())
        for (FakeControl& c : node->second.camera.controls)
            if (c.id == id)
                c.setError = error;
}

void* FakeV4l2::mmap(std::size_t length, int fd, off_t offset, int* err) {
    std::lock_guard lock(mutex_);
    auto it = fds_.find(fd);
    const std::size_t index = std::size_t(offset) / 0x10000;
    // The length must equal the one QUERYBUF reported; a partial mapping is refused.
    if (it == fds_.end() || it->second.dead || index >= it->second.buffers.size() ||
        it->second.buffers[index].memory.size() != length) {
        if (err)
            *err = it != fds_.end() && it->second.dead ? -ENODEV : -EINVAL;
        return nullptr;
    }
    it->second.buffers[index].mapped = true;
    // The address points into the descriptor's own buffer. REQBUFS refuses to resize while a
    // buffer is mapped, which keeps the address good, but close erases the descriptor and its
    // memory, so unmap before closing.
    return it->second.buffers[index].memory.data();
}

int FakeV4l2::munmap(void* address, std::size_t) {
    std::lock_guard lock(mutex_);
    // Looks through dead descriptors as well, so a client can still unmap after an unplug.
    for (auto& [fd, d] : fds_)
        for (Buffer& b : d.buffers)
            if (b.mapped && b.memory.data() == address) {
                b.mapped = false;
                return 0;
            }
    return -EINVAL;
}

short FakeV4l2::readiness(const Descriptor& d) const {
    switch (d.kind) {
    case Kind::Event:
        return d.counter ? POLLIN : 0;
    case Kind::Watch:
        return d.pending.empty() ? 0 : POLLIN;
    case Kind::Node:
        // Checked before the buffers, so frames left unread at the unplug are no longer announced;
        // DQBUF would answer -ENODEV for them anyway.
        if (d.dead)
            return POLLERR | POLLHUP;
        for (const Buffer& b : d.buffers)
            if (b.done)
                return POLLIN;
        return 0;
    }
    return 0;
}

int FakeV4l2::poll(pollfd* fds, nfds_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // Fixed once, before the loop, so wake-ups caused by unrelated changes do not lengthen the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int ready = 0;
        for (nfds_t i = 0; i < count; ++i) {
            auto it = fds_.find(fds[i].fd);
            fds[i].revents = it == fds_.end() ? POLLNVAL : readiness(it->second);
            // As in poll(2), the error bits are reported even when the caller did not ask for
            // them.
            fds[i].revents &= short(fds[i].events | POLLERR | POLLHUP | POLLNVAL);
            ready += fds[i].revents ? 1 : 0;
        }
        if (ready)
            return ready;
        bool onNode = false;
        for (nfds_t i = 0; i < count; ++i) {
            auto it = fds_.find(fds[i].fd);
            onNode = onNode || (it != fds_.end() && it->second.kind == Kind::Node);
        }
        // Raised under the mutex, which the wait releases only as it goes to sleep. A thread
        // counted here has therefore already found nothing ready, and a change made afterwards
        // will wake it.
        waiters_ += onNode ? 1 : 0;
        const bool timedOut =
            timeoutMs >= 0 && changed_.wait_until(lock, deadline) == std::cv_status::timeout;
        // A negative timeout waits without limit; the deadline computed above is not used then.
        if (timeoutMs < 0)
            changed_.wait(lock);
        waiters_ -= onNode ? 1 : 0;
        if (timedOut)
            return 0;
    }
}

int FakeV4l2::makeEvent() {
    std::lock_guard lock(mutex_);
    const int fd = nextFd_++;
    // Indexing the map creates the descriptor, which starts out as a Node, so the kind is set
    // under the same lock before anyone can see it.
    fds_[fd].kind = Kind::Event;
    return fd;
}

void FakeV4l2::signalEvent(int fd) {
    {
        std::lock_guard lock(mutex_);
        auto it = fds_.find(fd);
        // Signals add up and stay until drained, so one sent before the client polls is not lost.
        // A single drainEvent clears them all.
        if (it != fds_.end())
            ++it->second.counter;
    }
    changed_.notify_all();
}

void FakeV4l2::drainEvent(int fd) {
    std::lock_guard lock(mutex_);
    auto it = fds_.find(fd);
    if (it != fds_.end())
        it->second.counter = 0;
}

int FakeV4l2::watchFolder(const std::string& path) {
    std::lock_guard lock(mutex_);
    const int fd = nextFd_++;
    fds_[fd].kind = Kind::Watch;
    fds_[fd].path = path;
    return fd;
}

std::vector<devices::v4l2::FolderEvent> FakeV4l2::readFolderEvents(int fd) {
    std::lock_guard lock(mutex_);
    auto it = fds_.find(fd);
    if (it == fds_.end())
        return {};
    // Hands over the queued events and leaves the list empty, so poll stops reporting the watch
    // until something new happens.
    return std::exchange(it->second.pending, {});
}

} // namespace v4l2test
