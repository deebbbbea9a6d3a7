// The entry points of the camera library. fnInit picks the device: the simulated camera, which
// environment variables configure, or the real cameras and microphones GStreamer lists
// (REZERUDUD_CAMERA: "sim", "real", or "auto", the default: real when a camera is plugged in).

#include "simcamera.h"
#include "simconfig.h"

#ifdef REZERUDUD_GSTREAMER
#include "platform/gstcam/gstbackend.h"
#endif

#include "camera/rezerududapi.h"

#include <QByteArray>
#include <QString>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#ifdef _WIN32
// With C linkage the entry points keep their plain names, so the program finds each one by the
// name it asks for in the DLL.
#define REZERUDUD_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the entry points exported even when the rest of the library is built
// with hidden symbols.
#define REZERUDUD_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using rezerudud::Backend;
using rezerudud::Camera;
using rezerudud::Resolution;
using rezerudud::SimCamera;

namespace {

// Each simulated camera reports this name; readSimDevice appends a number only when there is more
// than one camera.
const char kCameraName[] = "模拟文档摄像头";

// The simulated device, and also the empty device that readDevice returns when real cameras are
// demanded but unavailable: no cameras and no microphones, so every per-camera call fails.
class SimBackend : public Backend {
public:
    int refreshCameras() override { return cameraCount(); }
    int cameraCount() const override { return int(cameras.size()); }
    // Null for an out-of-range index; every exported function checks for it and answers 0 or an
    // empty string.
    std::shared_ptr<Camera> camera(int index) const override
    {
        if (index < 0 || index >= int(cameras.size()))
            return nullptr;
        return cameras[std::size_t(index)];
    }
    int refreshMicrophones() override { return int(microphones.size()); }
    // Names point into microphones, which lives as long as the backend, and g_retired keeps
    // replaced backends alive.
    const char* microphoneName(int index) const override
    {
        if (index < 0 || index >= int(microphones.size()))
            return "";
        return microphones[std::size_t(index)].c_str();
    }
    // Retiring each camera stops it, and an open that raced with fnInit cannot start it again.
    void retire() override
    {
        for (const auto& cam : cameras)
            cam->retire();
    }

