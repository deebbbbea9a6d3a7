/*
 * Provides a GStreamer device provider whose devices stand in for cameras and microphones. Tests
 * call addCamera or addMicrophone, which build a FakeDevice, keep it in g_all and list it through
 * add. probe hands the library the listed set, and device_add and device_remove tell running
 * monitors about changes. When the library opens a camera, create_element makes a FakeCamSrc whose
 * tail, a caps filter and for JPEG a jpegenc, is built only at NULL_TO_READY from the caps its
 * downstream peer asks for. Weak references count the live sources and the pipelines they were
 * started in, while stall and unplug act on a device's buffers or on the element it made last.
 * registerProvider or registerProviderIn must run before provider() is first called, since it
 * looks the factory up by name.
 */
#include "fakecamera.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Camera and refusing sources made by create_element and not yet finalized; microphones never
// enter this count.
std::atomic<int> g_liveSources{0};
// Top-level objects a FakeCamSrc reached READY inside, counted at most once per source and
// uncounted when that object is finalized.
std::atomic<int> g_livePipelines{0};

// Counts the object until it is finalized.
void watch(gpointer object, std::atomic<int>* live)
{
    // The count rises now and falls in the weak-ref notify at finalization, so it reads as objects
    // still alive; the captureless lambda converts to the plain function pointer g_object_weak_ref
    // wants, with the counter passed as its data.
    ++*live;
    g_object_weak_ref(G_OBJECT(object), [](gpointer data, GObject*) { --*static_cast<std::atomic<int>*>(data); },
                      live);
}

// ---- the camera source: a bin that produces raw or JPEG, whichever is asked of it ----

struct FakeCamSrc {
    // The parent instance comes first, as GObject requires, so the reinterpret_casts from
    // GstElement and GObject pointers land on the fields below.
    GstBin parent;
    // The videobalance that the tail is linked after once the wanted caps are known.
    GstElement* balance;
    // The bin's "src" pad; it has no target until NULL_TO_READY builds the tail, so it can be
    // linked downstream before any caps are chosen.
    GstPad* ghost;
    // The raw stream's format; the JPEG one is encoded from I420.
    gchar* rawFormat;
    // Whether the pipeline it was started in is counted.
    gboolean pipelineWatched;
    // Sizes it cannot start at: "WxH;WxH;".
    gchar* refused;
    // Colorimetry added to the raw caps; null or empty leaves the field out.
    gchar* colorimetry;
};
struct FakeCamSrcClass {
    GstBinClass parent;
};
GType fake_cam_src_get_type();
// Supplies fake_cam_src_parent_class and calls fake_cam_src_init and fake_cam_src_class_init
// below.
G_DEFINE_TYPE(FakeCamSrc, fake_cam_src, GST_TYPE_BIN)

void fake_cam_src_init(FakeCamSrc* self)
{
    GstElement* source = gst_element_factory_make("videotestsrc", "source");
    // Live, so the source produces at the clock's pace rather than as fast as downstream takes
    // buffers.
    g_object_set(source, "is-live", TRUE, nullptr);
    // pattern is an enum property, so it is set from its nick through gst_util_set_object_arg.
    gst_util_set_object_arg(G_OBJECT(source), "pattern", "smpte");
    self->balance = gst_element_factory_make("videobalance", "balance");
    gst_bin_add_many(GST_BIN(self), source, self->balance, nullptr);
    gst_element_link(source, self->balance);
    self->ghost = gst_ghost_pad_new_no_target("src", GST_PAD_SRC);
    gst_element_add_pad(GST_ELEMENT(self), self->ghost);
}

