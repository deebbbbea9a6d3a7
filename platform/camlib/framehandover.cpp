#include "framehandover.h"

#ifdef __linux__
#include <pthread.h>
#endif

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/row.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace rezerudud {

namespace {
thread_local const FrameHandOver* t_own = nullptr;
}

namespace {

// libyuv's own tables hold blue's chroma factor at 2.0 (one signed byte on ARM), which leaves a
// saturated blue or yellow of BT.709 limited range up to 14 levels off; on x86 its tables hold
// unsigned bytes, so the exact factors fit: the table is made from the matrix, in libyuv's
// x86 layout (6 fraction bits for chroma; luma scaled by 64 * 65536 / 257 for its y * 0x0101).
#if defined(__x86_64__) || defined(__i386__)
// The layout is libyuv's own, not a stable interface: another one must not build.
static_assert(offsetof(libyuv::YuvConstants, kUVToG) == KUVTOG && offsetof(libyuv::YuvConstants, kUVToR) == KUVTOR
                  && offsetof(libyuv::YuvConstants, kYToRgb) == KYTORGB
                  && offsetof(libyuv::YuvConstants, kYBiasToRgb) == KYBIASTORGB
                  && sizeof(libyuv::YuvConstants) == KYBIASTORGB + 32,
              "libyuv's x86 colour table layout changed");
const libyuv::YuvConstants* constants(const YuvMatrix& m)
{
    struct Table {
        YuvMatrix matrix{-1, -1, false};
        alignas(64) libyuv::YuvConstants constants;
    };
    // Frames of one camera share their matrix: the table is made again only when it changes.
    thread_local Table table;
    if (table.matrix.kr == m.kr && table.matrix.kb == m.kb && table.matrix.fullRange == m.fullRange)
        return &table.constants;
    const double kg = 1.0 - m.kr - m.kb;
    const double chroma = m.fullRange ? 1.0 : 255.0 / 224.0;
    const double luma = m.fullRange ? 1.0 : 255.0 / 219.0;
    auto byte = [](double v) { return uint8_t(std::clamp(std::lround(v * 64.0), 0L, 255L)); };
    const uint8_t ub = byte(2.0 * (1.0 - m.kb) * chroma);
    const uint8_t vr = byte(2.0 * (1.0 - m.kr) * chroma);
    const uint8_t ug = byte(2.0 * m.kb * (1.0 - m.kb) / kg * chroma);
    const uint8_t vg = byte(2.0 * m.kr * (1.0 - m.kr) / kg * chroma);
    libyuv::YuvConstants& c = table.constants;
    for (int i = 0; i < 32; i += 2) {
        c.kUVToB[i] = ub;
        c.kUVToB[i + 1] = 0;
        c.kUVToG[i] = ug;
        c.kUVToG[i + 1] = vg;
        c.kUVToR[i] = 0;
        c.kUVToR[i + 1] = vr;
    }
    for (int i = 0; i < 16; ++i) {
        c.kYToRgb[i] = int16_t(std::lround(luma * 64.0 * 65536.0 / 257.0));
        c.kYBiasToRgb[i] = int16_t(std::lround((m.fullRange ? 0.0 : -16.0 * luma * 64.0) + 32.0));
    }
    table.matrix = m;
    return &table.constants;
}
#else
const libyuv::YuvConstants* constants(const YuvMatrix& m)
{
    const bool bt709 = std::abs(m.kr - 0.2126) < 0.01 && std::abs(m.kb - 0.0722) < 0.01;
    if (bt709)
        return m.fullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    return m.fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}
#endif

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
        // libyuv has no YUY2 to RGB24 with a matrix: a few rows at a time are split into planes
        // in a buffer small enough to stay in the cache, then converted.
        constexpr int kStrip = 16;
        const int chroma = (f.width + 1) / 2;
        thread_local std::vector<uint8_t> strip;
        strip.resize(std::size_t(kStrip) * std::size_t(f.width + 2 * chroma));
        uint8_t* const py = strip.data();
        uint8_t* const pu = py + kStrip * f.width;
        uint8_t* const pv = pu + kStrip * chroma;
        const libyuv::YuvConstants* matrix = constants(f.matrix);
        for (int y = 0; y < f.height; y += kStrip) {
            const int rows = std::min(kStrip, f.height - y);
            const uint8_t* src = f.planes[0] + std::ptrdiff_t(f.strides[0]) * y;
            libyuv::YUY2ToI422(src, f.strides[0], py, f.width, pu, chroma, pv, chroma, f.width, rows);
            libyuv::I422ToRGB24Matrix(py, f.width, pu, chroma, pv, chroma, bottom - row * y, up, matrix, f.width,
                                      rows);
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
