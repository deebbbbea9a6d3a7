/*
 * Reads and sets single V4L2 controls through a handle opened on the device file for each call and
 * closed when the call returns. A query first asks for the control's range and flags, then for its
 * current value, and fills out only when both succeed.
 */
#include "v4l2controls.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace rezerudud {

namespace {

// Owns one descriptor, and copying is deleted so that only one destructor closes it. An empty path
// skips open and leaves the descriptor at -1, so ok() is false.
class DeviceFile {
public:
    // Non-blocking and separate from the stream's own handle: V4L2 lets any number of handles
    // change controls while one of them streams.
    explicit DeviceFile(const std::string& path)
        : m_fd(path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~DeviceFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    bool ok() const { return m_fd >= 0; }
    bool ioctl(unsigned long request, void* arg) const
    {
        int r;
        // Retries while a signal interrupts the call, so false means the driver itself refused the
        // request.
        do
            r = ::ioctl(m_fd, request, arg);
        while (r < 0 && errno == EINTR);
        return r == 0;
    }

private:
    int m_fd;
};

} // namespace

bool queryV4l2Control(const std::string& path, uint32_t id, V4l2Control* out)
{
    const DeviceFile dev(path);
    if (!dev.ok())
        return false;
    v4l2_queryctrl query{};
    query.id = id;
    if (!dev.ioctl(VIDIOC_QUERYCTRL, &query) || (query.flags & V4L2_CTRL_FLAG_DISABLED))
        return false;
    v4l2_control control{};
    control.id = id;
    if (!dev.ioctl(VIDIOC_G_CTRL, &control))
        return false;
    out->min = query.minimum;
    out->max = query.maximum;
    out->def = query.default_value;
    out->value = control.value;
    return true;
}

bool setV4l2Control(const std::string& path, uint32_t id, int value)
{
    const DeviceFile dev(path);
    if (!dev.ok())
        return false;
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return dev.ioctl(VIDIOC_S_CTRL, &control);
}

} // namespace rezerudud
