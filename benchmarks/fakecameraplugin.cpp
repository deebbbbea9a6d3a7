// The test device provider (tests/platform/fakecamera.cpp) as a GStreamer plugin, for running the
// whole program on a GStreamer camera: GST_PLUGIN_PATH=<build>/gstplugins FAKECAMERA="raw 1920x1080"
// (or "jpeg 1920x1080") REZERUDUD_CAMERA=real.

#include "tests/platform/fakecamera.h"

#define PACKAGE "quenrow-benchmarks"

namespace {

gboolean pluginInit(GstPlugin* plugin)
{
    return fakecamera::registerProviderIn(plugin);
}

} // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, fakecamera, "Cameras for benchmarks", pluginInit, "1.0", "LGPL",
                  "benchmarks", "benchmarks")
