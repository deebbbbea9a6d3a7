#pragma once

// One simulated camera: its resolutions, its properties and, while open, the thread that makes
// its frames at its rate for the frame hand-over, which draws and delivers them.

#include "camera.h"
#include "framehandover.h"
#include "testchart.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rezerudud {

// Brightness -64..64 (0), contrast 0..100 (50), the mode property 0..15 (8), focus 0..255 (128).
extern const Range kBrightnessRange;
extern const Range kContrastRange;
extern const Range kModeRange;
extern const Range kFocusRange;

class SimCamera : public Camera {
public:
    // source: the picture to show; null shows the built-in chart.
    SimCamera(std::string name, std::vector<Resolution> resolutions, int fps,
              std::shared_ptr<const SourceImage> source);
    ~SimCamera() override;
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    const char* name() const override { return m_name.c_str(); }
    int resolutionCount() const override { return int(m_resolutions.size()); }
    // A default Resolution for an index out of range.
    Resolution resolution(int index) const override;

    bool open() override;
    // Returns once no callback of this camera runs or will run; from inside its own callback it
    // only stops the frames, and the callback in progress is the last one.
    void close() override;
    // Closes for good: the camera was replaced by a new device, and an open that found it just
    // before must not start it again, since nothing could close it afterwards.
    void retire() override;
    bool setResolution(int index) override;
    void setFrameCallback(VideoFrameCallback cb) override;
    void setArrivalCallback(VideoArrivalCallback cb) override;

    // 0 for a property or query that is not there.
    int procAmp(int property, int query) const override;
    bool setProcAmp(int property, int value) override;
    bool cameraProp(int property, int* min, int* max, int* value, bool* flag) const override;
    bool setCameraProp(int property, int value, bool flag) override;
    bool setColorSpace(int colorSpace) override;

private:
    void stop(bool forGood);
    void run(unsigned runId);
    bool onOwnThread() const;

    const std::string m_name;
    const std::vector<Resolution> m_resolutions;
    const int m_fps;
    const std::shared_ptr<const SourceImage> m_source;

    // Calls the callbacks, on its own thread, one frame at a time.
    FrameHandOver m_handOver;

    // Serialises open and close, which may wait for the threads; callbacks never take it.
    std::mutex m_controlMutex;
    // Makes the frames at the camera's rate.
    std::thread m_thread;

    // Everything below is shared with the frame maker.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_open = false;
    bool m_retired = false;
    // A new value tells a running frame maker to stop; each start gets its own.
    unsigned m_runId = 0;
    unsigned m_resolutionSerial = 0;
    int m_resolutionIndex = 0;
    int m_brightness;
    int m_contrast;
    int m_mode;
    int m_focus;
    bool m_focusFlag = false;
    int m_colorSpace = 0;
};

} // namespace rezerudud
