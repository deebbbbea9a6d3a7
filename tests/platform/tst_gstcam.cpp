// The camera library on real devices, through GStreamer: driven through its entry points as the
// program drives it, on cameras and a microphone of a test device provider (fakecamera.h).

#include "camera/rezerududapi.h"
#include "fakecamera.h"

#include <QCoreApplication>
#include <QImage>
#include <QLibrary>
#include <QtTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <mutex>
#include <set>

namespace {

RezeruDudApi g_api;

// What the library's callbacks saw; they run on the library's thread.
struct Sink {
    std::atomic<int> frames{0};
    std::atomic<int> arrivals{0};
    std::atomic<bool> badSize{false};
    std::atomic<bool> closeInCallback{false};
    std::atomic<int> callbacksAfterClose{0};
    std::atomic<bool> closed{false};
    std::mutex mutex;
    QByteArray last;
    QSize size;
    std::set<std::pair<int, int>> sizes;

    void reset()
    {
        frames = 0;
        arrivals = 0;
        badSize = false;
        closeInCallback = false;
        callbacksAfterClose = 0;
        closed = false;
        std::lock_guard<std::mutex> lock(mutex);
        last.clear();
        size = {};
        sizes.clear();
    }
    // The last frame turned upright.
    QImage image()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (last.isEmpty())
            return {};
        return QImage(reinterpret_cast<const uchar*>(last.constData()), size.width(), size.height(),
                      size.width() * 3, QImage::Format_BGR888)
            .mirrored(false, true);
    }
    bool seen(QSize s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sizes.count({s.width(), s.height()}) > 0;
    }
};
Sink g_sink;

void onFrame(unsigned char* data, int width, int height, int size)
{
    if (g_sink.closed)
        ++g_sink.callbacksAfterClose;
    if (size != width * height * 3)
        g_sink.badSize = true;
    {
        std::lock_guard<std::mutex> lock(g_sink.mutex);
        g_sink.last = QByteArray(reinterpret_cast<const char*>(data), size);
        g_sink.size = QSize(width, height);
        g_sink.sizes.insert({width, height});
    }
    ++g_sink.frames;
    if (g_sink.closeInCallback && !g_sink.closed) {
        g_api.fnCloseCamera(0);
        g_sink.closed = true;
    }
}

void onArrival()
{
    ++g_sink.arrivals;
}

// The library's log lines, so that a test can see what it said. A std::mutex: the lines come
// from GStreamer's threads too, and ThreadSanitizer sees no ordering through QMutex.
std::mutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

void logHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log << text;
    }
    g_previousHandler(type, context, text);
}

bool logged(const QString& part)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return std::any_of(g_log.begin(), g_log.end(), [&](const QString& line) { return line.contains(part); });
}

bool framesAfter(int count, int more = 3)
{
    return QTest::qWaitFor([&] { return g_sink.frames >= count + more; }, 20000);
}

// The smpte bars across the top of the picture, left to right.
const QColor kBars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};

// Empty when the bars are where they belong; else what is wrong.
QString barsProblem(const QImage& image, int tolerance)
{
    if (image.isNull())
        return "no frame";
    for (int i = 0; i < 7; ++i) {
        const QPoint at((2 * i + 1) * image.width() / 14, image.height() / 4);
        const QColor c = image.pixelColor(at);
        const QColor want = kBars[i];
        if (qAbs(c.red() - want.red()) > tolerance || qAbs(c.green() - want.green()) > tolerance
            || qAbs(c.blue() - want.blue()) > tolerance)
            return QString("bar %1 at (%2, %3) is (%4, %5, %6)")
                .arg(i).arg(at.x()).arg(at.y()).arg(c.red()).arg(c.green()).arg(c.blue());
    }
    return {};
}

double meanGrey(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            sum += grey.constScanLine(y)[x];
    return sum / (grey.width() * grey.height());
}

int greySpread(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    int lo = 255, hi = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            lo = qMin<int>(lo, grey.constScanLine(y)[x]);
            hi = qMax<int>(hi, grey.constScanLine(y)[x]);
        }
    return hi - lo;
}

// One frame of the device at a size, converted by GStreamer's own videoconvert. Into 16 bits a
// channel, where it computes with 16-bit factors (into 8-bit RGB it takes 8-bit ones, which leave
// a saturated yellow 4 levels short), rounded to 8 bits here.
QImage gstreamerConversion(GstDevice* device, QSize size, const char* convertOptions)
{
    const QString text = QString("capsfilter caps=video/x-raw,width=%1,height=%2 ! videoconvert %3 ! "
                                 "appsink name=sink caps=video/x-raw,format=ARGB64")
                             .arg(size.width()).arg(size.height()).arg(convertOptions);
    GstElement* tail = gst_parse_bin_from_description(qPrintable(text), TRUE, nullptr);
    GstElement* source = gst_device_create_element(device, nullptr);
    GstElement* pipeline = gst_pipeline_new(nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, tail, nullptr);
    QImage image;
    if (gst_element_link(source, tail) && gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(tail), "sink");
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 20 * GST_SECOND);
        GstVideoInfo info;
        GstVideoFrame frame;
        if (sample && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
            && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            image = QImage(info.width, info.height, QImage::Format_RGB888);
            const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            for (int y = 0; y < info.height; ++y) {
                const auto* in = reinterpret_cast<const uint16_t*>(data + y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
                uchar* out = image.scanLine(y);
                for (int x = 0; x < info.width * 4; ++x)
                    if (x % 4)
                        *out++ = uchar((in[x] + 128) / 257);
            }
            gst_video_frame_unmap(&frame);
        }
        if (sample)
            gst_sample_unref(sample);
        gst_object_unref(sink);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return image;
}

