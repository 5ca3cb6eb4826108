// The camera's own settings through V4L2: controls listed with
// VIDIOC_QUERY_EXT_CTRL and V4L2_CTRL_FLAG_NEXT_CTRL (menus through
// VIDIOC_QUERYMENU), read and written with VIDIOC_G/S_EXT_CTRLS on a descriptor
// of their own, so that no control call waits behind the streaming thread.
#pragma once

#include "platform/dshow/devices/controls.h"
#include "platform/dshow/devices/v4l2/v4l2_io.h"

#include <functional>
#include <memory>
#include <mutex>

namespace devices::v4l2 {

class V4l2Controls final : public CameraControls {
public:
    // Where the camera is now: its node and the presence generation it was seen in;
    // false while it is away.
    using Locate = std::function<bool(QString* devNode, unsigned* generation)>;
    // The node of `generation` answered ENODEV: the camera has gone.
    using Gone = std::function<void(unsigned generation)>;

    V4l2Controls(std::shared_ptr<V4l2Io> io, Locate locate, Gone gone);

    HRESULT queryControls(std::vector<ControlInfo>* controls) override;
    HRESULT getControl(std::uint32_t id, std::int32_t* value) override;
    HRESULT setControl(std::uint32_t id, std::int32_t value) override;

private:
    // An open descriptor of the camera's node for one call, closed when it ends.
    class Handle;
    HRESULT failure(int error, unsigned generation);
    // One control call under the lock, on the camera's node as it is now:
    // work(fd, devNode) answers 0 or -errno, which becomes the call's result.
    template <class Work> HRESULT onNode(Work&& work);
    int readValue(int fd, std::uint32_t id, std::int32_t* value); // 0 or -errno
    int listControls(int fd, const QString& devNode, std::vector<ControlInfo>* controls);

    const std::shared_ptr<V4l2Io> io_;
    const Locate locate_;
    const Gone gone_;
    // One control call at a time: a menu listed while a value changes would mix them.
    std::mutex mutex_;
};

} // namespace devices::v4l2
