#include "gstbackend.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace rezerudud {

namespace {

std::string stringProperty(const GstStructure* props, const char* field)
{
    const gchar* v = props ? gst_structure_get_string(props, field) : nullptr;
    return v ? v : "";
}

std::string displayName(GstDevice* device)
{
    gchar* name = gst_device_get_display_name(device);
    std::string s = name ? name : "";
    g_free(name);
    return s;
}

CameraInfo cameraInfo(GstDevice* device)
{
    CameraInfo info;
    info.name = displayName(device);
    GstStructure* props = gst_device_get_properties(device);
    info.path = stringProperty(props, "device.path");
    if (info.path.empty())
        info.path = stringProperty(props, "api.v4l2.path");
    if (props)
        gst_structure_free(props);
    GstCaps* caps = gst_device_get_caps(device);
    info.formats = formatsFromCaps(caps);
    gchar* capsText = caps ? gst_caps_to_string(caps) : nullptr;
    // The same file with other caps is another camera plugged in where the first one was.
    info.key = info.path + '\n' + info.name + '\n' + (capsText ? capsText : "");
    g_free(capsText);
    if (caps)
        gst_caps_unref(caps);
    return info;
}

// Whether ffmpeg's "-f pulse -i NAME" can record the device: a PulseAudio source, or a PipeWire
// node, which PipeWire's PulseAudio server offers under its node name. Other audio sources (ALSA
// devices listed while no sound server runs, and the like) cannot be recorded that way.
bool recordable(GstDevice* device)
{
    GstStructure* props = gst_device_get_properties(device);
    const bool yes = props && (gst_structure_has_name(props, "pulse-proplist")
                               || gst_structure_has_name(props, "pipewire-proplist"));
    if (props)
        gst_structure_free(props);
    return yes;
}

// The name ffmpeg's "-f pulse -i NAME" takes: PulseAudio's own name of the source, which
// pulsesrc's devices carry as "internal-name"; PipeWire's as "node.name".
std::string pulseName(GstDevice* device)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        gchar* name = nullptr;
        g_object_get(device, "internal-name", &name, nullptr);
        std::string s = name ? name : "";
        g_free(name);
        if (!s.empty())
            return s;
    }
    GstStructure* props = gst_device_get_properties(device);
    std::string s = stringProperty(props, "node.name");
    if (props)
        gst_structure_free(props);
    return s.empty() ? displayName(device) : s;
}

bool isDefault(GstDevice* device)
{
    GstStructure* props = gst_device_get_properties(device);
    gboolean value = FALSE;
    if (props) {
        gst_structure_get_boolean(props, "is-default", &value);
        gst_structure_free(props);
    }
    return value;
}

} // namespace

int turnFromEnvironment()
{
    const QString text = qEnvironmentVariable("REZERUDUD_TURN").trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int degrees = text.toInt(&ok);
    if (ok && degrees >= 0 && degrees <= 270 && degrees % 90 == 0)
        return degrees / 90;
    qWarning("RezeruDud: REZERUDUD_TURN takes 0, 90, 180 or 270; frames are not turned");
    return 0;
}

// Started, a monitor follows devices as they come and go; one that cannot start asks its
// providers afresh at every read, which works as well, only slower.
static GstDeviceMonitor* startMonitor(const char* deviceClass)
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GstBus* bus = gst_device_monitor_get_bus(monitor);
    // The lists are read when asked for; no message needs to wait on the bus for a main loop. A
    // dropped message is the handler's to unref: it holds the device it announces.
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer) {
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        nullptr, nullptr);
    gst_object_unref(bus);
    if (!gst_device_monitor_start(monitor))
        qInfo("RezeruDud: the %s monitor does not follow changes; its list is probed each time", deviceClass);
    return monitor;
}

std::unique_ptr<GstBackend> GstBackend::create(std::string* why)
{
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        *why = std::string("GStreamer cannot start: ") + (error ? error->message : "");
        g_clear_error(&error);
        return nullptr;
    }
    return std::unique_ptr<GstBackend>(
        new GstBackend(startMonitor("Video/Source"), startMonitor("Audio/Source"), turnFromEnvironment()));
}

GstBackend::GstBackend(GstDeviceMonitor* cameras, GstDeviceMonitor* microphones, int turn)
    : m_cameraMonitor(cameras)
    , m_microphoneMonitor(microphones)
    , m_turn(turn)
{
}

GstBackend::~GstBackend()
{
    retire();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cameras.clear();
        m_gone.clear();
    }
    for (GstDeviceMonitor* monitor : {m_cameraMonitor, m_microphoneMonitor}) {
        gst_device_monitor_stop(monitor);
        gst_object_unref(monitor);
    }
}