// The largest difference of a channel between two pictures of the same size, and where. The
// bottom right of the smpte picture is left out: it is noise, different in every frame. So are
// the two pixels each side of where the colour changes along a row: there a pixel takes its
// chroma from the next bar, which comes out of the colour space, and each conversion clips it
// in its own way.
int largestDifference(const QImage& a, const QImage& b, QString* where)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < (y < a.height() * 3 / 4 ? a.width() : a.width() * 5 / 7); ++x) {
            if (b.pixel(qMax(x - 2, 0), y) != b.pixel(qMin(x + 2, b.width() - 1), y))
                continue;
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            const int d = qMax(qAbs(p.red() - q.red()), qMax(qAbs(p.green() - q.green()), qAbs(p.blue() - q.blue())));
            if (d > worst) {
                worst = d;
                *where = QString("(%1, %2): (%3, %4, %5) against (%6, %7, %8)")
                             .arg(x).arg(y).arg(p.red()).arg(p.green()).arg(p.blue())
                             .arg(q.red()).arg(q.green()).arg(q.blue());
            }
        }
    return worst;
}

const fakecamera::CameraSpec kMainCamera{"A 文档摄像头 USB", {{320, 240}, {640, 480}, {160, 120}}, true, true, false};

} // namespace

class TstGstcam : public QObject {
    Q_OBJECT

    void startCamera(int camera);
    int indexOf(const char* name);

    GstDevice* m_camera = nullptr;
    GstDevice* m_microphone = nullptr;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsCameraAndMicrophoneByName();
    void resolutionsAreDistinctLargestFirst();
    void framesHaveTheSizeRightWayUpAndTrueColours_data();
    void framesHaveTheSizeRightWayUpAndTrueColours();
    void everyRawFormatHasTrueColours_data();
    void everyRawFormatHasTrueColours();
    void newCameraOpensOnTheHighSpeedStream();
    void resolutionChangeWhileStreamingArrivesAgain();
    void brightnessAndContrastChangeTheFrames();
    void turnTurnsEveryFrame_data();
    void turnTurnsEveryFrame();
    void cameraAddedShowsWhileAnotherStreams();
    void unpluggedWhileStreamingStopsAndComesBack();
    void camerasKeepTheirNumbersWhileOneIsOpen();
    void microphonesFollowTheDevices();
    void badCameraNumbersAreIgnored_data();
    void badCameraNumbersAreIgnored();
    void callsInAnyOrder();
    void closeInsideCallbackOnlyStops();
    void cameraGoneBetweenListingAndOpening();
    void deviceRefusingEverySizeDeliversNothing();
    void oddSizedFramesArePacked_data();
    void oddSizedFramesArePacked();
    void closedCameraLetsGoOfItsPipeline_data();
    void closedCameraLetsGoOfItsPipeline();
    void listingLetsGoOfTheDevices();
    void goneCameraBackBeforeItIsClosedStreamsAgain_data();
    void goneCameraBackBeforeItIsClosedStreamsAgain();
    void refusedSizeLeavesTheCameraAtItsSize();
    void camerasAreNumberedByDeviceFile();
    void rawFramesHaveGStreamersColours_data();
    void rawFramesHaveGStreamersColours();
};

void TstGstcam::startCamera(int camera)
{
    QCOMPARE(g_api.fnOpenCamera(camera, 0), 1);
    g_api.fnSetVideoCB(camera, onFrame);
    g_api.fnSetVideoArrivalCB(camera, onArrival);
}

int TstGstcam::indexOf(const char* name)
{
    for (int i = 0; i < g_api.fnGetCameraCount(); ++i)
        if (qstrcmp(g_api.fnGetDevName(i), name) == 0)
            return i;
    return -1;
}

void TstGstcam::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(logHandler);
    qputenv("REZERUDUD_CAMERA", "real");
    qunsetenv("REZERUDUD_TURN");
    gst_init(nullptr, nullptr);
    fakecamera::registerProvider();
    m_camera = fakecamera::addCamera(kMainCamera);
    m_microphone = fakecamera::addMicrophone("alsa_input.usb-Test_Mic-00.mono-fallback", "USB 麦克风");

    static QLibrary lib(QCoreApplication::applicationDirPath() + "/libRezeruDud.so");
    QVERIFY2(lib.load(), qPrintable(lib.errorString()));
