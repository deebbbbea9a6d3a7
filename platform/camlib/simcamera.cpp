#include "simcamera.h"

#ifdef __linux__
#include <pthread.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace rezerudud {

const Range kBrightnessRange{-64, 64, 0};
const Range kContrastRange{0, 100, 50};
const Range kModeRange{0, 15, 8};
const Range kFocusRange{0, 255, 128};

namespace {

// The camera whose frame thread this is, so that calls from inside a callback are recognised.
thread_local const SimCamera* t_ownCamera = nullptr;

const Range* procAmpRange(int property)
{
    switch (property) {
    case VideoProcAmp_Brightness: return &kBrightnessRange;
    case VideoProcAmp_Contrast: return &kContrastRange;
    case VideoProcAmp_Mode: return &kModeRange;
    default: return nullptr;
    }
}

} // namespace

SimCamera::SimCamera(std::string name, std::vector<Resolution> resolutions, int fps,
                     std::shared_ptr<const SourceImage> source)
    : m_name(std::move(name))
    , m_resolutions(std::move(resolutions))
    , m_fps(std::max(fps, 1))
    , m_source(std::move(source))
    , m_brightness(kBrightnessRange.def)
    , m_contrast(kContrastRange.def)
    , m_mode(kModeRange.def)
    , m_focus(kFocusRange.def)
{
}

SimCamera::~SimCamera()
{
    close();
    std::lock_guard<std::mutex> control(m_controlMutex);
    // A run stopped from inside its own callback has finished or is about to.
    if (m_thread.joinable())
        m_thread.join();
}

Resolution SimCamera::resolution(int index) const
{
    if (index < 0 || index >= resolutionCount())
        return {};
    return m_resolutions[std::size_t(index)];
}

bool SimCamera::onOwnThread() const
{
    return t_ownCamera == this;
}

bool SimCamera::open()
{
    // Restarting from inside the camera's own callback would have to wait for itself.
    if (onOwnThread() || m_resolutions.empty())
        return false;
    std::lock_guard<std::mutex> control(m_controlMutex);
    unsigned runId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_open)
            return true;
    }
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked after the join: a retire from inside the last callback may have come meanwhile.
        if (m_retired)
            return false;
        m_open = true;
        runId = ++m_runId;
        m_arrivalPending = true;
    }
    m_thread = std::thread(&SimCamera::run, this, runId);
    return true;
}

void SimCamera::close()
{
    stop(false);
}

void SimCamera::retire()
{
    stop(true);
}

void SimCamera::stop(bool forGood)
{
    auto halt = [this, forGood] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
        m_retired = m_retired || forGood;
        ++m_runId;
    };
    if (onOwnThread()) {
        // The frame thread sees the new run number as soon as this callback returns; whoever
        // opens or closes next joins it.
        halt();
        return;
    }
    std::lock_guard<std::mutex> control(m_controlMutex);
    halt();
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool SimCamera::setResolution(int index)
{
    if (index < 0 || index >= resolutionCount())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resolutionIndex = index;
    ++m_resolutionSerial;
    // The program waits for video to arrive again after every change.
    if (m_open)
        m_arrivalPending = true;
    return true;
}

void SimCamera::setFrameCallback(VideoFrameCallback cb)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frameCb = cb;
}

void SimCamera::setArrivalCallback(VideoArrivalCallback cb)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrivalCb = cb;
}

int SimCamera::procAmp(int property, int query) const
{
    const Range* range = procAmpRange(property);
    if (!range)
        return 0;
    switch (query) {
    case VideoProcAmp_Min: return range->min;
    case VideoProcAmp_Max: return range->max;
    case VideoProcAmp_Default: return range->def;
    case VideoProcAmp_Current: {
        std::lock_guard<std::mutex> lock(m_mutex);
        return property == VideoProcAmp_Brightness ? m_brightness
            : property == VideoProcAmp_Contrast    ? m_contrast
                                                   : m_mode;
    }
    default: return 0;
    }
}

bool SimCamera::setProcAmp(int property, int value)
{
    const Range* range = procAmpRange(property);
    if (!range)
        return false;
    value = std::clamp(value, range->min, range->max);
    std::lock_guard<std::mutex> lock(m_mutex);
    (property == VideoProcAmp_Brightness ? m_brightness
         : property == VideoProcAmp_Contrast ? m_contrast
                                             : m_mode) = value;
    return true;
}