    // Fixed once made: the simulated device has no hot-plug.
    std::vector<std::shared_ptr<SimCamera>> cameras;
    std::vector<std::string> microphones;
};

// Guards g_device and g_retired; device() builds the device under this lock, so first calls from
// several threads make only one.
std::mutex g_mutex;
std::shared_ptr<Backend> g_device;
// Devices replaced by a later fnInit stay alive, so names handed out before remain readable.
std::vector<std::shared_ptr<Backend>> g_retired;

// Texts for the program's 8-bit code page; Linux's is UTF-8 already.
std::string toLocal8Bit(const std::string& utf8)
{
#ifdef _WIN32
    return QString::fromStdString(utf8).toLocal8Bit().toStdString();
#else
    return utf8;
#endif
}

// The source picture is read once and shared by every camera; if it fails to load, the warning is
// logged and the null source makes the cameras show the built-in chart.
std::shared_ptr<SimBackend> readSimDevice()
{
    auto device = std::make_shared<SimBackend>();
    const rezerudud::SimConfig config = rezerudud::simConfigFromEnvironment();
    for (const QString& line : config.warnings)
        qWarning("RezeruDud: %s", qUtf8Printable(line));
    std::shared_ptr<const rezerudud::SourceImage> source;
    if (!config.source.isEmpty()) {
        QString warning;
        source = rezerudud::readSource(config.source, rezerudud::sourceBox(config.resolutions), &warning);
        if (!source)
            qWarning("RezeruDud: %s", qUtf8Printable(warning));
    }
    for (int i = 0; i < config.cameras; ++i) {
        std::string name = kCameraName;
        // With three cameras the names end in " 1", " 2" and " 3"; a single camera keeps the bare
        // name.
        if (config.cameras > 1)
            name += ' ' + std::to_string(i + 1);
        device->cameras.push_back(std::make_shared<SimCamera>(name, config.resolutions, config.fps, source));
    }
    // A semicolon-separated list: "a;;b; " gives "a" and "b", because empty parts and parts that
    // are only blanks are skipped; "a; b" gives "a" and " b", since the names keep their own
    // blanks.
    const QString mics = qEnvironmentVariable("REZERUDUD_MICS");
    for (const QString& mic : mics.split(';', Qt::SkipEmptyParts))
        if (!mic.trimmed().isEmpty())
            device->microphones.push_back(toLocal8Bit(mic.toStdString()));
    // The cameras are made closed; their frame threads start only in open.
    return device;
}

// Which camera the program shows, on standard error: the program's own log keeps no
// information lines, and this is the one a user starting it needs to see.
void say(const std::string& line)
{
    std::fprintf(stderr, "RezeruDud: %s\n", line.c_str());
}

// The backend REZERUDUD_CAMERA asks for, saying which one and why.
std::shared_ptr<Backend> readDevice()
{
    const QString given = qEnvironmentVariable("REZERUDUD_CAMERA");
    QString choice = given.trimmed().toLower();
    // Any other value is warned about, with at most its first 40 characters quoted, and is then
    // treated as auto.
    if (!choice.isEmpty() && choice != "sim" && choice != "real" && choice != "auto") {
        qWarning("RezeruDud: REZERUDUD_CAMERA takes sim, real or auto; \"%s\" is ignored, auto is used",
                 qUtf8Printable(given.left(40)));
        choice = "auto";
    }
    // sim never probes GStreamer.
    if (choice == "sim") {
        say("simulated camera (REZERUDUD_CAMERA=sim)");
        return readSimDevice();
    }
#ifdef REZERUDUD_GSTREAMER
    std::string why;
    // Null when GStreamer cannot be used, with the reason left in why.
    std::shared_ptr<Backend> real(rezerudud::GstBackend::create(&why));
    if (choice == "real") {
        // A demand for real cameras that cannot be met does not fall back to the simulated one:
        // the empty SimBackend reports no cameras.
        if (!real) {
            say("no cameras (REZERUDUD_CAMERA=real): " + why);
            return std::make_shared<SimBackend>();
        }
        say("real cameras through GStreamer (REZERUDUD_CAMERA=real), " + std::to_string(real->refreshCameras()) + " found");
        return real;
    }
    // auto keeps the real backend only if it lists at least one camera; otherwise that backend is
    // dropped here and the simulated device is made instead.
    const int count = real ? real->refreshCameras() : 0;
    if (count > 0) {
        say("real cameras through GStreamer (" + std::to_string(count) + " found)");
        return real;
    }
    say(std::string("simulated camera (") + (real ? "no camera found" : why.c_str()) + ")");
#else
    say("simulated camera (built without GStreamer)");
#endif
    return readSimDevice();
}

// Creates the device lazily on first use, if fnInit has not run yet.
std::shared_ptr<Backend> device()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_device)
        g_device = readDevice();
    return g_device;
}

// Null for a camera number that is not there.
std::shared_ptr<Camera> camera(int index)
{
    // The returned shared pointer keeps the camera alive for the call even if fnInit replaces the
    // device meanwhile.
    return device()->camera(index);
}

} // namespace

// The new device is built outside the lock, because reading it may probe GStreamer or load a
// picture. Only the swap happens under the lock, and the old device is retired after the lock is
// released: retiring waits for camera threads, and a callback that calls back into the library
// during that wait would otherwise block on g_mutex. The function always returns 1.
REZERUDUD_EXPORT int fnInit()
{
    auto fresh = readDevice();
    std::shared_ptr<Backend> old;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        old = std::move(g_device);
        g_device = fresh;
        if (old)
            g_retired.push_back(old);
    }
    if (old)
        old->retire();
    return 1;
}

// The list is read again each time, so a camera plugged in or out shows.
REZERUDUD_EXPORT int fnGetCameraCount()
{
    // refreshCameras re-lists the cameras on each call; the simulated device just returns its
    // fixed count.
    return device()->refreshCameras();
}

REZERUDUD_EXPORT int fnOpenCamera(int cameraIndex, int /*reserved*/)
{
    const auto cam = camera(cameraIndex);
    // 0 both for an unknown camera and for an open that fails.
    return cam && cam->open() ? 1 : 0;
}