#define RESOLVE(name)                                                                  \
    g_api.name = reinterpret_cast<decltype(g_api.name)>(lib.resolve(#name));           \
    QVERIFY2(g_api.name, #name)
    RESOLVE(fnInit);
    RESOLVE(fnGetCameraCount);
    RESOLVE(fnOpenCamera);
    RESOLVE(fnCloseCamera);
    RESOLVE(fnGetDevName);
    RESOLVE(fnSetVideoCB);
    RESOLVE(fnGetResCount);
    RESOLVE(fnGetResWidth);
    RESOLVE(fnGetResHeight);
    RESOLVE(fnSetResolution);
    RESOLVE(fnGetMicrophoneCount);
    RESOLVE(fnGetMicrophoneName);
    RESOLVE(fnGetCameraProp);
    RESOLVE(fnSetCameraProp);
    RESOLVE(fnGetVideoProcAmp);
    RESOLVE(fnSetVideoProcAmp);
    RESOLVE(fnSetVideoArrivalCB);
    RESOLVE(fnSetDefaultColorSpace);
#undef RESOLVE
    g_api.fnInit();
}

void TstGstcam::init()
{
    g_sink.reset();
    fakecamera::removeAll();
    fakecamera::add(m_camera);
    fakecamera::add(m_microphone);
    QCOMPARE(g_api.fnGetCameraCount(), 1);
    g_api.fnSetDefaultColorSpace(0, 0);
    g_api.fnSetResolution(0, 0);
}

void TstGstcam::cleanup()
{
    for (int i = 0; i < g_api.fnGetCameraCount(); ++i)
        g_api.fnCloseCamera(i);
}

void TstGstcam::listsCameraAndMicrophoneByName()
{
    QCOMPARE(g_api.fnGetCameraCount(), 1);
    QCOMPARE(QString::fromUtf8(g_api.fnGetDevName(0)), QString::fromUtf8(kMainCamera.name.c_str()));
    QCOMPARE(g_api.fnGetMicrophoneCount(), 1);
    // The name ffmpeg's PulseAudio input takes, not the description.
    QCOMPARE(QByteArray(g_api.fnGetMicrophoneName(0)), QByteArray("alsa_input.usb-Test_Mic-00.mono-fallback"));
}

void TstGstcam::resolutionsAreDistinctLargestFirst()
{
    // Raw and JPEG offer the same three sizes: each is listed once.
    QCOMPARE(g_api.fnGetResCount(0), 3);
    const QSize expected[] = {{640, 480}, {320, 240}, {160, 120}};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QSize(g_api.fnGetResWidth(0, i), g_api.fnGetResHeight(0, i)), expected[i]);
}

void TstGstcam::framesHaveTheSizeRightWayUpAndTrueColours_data()
{
    QTest::addColumn<int>("colourSpace");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("stream");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("high definition, first size") << 0 << 0 << QSize(640, 480) << "video/x-raw 640x480" << 8;
    QTest::newRow("high definition, second size") << 0 << 1 << QSize(320, 240) << "video/x-raw 320x240" << 8;
    QTest::newRow("high speed, first size") << 1 << 0 << QSize(640, 480) << "image/jpeg 640x480" << 40;
    QTest::newRow("high speed, smallest size") << 1 << 2 << QSize(160, 120) << "image/jpeg 160x120" << 40;
}

void TstGstcam::framesHaveTheSizeRightWayUpAndTrueColours()
{
    QFETCH(int, colourSpace);
    QFETCH(int, resolution);
    QFETCH(QSize, size);
    QFETCH(QString, stream);
    QFETCH(int, tolerance);
    g_api.fnSetDefaultColorSpace(0, colourSpace);
    g_api.fnSetResolution(0, resolution);
    startCamera(0);
    QVERIFY(framesAfter(0));
    QCOMPARE(g_sink.arrivals.load(), 1);
    QVERIFY(!g_sink.badSize);
    QVERIFY(logged("streams " + stream));
    const QImage image = g_sink.image();
    QCOMPARE(image.size(), size);
    const QString problem = barsProblem(image, tolerance);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TstGstcam::everyRawFormatHasTrueColours_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("tolerance");
    // The formats converted straight into the frame, and ones that videoconvert has to turn first.
    for (const char* format : {"YUY2", "I420", "NV12", "BGR", "UYVY", "RGBx"})
        QTest::newRow(format) << QString(format) << QSize(320, 240) << 8;
    // High definition: the picture's colours are BT.709, not BT.601 (read as BT.601, yellow's
    // blue comes out near 12 and its red near 252).
    QTest::newRow("YUY2 1280x720") << "YUY2" << QSize(1280, 720) << 8;
    QTest::newRow("NV12 1280x720") << "NV12" << QSize(1280, 720) << 8;
}

void TstGstcam::everyRawFormatHasTrueColours()
{
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QFETCH(int, tolerance);
    fakecamera::CameraSpec offer{"F 格式", {size}, true, false, false};
    offer.rawFormat = format.toStdString();
    GstDevice* camera = fakecamera::addCamera(offer);
    const int index = indexOf("F 格式");
    QVERIFY(index >= 0);
    startCamera(index);
    QVERIFY(framesAfter(0));
    g_api.fnCloseCamera(index);
    fakecamera::remove(camera);
    QVERIFY(!g_sink.badSize);
    const QImage image = g_sink.image();
    QCOMPARE(image.size(), size);
    const QString problem = barsProblem(image, tolerance);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TstGstcam::newCameraOpensOnTheHighSpeedStream()
{
    // As the settings page shows at start: 高速, the compressed stream.
    GstDevice* fresh = fakecamera::addCamera({"E 新摄像头", {{240, 180}}, true, true, false});
    const int index = indexOf("E 新摄像头");
    QVERIFY(index >= 0);
    startCamera(index);
    QVERIFY(framesAfter(0));
    g_api.fnCloseCamera(index);
    fakecamera::remove(fresh);
    QVERIFY(logged("camera E 新摄像头 streams image/jpeg 240x180"));
}

void TstGstcam::resolutionChangeWhileStreamingArrivesAgain()
{
    startCamera(0);
    QVERIFY(framesAfter(0));
    QCOMPARE(g_sink.arrivals.load(), 1);
    QCOMPARE(g_api.fnSetResolution(0, 2), 1);
    QTRY_COMPARE_WITH_TIMEOUT(g_sink.arrivals.load(), 2, 20000);
    const int before = g_sink.frames;
    QVERIFY(framesAfter(before));
    QCOMPARE(g_sink.image().size(), QSize(160, 120));
    QVERIFY(barsProblem(g_sink.image(), 8).isEmpty());
}

void TstGstcam::brightnessAndContrastChangeTheFrames()
{
    startCamera(0);
    QVERIFY(framesAfter(0));
    // The colour balance's own range; its value at the start is the default.
    for (int property : {VideoProcAmp_Brightness, VideoProcAmp_Contrast}) {
        QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Min), -1000);
        QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Max), 1000);
        QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Default), 0);
        QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Current), 0);
    }
    const double plainMean = meanGrey(g_sink.image());
    const int plainSpread = greySpread(g_sink.image());

    QCOMPARE(g_api.fnSetVideoProcAmp(0, VideoProcAmp_Brightness, 500, 0), 1);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, VideoProcAmp_Brightness, VideoProcAmp_Current), 500);
    QVERIFY(framesAfter(g_sink.frames));
    const double brighterMean = meanGrey(g_sink.image());
    QVERIFY2(brighterMean > plainMean + 40, qPrintable(QString("%1 -> %2").arg(plainMean).arg(brighterMean)));

    QCOMPARE(g_api.fnSetVideoProcAmp(0, VideoProcAmp_Brightness, 0, 0), 1);
    // Out of range is held at the limit.
    QCOMPARE(g_api.fnSetVideoProcAmp(0, VideoProcAmp_Contrast, -5000, 0), 1);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, VideoProcAmp_Contrast, VideoProcAmp_Current), -1000);
    QVERIFY(framesAfter(g_sink.frames));
    const int flatSpread = greySpread(g_sink.image());
    QVERIFY2(flatSpread < plainSpread / 2, qPrintable(QString("%1 -> %2").arg(plainSpread).arg(flatSpread)));

    // A value set stays with the camera across a close and an open.
    g_api.fnCloseCamera(0);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, VideoProcAmp_Contrast, VideoProcAmp_Current), -1000);
    g_api.fnSetVideoProcAmp(0, VideoProcAmp_Contrast, 0, 0);
    startCamera(0);
    QVERIFY(framesAfter(g_sink.frames));
    QCOMPARE(g_api.fnGetVideoProcAmp(0, VideoProcAmp_Contrast, VideoProcAmp_Current), 0);
    QVERIFY(greySpread(g_sink.image()) > plainSpread * 3 / 4);
}