// What the stream carries is known once the pipeline is linked: the downstream caps filter
// asks for raw or JPEG at one size. The tail is made then.
GstStateChangeReturn fake_cam_src_change_state(GstElement* element, GstStateChange transition)
{
    auto* self = reinterpret_cast<FakeCamSrc*>(element);
    // Runs once per source: pipelineWatched keeps a later NULL_TO_READY from adding a second weak
    // ref to the same top-level object.
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && !self->pipelineWatched) {
        auto* top = static_cast<GstObject*>(gst_object_ref(element));
        // Each gst_object_get_parent returns a new reference, so the lower level's is dropped
        // before climbing; the loop ends holding exactly one reference, to the outermost object.
        while (GstObject* parent = gst_object_get_parent(top)) {
            gst_object_unref(top);
            top = parent;
        }
        // A source with no parent is its own top: nothing is counted and pipelineWatched stays
        // false, so a later start inside a pipeline is still counted.
        if (top != GST_OBJECT(element)) {
            watch(top, &g_livePipelines);
            self->pipelineWatched = TRUE;
        }
        gst_object_unref(top);
    }
    if (transition == GST_STATE_CHANGE_NULL_TO_READY) {
        // Asks the linked downstream pad what it accepts, so the ghost pad must be linked before
        // this transition.
        GstCaps* wanted = gst_pad_peer_query_caps(self->ghost, nullptr);
        // No answer or empty caps fail the transition before any element is added to the bin.
        if (!wanted || gst_caps_is_empty(wanted)) {
            if (wanted)
                gst_caps_unref(wanted);
            return GST_STATE_CHANGE_FAILURE;
        }
        // Only the first structure is read; when it lacks width or height the size stays at
        // 320x240, since gst_structure_get_int leaves the variable untouched on failure.
        const GstStructure* s = gst_caps_get_structure(wanted, 0);
        const bool jpeg = gst_structure_has_name(s, "image/jpeg");
        int w = 320, h = 240;
        gst_structure_get_int(s, "width", &w);
        gst_structure_get_int(s, "height", &h);
        gst_caps_unref(wanted);
        // Built in the refused list's "WxH;" form: a request for 640x480 gives "640x480;", which
        // is found in "1280x720;640x480;" and fails the start.
        const std::string size = std::to_string(w) + 'x' + std::to_string(h) + ';';
        if (self->refused && std::string(self->refused).find(size) != std::string::npos)
            return GST_STATE_CHANGE_FAILURE;
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        // A JPEG request gets I420 at the asked size as jpegenc's input; a raw request gets the
        // device's own format. Both are fixed at 30 frames a second.
        GstCaps* raw = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, jpeg ? "I420" : self->rawFormat,
                                           "width", G_TYPE_INT, w, "height", G_TYPE_INT, h, "framerate",
                                           GST_TYPE_FRACTION, 30, 1, nullptr);
        // Colorimetry goes only on raw caps and only when non-empty; addCamera stores an empty
        // string for none.
        if (!jpeg && self->colorimetry && *self->colorimetry)
            gst_caps_set_simple(raw, "colorimetry", G_TYPE_STRING, self->colorimetry, nullptr);
        g_object_set(filter, "caps", raw, nullptr);
        // The capsfilter holds its own reference after g_object_set, so this one is released.
        gst_caps_unref(raw);
        gst_bin_add(GST_BIN(self), filter);
        // The chain is now videotestsrc, videobalance, capsfilter and, for JPEG, jpegenc after it.
        gst_element_link(self->balance, filter);
        GstElement* last = filter;
        if (jpeg) {
            last = gst_element_factory_make("jpegenc", nullptr);
            gst_bin_add(GST_BIN(self), last);
            gst_element_link(filter, last);
        }
        GstPad* pad = gst_element_get_static_pad(last, "src");
        // The ghost pad now forwards the last element's src pad; the reference from
        // gst_element_get_static_pad is released right after.
        gst_ghost_pad_set_target(GST_GHOST_PAD(self->ghost), pad);
        gst_object_unref(pad);
    }
    // The tail is added before chaining up, so the bin's own NULL_TO_READY handling already
    // includes the new children.
    return GST_ELEMENT_CLASS(fake_cam_src_parent_class)->change_state(element, transition);
}

