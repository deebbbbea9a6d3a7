#include "gstcamera.h"

#include "v4l2controls.h"

#include <gst/video/video.h>
#include <linux/videodev2.h>

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace rezerudud {

namespace {

// The picture/text mode property: no V4L2 control or colour balance channel means "text
// mode" on every camera, so its value is only kept, in the same range as the simulated camera's.
constexpr Range kModeRange{0, 15, 8};
const char* const kControlLabels[2] = {"BRIGHTNESS", "CONTRAST"};
const uint32_t kControlIds[2] = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST};

// The largest size of a width or height field: a fixed value, or the top of a range.
int largest(const GstStructure* s, const char* field)
{
    const GValue* v = gst_structure_get_value(s, field);
    if (!v)
        return 0;
    if (G_VALUE_HOLDS_INT(v))
        return g_value_get_int(v);
    if (GST_VALUE_HOLDS_INT_RANGE(v))
        return gst_value_get_int_range_max(v);
    return 0;
}

// Devices label their channels in either case ("Brightness", "BRIGHTNESS").
std::string upper(const char* text)
{
    std::string s(text);
    for (char& c : s)
        c = g_ascii_toupper(c);
    return s;
}

// A sample kept mapped until the hand-over has packed it.
struct MappedSample {
    GstSample* sample = nullptr;
    GstVideoFrame frame{};
    // A failed map may leave the frame half filled: only a mapped frame is unmapped.
    bool mapped = false;
    ~MappedSample()
    {
        if (mapped)
            gst_video_frame_unmap(&frame);
        if (sample)
            gst_sample_unref(sample);
    }
};

const char* flipMethod(int turn)
{
    switch (turn) {
    case 1: return "clockwise";
    case 2: return "rotate-180";
    case 3: return "counterclockwise";
    default: return nullptr;
    }
}

} // namespace

std::vector<DeviceFormat> formatsFromCaps(const GstCaps* caps)
{
    std::vector<DeviceFormat> formats;
    if (!caps)
        return formats;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        const bool raw = gst_structure_has_name(s, "video/x-raw");
        const bool jpeg = gst_structure_has_name(s, "image/jpeg");
        const int w = largest(s, "width");
        const int h = largest(s, "height");
        if ((raw || jpeg) && w > 0 && h > 0)
            formats.push_back({w, h, jpeg});
    }
    return formats;
}

std::vector<Resolution> distinctSizes(const std::vector<DeviceFormat>& formats)
{
    std::vector<Resolution> sizes;
    for (const DeviceFormat& f : formats)
        if (std::none_of(sizes.begin(), sizes.end(),
                         [&](const Resolution& r) { return r.width == f.width && r.height == f.height; }))
            sizes.push_back({f.width, f.height});
    std::stable_sort(sizes.begin(), sizes.end(), [](const Resolution& a, const Resolution& b) {
        const long long areaA = 1LL * a.width * a.height, areaB = 1LL * b.width * b.height;
        return areaA != areaB ? areaA > areaB : a.width > b.width;
    });
    return sizes;
}

GstCamera::GstCamera(CameraInfo info, int turn, DeviceFinder find)
    : m_info(std::move(info))
    , m_turn(turn & 3)
    , m_find(std::move(find))
    , m_sizes(distinctSizes(m_info.formats))
    , m_mode(kModeRange.def)
{
}

GstCamera::~GstCamera()
{
    stop(false);
    // A close from inside a callback leaves the pipeline for whoever comes next: that is us.
    std::lock_guard<std::mutex> control(m_controlMutex);
    stopPipeline();
}

Resolution GstCamera::resolution(int index) const
{
    if (index < 0 || index >= resolutionCount())
        return {};
    const Resolution r = m_sizes[std::size_t(index)];
    return m_turn % 2 ? Resolution{r.height, r.width} : r;
}

bool GstCamera::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

bool GstCamera::isRetired() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_retired;
}