void TstGstcam::turnTurnsEveryFrame_data()
{
    QTest::addColumn<QByteArray>("turn");
    QTest::addColumn<QSize>("size");
    // Where the picture's top-left corner (the white bar) lands.
    QTest::addColumn<QPointF>("white");
    // 1: the JPEG stream a new camera starts with (decoded to I420); 0: the raw YUY2 one.
    QTest::addColumn<int>("colourSpace");
    QTest::newRow("0") << QByteArray("0") << QSize(640, 480) << QPointF(0.05, 0.1) << 1;
    QTest::newRow("90") << QByteArray("90") << QSize(480, 640) << QPointF(0.9, 0.05) << 1;
    QTest::newRow("180") << QByteArray("180") << QSize(640, 480) << QPointF(0.95, 0.9) << 1;
    QTest::newRow("270") << QByteArray("270") << QSize(480, 640) << QPointF(0.1, 0.95) << 1;
    QTest::newRow("90 raw") << QByteArray("90") << QSize(480, 640) << QPointF(0.9, 0.05) << 0;
    QTest::newRow("180 raw") << QByteArray("180") << QSize(640, 480) << QPointF(0.95, 0.9) << 0;
    QTest::newRow("270 raw") << QByteArray("270") << QSize(480, 640) << QPointF(0.1, 0.95) << 0;
}

void TstGstcam::turnTurnsEveryFrame()
{
    QFETCH(QByteArray, turn);
    QFETCH(QSize, size);
    QFETCH(QPointF, white);
    QFETCH(int, colourSpace);
    qputenv("REZERUDUD_TURN", turn);
    g_api.fnInit();
    qunsetenv("REZERUDUD_TURN");
    g_api.fnSetDefaultColorSpace(0, colourSpace);
    QCOMPARE(QSize(g_api.fnGetResWidth(0, 0), g_api.fnGetResHeight(0, 0)), size);
    startCamera(0);
    QVERIFY(framesAfter(0));
    const QImage image = g_sink.image();
    g_api.fnCloseCamera(0);
    g_api.fnInit();
    QCOMPARE(image.size(), size);
    const QColor c = image.pixelColor(int(white.x() * size.width()), int(white.y() * size.height()));
    // Near white; the rest of the bars are where they belong once the picture is turned back.
    QVERIFY2(c.red() > 200 && c.green() > 200 && c.blue() > 200, qPrintable(QVariant(c).toString()));
    QTransform back;
    back.rotate(-turn.toInt());
    const QString problem = barsProblem(image.transformed(back), colourSpace == 1 ? 40 : 8);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TstGstcam::cameraAddedShowsWhileAnotherStreams()
{
    startCamera(0);
    QVERIFY(framesAfter(0));
    GstDevice* second = fakecamera::addCamera({"B 第二个摄像头", {{200, 150}}, true, false, false});
    QCOMPARE(g_api.fnGetCameraCount(), 2);
    QCOMPARE(QString::fromUtf8(g_api.fnGetDevName(1)), QString::fromUtf8("B 第二个摄像头"));
    QCOMPARE(g_api.fnGetResCount(1), 1);
    // The first camera kept its object: it streams on.
    QVERIFY(framesAfter(g_sink.frames));
    QVERIFY(g_sink.seen({640, 480}));
    startCamera(1);
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.seen({200, 150}), 20000);
    g_api.fnCloseCamera(1);
    fakecamera::remove(second);
    QCOMPARE(g_api.fnGetCameraCount(), 1);
}