void fake_cam_src_finalize(GObject* object)
{
    // Frees the three strings create_element copied in, then chains up.
    g_free(reinterpret_cast<FakeCamSrc*>(object)->rawFormat);
    g_free(reinterpret_cast<FakeCamSrc*>(object)->refused);
    g_free(reinterpret_cast<FakeCamSrc*>(object)->colorimetry);
    G_OBJECT_CLASS(fake_cam_src_parent_class)->finalize(object);
}

void fake_cam_src_class_init(FakeCamSrcClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = fake_cam_src_finalize;
    GST_ELEMENT_CLASS(klass)->change_state = fake_cam_src_change_state;
}

// ---- the devices ----

enum class Kind { Camera, Refusing, Microphone };

// One device the provider can list; kind decides what create_element builds for it.
struct FakeDevice {
    GstDevice parent;
    Kind kind;
    // Read back through the read-only "internal-name" property; null when makeDevice was given an
    // empty name.
    gchar* internalName;
    // rawFormat, refused and colorimetry are owned copies freed in finalize, and each camera
    // source gets copies of its own.
    gchar* rawFormat;
    gchar* refused;
    gchar* colorimetry;
    // The element made last, for pulling the device out under it.
    GWeakRef element;
    // Set: the camera's buffers are dropped (read and written with g_atomic_int).
    gint stalled;
    // Sources made, counted with g_atomic_int as the library may open from any thread.
    gint sourcesMade;
};
struct FakeDeviceClass {
    GstDeviceClass parent;
};
GType fake_device_get_type();
G_DEFINE_TYPE(FakeDevice, fake_device, GST_TYPE_DEVICE)

enum { PROP_0, PROP_INTERNAL_NAME };

void fake_device_init(FakeDevice* self)
{
    // Starts empty, so unplug before any open finds no element and only changes the listing.
    g_weak_ref_init(&self->element, nullptr);
}

void fake_device_finalize(GObject* object)
{
    auto* self = reinterpret_cast<FakeDevice*>(object);
    g_free(self->internalName);
    g_free(self->rawFormat);
    g_free(self->refused);
    g_free(self->colorimetry);
    // Cleared before chaining up so the weak ref no longer tracks the last element.
    g_weak_ref_clear(&self->element);
    G_OBJECT_CLASS(fake_device_parent_class)->finalize(object);
}

void fake_device_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    // Only internal-name is installed; any other id gets GObject's invalid-property warning.
    if (id == PROP_INTERNAL_NAME)
        g_value_set_string(value, reinterpret_cast<FakeDevice*>(object)->internalName);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

GstElement* fake_device_create_element(GstDevice* device, const gchar* name)
{
    auto* self = reinterpret_cast<FakeDevice*>(device);
    GstElement* element = nullptr;
    switch (self->kind) {
    case Kind::Camera:
        // Counted only for the Camera kind; refusing cameras and microphones leave sourcesMade
        // unchanged.
        g_atomic_int_inc(&self->sourcesMade);
        element = GST_ELEMENT(g_object_new(fake_cam_src_get_type(), "name", name, nullptr));
        // The source gets copies, so a device string changed later reaches only sources made after
        // the change.
        reinterpret_cast<FakeCamSrc*>(element)->rawFormat = g_strdup(self->rawFormat);
        reinterpret_cast<FakeCamSrc*>(element)->refused = g_strdup(self->refused);
        reinterpret_cast<FakeCamSrc*>(element)->colorimetry = g_strdup(self->colorimetry);
        // The device outlives every element it makes: it stays owned by this module.
        gst_pad_add_probe(reinterpret_cast<FakeCamSrc*>(element)->ghost, GST_PAD_PROBE_TYPE_BUFFER,
                          [](GstPad*, GstPadProbeInfo*, gpointer device) {
                              // The flag is read on every buffer, so stall takes effect from the
                              // next buffer and letting go resumes without rebuilding anything.
                              return g_atomic_int_get(&static_cast<FakeDevice*>(device)->stalled)
                                  ? GST_PAD_PROBE_DROP
                                  : GST_PAD_PROBE_OK;
                          },
                          self, nullptr);
        break;
    case Kind::Refusing:
        // A bin whose output is fixed at 37x23, so none of the sizes the device's caps offered can
        // be negotiated; TRUE ghosts its unlinked pad onto the bin.
        element = gst_parse_bin_from_description(
            "videotestsrc is-live=true ! capsfilter caps=\"video/x-raw,width=37,height=23,framerate=30/1\"", TRUE, nullptr);
        break;
    case Kind::Microphone:
        // A live sine tone; this kind is never counted in liveSources.
        element = gst_parse_bin_from_description("audiotestsrc is-live=true wave=sine", TRUE, nullptr);
        break;
    }
    // Camera and refusing sources are counted; the element check keeps a failed parse from being
    // watched.
    if (element && self->kind != Kind::Microphone)
        watch(element, &g_liveSources);
    // Overwritten on every call, null included, so unplug reaches only the element made last.
    g_weak_ref_set(&self->element, element);
    return element;
}

