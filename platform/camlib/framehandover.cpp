#include "framehandover.h"

#ifdef __linux__
#include <pthread.h>
#endif

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstring>

namespace rezerudud {

namespace {
thread_local const FrameHandOver* t_own = nullptr;
}

namespace {

const libyuv::YuvConstants* constants(YuvMatrix matrix)
{
    switch (matrix) {
    case YuvMatrix::Bt601Full: return &libyuv::kYuvJPEGConstants;
    case YuvMatrix::Bt709: return &libyuv::kYuvH709Constants;
    case YuvMatrix::Bt709Full: return &libyuv::kYuvF709Constants;
    default: return &libyuv::kYuvI601Constants;
    }
}

} // namespace

// libyuv writes through a negative row stride from the last row up, so each picture is converted
// and turned bottom-up in the same pass.
void packBottomUp(const SourceFrame& f, std::vector<uint8_t>& dst)
{
    const std::ptrdiff_t row = std::ptrdiff_t(f.width) * 3;
    dst.resize(std::size_t(row) * std::size_t(f.height));
    if (f.width <= 0 || f.height <= 0)
        return;
    if (f.write) {
        f.write(dst.data());
        return;
    }
    uint8_t* const bottom = dst.data() + row * (f.height - 1);
    const int up = -int(row);
    switch (f.format) {
    case PixelFormat::BGR:
        for (int y = 0; y < f.height; ++y)
            std::memcpy(bottom - row * y, f.planes[0] + std::ptrdiff_t(f.strides[0]) * y, std::size_t(row));
        break;
    case PixelFormat::I420:
        libyuv::I420ToRGB24Matrix(f.planes[0], f.strides[0], f.planes[1], f.strides[1], f.planes[2], f.strides[2],
                                  bottom, up, constants(f.matrix), f.width, f.height);
        break;
    case PixelFormat::NV12:
        libyuv::NV12ToRGB24Matrix(f.planes[0], f.strides[0], f.planes[1], f.strides[1], bottom, up,
                                  constants(f.matrix), f.width, f.height);
        break;
    case PixelFormat::YUY2: {
        // libyuv has no direct YUY2 to RGB24: a few rows at a time go through a buffer small
        // enough to stay in the cache. Its YUY2 to ARGB knows only BT.601 limited range, what
        // cameras send, and is the faster way; other matrices go through planes.
        constexpr int kStrip = 16;
        const bool bt601 = f.matrix == YuvMatrix::Bt601;
        const int chroma = (f.width + 1) / 2;
        thread_local std::vector<uint8_t> strip;
        strip.resize(std::size_t(kStrip) * std::size_t(bt601 ? 4 * f.width : f.width + 2 * chroma));
        uint8_t* const py = strip.data();
        uint8_t* const pu = py + kStrip * f.width;
        uint8_t* const pv = pu + kStrip * chroma;
        for (int y = 0; y < f.height; y += kStrip) {
            const int rows = std::min(kStrip, f.height - y);
            const uint8_t* src = f.planes[0] + std::ptrdiff_t(f.strides[0]) * y;
            if (bt601) {
                libyuv::YUY2ToARGB(src, f.strides[0], strip.data(), 4 * f.width, f.width, rows);
                libyuv::ARGBToRGB24(strip.data(), 4 * f.width, bottom - row * y, up, f.width, rows);
            } else {
                libyuv::YUY2ToI422(src, f.strides[0], py, f.width, pu, chroma, pv, chroma, f.width, rows);
                libyuv::I422ToRGB24Matrix(py, f.width, pu, chroma, pv, chroma, bottom - row * y, up,
                                          constants(f.matrix), f.width, rows);
            }
        }
        break;
    }
    }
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
        if (arrivalCb) {
            arrivalCb();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_runId != runId)
                break;
        }
        // Packed after the arrival callback, so that a frame's time stamp is drawn as late as
        // can be before its callback.
        packBottomUp(frame, packed);
        const int width = frame.width, height = frame.height;
        frame = {};
        if (frameCb)
            frameCb(packed.data(), width, height, int(packed.size()));
    }
    t_own = nullptr;
}

} // namespace rezerudud
