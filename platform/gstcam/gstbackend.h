#pragma once

// The cameras and microphones GStreamer's device monitor lists: video sources (USB cameras
// through V4L2) and audio sources (PulseAudio's).

#include "gstcamera.h"

#include "platform/camlib/camera.h"

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace rezerudud {

class GstBackend : public Backend {
public:
    // Null when GStreamer cannot start; why then says so.
    static std::unique_ptr<GstBackend> create(std::string* why);
    ~GstBackend() override;

    int refreshCameras() override;
    int cameraCount() const override;
    std::shared_ptr<Camera> camera(int index) const override;
    int refreshMicrophones() override;
    const char* microphoneName(int index) const override;
    void retire() override;

private:
    GstBackend(GstDeviceMonitor* cameras, GstDeviceMonitor* microphones, int turn);
    // The devices listed now, of a class, in a stable order; new references.
    std::vector<GstDevice*> devices(const char* deviceClass) const;
    GstDevice* findCamera(const std::string& key) const;
    std::shared_ptr<GstCamera> makeCamera(CameraInfo info);

    // One monitor each: a provider that cannot start (PulseAudio without its server) keeps only
    // its own monitor from following changes.
    GstDeviceMonitor* const m_cameraMonitor;
    GstDeviceMonitor* const m_microphoneMonitor;
    const int m_turn;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<GstCamera>> m_cameras;
    // Cameras that left the list: their names may still be read.
    std::vector<std::shared_ptr<GstCamera>> m_gone;
    std::vector<const char*> m_microphones;
    // Every microphone name handed out, kept so that the texts stay valid.
    std::set<std::string> m_microphoneNames;
};

// Clockwise quarter turns from REZERUDUD_TURN (0, 90, 180 or 270 degrees); 0 otherwise.
int turnFromEnvironment();

} // namespace rezerudud