bool SimCamera::cameraProp(int property, int* min, int* max, int* value, bool* flag) const
{
    if (property != CameraControl_Focus)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (min)
        *min = kFocusRange.min;
    if (max)
        *max = kFocusRange.max;
    if (value)
        *value = m_focus;
    if (flag)
        *flag = m_focusFlag;
    return true;
}

bool SimCamera::setCameraProp(int property, int value, bool flag)
{
    if (property != CameraControl_Focus)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_focus = std::clamp(value, kFocusRange.min, kFocusRange.max);
    m_focusFlag = flag;
    return true;
}

bool SimCamera::setColorSpace(int colorSpace)
{
    if (colorSpace != 0 && colorSpace != 1)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_colorSpace = colorSpace;
    return true;
}

void SimCamera::run(unsigned runId)
{
    // Named so that profilers, the benchmarks and the tests can tell it from the other threads.
#ifdef __linux__
    pthread_setname_np(pthread_self(), "camera-frames");
#endif
    using Clock = std::chrono::steady_clock;
    t_ownCamera = this;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_fps));

    // The picture of the current resolution, and the same after brightness and contrast; both
    // are remade only when what they depend on changes, so a frame costs one copy and the marker.
    Picture base;
    bool haveBase = false;
    unsigned baseSerial = 0;
    std::vector<uint8_t> adjusted;
    int adjustedFor[2] = {kBrightnessRange.def, kContrastRange.def};
    bool adjust = false;
    Lut lut{};
    std::vector<uint8_t> frame;
    long long frameIndex = 0;
    // Set by the latency benchmark: each frame carries its send time (steady clock, which is
    // CLOCK_MONOTONIC on Linux) so that a screen reader can tell how late it is shown.
    const char* stampVar = std::getenv("REZERUDUD_STAMP");
    const bool stamp = stampVar && *stampVar && std::strcmp(stampVar, "0") != 0;

    auto next = Clock::now();
    for (;;) {
        Resolution res;
        unsigned serial;
        int brightness, contrast;
        VideoFrameCallback frameCb;
        VideoArrivalCallback arrivalCb = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_until(lock, next, [&] { return m_runId != runId; }))
                break;
            serial = m_resolutionSerial;
            res = m_resolutions[std::size_t(m_resolutionIndex)];
            brightness = m_brightness;
            contrast = m_contrast;
            frameCb = m_frameCb;
            if (m_arrivalPending && m_arrivalCb) {
                arrivalCb = m_arrivalCb;
                m_arrivalPending = false;
            }
        }

        bool remakeAdjusted = brightness != adjustedFor[0] || contrast != adjustedFor[1];
        if (!haveBase || serial != baseSerial) {
            base = m_source ? pictureFromSource(*m_source, res.width, res.height)
                            : makeTestChart(res.width, res.height);
            haveBase = true;
            baseSerial = serial;
            remakeAdjusted = true;
        }
        if (remakeAdjusted) {
            adjustedFor[0] = brightness;
            adjustedFor[1] = contrast;
            adjust = brightness != kBrightnessRange.def || contrast != kContrastRange.def;
            if (adjust) {
                lut = makeLut(brightness, contrast, kContrastRange.def);
                adjusted.resize(base.bytes.size());
                applyLut(lut, base.bytes.data(), adjusted.data(), base.bytes.size());
            } else {
                adjusted.clear();
                adjusted.shrink_to_fit();
            }
        }
        // A fresh copy each frame: the receiver gets a writable buffer and may scribble on it.
        const std::vector<uint8_t>& picture = adjust ? adjusted : base.bytes;
        frame.resize(picture.size());
        std::memcpy(frame.data(), picture.data(), picture.size());
        if (!m_source)
            drawMarker(frame.data(), res.width, res.height, markerRect(res.width, res.height, frameIndex),
                       adjust ? &lut : nullptr);
        ++frameIndex;

        if (arrivalCb) {
            arrivalCb();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_runId != runId)
                break;
        }
        if (stamp) {
            // The send time in units of 100 us, taken as late as possible before the callback.
            const auto sent = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
            drawStamp(frame.data(), res.width, res.height, uint32_t(sent.count() / 100) & ((1u << kStampBits) - 1));
        }
        if (frameCb)
            frameCb(frame.data(), res.width, res.height, int(frame.size()));

        next += period;
        // After a stall carry on from now rather than delivering a burst of late frames.
        const auto now = Clock::now();
        if (next < now)
            next = now;
    }
    t_ownCamera = nullptr;
}

} // namespace rezerudud