std::vector<GstDevice*> GstBackend::devices(const char* deviceClass) const
{
    std::vector<GstDevice*> list;
    const bool cameras = std::strcmp(deviceClass, "Video/Source") == 0;
    GList* all = gst_device_monitor_get_devices(cameras ? m_cameraMonitor : m_microphoneMonitor);
    for (GList* l = all; l; l = l->next) {
        auto* device = static_cast<GstDevice*>(l->data);
        if (gst_device_has_classes(device, deviceClass))
            list.push_back(GST_DEVICE(gst_object_ref(device)));
    }
    g_list_free_full(all, gst_object_unref);
    return list;
}

GstDevice* GstBackend::findCamera(const std::string& key) const
{
    GstDevice* found = nullptr;
    for (GstDevice* device : devices("Video/Source")) {
        if (!found && cameraInfo(device).key == key)
            found = device;
        else
            gst_object_unref(device);
    }
    return found;
}

std::shared_ptr<GstCamera> GstBackend::makeCamera(CameraInfo info)
{
    return std::make_shared<GstCamera>(std::move(info), m_turn,
                                       [this](const std::string& key) { return findCamera(key); });
}

int GstBackend::refreshCameras()
{
    std::vector<CameraInfo> infos;
    for (GstDevice* device : devices("Video/Source")) {
        infos.push_back(cameraInfo(device));
        gst_object_unref(device);
    }
    // By device file, then name: the monitor's own order changes with the order of plugging.
    std::stable_sort(infos.begin(), infos.end(), [](const CameraInfo& a, const CameraInfo& b) {
        return a.path != b.path ? a.path < b.path : a.name < b.name;
    });
    std::vector<std::shared_ptr<GstCamera>> left;
    int count;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The program knows its open camera by number: a camera keeps its number while listed,
        // new ones come at the end, and a gone one leaves a gap (its slot stays, closed for
        // good) as long as an open camera after it would otherwise move.
        std::vector<std::shared_ptr<GstCamera>> fresh;
        for (auto& camera : m_cameras) {
            auto same = std::find_if(infos.begin(), infos.end(),
                                     [&](const CameraInfo& info) { return camera->key() == info.key; });
            if (same != infos.end() && camera->isRetired()) {
                // Back where it was before it went: a new camera in its old slot.
                m_gone.push_back(camera);
                fresh.push_back(makeCamera(std::move(*same)));
                infos.erase(same);
            } else if (same != infos.end()) {
                infos.erase(same);
                fresh.push_back(camera);
            } else {
                if (!camera->isRetired())
                    left.push_back(camera);
                fresh.push_back(camera);
            }
        }
        for (CameraInfo& info : infos)
            fresh.push_back(makeCamera(std::move(info)));
        // Gone cameras with no open camera after them are dropped.
        bool openAfter = false;
        for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
            const bool gone = std::find(left.begin(), left.end(), *it) != left.end() || (*it)->isRetired();
            if (!gone)
                openAfter = openAfter || (*it)->isOpen();
            else if (!openAfter) {
                m_gone.push_back(*it);
                *it = nullptr;
            }
        }
        fresh.erase(std::remove(fresh.begin(), fresh.end(), nullptr), fresh.end());
        m_cameras = std::move(fresh);
        count = int(m_cameras.size());
    }
    // Nothing could close a camera that is no longer listed.
    for (const auto& camera : left)
        camera->retire();
    return count;
}

int GstBackend::cameraCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_cameras.size());
}

std::shared_ptr<Camera> GstBackend::camera(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= int(m_cameras.size()))
        return nullptr;
    return m_cameras[std::size_t(index)];
}

int GstBackend::refreshMicrophones()
{
    std::vector<std::pair<bool, std::string>> found;
    for (GstDevice* device : devices("Audio/Source")) {
        if (recordable(device))
            found.emplace_back(!isDefault(device), pulseName(device));
        gst_object_unref(device);
    }
    // The system's default microphone first: the program preselects the first one.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& a, const auto& b) { return a.second == b.second; }),
                found.end());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_microphones.clear();
    for (const auto& mic : found)
        m_microphones.push_back(m_microphoneNames.insert(mic.second).first->c_str());
    return int(m_microphones.size());
}

const char* GstBackend::microphoneName(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= int(m_microphones.size()))
        return "";
    return m_microphones[std::size_t(index)];
}

void GstBackend::retire()
{
    std::vector<std::shared_ptr<GstCamera>> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        all = m_cameras;
    }
    for (const auto& camera : all)
        camera->retire();
}

} // namespace rezerudud