bool GstCamera::open()
{
    // Starting from inside the camera's own callback would have to wait for itself.
    if (m_handOver.onOwnThread() || m_sizes.empty())
        return false;
    std::lock_guard<std::mutex> control(m_controlMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_retired)
            return false;
        // Open on a pipeline that stopped with an error (unplugged and plugged back in before
        // the program closed it): started again, as a closed camera would be.
        if (m_open && !m_failed)
            return true;
    }
    stopPipeline();
    GstDevice* device = m_find(m_info.key);
    if (!device) {
        qWarning("RezeruDud: camera %s is gone", m_info.name.c_str());
        return false;
    }
    // A hand-over still running from before the error: the new stream arrives again.
    m_handOver.start();
    m_handOver.expectArrival();
    const bool started = startPipeline(device);
    gst_object_unref(device);
    if (!started) {
        m_handOver.stop();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    return true;
}

void GstCamera::close()
{
    stop(false);
}

void GstCamera::retire()
{
    stop(true);
}

void GstCamera::stop(bool forGood)
{
    auto halt = [&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
        m_retired = m_retired || forGood;
    };
    if (m_handOver.onOwnThread()) {
        // No more callbacks; the pipeline runs on into a stopped hand-over until the next open
        // or close, since tearing it down here would wait on the control mutex its closer holds.
        m_handOver.stop();
        halt();
        return;
    }
    std::lock_guard<std::mutex> control(m_controlMutex);
    halt();
    stopPipeline();
    m_handOver.stop();
}

bool GstCamera::setResolution(int index)
{
    if (index < 0 || index >= resolutionCount() || m_handOver.onOwnThread())
        return false;
    std::lock_guard<std::mutex> control(m_controlMutex);
    bool open;
    int previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = m_resolutionIndex;
        m_resolutionIndex = index;
        open = m_open;
    }
    if (!open)
        return true;
    // A device changes its size only between streams: the pipeline is made anew.
    stopPipeline();
    m_handOver.expectArrival();
    GstDevice* device = m_find(m_info.key);
    const bool started = device && startPipeline(device);
    if (!started && device) {
        // The size was refused: the picture goes on at the size it had.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_resolutionIndex = previous;
        }
        startPipeline(device);
    }
    if (device)
        gst_object_unref(device);
    return started;
}

void GstCamera::setFrameCallback(VideoFrameCallback cb)
{
    m_handOver.setFrameCallback(cb);
}

void GstCamera::setArrivalCallback(VideoArrivalCallback cb)
{
    m_handOver.setArrivalCallback(cb);
}

bool GstCamera::setColorSpace(int colorSpace)
{
    if (colorSpace != 0 && colorSpace != 1)
        return false;
    // Taken at the next open: the program closes the camera before it changes the stream.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_colorSpace = colorSpace;
    return true;
}