void fake_device_class_init(FakeDeviceClass* klass)
{
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->finalize = fake_device_finalize;
    // Only reading is wired up; the property is installed as G_PARAM_READABLE, so no setter is
    // needed.
    object->get_property = fake_device_get_property;
    // The property PulseAudio's devices carry their source name in.
    g_object_class_install_property(object, PROP_INTERNAL_NAME,
                                    g_param_spec_string("internal-name", "Internal name", "Source name", nullptr,
                                                        G_PARAM_READABLE));
    // The library calls this when it opens one of these devices.
    GST_DEVICE_CLASS(klass)->create_element = fake_device_create_element;
}

// ---- the provider ----

std::mutex g_mutex;
// Devices the provider lists now, each at most once, in the order add was called; guarded by
// g_mutex.
std::vector<GstDevice*> g_listed;
// Every device made; makeDevice's reference stays here, so a device taken out of the list stays
// alive and can be added back.
std::vector<GstDevice*> g_all;
// Filled by provider() on first use and kept for the rest of the process.
GstDeviceProvider* g_provider = nullptr;

struct FakeProvider {
    GstDeviceProvider parent;
};
struct FakeProviderClass {
    GstDeviceProviderClass parent;
};
GType fake_provider_get_type();
G_DEFINE_TYPE(FakeProvider, fake_provider, GST_TYPE_DEVICE_PROVIDER)

void fake_provider_init(FakeProvider*)
{
}

GList* fake_provider_probe(GstDeviceProvider*)
{
    // Copied under the mutex, so add and remove on other threads cannot change the set midway;
    // each entry carries a new reference owned with the list by the caller.
    std::lock_guard<std::mutex> lock(g_mutex);
    GList* list = nullptr;
    for (GstDevice* d : g_listed)
        list = g_list_append(list, gst_object_ref(d));
    return list;
}

void addFromEnvironment();

// Started, the provider's list is what device_add and device_remove made it.
gboolean fake_provider_start(GstDeviceProvider*)
{
    // Runs at every start, but call_once inside adds the environment's camera only the first time.
    addFromEnvironment();
    return TRUE;
}

void fake_provider_class_init(FakeProviderClass* klass)
{
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = fake_provider_probe;
    provider->start = fake_provider_start;
    gst_device_provider_class_set_static_metadata(provider, "Test cameras", "Source/Video/Audio",
                                                  "Cameras and microphones for tests", "tests");
}

gboolean pluginInit(GstPlugin* plugin)
{
    // provider() looks the factory up by this name, so registering and looking up must agree on
    // it.
    return gst_device_provider_register(plugin, "fakecameraprovider", GST_RANK_PRIMARY, fake_provider_get_type());
}

GstDeviceProvider* provider()
{
    // Looked up lazily, which requires the plugin to be registered first; the reference the
    // factory lookup returns is never dropped.
    if (!g_provider)
        g_provider = gst_device_provider_factory_get_by_name("fakecameraprovider");
    return g_provider;
}