void TstGstcam::unpluggedWhileStreamingStopsAndComesBack()
{
    startCamera(0);
    QVERIFY(framesAfter(0));
    fakecamera::unplug(m_camera);
    QTRY_VERIFY_WITH_TIMEOUT(logged("stopped: Device was unplugged"), 20000);
    // Closing after the loss returns, and opening again fails cleanly while it is away.
    QCOMPARE(g_api.fnCloseCamera(0), 1);
    const int framesWhenClosed = g_sink.frames;
    QCOMPARE(g_api.fnOpenCamera(0, 0), 0);
    QVERIFY(logged("is gone"));
    QCOMPARE(g_api.fnGetCameraCount(), 0);
    QCOMPARE(g_sink.frames.load(), framesWhenClosed);

    fakecamera::add(m_camera);
    QCOMPARE(g_api.fnGetCameraCount(), 1);
    startCamera(0);
    QVERIFY(framesAfter(framesWhenClosed));
    // Back as a new camera, on the JPEG stream it starts with.
    QVERIFY(barsProblem(g_sink.image(), 40).isEmpty());
}

void TstGstcam::camerasKeepTheirNumbersWhileOneIsOpen()
{
    startCamera(0);
    QVERIFY(framesAfter(0));
    // Sorts before the open camera by name, yet comes after it: the program holds camera 0.
    GstDevice* early = fakecamera::addCamera({"0 后插的摄像头", {{200, 150}}, true, false, false});
    QCOMPARE(g_api.fnGetCameraCount(), 2);
    QCOMPARE(indexOf(kMainCamera.name.c_str()), 0);
    QCOMPARE(indexOf("0 后插的摄像头"), 1);

    // The first one goes while the second streams: the second keeps its number.
    g_api.fnCloseCamera(0);
    startCamera(1);
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.seen({200, 150}), 20000);
    fakecamera::remove(m_camera);
    QCOMPARE(g_api.fnGetCameraCount(), 2);
    QCOMPARE(indexOf("0 后插的摄像头"), 1);
    QCOMPARE(g_api.fnOpenCamera(0, 0), 0);
    // It comes back to its own number.
    fakecamera::add(m_camera);
    QCOMPARE(g_api.fnGetCameraCount(), 2);
    QCOMPARE(indexOf(kMainCamera.name.c_str()), 0);
    QCOMPARE(indexOf("0 后插的摄像头"), 1);

    // Gone again, with nothing open after it: the gap closes.
    fakecamera::remove(m_camera);
    g_api.fnCloseCamera(1);
    QCOMPARE(g_api.fnGetCameraCount(), 1);
    QCOMPARE(indexOf("0 后插的摄像头"), 0);
    fakecamera::remove(early);
}

void TstGstcam::microphonesFollowTheDevices()
{
    GstDevice* second = fakecamera::addMicrophone("alsa_input.pci-0000_00_1f.3.analog-stereo", "内置麦克风");
    QCOMPARE(g_api.fnGetMicrophoneCount(), 2);
    QStringList names{g_api.fnGetMicrophoneName(0), g_api.fnGetMicrophoneName(1)};
    names.sort();
    QCOMPARE(names, QStringList({"alsa_input.pci-0000_00_1f.3.analog-stereo",
                                 "alsa_input.usb-Test_Mic-00.mono-fallback"}));
    // An audio source ffmpeg's PulseAudio input cannot open (an ALSA device of GStreamer's own
    // provider) is not offered: recording with it would fail.
    GstDevice* alsa = fakecamera::addMicrophone("", "HDA Intel PCH: ALC3246 Analog (hw:0,0)", "alsa-proplist");
    QCOMPARE(g_api.fnGetMicrophoneCount(), 2);
    QCOMPARE(QStringList({g_api.fnGetMicrophoneName(0), g_api.fnGetMicrophoneName(1)}).filter("hw:0,0"),
             QStringList());
    fakecamera::remove(alsa);
    const char* kept = g_api.fnGetMicrophoneName(0);
    fakecamera::remove(second);
    QCOMPARE(g_api.fnGetMicrophoneCount(), 1);
    // A name handed out before stays readable.
    QVERIFY(QByteArray(kept).startsWith("alsa_input."));
    QCOMPARE(QByteArray(g_api.fnGetMicrophoneName(1)), QByteArray());
}

void TstGstcam::badCameraNumbersAreIgnored_data()
{
    QTest::addColumn<int>("camera");
    QTest::newRow("negative") << -1;
    QTest::newRow("one past the last") << 1;
    QTest::newRow("far out") << 1000;
}

void TstGstcam::badCameraNumbersAreIgnored()
{
    QFETCH(int, camera);
    int value = 7;
    bool flag = false;
    QCOMPARE(g_api.fnOpenCamera(camera, 0), 0);
    QCOMPARE(g_api.fnCloseCamera(camera), 0);
    QCOMPARE(QByteArray(g_api.fnGetDevName(camera)), QByteArray());
    QCOMPARE(g_api.fnGetResCount(camera), 0);
    QCOMPARE(g_api.fnGetResWidth(camera, 0), 0);
    QCOMPARE(g_api.fnSetResolution(camera, 0), 0);
    QCOMPARE(g_api.fnGetVideoProcAmp(camera, VideoProcAmp_Brightness, VideoProcAmp_Max), 0);
    QCOMPARE(g_api.fnSetVideoProcAmp(camera, VideoProcAmp_Brightness, 1, 0), 0);
    QCOMPARE(g_api.fnGetCameraProp(camera, nullptr, nullptr, &value, &flag, CameraControl_Focus), 0);
    QCOMPARE(value, 7);
    QCOMPARE(g_api.fnSetDefaultColorSpace(camera, 1), 0);
    QCOMPARE(g_api.fnGetMicrophoneName(camera < 0 ? camera : camera + 1), "");
    // Numbers a camera does not have, on a real camera.
    QCOMPARE(g_api.fnSetResolution(0, 3), 0);
    QCOMPARE(g_api.fnSetDefaultColorSpace(0, 2), 0);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, 9, VideoProcAmp_Current), 0);
    // No focus without the device's own controls.
    QCOMPARE(g_api.fnGetCameraProp(0, nullptr, nullptr, &value, &flag, CameraControl_Focus), 0);
}