bool GstCamera::startPipeline(GstDevice* device)
{
    Resolution size;
    int colorSpace;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size = m_sizes[std::size_t(m_resolutionIndex)];
        colorSpace = m_colorSpace;
    }
    bool hasRaw = false, hasJpeg = false;
    for (const DeviceFormat& f : m_info.formats)
        if (f.width == size.width && f.height == size.height)
            (f.jpeg ? hasJpeg : hasRaw) = true;
    // 0 asks for the uncompressed stream (sharper), 1 for the compressed one (faster).
    const bool jpeg = colorSpace == 1 ? hasJpeg : !hasRaw;

    m_failed = false;
    GstElement* source = gst_device_create_element(device, nullptr);
    if (!source) {
        qWarning("RezeruDud: camera %s gives no source element", m_info.name.c_str());
        return false;
    }
    GstElement* pipeline = gst_pipeline_new("camera");
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* decoder = jpeg ? gst_element_factory_make("jpegdec", nullptr) : nullptr;
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    const char* method = flipMethod(m_turn);
    GstElement* flip = method ? gst_element_factory_make("videoflip", nullptr) : nullptr;
    GstElement* sink = gst_element_factory_make("appsink", nullptr);

    std::vector<GstElement*> chain{source, filter};
    if (jpeg)
        chain.push_back(decoder);
    chain.push_back(convert);
    if (method)
        chain.push_back(flip);
    chain.push_back(sink);
    if (std::find(chain.begin(), chain.end(), nullptr) != chain.end()) {
        qWarning("RezeruDud: a GStreamer element is missing (gstreamer1.0-plugins-base/-good)");
        for (GstElement* e : chain)
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        gst_object_unref(pipeline);
        return false;
    }
    GstCaps* deviceCaps = gst_caps_new_simple(jpeg ? "image/jpeg" : "video/x-raw", "width", G_TYPE_INT, size.width,
                                              "height", G_TYPE_INT, size.height, nullptr);
    g_object_set(filter, "caps", deviceCaps, nullptr);
    gst_caps_unref(deviceCaps);
    if (method)
        gst_util_set_object_arg(G_OBJECT(flip), "method", method);
    // Eight bits in, eight bits out: dithering adds nothing, and chroma taken as it comes (no
    // filtering) costs a third less CPU at 1080p with no visible change on a page.
    gst_util_set_object_arg(G_OBJECT(convert), "dither", "none");
    gst_util_set_object_arg(G_OBJECT(convert), "chroma-mode", "none");
    // The formats cameras and jpegdec give are taken as they come and converted by the hand-over
    // in the pass that packs them; videoconvert then passes them through and converts only others.
    // videoflip's quarter turn of YUY2 smears its chroma (yellow comes out 14 levels off in
    // green): turned a quarter, it gets the picture as 4:2:0 from videoconvert.
    GstCaps* accepted = gst_caps_from_string(m_turn % 2 ? "video/x-raw, format=(string){ I420, NV12, BGR }"
                                                        : "video/x-raw, format=(string){ YUY2, I420, NV12, BGR }");
    GstAppSink* appsink = GST_APP_SINK(sink);
    gst_app_sink_set_caps(appsink, accepted);
    gst_caps_unref(accepted);
    // Only the newest frame matters to a live view; a late one is dropped, never queued.
    gst_app_sink_set_max_buffers(appsink, 1);
    gst_app_sink_set_drop(appsink, TRUE);
    g_object_set(sink, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &GstCamera::onNewSample;
    gst_app_sink_set_callbacks(appsink, &callbacks, this, nullptr);

    for (GstElement* e : chain)
        gst_bin_add(GST_BIN(pipeline), e);
    bool linked = true;
    for (std::size_t i = 0; i + 1 < chain.size() && linked; ++i)
        linked = gst_element_link(chain[i], chain[i + 1]);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Nothing runs a main loop here: the handler logs the errors and lets no message pile up.
    gst_bus_set_sync_handler(bus, &GstCamera::onBusMessage, this, nullptr);
    gst_object_unref(bus);

    if (!linked || gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qWarning("RezeruDud: camera %s cannot start at %dx%d", m_info.name.c_str(), size.width, size.height);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return false;
    }
    // A device's colour balance is there once it is opened, which the start has done.
    GstColorBalance* balance = nullptr;
    if (GST_IS_COLOR_BALANCE(source))
        balance = GST_COLOR_BALANCE(gst_object_ref(source));
    else if (GST_IS_BIN(source))
        balance = reinterpret_cast<GstColorBalance*>(gst_bin_get_by_interface(GST_BIN(source), GST_TYPE_COLOR_BALANCE));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pipeline = pipeline;
        m_balance = balance;
    }
    qInfo("RezeruDud: camera %s streams %s %dx%d", m_info.name.c_str(), jpeg ? "image/jpeg" : "video/x-raw",
          size.width, size.height);
    readControls();
    return true;
}

void GstCamera::stopPipeline()
{
    GstElement* pipeline;
    GstColorBalance* balance;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pipeline = m_pipeline;
        balance = m_balance;
        m_pipeline = nullptr;
        m_balance = nullptr;
    }
    if (balance)
        gst_object_unref(balance);
    if (pipeline) {
        // Returns once the streaming threads have stopped: no sample arrives after this.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
}