REZERUDUD_EXPORT int fnCloseCamera(int cameraIndex)
{
    const auto cam = camera(cameraIndex);
    if (!cam)
        return 0;
    // Called from the camera's own callback, close only stops the frames; from any other thread it
    // waits until no callback runs.
    cam->close();
    return 1;
}

REZERUDUD_EXPORT const char* fnGetDevName(int cameraIndex)
{
    const auto cam = camera(cameraIndex);
    // The name is owned by the camera and stays readable after fnInit, because g_retired keeps the
    // old device.
    return cam ? cam->name() : "";
}

REZERUDUD_EXPORT int fnSetVideoCB(int cameraIndex, VideoFrameCallback cb)
{
    const auto cam = camera(cameraIndex);
    if (!cam)
        return 0;
    // The camera stores the callback; the simulated one hands it to its frame hand-over, which
    // calls it on its own thread.
    cam->setFrameCallback(cb);
    return 1;
}

// The frames go to the callback only; there is no buffer to hand out.
REZERUDUD_EXPORT int fnGetVideoBuffer(int /*word*/)
{
    return 0;
}

REZERUDUD_EXPORT int fnGetVideoBufferSize(int /*word*/)
{
    return 0;
}

REZERUDUD_EXPORT int fnGetResCount(int cameraIndex)
{
    const auto cam = camera(cameraIndex);
    return cam ? cam->resolutionCount() : 0;
}

REZERUDUD_EXPORT int fnGetResWidth(int cameraIndex, int index)
{
    const auto cam = camera(cameraIndex);
    // An unknown camera gives 0; an index out of range is left to the camera.
    return cam ? cam->resolution(index).width : 0;
}

REZERUDUD_EXPORT int fnGetResHeight(int cameraIndex, int index)
{
    const auto cam = camera(cameraIndex);
    return cam ? cam->resolution(index).height : 0;
}

REZERUDUD_EXPORT int fnSetResolution(int cameraIndex, int index)
{
    const auto cam = camera(cameraIndex);
    // For the simulated camera, the new size takes effect at the next frame, and the arrival
    // callback comes again before that frame.
    return cam && cam->setResolution(index) ? 1 : 0;
}

REZERUDUD_EXPORT int fnSetDefaultResolution(int /*a*/, int /*b*/)
{
    return 0;
}

// Neither device makes documents.
REZERUDUD_EXPORT int fnMakePDF(const char* /*a*/, const char* /*b*/)
{
    return 0;
}

// There is no property dialog of the device's own.
REZERUDUD_EXPORT int fnShowVideoProp(int /*cameraIndex*/)
{
    return 0;
}

REZERUDUD_EXPORT int fnGetMicrophoneCount()
{
    return device()->refreshMicrophones();
}

REZERUDUD_EXPORT const char* fnGetMicrophoneName(int index)
{
    return device()->microphoneName(index);
}

REZERUDUD_EXPORT int fnGetCameraProp(int cameraIndex, int* min, int* max, int* value, bool* flag, int property)
{
    const auto cam = camera(cameraIndex);
    // The output pointers may be null; the simulated camera answers only for focus.
    return cam && cam->cameraProp(property, min, max, value, flag) ? 1 : 0;
}

REZERUDUD_EXPORT int fnSetCameraProp(int cameraIndex, int value, int property, bool flag)
{
    const auto cam = camera(cameraIndex);
    return cam && cam->setCameraProp(property, value, flag) ? 1 : 0;
}

REZERUDUD_EXPORT int fnGetVideoProcAmp(int cameraIndex, int property, int query)
{
    const auto cam = camera(cameraIndex);
    // The result is the value asked for, not a success flag.
    return cam ? cam->procAmp(property, query) : 0;
}

REZERUDUD_EXPORT int fnSetVideoProcAmp(int cameraIndex, int property, int value, int /*flags*/)
{
    const auto cam = camera(cameraIndex);
    // The flags are ignored; the simulated camera clamps the value into the property's range.
    return cam && cam->setProcAmp(property, value) ? 1 : 0;
}

REZERUDUD_EXPORT int fnSetVideoArrivalCB(int cameraIndex, VideoArrivalCallback cb)
{
    const auto cam = camera(cameraIndex);
    if (!cam)
        return 0;
    cam->setArrivalCallback(cb);
    return 1;
}