GstDevice* makeDevice(Kind kind, const std::string& name, GstCaps* caps, const char* deviceClass,
                      const std::string& internalName, const std::string& rawFormat = "YUY2",
                      GstStructure* properties = nullptr)
{
    // The caller's caps and structure are consumed: both are freed here once the device is built.
    auto* device = static_cast<FakeDevice*>(g_object_new(fake_device_get_type(), "display-name", name.c_str(), "caps",
                                                         caps, "device-class", deviceClass, "properties",
                                                         properties, nullptr));
    gst_caps_unref(caps);
    if (properties)
        gst_structure_free(properties);
    device->kind = kind;
    // An empty name leaves internal-name null rather than an empty string.
    device->internalName = internalName.empty() ? nullptr : g_strdup(internalName.c_str());
    device->rawFormat = g_strdup(rawFormat.c_str());
    // ref_sink turns the new object's floating reference into the one g_all keeps.
    GstDevice* d = GST_DEVICE(gst_object_ref_sink(device));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_all.push_back(d);
    }
    // The new device is listed and announced at once, before addCamera sets its refused sizes and
    // colorimetry.
    fakecamera::add(d);
    return d;
}

// A program that loads the provider as a plugin (GST_PLUGIN_PATH) gets one camera from
// FAKECAMERA: "raw WxH" or "jpeg WxH", 30 frames a second.
void addFromEnvironment()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const gchar* text = g_getenv("FAKECAMERA");
        char kind[8] = {};
        int w = 0, h = 0;
        // All three fields must parse and both dimensions be positive; "%7s" fits kind's eight
        // bytes with the terminator. Otherwise no camera is added.
        if (!text || std::sscanf(text, "%7s %dx%d", kind, &w, &h) != 3 || w <= 0 || h <= 0)
            return;
        // "jpeg 640x480" gives a JPEG-only camera named "Test camera jpeg 640x480"; any other
        // first word gives a raw-only one.
        const bool jpeg = std::string(kind) == "jpeg";
        // The braces fill CameraSpec in declaration order: name, sizes, raw, jpeg, refuses.
        fakecamera::addCamera({std::string("Test camera ") + text, {{w, h}}, !jpeg, jpeg, false});
    });
}

} // namespace

namespace fakecamera {

bool registerProviderIn(GstPlugin* plugin)
{
    // Lets a loadable plugin's own init register the same provider.
    return pluginInit(plugin);
}

void registerProvider()
{
    // Registers the plugin in the running process, without a plugin file on disk.
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "fakecamera", "Cameras for tests", pluginInit,
                               "1.0", "LGPL", "tests", "tests", "tests");
}

