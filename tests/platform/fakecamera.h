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
    // Sizes offered that the device cannot start at (in either stream).
    std::vector<QSize> refused{};
    // The V4L2 device file the device reports, if any.
    std::string path{};
    // The colorimetry its raw stream's caps name ("bt601", "bt709", ...); none when empty, which
    // leaves GStreamer's default for the size.
    std::string colorimetry{};
};

// Registers the provider; call once after gst_init and before the library's fnInit.
void registerProvider();
// Registers it into a plugin GStreamer loads (benchmarks/fakecameraplugin.cpp).
bool registerProviderIn(GstPlugin* plugin);

// The device stays owned by this module; the pointer identifies it in the calls below.
GstDevice* addCamera(const CameraSpec& camera);
// name: PulseAudio's name of the source, what ffmpeg's -f pulse -i takes. properties: the name
// of the device's property structure, which tells the provider it comes from ("pulse-proplist"
// for PulseAudio's, "alsa-proplist" for an ALSA device listed by GStreamer's own provider).
GstDevice* addMicrophone(const std::string& name, const std::string& description,
                         const char* properties = "pulse-proplist");
// Takes the device out of the list (a later add puts it back).
void remove(GstDevice* device);
void add(GstDevice* device);
// Pulled out while streaming: out of the list, and its running source stops with an error.
void unplug(GstDevice* device);
// Every device out of the list.
void removeAll();
// A camera that stays listed but sends no frame while stalled, and goes on when let go.
void stall(GstDevice* device, bool stalled);
// The sources the camera has made so far: one each time it was opened.
int sourcesMade(GstDevice* device);

// The camera sources made and not yet finalized, and the pipelines they were started in that
// are not yet finalized: what a closed camera still holds.
int liveSources();
int livePipelines();

} // namespace fakecamera
