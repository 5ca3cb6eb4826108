// V4L2 controls: the walk over the driver's controls, menus, reads and writes,
// and what each refusal means. A node that answers ENODEV is a lost camera.
#include "platform/dshow/devices/v4l2/v4l2_controls.h"

#include "platform/dshow/devices/v4l2/v4l2_log.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>

namespace devices::v4l2 {

// Lists, reads and writes a camera's controls, after checking at compile time that the header's
// ids and exposure values equal the kernel's. Each public call runs through onNode(), which takes
// the lock, asks locate_ where the camera is, opens a descriptor for that one call and hands it to
// the work. The work answers 0 or -errno, and failure() turns an error into an HRESULT, reporting
// a vanished node to gone_ with the generation it was located in.
static_assert(cid::Brightness == V4L2_CID_BRIGHTNESS && cid::Gain == V4L2_CID_GAIN &&
              cid::WhiteBalanceTemperature == V4L2_CID_WHITE_BALANCE_TEMPERATURE &&
              cid::ExposureAuto == V4L2_CID_EXPOSURE_AUTO &&
              cid::ExposureAbsolute == V4L2_CID_EXPOSURE_ABSOLUTE &&
              kExposureManual == V4L2_EXPOSURE_MANUAL &&
              kExposureAperturePriority == V4L2_EXPOSURE_APERTURE_PRIORITY);

namespace {

// The kernel describes controls in 64 bits, ControlInfo in 32. Values outside are pinned to the
// nearest end instead of wrapping: 5000000000 becomes 2147483647.
std::int32_t clamp32(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// The length is bounded by the array, so a name that fills it without a terminating zero is not
// read past its end.
QString nameOf(const char* text, std::size_t size) {
    return QString::fromUtf8(text, qsizetype(strnlen(text, size)));
}

} // namespace

class V4l2Controls::Handle {
public:
    Handle(V4l2Io& io, const QString& devNode) : io_(io) {
        fd_ = io_.open(devNode.toStdString(), O_RDWR | O_NONBLOCK);
    }
    ~Handle() {
        if (fd_ >= 0)
            io_.close(fd_);
    }
    // A copy would close the same descriptor twice, and by then the number might belong to another
    // open file.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int fd() const { return fd_; } // or -errno

private:
    V4l2Io& io_;
    int fd_;
};

V4l2Controls::V4l2Controls(std::shared_ptr<V4l2Io> io, Locate locate, Gone gone)
    : io_(std::move(io)), locate_(std::move(locate)), gone_(std::move(gone)) {}

// Takes -errno from either the open or the work. ENOENT and ENXIO count as a loss because opening
// a node that has disappeared can answer with them.
HRESULT V4l2Controls::failure(int error, unsigned generation) {
    switch (-error) {
    case ENODEV:
    case ENOENT:
    case ENXIO:
        gone_(generation);
        return HRESULT_DEVICE_NOT_CONNECTED;
    case EBUSY:
        return HRESULT_DEVICE_BUSY;
    case ERANGE:
    case EINVAL:
        return E_INVALIDARG;
    case EACCES:
    case EPERM:
        return E_ACCESSDENIED;
    case EIO:
    case EPROTO:
    case EPIPE:
    case ETIMEDOUT:
        return HRESULT_IO_DEVICE;
    default:
        return E_FAIL;
    }
}

// The node is looked up afresh for each call, so a camera that came back under another name is
// found without any state here. While it is away the call ends before anything is opened.
template <class Work> HRESULT V4l2Controls::onNode(Work&& work) {
    std::lock_guard lock(mutex_);
    QString devNode;
    unsigned generation = 0;
    if (!locate_(&devNode, &generation))
        return HRESULT_DEVICE_NOT_CONNECTED;
    Handle h(*io_, devNode);
    if (h.fd() < 0)
        return failure(h.fd(), generation);
    const int r = work(h.fd(), devNode);
    return r == 0 ? S_OK : failure(r, generation);
}

// Leaves *value alone on failure; listControls() relies on this to keep the default it stored
// beforehand.
int V4l2Controls::readValue(int fd, std::uint32_t id, std::int32_t* value) {
    v4l2_ext_control c{};
    c.id = id;
    v4l2_ext_controls cs{};
    cs.ctrl_class = V4L2_CTRL_ID2CLASS(id);
    cs.count = 1;
    cs.controls = &c;
    if (int r = io_->ioctl(fd, VIDIOC_G_EXT_CTRLS, &cs); r != 0)
        return r;
    *value = c.value;
    return 0;
}

HRESULT V4l2Controls::queryControls(std::vector<ControlInfo>* controls) {
    // The list is filled as the walk goes, so after a failure part way it may hold the controls
    // found before it.
    controls->clear();
    return onNode(
        [&](int fd, const QString& devNode) { return listControls(fd, devNode, controls); });
}

int V4l2Controls::listControls(int fd, const QString& devNode, std::vector<ControlInfo>* controls) {
    v4l2_query_ext_ctrl q{};
    // With this flag the driver answers with the next control above the given id; starting from id
    // 0 gives the first one.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    for (;;) {
        if (int r = io_->ioctl(fd, VIDIOC_QUERY_EXT_CTRL, &q); r != 0) {
            if (r == -EINVAL) // past the last control
                break;
            return r;
        }
        const std::uint32_t id = q.id;
        // The driver has replaced q.id with the found control's plain id. The flag must go back
        // before any continue below, or the next query would return this same control for ever.
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        // Class entries are only headings without a value, and disabled controls cannot be used at
        // all.
        if (q.flags & V4L2_CTRL_FLAG_DISABLED || q.type == V4L2_CTRL_TYPE_CTRL_CLASS)
            continue;
        ControlInfo c;
        c.id = id;
        c.name = nameOf(q.name, sizeof q.name);
        switch (q.type) {
        case V4L2_CTRL_TYPE_INTEGER:
            c.type = ControlType::Integer;
            break;
        case V4L2_CTRL_TYPE_BOOLEAN:
            c.type = ControlType::Boolean;
            break;
        case V4L2_CTRL_TYPE_MENU:
        case V4L2_CTRL_TYPE_INTEGER_MENU:
            c.type = ControlType::Menu;
            break;
        default:
            qCInfo(lcV4l2).noquote() << devNode << "control" << c.name << "of type" << q.type
                                     << "is left out: the program cannot show it";
            continue;
        }
        c.minimum = clamp32(q.minimum);
        c.maximum = clamp32(q.maximum);
        // A reported step of 0 becomes 1, so users of the list can count on a positive step.
        c.step = std::max<std::int32_t>(1, clamp32(std::int64_t(q.step)));
        c.defaultValue = clamp32(q.default_value);
        c.readOnly = q.flags & V4L2_CTRL_FLAG_READ_ONLY;
        c.writeOnly = q.flags & V4L2_CTRL_FLAG_WRITE_ONLY;
        c.inactive = q.flags & V4L2_CTRL_FLAG_INACTIVE;
        if (c.type == ControlType::Menu) {
            // Indices need not be contiguous. With a range of 0 to 3 where 2 is refused, the menu
            // gets three entries, numbered 0, 1 and 3, which is why each stores its own index.
            for (std::int64_t i = q.minimum; i <= q.maximum; ++i) {
                v4l2_querymenu m{};
                m.id = id;
                m.index = std::uint32_t(i);
                const int r = io_->ioctl(fd, VIDIOC_QUERYMENU, &m);
                // A lost node ends the walk; without this check it would look like a gap in the
                // menu.
                if (r == -ENODEV)
                    return r;
                if (r != 0) // a gap in the menu
                    continue;
                c.menu.push_back(
                    {std::int32_t(i),
                     q.type == V4L2_CTRL_TYPE_INTEGER_MENU
                         ? QString::number(m.value)
                         : nameOf(reinterpret_cast<const char*>(m.name), sizeof m.name)});
            }
        }
        // Stored before the read, so write-only controls and failed reads still show a value
        // within reason.
        c.value = c.defaultValue;
        if (!c.writeOnly) {
            if (int r = readValue(fd, id, &c.value); r != 0) {
                if (r == -ENODEV)
                    return r;
                // Some cameras cannot tell one value (an I/O error): shown at its default.
                qCInfo(lcV4l2).noquote()
                    << devNode << "control" << c.name << "cannot be read:" << -r;
            }
        }
        controls->push_back(std::move(c));
    }
    return 0;
}

HRESULT V4l2Controls::getControl(std::uint32_t id, std::int32_t* value) {
    return onNode([&](int fd, const QString&) { return readValue(fd, id, value); });
}

// The value is not checked against the control's range here; the driver decides, and its -ERANGE
// or -EINVAL comes back as E_INVALIDARG.
HRESULT V4l2Controls::setControl(std::uint32_t id, std::int32_t value) {
    return onNode([&](int fd, const QString& devNode) {
        v4l2_ext_control c{};
        c.id = id;
        c.value = value;
        v4l2_ext_controls cs{};
        cs.ctrl_class = V4L2_CTRL_ID2CLASS(id);
        cs.count = 1;
        cs.controls = &c;
        const int r = io_->ioctl(fd, VIDIOC_S_EXT_CTRLS, &cs);
        if (r != 0)
            qCInfo(lcV4l2).noquote() << devNode << "refused control" << Qt::hex << id << Qt::dec
                                     << "=" << value << ":" << strerror(-r);
        return r;
    });
}

} // namespace devices::v4l2