GstDevice* addCamera(const CameraSpec& camera)
{
    GstCaps* caps = gst_caps_new_empty();
    // Each size adds its raw structure before its JPEG one: sizes 640x480 and 320x240 with both
    // streams give four structures, raw 640x480 first.
    for (const QSize& size : camera.sizes) {
        if (camera.raw) {
            GstStructure* raw = gst_structure_new("video/x-raw", "format", G_TYPE_STRING, camera.rawFormat.c_str(),
                                                  "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT,
                                                  size.height(), "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
            if (!camera.colorimetry.empty())
                gst_structure_set(raw, "colorimetry", G_TYPE_STRING, camera.colorimetry.c_str(), nullptr);
            gst_caps_append_structure(caps, raw);
        }
        if (camera.jpeg)
            gst_caps_append_structure(caps, gst_structure_new("image/jpeg", "width", G_TYPE_INT, size.width(),
                                                              "height", G_TYPE_INT, size.height(), "framerate",
                                                              GST_TYPE_FRACTION, 30, 1, nullptr));
    }
    // As GStreamer's V4L2 provider describes its devices.
    GstStructure* props = camera.path.empty() ? nullptr
                                              : gst_structure_new("v4l2deviceprovider", "device.path", G_TYPE_STRING,
                                                                  camera.path.c_str(), nullptr);
    // A refusing device never builds a FakeCamSrc, so its format, refused list and colorimetry
    // have no effect.
    GstDevice* device = makeDevice(camera.refuses ? Kind::Refusing : Kind::Camera, camera.name, caps, "Video/Source",
                                   {}, camera.rawFormat, props);
    // Uses the same "WxH;" form change_state searches: sizes 640x480 and 1280x720 give
    // "640x480;1280x720;".
    std::string refused;
    for (const QSize& size : camera.refused)
        refused += std::to_string(size.width()) + 'x' + std::to_string(size.height()) + ';';
    reinterpret_cast<FakeDevice*>(device)->refused = g_strdup(refused.c_str());
    // An empty colorimetry is stored as an empty string, which change_state treats as none.
    reinterpret_cast<FakeDevice*>(device)->colorimetry = g_strdup(camera.colorimetry.c_str());
    return device;
}

GstDevice* addMicrophone(const std::string& name, const std::string& description, const char* properties)
{
    // The structure is named after the properties argument and always carries is-default FALSE.
    GstStructure* props = gst_structure_new(properties, "is-default", G_TYPE_BOOLEAN, FALSE, nullptr);
    // The PulseAudio source name becomes internal-name and the description the display name; the
    // raw format is unused for microphones.
    return makeDevice(Kind::Microphone, description, gst_caps_from_string("audio/x-raw"), "Audio/Source", name, "YUY2",
                      props);
}

void add(GstDevice* device)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A device already listed is ignored, so monitors never hear of it twice.
        if (std::find(g_listed.begin(), g_listed.end(), device) != g_listed.end())
            return;
        g_listed.push_back(device);
    }
    // The provider is told after the lock is released; probe takes the same mutex.
    gst_device_provider_device_add(provider(), device);
}

void remove(GstDevice* device)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = std::find(g_listed.begin(), g_listed.end(), device);
        // Removing a device that is not listed does nothing, and the provider is not told.
        if (it == g_listed.end())
            return;
        g_listed.erase(it);
    }
    gst_device_provider_device_remove(provider(), device);
}

void unplug(GstDevice* device)
{
    remove(device);
    auto* fake = reinterpret_cast<FakeDevice*>(device);
    // A new strong reference, or null once that element has been finalized, in which case unplug
    // only changes the listing.
    auto* element = static_cast<GstElement*>(g_weak_ref_get(&fake->element));
    if (!element)
        return;
    // As a V4L2 source does when its device goes: no more buffers, and an error on the bus.
    GstPad* pad = gst_element_get_static_pad(element, "src");
    // This probe is never removed: from now on the element passes no buffer downstream.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER,
                      [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr, nullptr);
    gst_object_unref(pad);
    GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "Device was unplugged");
    // An error on the bus, as from a source whose device is gone, posted from the element itself.
    gst_element_post_message(element, gst_message_new_error(GST_OBJECT(element), error, "test unplug"));
    // gst_message_new_error copies the error, so the original is freed here.
    g_error_free(error);
    gst_object_unref(element);
}

void removeAll()
{
    // The list is copied first because remove takes g_mutex itself.
    std::vector<GstDevice*> listed;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        listed = g_listed;
    }
    for (GstDevice* d : listed)
        remove(d);
}

int liveSources()
{
    return g_liveSources;
}

int livePipelines()
{
    return g_livePipelines;
}

void stall(GstDevice* device, bool stalled)
{
    // Any non-zero value stalls; the probe in create_element reads it on each buffer.
    g_atomic_int_set(&reinterpret_cast<FakeDevice*>(device)->stalled, stalled ? 1 : 0);
}

int sourcesMade(GstDevice* device)
{
    // Counts every camera source made for this device, including ones since finalized.
    return g_atomic_int_get(&reinterpret_cast<FakeDevice*>(device)->sourcesMade);
}

} // namespace fakecamera
