#pragma once

// One camera that GStreamer lists: its sizes from the device's caps, and while open a pipeline
// that hands the device's frames (decoded where needed) to the frame hand-over, which packs them
// blue-green-red.

#include "platform/camlib/camera.h"
#include "platform/camlib/framehandover.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/colorbalance.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rezerudud {

struct DeviceFormat {
    int width = 0;
    int height = 0;
    bool jpeg = false;
};

struct CameraInfo {
    // Tells the same device apart between two readings of the list.
    std::string key;
    std::string name;
    // The V4L2 device file, empty for a device of another kind.
    std::string path;
    std::vector<DeviceFormat> formats;
};

// The raw and JPEG sizes a device's caps offer; ranges count with their largest size.
std::vector<DeviceFormat> formatsFromCaps(const GstCaps* caps);
// Distinct sizes, the largest first.
std::vector<Resolution> distinctSizes(const std::vector<DeviceFormat>& formats);

// The device of a key in the current list, as a new reference, or null when it is gone.
using DeviceFinder = std::function<GstDevice*(const std::string& key)>;

class GstCamera : public Camera {
public:
    // turn: clockwise quarter turns (0 to 3) applied to every frame.
    GstCamera(CameraInfo info, int turn, DeviceFinder find);
    ~GstCamera() override;
    GstCamera(const GstCamera&) = delete;
    GstCamera& operator=(const GstCamera&) = delete;

    const std::string& key() const { return m_info.key; }
    bool isOpen() const;
    bool isRetired() const;

    const char* name() const override { return m_info.name.c_str(); }
    int resolutionCount() const override { return int(m_sizes.size()); }
    Resolution resolution(int index) const override;

    bool open() override;
    void close() override;
    void retire() override;
    bool setResolution(int index) override;
    void setFrameCallback(VideoFrameCallback cb) override;
    void setArrivalCallback(VideoArrivalCallback cb) override;

    int procAmp(int property, int query) const override;
    bool setProcAmp(int property, int value) override;
    bool cameraProp(int property, int* min, int* max, int* value, bool* flag) const override;
    bool setCameraProp(int property, int value, bool flag) override;
    bool setColorSpace(int colorSpace) override;

private:
    // Brightness and contrast as last read, and a value set while no pipeline could take it.
    struct Control {
        bool known = false;
        int min = 0;
        int max = 0;
        int def = 0;
        int value = 0;
        bool pending = false;
    };

    void stop(bool forGood);
    bool startPipeline(GstDevice* device);
    void stopPipeline();
    void readControls();
    GstColorBalanceChannel* channel(int control) const;
    static int controlIndex(int property);

    static GstFlowReturn onNewSample(GstAppSink* sink, gpointer self);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    const CameraInfo m_info;
    const int m_turn;
    const DeviceFinder m_find;
    // The device's own sizes, the largest first; the sizes reported are these turned.
    const std::vector<Resolution> m_sizes;

    FrameHandOver m_handOver;

    // Serialises open, close and resolution changes, which build and tear down the pipeline;
    // neither the callbacks nor the property calls take it, so a callback may use them.
    std::mutex m_controlMutex;

    // Everything below; the pipeline and the colour balance are written under both mutexes.
    mutable std::mutex m_mutex;
    GstElement* m_pipeline = nullptr;
    GstColorBalance* m_balance = nullptr;
    bool m_open = false;
    bool m_retired = false;
    // The pipeline stopped with an error (the device went): an open makes it anew. Set on a
    // streaming thread, by the bus handler.
    std::atomic<bool> m_failed{false};
    int m_resolutionIndex = 0;
    // The program's settings show the high-speed stream until told otherwise, and open the
    // camera first without saying which.
    int m_colorSpace = 1;
    Control m_controls[2];
    int m_mode;
};

} // namespace rezerudud
