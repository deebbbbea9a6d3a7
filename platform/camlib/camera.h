#pragma once

// What the entry points need of a camera and of the set of devices, so that one set of entry
// points serves the simulated device and the real ones.

#include "camera/rezerududapi.h"

#include <memory>
#include <string>

namespace rezerudud {

struct Resolution {
    int width = 0;
    int height = 0;
};

struct Range {
    int min = 0;
    int max = 0;
    int def = 0;
};

class Camera {
public:
    virtual ~Camera() = default;

    // UTF-8, valid as long as the camera object lives.
    virtual const char* name() const = 0;
    virtual int resolutionCount() const = 0;
    // A default Resolution for an index out of range.
    virtual Resolution resolution(int index) const = 0;

    virtual bool open() = 0;
    // Returns once no callback of this camera runs or will run; from inside its own callback it
    // only stops the frames, and the callback in progress is the last one.
    virtual void close() = 0;
    // Closes for good: the camera left the device list, and an open that found it just before
    // must not start it again, since nothing could close it afterwards.
    virtual void retire() = 0;
    virtual bool setResolution(int index) = 0;
    virtual void setFrameCallback(VideoFrameCallback cb) = 0;
    virtual void setArrivalCallback(VideoArrivalCallback cb) = 0;

    // 0 for a property or query that is not there.
    virtual int procAmp(int property, int query) const = 0;
    virtual bool setProcAmp(int property, int value) = 0;
    virtual bool cameraProp(int property, int* min, int* max, int* value, bool* flag) const = 0;
    virtual bool setCameraProp(int property, int value, bool flag) = 0;
    virtual bool setColorSpace(int colorSpace) = 0;
};

// The cameras and microphones of one kind of device. The lists may change when they are
// re-read; objects and texts handed out stay valid until the backend is destroyed.
class Backend {
public:
    virtual ~Backend() = default;
    // Re-reads the list where devices can come and go.
    virtual int refreshCameras() = 0;
    virtual int cameraCount() const = 0;
    // Null for a camera number that is not there.
    virtual std::shared_ptr<Camera> camera(int index) const = 0;
    virtual int refreshMicrophones() = 0;
    // Empty text for an index out of range.
    virtual const char* microphoneName(int index) const = 0;
    // Stops every camera for good; called when a later fnInit replaces this backend.
    virtual void retire() = 0;
};

} // namespace rezerudud
