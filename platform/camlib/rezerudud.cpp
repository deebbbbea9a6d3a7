// The entry points of the simulated camera library. The device is configured by environment
// variables, read each time fnInit is called.

#include "simcamera.h"

#include "camera/rezerududapi.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#define REZERUDUD_EXPORT extern "C" __declspec(dllexport)
#else
#define REZERUDUD_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using rezerudud::Resolution;
using rezerudud::SimCamera;

namespace {

const char kCameraName[] = "模拟文档摄像头";
constexpr int kMaxCameras = 16;
constexpr int kMaxFps = 240;
constexpr int kMaxSide = 16384;

struct Device {
    std::vector<std::shared_ptr<SimCamera>> cameras;
    std::vector<std::string> microphones;
};

std::mutex g_mutex;
std::shared_ptr<Device> g_device;
// Devices replaced by a later fnInit stay alive, so names handed out before remain readable.
std::vector<std::shared_ptr<Device>> g_retired;

int intFromEnv(const char* name, int fallback, int lo, int hi)
{
    bool ok = false;
    const int v = qEnvironmentVariable(name).trimmed().toInt(&ok);
    return ok && v >= lo && v <= hi ? v : fallback;
}

std::vector<Resolution> parseResolutions(const QString& text)
{
    std::vector<Resolution> list;
    for (const QString& item : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList wh = item.trimmed().split('x', Qt::KeepEmptyParts, Qt::CaseInsensitive);
        if (wh.size() != 2)
            continue;
        bool okW = false, okH = false;
        const int w = wh[0].trimmed().toInt(&okW);
        const int h = wh[1].trimmed().toInt(&okH);
        if (okW && okH && w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide)
            list.push_back({w, h});
    }
    return list;
}

// Texts for the program's 8-bit code page; Linux's is UTF-8 already.
std::string toLocal8Bit(const std::string& utf8)
{
#ifdef _WIN32
    return QString::fromStdString(utf8).toLocal8Bit().toStdString();
#else
    return utf8;
#endif
}

std::shared_ptr<Device> readDevice()
{
    auto device = std::make_shared<Device>();
    std::vector<Resolution> resolutions = parseResolutions(qEnvironmentVariable("REZERUDUD_RESOLUTIONS"));
    if (resolutions.empty())
        resolutions = {{1920, 1080}, {1280, 720}, {640, 480}};
    const int fps = intFromEnv("REZERUDUD_FPS", 30, 1, kMaxFps);
    const int count = intFromEnv("REZERUDUD_CAMERAS", 1, 0, kMaxCameras);
    std::shared_ptr<const rezerudud::SourceImage> source;
    const QString sourcePath = qEnvironmentVariable("REZERUDUD_SOURCE");
    if (!sourcePath.isEmpty()) {
        const QImage image(sourcePath);
        if (image.isNull())
            qWarning("RezeruDud: cannot read %s, showing the test chart", qUtf8Printable(sourcePath));
        else
            source = std::make_shared<const rezerudud::SourceImage>(rezerudud::sourceFromImage(image));
    }
    for (int i = 0; i < count; ++i) {
        std::string name = kCameraName;
        if (count > 1)
            name += ' ' + std::to_string(i + 1);
        device->cameras.push_back(std::make_shared<SimCamera>(name, resolutions, fps, source));
    }
    const QString mics = qEnvironmentVariable("REZERUDUD_MICS");
    for (const QString& mic : mics.split(';', Qt::SkipEmptyParts))
        if (!mic.trimmed().isEmpty())
            device->microphones.push_back(toLocal8Bit(mic.toStdString()));
    return device;
}

std::shared_ptr<Device> device()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_device)
        g_device = readDevice();
    return g_device;
}

// Null for a camera number that is not there.
std::shared_ptr<SimCamera> camera(int index)
{
    const auto dev = device();
    if (index < 0 || index >= int(dev->cameras.size()))
        return nullptr;
    return dev->cameras[std::size_t(index)];
}

} // namespace

REZERUDUD_EXPORT int fnInit()
{
    auto fresh = readDevice();
    std::shared_ptr<Device> old;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        old = std::move(g_device);
        g_device = fresh;
        if (old)
            g_retired.push_back(old);
    }
    if (old)
        for (const auto& cam : old->cameras)
            cam->retire();
    return 1;
}

REZERUDUD_EXPORT int fnGetCameraCount()
{
    return int(device()->cameras.size());
}

REZERUDUD_EXPORT int fnOpenCamera(int cameraIndex, int /*reserved*/)
{
    const auto cam = camera(cameraIndex);
    return cam && cam->open() ? 1 : 0;
}

REZERUDUD_EXPORT int fnCloseCamera(int cameraIndex)
{
    const auto cam = camera(cameraIndex);
    if (!cam)
        return 0;
    cam->close();
    return 1;
}

REZERUDUD_EXPORT const char* fnGetDevName(int cameraIndex)
{
    const auto cam = camera(cameraIndex);
    return cam ? cam->name() : "";
}

REZERUDUD_EXPORT int fnSetVideoCB(int cameraIndex, VideoFrameCallback cb)
{
    const auto cam = camera(cameraIndex);
    if (!cam)
        return 0;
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
    return cam && cam->setResolution(index) ? 1 : 0;
}

REZERUDUD_EXPORT int fnSetDefaultResolution(int /*a*/, int /*b*/)
{
    return 0;
}

// The simulated device makes no documents.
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
    return int(device()->microphones.size());
}

REZERUDUD_EXPORT const char* fnGetMicrophoneName(int index)
{
    const auto dev = device();
    if (index < 0 || index >= int(dev->microphones.size()))
        return "";
    return dev->microphones[std::size_t(index)].c_str();
}

REZERUDUD_EXPORT int fnGetCameraProp(int cameraIndex, int* min, int* max, int* value, bool* flag, int property)
{
    const auto cam = camera(cameraIndex);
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
    return cam ? cam->procAmp(property, query) : 0;
}

REZERUDUD_EXPORT int fnSetVideoProcAmp(int cameraIndex, int property, int value, int /*flags*/)
{
    const auto cam = camera(cameraIndex);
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

REZERUDUD_EXPORT bool fnLoadBarcodeLib()
{
    return true;
}

REZERUDUD_EXPORT const char* fnReadBarcodeEx(const unsigned char* gray, int width, int height)
{
    // Each calling thread keeps its own last text.
    thread_local std::string text;
    text.clear();
    if (!gray || width <= 0 || height <= 0)
        return text.c_str();
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // The singular reader: the plural one of this zxing-cpp aborts the process on EAN-13 codes.
    const ZXing::Result result = ZXing::ReadBarcode({gray, width, height, ZXing::ImageFormat::Lum}, hints);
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
