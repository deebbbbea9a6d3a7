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
    return m_handOver.onOwnThread();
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
    // A run stopped from inside its own callback: once this returns, that callback has too.
    m_handOver.stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked after the joins: a retire from inside the last callback may have come meanwhile.
        if (m_retired)
            return false;
        m_open = true;
        runId = ++m_runId;
    }
    m_handOver.start();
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
        // The frame maker sees the new run number at its next frame and the hand-over delivers
        // nothing after this callback; whoever opens or closes next joins both threads.
        halt();
        m_wake.notify_all();
        m_handOver.stop();
        return;
    }
    std::lock_guard<std::mutex> control(m_controlMutex);
    halt();
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_handOver.stop();
}

bool SimCamera::setResolution(int index)
{
    if (index < 0 || index >= resolutionCount())
        return false;
    // The frame maker tells the hand-over to expect the video again with the first frame of the
    // new size: the program waits for it after every change.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resolutionIndex = index;
    ++m_resolutionSerial;
    return true;
}

void SimCamera::setFrameCallback(VideoFrameCallback cb)
{
    m_handOver.setFrameCallback(cb);
}

void SimCamera::setArrivalCallback(VideoArrivalCallback cb)
{
    m_handOver.setArrivalCallback(cb);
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
    // Named so that profilers, the benchmarks and the tests can tell it from the other threads;
    // the frames themselves are written and delivered on the hand-over's "camera-frames".
#ifdef __linux__
    pthread_setname_np(pthread_self(), "camera-clock");
#endif
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_fps));

    // The picture of the current resolution, and the same after brightness and contrast; both
    // are remade only when what they depend on changes, so a frame costs one copy and the marker.
    // Never changed once made: a frame waiting in the hand-over still reads them.
    std::shared_ptr<const std::vector<uint8_t>> base;
    unsigned baseSerial = 0;
    std::shared_ptr<const std::vector<uint8_t>> adjusted;
    int adjustedFor[2] = {kBrightnessRange.def, kContrastRange.def};
    std::shared_ptr<const Lut> lut;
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
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_until(lock, next, [&] { return m_runId != runId; }))
                break;
            serial = m_resolutionSerial;
            res = m_resolutions[std::size_t(m_resolutionIndex)];
            brightness = m_brightness;
            contrast = m_contrast;
        }

        bool remakeAdjusted = brightness != adjustedFor[0] || contrast != adjustedFor[1];
        if (!base || serial != baseSerial) {
            // A new size while open: the hand-over drops the old size's frame and says the video
            // arrives again before this one.
            if (base)
                m_handOver.expectArrival();
            Picture picture = m_source ? pictureFromSource(*m_source, res.width, res.height)
                                       : makeTestChart(res.width, res.height);
            base = std::make_shared<const std::vector<uint8_t>>(std::move(picture.bytes));
            baseSerial = serial;
            remakeAdjusted = true;
        }
        if (remakeAdjusted) {
            adjustedFor[0] = brightness;
            adjustedFor[1] = contrast;
            if (brightness != kBrightnessRange.def || contrast != kContrastRange.def) {
                lut = std::make_shared<const Lut>(makeLut(brightness, contrast, kContrastRange.def));
                auto bytes = std::make_shared<std::vector<uint8_t>>(base->size());
                applyLut(*lut, base->data(), bytes->data(), base->size());
                adjusted = std::move(bytes);
            } else {
                lut.reset();
                adjusted.reset();
            }
        }

        SourceFrame frame;
        frame.width = res.width;
        frame.height = res.height;
        // Written on the hand-over's thread into its own buffer, a fresh copy each frame: the
        // receiver gets a writable buffer and may scribble on it.
        frame.write = [picture = adjusted ? adjusted : base, lut, res, stamp, chart = !m_source,
                       marker = markerRect(res.width, res.height, frameIndex)](uint8_t* packed) {
            std::memcpy(packed, picture->data(), picture->size());
            if (chart)
                drawMarker(packed, res.width, res.height, marker, lut.get());
            if (stamp) {
                // The send time in units of 100 us, taken as late as possible before the callback.
                const auto sent =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
                drawStamp(packed, res.width, res.height, uint32_t(sent.count() / 100) & ((1u << kStampBits) - 1));
            }
        };
        m_handOver.post(std::move(frame));
        ++frameIndex;

        next += period;
        // After a stall carry on from now rather than delivering a burst of late frames.
        const auto now = Clock::now();
        if (next < now)
            next = now;
    }
}

} // namespace rezerudud