GstFlowReturn GstCamera::onNewSample(GstAppSink* sink, gpointer self)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    auto held = std::make_shared<MappedSample>();
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // Plane offsets and strides come from the buffer's video meta or the video info: rows are padded.
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        || !gst_video_frame_map(&held->frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    held->mapped = true;
    held->sample = sample;
    SourceFrame frame;
    switch (GST_VIDEO_FRAME_FORMAT(&held->frame)) {
    case GST_VIDEO_FORMAT_YUY2: frame.format = PixelFormat::YUY2; break;
    case GST_VIDEO_FORMAT_I420: frame.format = PixelFormat::I420; break;
    case GST_VIDEO_FORMAT_NV12: frame.format = PixelFormat::NV12; break;
    case GST_VIDEO_FORMAT_BGR: frame.format = PixelFormat::BGR; break;
    default: return GST_FLOW_OK;
    }
    // As the caps say, as videoconvert reads them; where they say nothing the video info holds
    // GStreamer's defaults (BT.601 for SD, BT.709 for HD; JPEG's full range from jpegdec).
    const GstVideoColorimetry& colour = info.colorimetry;
    frame.matrix.fullRange = colour.range == GST_VIDEO_COLOR_RANGE_0_255;
    gdouble kr, kb;
    if (gst_video_color_matrix_get_Kr_Kb(colour.matrix, &kr, &kb)) {
        frame.matrix.kr = kr;
        frame.matrix.kb = kb;
    }
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&held->frame) && p < 3; ++p) {
        frame.planes[p] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&held->frame, p));
        frame.strides[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&held->frame, p);
    }
    frame.width = GST_VIDEO_FRAME_WIDTH(&held->frame);
    frame.height = GST_VIDEO_FRAME_HEIGHT(&held->frame);
    frame.owner = std::move(held);
    static_cast<GstCamera*>(self)->m_handOver.post(std::move(frame));
    return GST_FLOW_OK;
}

GstBusSyncReply GstCamera::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        // No lock: the name never changes, and a property call holding the lock may be what
        // posted this error on its own thread.
        auto* camera = static_cast<GstCamera*>(self);
        camera->m_failed = true;
        const std::string& name = camera->m_info.name;
        // Frames stop; the camera stays open until the program closes it.
        qWarning("RezeruDud: camera %s stopped: %s (%s)", name.c_str(), error ? error->message : "",
                 debug ? debug : "");
        g_clear_error(&error);
        g_free(debug);
    }
    // Dropped, the message is ours to unref; it holds the element that posted it, and with it
    // the whole pipeline.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

int GstCamera::controlIndex(int property)
{
    return property == VideoProcAmp_Brightness ? 0 : property == VideoProcAmp_Contrast ? 1 : -1;
}

// Under m_mutex.
GstColorBalanceChannel* GstCamera::channel(int control) const
{
    if (!m_balance)
        return nullptr;
    for (const GList* l = gst_color_balance_list_channels(m_balance); l; l = l->next) {
        auto* ch = static_cast<GstColorBalanceChannel*>(l->data);
        if (ch->label && upper(ch->label).find(kControlLabels[control]) != std::string::npos)
            return ch;
    }
    return nullptr;
}

// Brightness and contrast through the colour balance of the element that streams: it works for
// whatever the device is (v4l2src, pipewiresrc, ...) through the stream's own handle. The V4L2
// controls fill in what it leaves out: the true default, and values while the camera is closed.
void GstCamera::readControls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int c = 0; c < 2; ++c) {
        Control& ctl = m_controls[c];
        GstColorBalanceChannel* ch = channel(c);
        if (!ch)
            continue;
        if (ctl.pending)
            gst_color_balance_set_value(m_balance, ch, std::clamp(ctl.value, ch->min_value, ch->max_value));
        ctl.pending = false;
        const bool first = !ctl.known;
        ctl.known = true;
        ctl.min = ch->min_value;
        ctl.max = ch->max_value;
        ctl.value = gst_color_balance_get_value(m_balance, ch);
        V4l2Control v4l2;
        if (queryV4l2Control(m_info.path, kControlIds[c], &v4l2))
            ctl.def = v4l2.def;
        else if (first)
            // The value the device starts with is the best default there is without V4L2.
            ctl.def = ctl.value;
    }
}