// ZXing is linked in, so there is nothing to load.
REZERUDUD_EXPORT bool fnLoadBarcodeLib()
{
    return true;
}

// gray holds one byte per pixel, with rows width bytes apart. The returned text stays valid until
// the same thread calls this function again.
REZERUDUD_EXPORT const char* fnReadBarcodeEx(const unsigned char* gray, int width, int height)
{
    // Each calling thread keeps its own last text.
    thread_local std::string text;
    // Cleared first, so bad input or a picture without a code returns "" rather than the previous
    // text.
    text.clear();
    if (!gray || width <= 0 || height <= 0)
        return text.c_str();
    ZXing::DecodeHints hints;
    // Trying harder and trying rotations cost time but find codes that are small, faint or turned
    // sideways.
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // The singular reader: the plural one of this zxing-cpp aborts the process on EAN-13 codes.
    const ZXing::Result result = ZXing::ReadBarcode({gray, width, height, ZXing::ImageFormat::Lum}, hints);
    // Converted to the program's code page, like the other texts handed out.
    if (result.isValid())
        text = toLocal8Bit(result.text());
    return text.c_str();
}

REZERUDUD_EXPORT void fnFreeBarcodeLib()
{
}

REZERUDUD_EXPORT int fnSetDefaultColorSpace(int cameraIndex, int colorSpace)
{
    const auto cam = camera(cameraIndex);
    // The simulated camera accepts only 0 and 1.
    return cam && cam->setColorSpace(colorSpace) ? 1 : 0;
}

// The exported functions have exactly the types the program calls them through.
static_assert(std::is_same_v<decltype(&fnInit), FnInit>);
static_assert(std::is_same_v<decltype(&fnGetCameraCount), FnGetCameraCount>);
static_assert(std::is_same_v<decltype(&fnOpenCamera), FnOpenCamera>);
static_assert(std::is_same_v<decltype(&fnCloseCamera), FnCloseCamera>);
static_assert(std::is_same_v<decltype(&fnGetDevName), FnGetDevName>);
static_assert(std::is_same_v<decltype(&fnSetVideoCB), FnSetVideoCB>);
static_assert(std::is_same_v<decltype(&fnGetVideoBuffer), FnGetVideoBuffer>);
static_assert(std::is_same_v<decltype(&fnGetVideoBufferSize), FnGetVideoBufferSize>);
static_assert(std::is_same_v<decltype(&fnGetResCount), FnGetResCount>);
static_assert(std::is_same_v<decltype(&fnGetResWidth), FnGetResWidth>);
static_assert(std::is_same_v<decltype(&fnGetResHeight), FnGetResHeight>);
static_assert(std::is_same_v<decltype(&fnSetResolution), FnSetResolution>);
static_assert(std::is_same_v<decltype(&fnSetDefaultResolution), FnSetDefaultResolution>);
static_assert(std::is_same_v<decltype(&fnMakePDF), FnMakePDF>);
static_assert(std::is_same_v<decltype(&fnShowVideoProp), FnShowVideoProp>);
static_assert(std::is_same_v<decltype(&fnGetMicrophoneCount), FnGetMicrophoneCount>);
static_assert(std::is_same_v<decltype(&fnGetMicrophoneName), FnGetMicrophoneName>);
static_assert(std::is_same_v<decltype(&fnGetCameraProp), FnGetCameraProp>);
static_assert(std::is_same_v<decltype(&fnSetCameraProp), FnSetCameraProp>);
static_assert(std::is_same_v<decltype(&fnGetVideoProcAmp), FnGetVideoProcAmp>);
static_assert(std::is_same_v<decltype(&fnSetVideoProcAmp), FnSetVideoProcAmp>);
static_assert(std::is_same_v<decltype(&fnSetVideoArrivalCB), FnSetVideoArrivalCB>);
static_assert(std::is_same_v<decltype(&fnLoadBarcodeLib), FnLoadBarcodeLib>);
static_assert(std::is_same_v<decltype(&fnReadBarcodeEx), FnReadBarcodeEx>);
static_assert(std::is_same_v<decltype(&fnFreeBarcodeLib), FnFreeBarcodeLib>);
static_assert(std::is_same_v<decltype(&fnSetDefaultColorSpace), FnSetDefaultColorSpace>);