void TstGstcam::callsInAnyOrder()
{
    QCOMPARE(g_api.fnCloseCamera(0), 1);
    // Callbacks set before the open are kept; a second open changes nothing.
    g_api.fnSetVideoCB(0, onFrame);
    g_api.fnSetVideoArrivalCB(0, onArrival);
    QCOMPARE(g_api.fnOpenCamera(0, 0), 1);
    QCOMPARE(g_api.fnOpenCamera(0, 0), 1);
    QVERIFY(framesAfter(0));
    QCOMPARE(g_sink.arrivals.load(), 1);
    QCOMPARE(g_api.fnCloseCamera(0), 1);
    QCOMPARE(g_api.fnCloseCamera(0), 1);
    const int frames = g_sink.frames;
    QCOMPARE(g_api.fnSetResolution(0, 1), 1);
    QCOMPARE(g_sink.frames.load(), frames);
    // The mode property is kept, in its range.
    QCOMPARE(g_api.fnSetVideoProcAmp(0, VideoProcAmp_Mode, 0, 0), 1);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, VideoProcAmp_Mode, VideoProcAmp_Current), 0);
    const int modeDefault = g_api.fnGetVideoProcAmp(0, VideoProcAmp_Mode, VideoProcAmp_Default);
    QCOMPARE(g_api.fnSetVideoProcAmp(0, VideoProcAmp_Mode, modeDefault, 0), 1);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, VideoProcAmp_Mode, VideoProcAmp_Current), modeDefault);
    startCamera(0);
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.seen({320, 240}), 20000);
    QCOMPARE(g_sink.arrivals.load(), 2);
}

void TstGstcam::closeInsideCallbackOnlyStops()
{
    g_sink.closeInCallback = true;
    startCamera(0);
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.closed.load(), 20000);
    // The next open finds the camera closed and starts it again.
    g_sink.closeInCallback = false;
    const int frames = g_sink.frames;
    startCamera(0);
    QVERIFY(framesAfter(frames));
    g_api.fnCloseCamera(0);
    QCOMPARE(g_sink.callbacksAfterClose.load(), g_sink.frames - frames);
}

void TstGstcam::cameraGoneBetweenListingAndOpening()
{
    fakecamera::remove(m_camera);
    QCOMPARE(g_api.fnOpenCamera(0, 0), 0);
    QVERIFY(logged("camera A 文档摄像头 USB is gone"));
    QCOMPARE(g_api.fnCloseCamera(0), 1);
    QCOMPARE(g_api.fnGetCameraCount(), 0);
}

void TstGstcam::deviceRefusingEverySizeDeliversNothing()
{
    GstDevice* refusing = fakecamera::addCamera({"C 坏摄像头", {{640, 480}}, true, false, true});
    const int index = indexOf("C 坏摄像头");
    QVERIFY(index >= 0);
    g_api.fnSetVideoCB(index, onFrame);
    g_api.fnSetVideoArrivalCB(index, onArrival);
    // Refused when the pipeline is linked (the open fails), or once it streams (an error).
    if (g_api.fnOpenCamera(index, 0) == 1)
        QTRY_VERIFY_WITH_TIMEOUT(logged("camera C 坏摄像头 stopped"), 20000);
    else
        QVERIFY(logged("camera C 坏摄像头 cannot start at 640x480"));
    QCOMPARE(g_api.fnCloseCamera(index), 1);
    QCOMPARE(g_sink.frames.load(), 0);
    QCOMPARE(g_sink.arrivals.load(), 0);
    fakecamera::remove(refusing);
}

void TstGstcam::oddSizedFramesArePacked_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("jpeg");
    QTest::addColumn<QString>("format");
    QTest::newRow("raw 161x121") << QSize(161, 121) << false << "YUY2";
    QTest::newRow("raw 75x33") << QSize(75, 33) << false << "YUY2";
    QTest::newRow("I420 161x121") << QSize(161, 121) << false << "I420";
    QTest::newRow("NV12 75x33") << QSize(75, 33) << false << "NV12";
    QTest::newRow("BGR 75x33") << QSize(75, 33) << false << "BGR";
    QTest::newRow("jpeg 99x57") << QSize(99, 57) << true << "YUY2";
}