int GstCamera::procAmp(int property, int query) const
{
    if (property == VideoProcAmp_Mode) {
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (query) {
        case VideoProcAmp_Min: return kModeRange.min;
        case VideoProcAmp_Max: return kModeRange.max;
        case VideoProcAmp_Default: return kModeRange.def;
        case VideoProcAmp_Current: return m_mode;
        default: return 0;
        }
    }
    const int c = controlIndex(property);
    if (c < 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    Control ctl = m_controls[c];
    if (GstColorBalanceChannel* ch = channel(c)) {
        ctl.value = gst_color_balance_get_value(m_balance, ch);
    } else {
        V4l2Control v4l2;
        if (queryV4l2Control(m_info.path, kControlIds[c], &v4l2))
            ctl = {true, v4l2.min, v4l2.max, v4l2.def, v4l2.value, false};
    }
    if (!ctl.known)
        return 0;
    switch (query) {
    case VideoProcAmp_Min: return ctl.min;
    case VideoProcAmp_Max: return ctl.max;
    case VideoProcAmp_Default: return ctl.def;
    case VideoProcAmp_Current: return ctl.value;
    default: return 0;
    }
}

bool GstCamera::setProcAmp(int property, int value)
{
    if (property == VideoProcAmp_Mode) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mode = std::clamp(value, kModeRange.min, kModeRange.max);
        return true;
    }
    const int c = controlIndex(property);
    if (c < 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    Control& ctl = m_controls[c];
    if (GstColorBalanceChannel* ch = channel(c)) {
        ctl.value = std::clamp(value, ch->min_value, ch->max_value);
        gst_color_balance_set_value(m_balance, ch, ctl.value);
        return true;
    }
    if (setV4l2Control(m_info.path, kControlIds[c], value))
        return true;
    if (!ctl.known)
        return false;
    // Closed, and no device file to take it: the next open applies it.
    ctl.value = std::clamp(value, ctl.min, ctl.max);
    ctl.pending = true;
    return true;
}

// Focus only through V4L2: GStreamer's interfaces have no focus control.
bool GstCamera::cameraProp(int property, int* min, int* max, int* value, bool* flag) const
{
    V4l2Control focus;
    if (property != CameraControl_Focus || !queryV4l2Control(m_info.path, V4L2_CID_FOCUS_ABSOLUTE, &focus))
        return false;
    V4l2Control autoFocus;
    if (min)
        *min = focus.min;
    if (max)
        *max = focus.max;
    if (value)
        *value = focus.value;
    if (flag)
        *flag = queryV4l2Control(m_info.path, V4L2_CID_FOCUS_AUTO, &autoFocus) && autoFocus.value != 0;
    return true;
}

// flag false: focus by hand at value; flag true: the camera focuses by itself where it can.
bool GstCamera::setCameraProp(int property, int value, bool flag)
{
    if (property != CameraControl_Focus)
        return false;
    V4l2Control autoFocus;
    const bool hasAuto = queryV4l2Control(m_info.path, V4L2_CID_FOCUS_AUTO, &autoFocus);
    if (flag && hasAuto)
        return setV4l2Control(m_info.path, V4L2_CID_FOCUS_AUTO, 1);
    if (hasAuto)
        setV4l2Control(m_info.path, V4L2_CID_FOCUS_AUTO, 0);
    return setV4l2Control(m_info.path, V4L2_CID_FOCUS_ABSOLUTE, value);
}

} // namespace rezerudud
