#include "framehandover.h"

#ifdef __linux__
#include <pthread.h>
#endif

#include <cstring>

namespace rezerudud {

namespace {
thread_local const FrameHandOver* t_own = nullptr;
}

void packBottomUp(const uint8_t* top, int stride, int width, int height, std::vector<uint8_t>& dst)
{
    const std::size_t row = std::size_t(width) * 3;
    dst.resize(row * std::size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(dst.data() + row * std::size_t(height - 1 - y), top + std::ptrdiff_t(stride) * y, row);
}

FrameHandOver::~FrameHandOver()
{
    stop();
    std::lock_guard<std::mutex> control(m_controlMutex);
    // A run stopped from inside its own callback has finished or is about to.
    if (m_thread.joinable())
        m_thread.join();
}

void FrameHandOver::setFrameCallback(VideoFrameCallback cb)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frameCb = cb;
}

void FrameHandOver::setArrivalCallback(VideoArrivalCallback cb)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrivalCb = cb;
}

bool FrameHandOver::onOwnThread() const
{
    return t_own == this;
}

void FrameHandOver::start()
{
    if (onOwnThread())
        return;
    std::lock_guard<std::mutex> control(m_controlMutex);
    unsigned runId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_running)
            return;
    }
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = true;
        runId = ++m_runId;
        m_arrivalPending = true;
        m_haveFrame = false;
        m_waiting = {};
    }
    m_thread = std::thread(&FrameHandOver::run, this, runId);
}

void FrameHandOver::stop()
{
    SourceFrame dropped;
    auto halt = [&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        ++m_runId;
        m_haveFrame = false;
        dropped = std::move(m_waiting);
    };
    if (onOwnThread()) {
        // The thread sees the new run number once this callback returns; the next start or stop
        // joins it.
        halt();
        return;
    }
    std::lock_guard<std::mutex> control(m_controlMutex);
    halt();
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void FrameHandOver::expectArrival()
{
    SourceFrame dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running)
        return;
    m_arrivalPending = true;
    m_haveFrame = false;
    dropped = std::move(m_waiting);
}

void FrameHandOver::post(SourceFrame frame)
{
    // The frame replaced is released outside the lock: releasing may return a buffer to its pool.
    SourceFrame replaced;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return;
        replaced = std::move(m_waiting);
        m_waiting = std::move(frame);
        m_haveFrame = true;
    }
    m_wake.notify_one();
}

void FrameHandOver::run(unsigned runId)
{
#ifdef __linux__
    pthread_setname_np(pthread_self(), "camera-frames");
#endif
    t_own = this;
    std::vector<uint8_t> packed;
    for (;;) {
        SourceFrame frame;
        VideoFrameCallback frameCb;
        VideoArrivalCallback arrivalCb = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_runId != runId || m_haveFrame; });
            if (m_runId != runId)
                break;
            frame = std::move(m_waiting);
            m_haveFrame = false;
            frameCb = m_frameCb;
            if (m_arrivalPending && m_arrivalCb) {
                arrivalCb = m_arrivalCb;
                m_arrivalPending = false;
            }
        }
        packBottomUp(frame.top, frame.stride, frame.width, frame.height, packed);
        frame.owner.reset();
        if (arrivalCb) {
            arrivalCb();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_runId != runId)
                break;
        }
        if (frameCb)
            frameCb(packed.data(), frame.width, frame.height, int(packed.size()));
    }
    t_own = nullptr;
}

} // namespace rezerudud
