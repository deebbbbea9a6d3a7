#pragma once

// A GStreamer device provider for tests, registered from the test process: cameras made of
// videotestsrc (smpte bars, with a videobalance whose colour balance the library finds as it
// finds a V4L2 camera's), raw and JPEG at the sizes asked for, and microphones of audiotestsrc.

#include <QSize>

#include <gst/gst.h>

#include <string>
#include <vector>

namespace fakecamera {

struct CameraSpec {
    std::string name;
    std::vector<QSize> sizes;
    bool raw = true;
    bool jpeg = true;
    // A device that offers these sizes but produces none of them: every open fails to negotiate.
    bool refuses = false;
    // The uncompressed stream's format, as GStreamer names it.
    std::string rawFormat = "YUY2";
};

// Registers the provider; call once after gst_init and before the library's fnInit.
void registerProvider();

// The device stays owned by this module; the pointer identifies it in the calls below.
GstDevice* addCamera(const CameraSpec& camera);
// name: PulseAudio's name of the source, what ffmpeg's -f pulse -i takes.
GstDevice* addMicrophone(const std::string& name, const std::string& description);
// Takes the device out of the list (a later add puts it back).
void remove(GstDevice* device);
void add(GstDevice* device);
// Pulled out while streaming: out of the list, and its running source stops with an error.
void unplug(GstDevice* device);
// Every device out of the list.
void removeAll();
// A camera that stays listed but sends no frame while stalled, and goes on when let go.
void stall(GstDevice* device, bool stalled);

} // namespace fakecamera