void TstGstcam::oddSizedFramesArePacked()
{
    QFETCH(QSize, size);
    QFETCH(bool, jpeg);
    QFETCH(QString, format);
    fakecamera::CameraSpec offer{"D 奇数尺寸", {size}, !jpeg, jpeg, false};
    offer.rawFormat = format.toStdString();
    GstDevice* odd = fakecamera::addCamera(offer);
    const int index = indexOf("D 奇数尺寸");
    QVERIFY(index >= 0);
    startCamera(index);
    QVERIFY(framesAfter(0));
    g_api.fnCloseCamera(index);
    fakecamera::remove(odd);
    QVERIFY(!g_sink.badSize);
    QCOMPARE(g_sink.image().size(), size);
    const QString problem = barsProblem(g_sink.image(), jpeg ? 48 : 8);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TstGstcam::closedCameraLetsGoOfItsPipeline_data()
{
    QTest::addColumn<QString>("steps");
    QTest::newRow("open and close") << "open";
    QTest::newRow("size changed while streaming") << "open size";
    QTest::newRow("stream switched (close, colour space, open)") << "open switch";
    QTest::newRow("camera errored out") << "open unplug";
    QTest::newRow("closed inside its callback, then opened again") << "callback open";
    QTest::newRow("refusing device") << "refused";
}

// A closed camera keeps nothing of its pipeline: the source element (and the device handle it
// holds) and the pipeline are finalized once the camera is closed, whatever happened before.
void TstGstcam::closedCameraLetsGoOfItsPipeline()
{
    QFETCH(QString, steps);
    QTRY_COMPARE_WITH_TIMEOUT(fakecamera::liveSources(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(fakecamera::livePipelines(), 0, 10000);
    GstDevice* refusing = nullptr;
    int camera = 0;
    for (const QString& step : steps.split(' ')) {
        if (step == "open") {
            startCamera(camera);
            QVERIFY(framesAfter(g_sink.frames));
        } else if (step == "size") {
            QCOMPARE(g_api.fnSetResolution(camera, 2), 1);
            QTRY_VERIFY_WITH_TIMEOUT(g_sink.seen({160, 120}), 20000);
            // The pipeline of the size before is let go while the camera streams on.
            QTRY_COMPARE_WITH_TIMEOUT(fakecamera::liveSources(), 1, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(fakecamera::livePipelines(), 1, 10000);
        } else if (step == "switch") {
            g_api.fnCloseCamera(camera);
            g_api.fnSetDefaultColorSpace(camera, 1);
            startCamera(camera);
            QVERIFY(framesAfter(g_sink.frames));
            QVERIFY(logged("streams image/jpeg 640x480"));
            QTRY_COMPARE_WITH_TIMEOUT(fakecamera::liveSources(), 1, 10000);
        } else if (step == "unplug") {
            fakecamera::unplug(m_camera);
            QTRY_VERIFY_WITH_TIMEOUT(logged("stopped: Device was unplugged"), 20000);
        } else if (step == "callback") {
            g_sink.closeInCallback = true;
            startCamera(camera);
            QTRY_VERIFY_WITH_TIMEOUT(g_sink.closed.load(), 20000);
            g_sink.closeInCallback = false;
        } else if (step == "refused") {
            refusing = fakecamera::addCamera({"C 坏摄像头", {{640, 480}}, true, false, true});
            camera = indexOf("C 坏摄像头");
            QVERIFY(camera >= 0);
            if (g_api.fnOpenCamera(camera, 0) == 1)
                QTRY_VERIFY_WITH_TIMEOUT(logged("camera C 坏摄像头 stopped"), 20000);
        }
    }
    QCOMPARE(g_api.fnCloseCamera(camera), 1);
    if (refusing)
        fakecamera::remove(refusing);
    QTRY_COMPARE_WITH_TIMEOUT(fakecamera::liveSources(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(fakecamera::livePipelines(), 0, 10000);
}

// Each device coming and going is announced on the monitor's bus; the announcements must not
// keep the devices.
void TstGstcam::listingLetsGoOfTheDevices()
{
    GstDevice* second = fakecamera::addCamera({"B 第二个摄像头", {{200, 150}}, true, false, false});
    QCOMPARE(g_api.fnGetCameraCount(), 2);
    const int held = GST_OBJECT_REFCOUNT_VALUE(second);
    for (int i = 0; i < 5; ++i) {
        fakecamera::remove(second);
        QCOMPARE(g_api.fnGetCameraCount(), 1);
        fakecamera::add(second);
        QCOMPARE(g_api.fnGetCameraCount(), 2);
    }
    QCOMPARE(int(GST_OBJECT_REFCOUNT_VALUE(second)), held);
    fakecamera::remove(second);
}

void TstGstcam::goneCameraBackBeforeItIsClosedStreamsAgain_data()
{
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<bool>("countedWhileGone");
    QTest::newRow("alone") << false << true;
    QTest::newRow("another camera open after it") << true << true;
    QTest::newRow("back before the cameras were counted") << false << false;
}

// Pulled out while streaming and plugged back in, and the program opening it again without
// closing it first: the camera that went is closed for good when a count finds it gone (its
// pipeline let go), and the one that came back streams; back before any count, the same camera
// starts streaming again.
void TstGstcam::goneCameraBackBeforeItIsClosedStreamsAgain()
{
    QFETCH(bool, openAfter);
    QFETCH(bool, countedWhileGone);
    GstDevice* second = nullptr;
    startCamera(0);
    QVERIFY(framesAfter(0));
    if (openAfter) {
        second = fakecamera::addCamera({"B 第二个摄像头", {{200, 150}}, true, false, false});
        QCOMPARE(g_api.fnGetCameraCount(), 2);
        startCamera(1);
        QTRY_VERIFY_WITH_TIMEOUT(g_sink.seen({200, 150}), 20000);
    }
    fakecamera::unplug(m_camera);
    QTRY_VERIFY_WITH_TIMEOUT(logged("stopped: Device was unplugged"), 20000);
    if (countedWhileGone) {
        // The one open after it keeps its number: the gone one keeps its slot.
        QCOMPARE(g_api.fnGetCameraCount(), openAfter ? 2 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(fakecamera::liveSources(), openAfter ? 1 : 0, 10000);
    }
    fakecamera::add(m_camera);
    QCOMPARE(g_api.fnGetCameraCount(), openAfter ? 2 : 1);
    QCOMPARE(indexOf(kMainCamera.name.c_str()), 0);
    g_sink.reset();
    startCamera(0);
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.seen({640, 480}), 20000);
    QCOMPARE(g_sink.arrivals.load(), 1);
    if (openAfter) {
        g_api.fnCloseCamera(1);
        fakecamera::remove(second);
    }
}

// A size the device cannot start at is refused, and the camera goes on at the size it had:
// the picture comes back at it, and it is the size the camera opens at next.
void TstGstcam::refusedSizeLeavesTheCameraAtItsSize()
{
    fakecamera::CameraSpec offer{"G 挑剔的摄像头", {{320, 240}, {640, 480}}, true, false, false};
    offer.refused = {{320, 240}};
    GstDevice* choosy = fakecamera::addCamera(offer);
    const int index = indexOf("G 挑剔的摄像头");
    QVERIFY(index >= 0);
    startCamera(index);
    QVERIFY(framesAfter(0));
    QCOMPARE(g_sink.image().size(), QSize(640, 480));
    QCOMPARE(g_api.fnSetResolution(index, 1), 0);
    QVERIFY(logged("camera G 挑剔的摄像头 cannot start at 320x240"));
    QVERIFY(framesAfter(g_sink.frames));
    QCOMPARE(g_sink.image().size(), QSize(640, 480));
    g_api.fnCloseCamera(index);
    g_sink.reset();
    startCamera(index);
    QVERIFY(framesAfter(0));
    QCOMPARE(g_sink.image().size(), QSize(640, 480));
    QVERIFY(!g_sink.seen({320, 240}));
    g_api.fnCloseCamera(index);
    fakecamera::remove(choosy);
}

// The same cameras get the same numbers whatever order they were plugged in: the order of
// their device files, not of their names.
void TstGstcam::camerasAreNumberedByDeviceFile()
{
    fakecamera::removeAll();
    QCOMPARE(g_api.fnGetCameraCount(), 0);
    fakecamera::CameraSpec first{"Z 第一个", {{200, 150}}, true, false, false};
    first.path = "/dev/video0";
    fakecamera::CameraSpec second{"A 第二个", {{200, 150}}, true, false, false};
    second.path = "/dev/video2";
    fakecamera::CameraSpec third{"M 第三个", {{200, 150}}, true, false, false};
    third.path = "/dev/video4";
    GstDevice* b = fakecamera::addCamera(second);
    GstDevice* c = fakecamera::addCamera(third);
    GstDevice* a = fakecamera::addCamera(first);
    QCOMPARE(g_api.fnGetCameraCount(), 3);
    QCOMPARE(QString::fromUtf8(g_api.fnGetDevName(0)), QString::fromUtf8("Z 第一个"));
    QCOMPARE(QString::fromUtf8(g_api.fnGetDevName(1)), QString::fromUtf8("A 第二个"));
    QCOMPARE(QString::fromUtf8(g_api.fnGetDevName(2)), QString::fromUtf8("M 第三个"));
    for (GstDevice* d : {a, b, c})
        fakecamera::remove(d);
    QCOMPARE(g_api.fnGetCameraCount(), 0);
}

void TstGstcam::rawFramesHaveGStreamersColours_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("colorimetry");
    // Caps that leave the colours open: GStreamer's default for the size (BT.601 for SD,
    // BT.709 for HD); and caps that name them, whatever the size.
    for (const char* format : {"YUY2", "NV12", "I420"}) {
        QTest::addRow("%s 640x480", format) << format << QSize(640, 480) << "";
        QTest::addRow("%s 1920x1080", format) << format << QSize(1920, 1080) << "";
    }
    QTest::newRow("YUY2 1920x1080 BT.601") << "YUY2" << QSize(1920, 1080) << "bt601";
    QTest::newRow("YUY2 640x480 BT.709") << "YUY2" << QSize(640, 480) << "bt709";
    QTest::newRow("YUY2 1280x720 BT.2020") << "YUY2" << QSize(1280, 720) << "bt2020";
    QTest::newRow("YUY2 640x480 full-range BT.601") << "YUY2" << QSize(640, 480) << "1:4:0:0";
    QTest::newRow("NV12 1920x1080 full-range BT.709") << "NV12" << QSize(1920, 1080) << "1:3:5:1";
}

// The picture of a raw stream against GStreamer's own conversion of the same source (the test
// picture is still, so every frame is the same) into blue-green-red.
void TstGstcam::rawFramesHaveGStreamersColours()
{
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QFETCH(QString, colorimetry);
    fakecamera::CameraSpec offer{"H 色彩", {size}, true, false, false};
    offer.rawFormat = format.toStdString();
    offer.colorimetry = colorimetry.toStdString();
    GstDevice* camera = fakecamera::addCamera(offer);
    const int index = indexOf("H 色彩");
    QVERIFY(index >= 0);
    startCamera(index);
    QVERIFY(framesAfter(0));
    g_api.fnCloseCamera(index);
    const QImage frame = g_sink.image();
    // Chroma taken as it comes, as the library's own videoconvert does.
    const QImage reference = gstreamerConversion(camera, size, "chroma-mode=none dither=none");
    fakecamera::remove(camera);
    QCOMPARE(frame.size(), size);
    QCOMPARE(reference.size(), size);
    QString where;
    const int difference = largestDifference(frame, reference, &where);
    QVERIFY2(difference <= 2, qPrintable(QString::number(difference) + " at " + where));
}

QTEST_GUILESS_MAIN(TstGstcam)
#include "tst_gstcam.moc"
