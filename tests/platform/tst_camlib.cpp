// The simulated camera library, loaded from the program's folder and driven through its
// entry points as the program drives it.

#include "camera/rezerududapi.h"
#include "platform/camlib/simconfig.h"
#include "platform/camlib/testchart.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testsupport::ScopedEnv;

namespace {

// The loaded library's entry points, filled by initTestCase; every test and callback calls through
// this one table.
RezeruDudApi g_api;

// What onFrame does after storing a frame: Normal returns at once, Slow sleeps 40 ms, CloseSelf
// closes camera 0 from the library's own thread, ReadBarcode reads a code out of the frame.
enum class CallbackMode { Normal, Slow, CloseSelf, ReadBarcode };

// What the library's callbacks saw; they run on the library's threads.
struct Sink {
    // frames counts finished frame callbacks and arrivals counts arrival callbacks; both are
    // atomics because the library calls back on its own threads.
    std::atomic<int> frames{0};
    std::atomic<int> arrivals{0};
    // True while onFrame runs, so a close or fnInit that returns during a callback can be caught.
    std::atomic<bool> inCallback{false};
    // Set by any frame whose size argument is not width*height*3, and stays set until reset.
    std::atomic<bool> badSize{false};
    std::atomic<bool> closeReturned{false};
    std::atomic<CallbackMode> mode{CallbackMode::Normal};
    // Guards last, previous, width, height and barcode; the atomics above are read without it.
    std::mutex mutex;
    QByteArray last;
    // The frame before last, so a test can compare two frames in a row.
    QByteArray previous;
    int width = 0;
    int height = 0;
    std::string barcode;

    // Called from init before every test so no count or frame carries over between tests.
    void reset()
    {
        frames = 0;
        arrivals = 0;
        inCallback = false;
        badSize = false;
        closeReturned = false;
        mode = CallbackMode::Normal;
        std::lock_guard<std::mutex> lock(mutex);
        last.clear();
        previous.clear();
        width = height = 0;
        barcode.clear();
    }
    QSize size()
    {
        // Both dimensions are read under one lock, so they belong to the same frame.
        std::lock_guard<std::mutex> lock(mutex);
        return QSize(width, height);
    }
    // The last frame, top row first.
    QImage image()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A null image until the first frame arrives.
        if (last.isEmpty())
            return {};
        // Frames are BGR with rows width*3 bytes apart and the bottom row first; the vertical
        // mirror gives an upright picture, and as it is a new image it does not point into last
        // after the lock is released.
        return QImage(reinterpret_cast<const uchar*>(last.constData()), width, height, width * 3,
                      QImage::Format_BGR888)
            .mirrored(false, true);
    }
};
Sink g_sink;

// Grey, top row first, as the scan overlay hands frames to the reader.
QByteArray greyTopDown(const unsigned char* data, int width, int height)
{
    // Row y reads source row height-1-y, turning bottom-up BGR into top-down grey; each pixel is
    // the plain mean of its three bytes, so 30, 60 and 90 give 60.
    QByteArray grey(width * height, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + std::size_t(height - 1 - y) * width * 3;
        for (int x = 0; x < width; ++x)
            grey[y * width + x] = char((row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3);
    }
    return grey;
}

void onFrame(unsigned char* data, int width, int height, int size)
{
    g_sink.inCallback = true;
    // Checks the byte count against packed rows of three bytes a pixel.
    if (size != width * height * 3)
        g_sink.badSize = true;
    {
        std::lock_guard<std::mutex> lock(g_sink.mutex);
        // The old frame moves to previous under the same lock, so the pair is consistent when read
        // together.
        g_sink.previous = g_sink.last;
        g_sink.last = QByteArray(reinterpret_cast<const char*>(data), size);
        g_sink.width = width;
        g_sink.height = height;
    }
    switch (g_sink.mode.load()) {
    case CallbackMode::Normal:
        break;
    case CallbackMode::Slow:
        // A heavy frame handler, so that closing usually meets a callback in progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        break;
    case CallbackMode::CloseSelf:
        // Closes its own camera from inside the callback; closeReturned shows that the close came
        // back instead of waiting on this very callback.
        g_api.fnCloseCamera(0);
        g_sink.closeReturned = true;
        break;
    case CallbackMode::ReadBarcode: {
        // Made grey and upright first, since fnReadBarcodeEx is given top-down grey bytes.
        const QByteArray grey = greyTopDown(data, width, height);
        const std::string text =
            g_api.fnReadBarcodeEx(reinterpret_cast<const unsigned char*>(grey.constData()), width, height);
        std::lock_guard<std::mutex> lock(g_sink.mutex);
        // Written under the lock because the test thread reads it.
        g_sink.barcode = text;
        break;
    }
    }
    // Counted only after the mode's work, so a test waiting on frames sees finished callbacks,
    // while inCallback has been true since the start.
    ++g_sink.frames;
    g_sink.inCallback = false;
}

void onArrival()
{
    // Called by the library once the video is running; tests expect one arrival per open or size
    // change.
    ++g_sink.arrivals;
}

// Frames of another camera, counted: proof that frame periods went by in which a camera that
// must stay silent would have called back too.
std::atomic<int> g_witnessFrames{0};

void onWitnessFrame(unsigned char*, int, int, int)
{
    // Only counts: the witness camera is a clock measured in frame periods, and its pictures are
    // never looked at.
    ++g_witnessFrames;
}

// Grey bytes, top row first, of a code with a quiet zone.
QByteArray codeImage(ZXing::BarcodeFormat format, const std::string& text, int width, int height)
{
    // setMargin(12) leaves the quiet zone; the writer sets the matrix's size, which may differ
    // from the size asked for, and the array follows the matrix.
    const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(format).setMargin(12).encode(text, width, height);
    // White everywhere, then black wherever the matrix has a set module.
    QByteArray grey(bits.width() * bits.height(), char(255));
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            if (bits.get(x, y))
                grey[y * bits.width() + x] = 0;
    return grey;
}

// Frame threads of the library still alive in this process: the hand-over's and the simulated
// camera's frame maker.
int cameraThreads()
{
    // Reads each thread's name from /proc/self/task, a Linux-only layout; a thread that ends
    // between the listing and the open is skipped.
    int n = 0;
    const QStringList tasks = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        // Only these two names count, so threads of Qt and of the test itself never change the
        // result.
        if (name == "camera-frames" || name == "camera-clock")
            ++n;
    }
    return n;
}

QColor pixelAt(const QByteArray& frame, int offset)
{
    const auto* p = reinterpret_cast<const uchar*>(frame.constData()) + offset;
    // Bytes are stored blue, green, red, so they are reversed into QColor's red, green, blue.
    return QColor(p[2], p[1], p[0]);
}

// Mean grey level of rows [y0, y1) of an upright image.
double meanLevel(const QImage& image, int y0, int y1)
{
    double sum = 0;
    int n = 0;
    // Takes every pixel of each row across the full width; n stays 0 for an empty range or image,
    // and the result is then 0 rather than a division by zero.
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < image.width(); ++x, ++n)
            sum += qGray(image.pixel(x, y));
    return n ? sum / n : 0;
}

// The warnings logged while run runs, on any thread.
struct WarningLog {
    // Static because qInstallMessageHandler takes a plain function pointer; the mutex is needed
    // since warnings may come from the library's threads.
    static std::mutex mutex;
    static QStringList lines;
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Only warnings are kept; debug, info, critical and fatal messages are dropped.
        if (type != QtWarningMsg)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        lines << text;
    }
};
std::mutex WarningLog::mutex;
QStringList WarningLog::lines;

QStringList warningsDuring(const std::function<void()>& run)
{
    {
        // Cleared before the handler goes in, so only this run's warnings are returned.
        std::lock_guard<std::mutex> lock(WarningLog::mutex);
        WarningLog::lines.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(WarningLog::handler);
    run();
    // The previous handler is restored before the lines are copied out under the lock.
    qInstallMessageHandler(previous);
    std::lock_guard<std::mutex> lock(WarningLog::mutex);
    return WarningLog::lines;
}

quint32 crc32(const QByteArray& data)
{
    // The bitwise CRC-32 that PNG chunks carry: starts from all ones, reflected polynomial,
    // inverted at the end.
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian(QByteArray* out, quint32 v)
{
    // Most significant byte first: 0x12345678 appends 0x12, 0x34, 0x56 and 0x78.
    for (int shift = 24; shift >= 0; shift -= 8)
        out->append(char((v >> shift) & 0xff));
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk;
    // A PNG chunk is the data's length alone, the type, the data, then a CRC over type and data
    // but not over the length.
    appendBigEndian(&chunk, quint32(data.size()));
    chunk += type + data;
    appendBigEndian(&chunk, crc32(type + data));
    return chunk;
}

// A small PNG file whose header declares width x height: its picture data ends after one row, so
// nothing but its header could be read whole.
QByteArray declaredPng(int width, int height, int bitDepth, int colourType)
{
    // The IHDR body: width, height, bit depth and colour type, then three zero bytes for
    // compression, filter and interlace method.
    QByteArray header;
    appendBigEndian(&header, quint32(width));
    appendBigEndian(&header, quint32(height));
    header += char(bitDepth);
    header += char(colourType);
    header += QByteArray(3, '\0');
    // qCompress puts the length before a zlib stream.
    const QByteArray rows = qCompress(QByteArray(1 + width * 8, '\0')).mid(4);
    // The PNG signature, then IHDR, IDAT and IEND in the order the format requires; an IDAT with
    // one row is what keeps the file small whatever its declared size.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", rows)
        + pngChunk("IEND", {});
}

QString sizesText(const std::vector<rezerudud::Resolution>& list)
{
    // Sizes joined by commas, as in "320x240,160x120"; an empty list gives an empty string.
    QStringList parts;
    for (const auto& r : list)
        parts << QString("%1x%2").arg(r.width).arg(r.height);
    return parts.join(',');
}

} // namespace

// Each private slot is a Qt Test function; init runs before every test and cleanup after it, and
// the _data slots give a test its rows.
class TstCamlib : public QObject {
    Q_OBJECT

private:
    // Holds every picture the tests write; it is removed with the test object.
    QTemporaryDir m_dir;
    // Returns the saved file's path, or an empty string when QImage cannot save it, which callers
    // check.
    QString writeImage(const QString& name, const QImage& image);
    // Opens a camera and sets both callbacks after the open, in the program's order.
    void startCamera(int camera = 0);
    // Runs camera on the witness callback until it has delivered periods frames.
    void letFramePeriodsPass(int camera, int periods);

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sourceLiesTurnedInBottomUpBlueGreenRed_data();
    void sourceLiesTurnedInBottomUpBlueGreenRed();
    void framesNeverOutpaceConfiguredRate_data();
    void framesNeverOutpaceConfiguredRate();
    void noCallbackAfterCameraStops_data();
    void noCallbackAfterCameraStops();
    void closeFromInsideCallbackStopsWithoutDeadlock();
    void initWhileOpeningLeavesNoCameraRunning();
    void resolutionChangeDeliversNewSizeAndArrivesAgain();
    void arrivalReachesCallbackSetAfterOpen();
    void chartMovesBetweenFrames();
    void chartIsAPortraitPageTurnedIntoTheFrame_data();
    void chartIsAPortraitPageTurnedIntoTheFrame();
    void stampRoundTrips_data();
    void stampRoundTrips();
    void stampedFramesCarryTheirSendTime();
    void procAmpRangesAndClamping_data();
    void procAmpRangesAndClamping();
    void brightnessAndContrastChangeThePicture_data();
    void brightnessAndContrastChangeThePicture();
    void modeFocusAndColourSpaceAreKept();
    void deviceNamesAreChineseUtf8_data();
    void deviceNamesAreChineseUtf8();
    void microphonesFromEnvironment_data();
    void microphonesFromEnvironment();
    void readsCodesFromGreyImage_data();
    void readsCodesFromGreyImage();
    void readsCodesOnSeveralThreadsAtOnce();
    void readsCodeInsideFrameCallback();
    void badCameraNumbersAreIgnored_data();
    void badCameraNumbersAreIgnored();
    void settingsTakeOnlyValuesInRange_data();
    void settingsTakeOnlyValuesInRange();
    void ignoredSettingsAreNamedOnStandardError();
    void sourceIsDecodedNoLargerThanTheLargestFrameNeeds_data();
    void sourceIsDecodedNoLargerThanTheLargestFrameNeeds();
    void sourceOverTheDecodeBudgetIsRefusedFromItsHeader_data();
    void sourceOverTheDecodeBudgetIsRefusedFromItsHeader();
    void sourceReadingStaysWithinItsBudget_data();
    void sourceReadingStaysWithinItsBudget();
    void sourceThatIsNotARegularFileShowsTheChart_data();
    void sourceThatIsNotARegularFileShowsTheChart();
};

QString TstCamlib::writeImage(const QString& name, const QImage& image)
{
    const QString path = m_dir.filePath(name);
    if (!image.save(path))
        return {};
    return path;
}

void TstCamlib::startCamera(int camera)
{
    // fnOpenCamera returns 1 on success; the callbacks are set only after that.
    QCOMPARE(g_api.fnOpenCamera(camera, 0), 1);
    g_api.fnSetVideoCB(camera, onFrame);
    g_api.fnSetVideoArrivalCB(camera, onArrival);
}

void TstCamlib::letFramePeriodsPass(int camera, int periods)
{
    // Counted from the current total, so witness frames from an earlier call are not counted
    // again; 30 s covers the slowest rate the tests set.
    const int start = g_witnessFrames;
    QCOMPARE(g_api.fnOpenCamera(camera, 0), 1);
    g_api.fnSetVideoCB(camera, onWitnessFrame);
    QTRY_VERIFY_WITH_TIMEOUT(g_witnessFrames >= start + periods, 30000);
    // Closed again so the witness camera does not keep running into the next step of the test.
    g_api.fnCloseCamera(camera);
}

void TstCamlib::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Cleared so the environment that runs the tests does not change the library's defaults; each
    // test sets what it needs with ScopedEnv.
    for (const char* name : {"REZERUDUD_CAMERAS", "REZERUDUD_RESOLUTIONS", "REZERUDUD_FPS",
                             "REZERUDUD_SOURCE", "REZERUDUD_MICS", "REZERUDUD_STAMP"})
        qunsetenv(name);
#ifdef Q_OS_WIN
    const QString file = "/RezeruDud.dll";
#else
    const QString file = "/libRezeruDud.so";
#endif
    // Static so the library stays loaded for every test and the pointers in g_api stay valid; it
    // is loaded from the test program's own folder.
    static QLibrary lib(QCoreApplication::applicationDirPath() + file);
    QVERIFY2(lib.load(), qPrintable(lib.errorString()));
    // Every entry point is there under its own name.
#define RESOLVE(name)                                                                  \
    g_api.name = reinterpret_cast<decltype(g_api.name)>(lib.resolve(#name));           \
    QVERIFY2(g_api.name, #name)
    RESOLVE(fnInit);
    RESOLVE(fnGetCameraCount);
    RESOLVE(fnOpenCamera);
    RESOLVE(fnCloseCamera);
    RESOLVE(fnGetDevName);
    RESOLVE(fnSetVideoCB);
    RESOLVE(fnGetVideoBuffer);
    RESOLVE(fnGetVideoBufferSize);
    RESOLVE(fnGetResCount);
    RESOLVE(fnGetResWidth);
    RESOLVE(fnGetResHeight);
    RESOLVE(fnSetResolution);
    RESOLVE(fnSetDefaultResolution);
    RESOLVE(fnMakePDF);
    RESOLVE(fnShowVideoProp);
    RESOLVE(fnGetMicrophoneCount);
    RESOLVE(fnGetMicrophoneName);
    RESOLVE(fnGetCameraProp);
    RESOLVE(fnSetCameraProp);
    RESOLVE(fnGetVideoProcAmp);
    RESOLVE(fnSetVideoProcAmp);
    RESOLVE(fnSetVideoArrivalCB);
    RESOLVE(fnLoadBarcodeLib);
    RESOLVE(fnReadBarcodeEx);
    RESOLVE(fnFreeBarcodeLib);
    RESOLVE(fnSetDefaultColorSpace);
#undef RESOLVE
    // Loaded once for every barcode test; badCameraNumbersAreIgnored frees it and loads it again.
    QVERIFY(g_api.fnLoadBarcodeLib());
}

void TstCamlib::init()
{
    g_sink.reset();
    // The witness count starts at zero for each test; letFramePeriodsPass measures from its
    // current value anyway.
    g_witnessFrames = 0;
}

void TstCamlib::cleanup()
{
    // fnGetCameraCount is asked on each turn, so every camera of the device the test left behind
    // is closed, whatever count it set.
    for (int i = 0; i < g_api.fnGetCameraCount(); ++i)
        g_api.fnCloseCamera(i);
}

void TstCamlib::sourceLiesTurnedInBottomUpBlueGreenRed_data()
{
    // The picture file written as REZERUDUD_SOURCE; its suffix decides PNG or JPEG.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("sourceSize");
    QTest::addColumn<QSize>("frameSize");
    // Where the picture lands in the frame (counted from the frame's top); the rest is background.
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<int>("tolerance");
    // Pixels this close to a border between the picture's colours may be blended.
    QTest::addColumn<int>("blend");
    // A 64x48 frame shows a 48x64 page, so a 48x64 source fills it exactly and no pixel may
    // differ.
    QTest::newRow("portrait png at the page's size") << "exact.png" << QSize(48, 64) << QSize(64, 48)
                                                     << QRect(0, 0, 64, 48) << 0 << 1;
    // Scaled four times up, so colours may stray by 2 and borders blend over 4 pixels.
    QTest::newRow("portrait png scaled up") << "small.png" << QSize(12, 16) << QSize(64, 48)
                                            << QRect(0, 0, 64, 48) << 2 << 4;
    // A 33x17 frame has 99-byte rows, not a multiple of four, so the frame must have packed rows
    // for the positions below to hold.
    QTest::newRow("odd width, packed rows") << "odd.png" << QSize(17, 33) << QSize(33, 17)
                                            << QRect(0, 0, 33, 17) << 0 << 1;
    // JPEG compression allows a colour error of up to 40.
    QTest::newRow("portrait jpeg scaled down") << "exact.jpg" << QSize(96, 128) << QSize(64, 48)
                                               << QRect(0, 0, 64, 48) << 40 << 3;
    // A landscape picture stands across the page: its height fills the page's width.
    QTest::newRow("landscape png") << "landscape.png" << QSize(64, 48) << QSize(64, 48)
                                   << QRect(14, 0, 36, 48) << 0 << 1;
    // 10x10 grows to 48x48, leaving (64-48)/2 = 8 columns of background on each side of the frame.
    QTest::newRow("square png scaled up") << "square.png" << QSize(10, 10) << QSize(64, 48)
                                          << QRect(8, 0, 48, 48) << 2 << 6;
    // 8x128 halves to 4x64 on the page; the page's width is the frame's height, so the strip
    // crosses all 64 columns at rows (48-4)/2 = 22 to 25.
    QTest::newRow("narrow strip") << "strip.png" << QSize(8, 128) << QSize(64, 48)
                                  << QRect(0, 22, 64, 4) << 2 << 1;
}

// The source as a person looks at it: red top-left, green top-right, blue below. The camera sees
// it turned a quarter, its top towards the frame's right: blue on the left, red top right and
// green bottom right; in memory the bottom row comes first.
void TstCamlib::sourceLiesTurnedInBottomUpBlueGreenRed()
{
    QFETCH(QString, file);
    QFETCH(QSize, sourceSize);
    QFETCH(QSize, frameSize);
    QFETCH(QRect, placed);
    QFETCH(int, tolerance);
    QFETCH(int, blend);
    const int sw = sourceSize.width(), sh = sourceSize.height();
    QImage source(sourceSize, QImage::Format_RGB32);
    source.fill(Qt::blue);
    // The split is at sw/2 and sh/2: for 17x33, rows 0 to 15 are red and green, red in columns 0
    // to 7, and rows 16 to 32 are blue.
    for (int y = 0; y < sh / 2; ++y)
        for (int x = 0; x < sw; ++x)
            source.setPixel(x, y, x < sw / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
    const QString path = writeImage(file, source);
    QVERIFY(!path.isEmpty());
    // Source and size are set before fnInit, which reads them when it builds the device.
    ScopedEnv src("REZERUDUD_SOURCE", path.toUtf8());
    ScopedEnv res("REZERUDUD_RESOLUTIONS",
                  QByteArray::number(frameSize.width()) + "x" + QByteArray::number(frameSize.height()));
    g_api.fnInit();
    startCamera();
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames >= 1, 10000);

    QCOMPARE(g_sink.size(), frameSize);
    QVERIFY(!g_sink.badSize);
    QByteArray frame;
    {
        std::lock_guard<std::mutex> lock(g_sink.mutex);
        frame = g_sink.last;
    }
    QCOMPARE(frame.size(), frameSize.width() * frameSize.height() * 3);
    const int rowBytes = frameSize.width() * 3;
    // The picture's top right ends up at the frame's bottom right: the first row in memory.
    if (placed.bottom() == frameSize.height() - 1 && placed.right() == frameSize.width() - 1) {
        const QColor c = pixelAt(frame, rowBytes - 3);
        QVERIFY2(testsupport::near(c, Qt::green, tolerance), qPrintable(c.name()));
    }
    const QColor background = QColor::fromRgb(rezerudud::kBackground);
    // midX splits blue from red and green, midY splits red from green: for a full 64x48 placement
    // they are 32 and 24.
    const int midX = placed.left() + placed.width() / 2, midY = placed.top() + placed.height() / 2;
    for (int y = 0; y < frameSize.height(); ++y) {
        for (int x = 0; x < frameSize.width(); ++x) {
            // Frame row y, counted from the top, is memory row height-1-y.
            const QColor c = pixelAt(frame, (frameSize.height() - 1 - y) * rowBytes + x * 3);
            QColor expected;
            if (!placed.contains(x, y))
                expected = background;
            else if (qAbs(x - midX) < blend || (x >= midX && qAbs(y - midY) < blend))
                continue;
            else
                expected = x < midX ? QColor(Qt::blue) : y < midY ? QColor(Qt::red) : QColor(Qt::green);
            QVERIFY2(testsupport::near(c, expected, tolerance),
                     qPrintable(QString("at (%1, %2): %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(testsupport::describe(c), testsupport::describe(expected))));
        }
    }
}

void TstCamlib::framesNeverOutpaceConfiguredRate_data()
{
    QTest::addColumn<int>("fps");
    // Two rates, so both slow and fast pacing are bound.
    QTest::newRow("5 fps") << 5;
    QTest::newRow("30 fps") << 30;
}

void TstCamlib::framesNeverOutpaceConfiguredRate()
{
    QFETCH(int, fps);
    ScopedEnv rate("REZERUDUD_FPS", QByteArray::number(fps));
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "64x48");
    g_api.fnInit();
    QElapsedTimer timer;
    timer.start();
    startCamera();
    // Eight frames give the bound below something to measure at either rate.
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames >= 8, 30000);
    const int frames = g_sink.frames;
    const qint64 elapsed = timer.elapsed();
    // The first frame comes at once; a stalled thread must not catch up with a burst.
    QVERIFY2(frames <= fps * elapsed / 1000 + 3,
             qPrintable(QString("%1 frames in %2 ms").arg(frames).arg(elapsed)));
}

void TstCamlib::noCallbackAfterCameraStops_data()
{
    QTest::addColumn<bool>("slow");
    QTest::addColumn<bool>("byInit");
    // Plain close, close while a 40 ms callback is likely running, and replacing the device by
    // fnInit while camera 0 is open.
    QTest::newRow("close") << false << false;
    QTest::newRow("close during a slow callback") << true << false;
    QTest::newRow("fnInit again while open") << true << true;
}

void TstCamlib::noCallbackAfterCameraStops()
{
    QFETCH(bool, slow);
    QFETCH(bool, byInit);
    // Two cameras, so camera 1 can serve as the witness clock afterwards.
    ScopedEnv cameras("REZERUDUD_CAMERAS", "2");
    ScopedEnv rate("REZERUDUD_FPS", "50");
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "64x48");
    g_api.fnInit();
    if (slow)
        g_sink.mode = CallbackMode::Slow;
    startCamera();
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames >= 3, 10000);

    if (byInit)
        g_api.fnInit();
    else
        g_api.fnCloseCamera(0);
    // Read right after the call returns: a callback still running on the library's thread would
    // show here.
    QVERIFY(!g_sink.inCallback);
    const int frames = g_sink.frames;
    const int arrivals = g_sink.arrivals;
    // Ten frame periods of silence, by the other camera's frames.
    letFramePeriodsPass(1, 10);
    QCOMPARE(g_sink.frames.load(), frames);
    QCOMPARE(g_sink.arrivals.load(), arrivals);

    // The camera opens again afterwards and says so.
    startCamera();
    // Opening again must give new frames and exactly one new arrival, so the stopped camera left
    // nothing stuck.
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames > frames, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(g_sink.arrivals.load(), arrivals + 1, 10000);
}

void TstCamlib::closeFromInsideCallbackStopsWithoutDeadlock()
{
    ScopedEnv cameras("REZERUDUD_CAMERAS", "2");
    ScopedEnv rate("REZERUDUD_FPS", "50");
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "64x48");
    g_api.fnInit();
    // The first frame callback closes camera 0 from inside itself.
    g_sink.mode = CallbackMode::CloseSelf;
    startCamera();
    // Waits for that close to come back; a close that waited on its own callback would time out
    // here.
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.closeReturned, 10000);
    letFramePeriodsPass(1, 10);
    // Exactly one frame: the callback that closed the camera finished, and no other followed in
    // ten witness periods.
    QCOMPARE(g_sink.frames.load(), 1);

    g_sink.mode = CallbackMode::Normal;
    // The camera opens again normally after a self-close.
    startCamera();
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames >= 3, 10000);
}

// A camera replaced by fnInit must not be started by an open that looked it up just before:
// nothing could close it again, and it would run on into the unloaded library.
void TstCamlib::initWhileOpeningLeavesNoCameraRunning()
{
#ifndef Q_OS_LINUX
    QSKIP("counts the frame threads through /proc");
#endif
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "64x48");
    g_api.fnInit();
    // No frame thread before the race starts, so any left afterwards come from it.
    QCOMPARE(cameraThreads(), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    // Opens and closes camera 0 in a tight loop while the main thread replaces the device, so some
    // opens look the camera up just before fnInit replaces it.
    std::thread opener([&] {
        while (!stop) {
            g_api.fnOpenCamera(0, 0);
            g_api.fnCloseCamera(0);
            ++rounds;
        }
    });
    // Replace the device over and over for as long as the opener takes a good many turns.
    while (rounds < 5000)
        g_api.fnInit();
    stop = true;
    opener.join();
    // A last close, after which every frame thread must be gone within 5 s.
    g_api.fnCloseCamera(0);
    QTRY_COMPARE_WITH_TIMEOUT(cameraThreads(), 0, 5000);
}

void TstCamlib::resolutionChangeDeliversNewSizeAndArrivesAgain()
{
    // The test expects spaces trimmed, the separator taken in either case, and "bad" and "0x5"
    // dropped, leaving three sizes.
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "320x240, 160X120,bad,0x5,64x48");
    g_api.fnInit();
    QCOMPARE(g_api.fnGetResCount(0), 3);
    const QList<QSize> expected = {QSize(320, 240), QSize(160, 120), QSize(64, 48)};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(QSize(g_api.fnGetResWidth(0, i), g_api.fnGetResHeight(0, i)), expected[i]);
    // An index past the last gives width 0.
    QCOMPARE(g_api.fnGetResWidth(0, 3), 0);

    startCamera();
    // The camera opens at the first size, and its first video gives one arrival.
    QTRY_COMPARE_WITH_TIMEOUT(g_sink.size(), QSize(320, 240), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(g_sink.arrivals.load(), 1, 10000);

    // Index 2 is 64x48; the change must bring the new size and a second arrival.
    g_api.fnSetResolution(0, 2);
    QTRY_COMPARE_WITH_TIMEOUT(g_sink.size(), QSize(64, 48), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(g_sink.arrivals.load(), 2, 10000);

    // An index that is not there changes nothing.
    QCOMPARE(g_api.fnSetResolution(0, 3), 0);
    const int frames = g_sink.frames;
    // More than two frames later the size and the arrival count are unchanged.
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames > frames + 2, 10000);
    QCOMPARE(g_sink.size(), QSize(64, 48));
    QCOMPARE(g_sink.arrivals.load(), 2);
    QVERIFY(!g_sink.badSize);
}

// The program sets the arrival callback after opening; the news of the video is not lost.
void TstCamlib::arrivalReachesCallbackSetAfterOpen()
{
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "64x48");
    g_api.fnInit();
    QCOMPARE(g_api.fnOpenCamera(0, 0), 1);
    // Only the frame callback is set, so the video runs with no arrival callback.
    g_api.fnSetVideoCB(0, onFrame);
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames >= 3, 10000);
    // Frames come, but with no callback nothing is counted.
    QCOMPARE(g_sink.arrivals.load(), 0);
    g_api.fnSetVideoArrivalCB(0, onArrival);
    // Setting the callback later still delivers the one arrival.
    QTRY_COMPARE_WITH_TIMEOUT(g_sink.arrivals.load(), 1, 10000);
    const int frames = g_sink.frames;
    // A few frames later there is still only one: the arrival is not repeated per frame.
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames > frames + 2, 10000);
    QCOMPARE(g_sink.arrivals.load(), 1);
}

void TstCamlib::chartMovesBetweenFrames()
{
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "320x240");
    g_api.fnInit();
    startCamera();
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames >= 3, 10000);
    QByteArray last, previous;
    {
        std::lock_guard<std::mutex> lock(g_sink.mutex);
        last = g_sink.last;
        previous = g_sink.previous;
    }
    // 320x240 at three bytes a pixel.
    QCOMPARE(last.size(), 320 * 240 * 3);
    QCOMPARE(previous.size(), last.size());
    // Two frames in a row must differ: the chart is not a still picture.
    QVERIFY(last != previous);

    // Colour fields: much of the page's upper part, the frame's right, is strongly coloured.
    const QImage image = g_sink.image();
    // Samples every fourth pixel of columns 200 to 319, 30 columns by 60 rows or 1800 samples;
    // more than 900 must have saturation above 200.
    int coloured = 0, total = 0;
    for (int y = 0; y < 240; y += 4)
        for (int x = 200; x < 320; x += 4, ++total) {
            const QColor c = image.pixelColor(x, y);
            if (c.saturation() > 200)
                ++coloured;
        }
    QVERIFY2(coloured > total / 2, qPrintable(QString("%1 of %2").arg(coloured).arg(total)));
}

void TstCamlib::chartIsAPortraitPageTurnedIntoTheFrame_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::newRow("1080p") << QSize(1920, 1080);
    QTest::newRow("4:3") << QSize(640, 480);
    QTest::newRow("odd size") << QSize(333, 97);
}

// Every field of the chart, by its centre on the page, shows its own colour in the frame, and the
// moving marker never hides a corner.
void TstCamlib::chartIsAPortraitPageTurnedIntoTheFrame()
{
    QFETCH(QSize, frameSize);
    const int fw = frameSize.width(), fh = frameSize.height();
    const rezerudud::Picture chart = rezerudud::makeTestChart(fw, fh);
    QCOMPARE(chart.width, fw);
    QCOMPARE(chart.height, fh);
    QCOMPARE(int(chart.bytes.size()), fw * fh * 3);
    // The page is turned into the frame: its width is the frame's height.
    const int pageWidth = fh, pageHeight = fw;
    const std::vector<rezerudud::ChartField> fields = rezerudud::chartFields(pageWidth, pageHeight);
    // The test holds the chart to 8, 16 and 4 fields, 28 in all.
    QCOMPARE(int(fields.size()), 8 + 16 + 4);
    for (const rezerudud::ChartField& f : fields) {
        // Each field's centre is mapped to a frame point and its pixel read bottom-up in BGR,
        // which must match the field's colour exactly.
        const rezerudud::FramePoint p =
            rezerudud::framePointOfPage(fw, f.x + f.width / 2, f.y + f.height / 2);
        const uint8_t* px = chart.bytes.data() + (std::size_t(fh - 1 - p.y) * fw + p.x) * 3;
        QCOMPARE(QColor(px[2], px[1], px[0]), QColor::fromRgb(f.colour));
    }
    // The page's top-left corner is the frame's top-right pixel, its bottom-left the frame's top-left.
    const uint8_t* topRight = chart.bytes.data() + (std::size_t(fh - 1) * fw + fw - 1) * 3;
    QCOMPARE(QColor(topRight[2], topRight[1], topRight[0]), QColor::fromRgb(rezerudud::kCornerColours[0]));
    const uint8_t* topLeft = chart.bytes.data() + std::size_t(fh - 1) * fw * 3;
    QCOMPARE(QColor(topLeft[2], topLeft[1], topLeft[0]), QColor::fromRgb(rezerudud::kCornerColours[3]));

    // Checks 4*pageWidth frames of the marker's motion: 1920 for a 640x480 frame, whose page is
    // 480 wide.
    for (long long frame = 0; frame < 4 * pageWidth; ++frame) {
        const rezerudud::MarkerRect m = rezerudud::markerRect(fw, fh, frame);
        const QRect marker(m.x, m.y, m.size, m.size);
        QVERIFY(QRect(0, 0, pageWidth, pageHeight).contains(marker));
        for (auto corner : {rezerudud::BottomLeft, rezerudud::BottomRight}) {
            const rezerudud::ChartField c = rezerudud::cornerField(pageWidth, pageHeight, corner);
            // The frame number in the message shows where in the motion the marker met a corner.
            QVERIFY2(!marker.intersects(QRect(c.x, c.y, c.width, c.height)), qPrintable(QString::number(frame)));
        }
    }
}

void TstCamlib::stampRoundTrips_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<uint>("value");
    // Values cover the stamp's 24 bits: none set, all set, and alternating bits.
    QTest::newRow("zero") << QSize(320, 240) << 0u;
    QTest::newRow("all ones") << QSize(320, 240) << 0xFFFFFFu;
    QTest::newRow("alternating, odd size") << QSize(333, 97) << 0xA5A5A5u;
    QTest::newRow("4K") << QSize(3840, 2160) << 0x123456u;
}

void TstCamlib::stampRoundTrips()
{
    QFETCH(QSize, size);
    QFETCH(uint, value);
    rezerudud::Picture chart = rezerudud::makeTestChart(size.width(), size.height());
    // Drawn onto a real chart, so the reader must find the stamp against the chart's own colours.
    rezerudud::drawStamp(chart.bytes.data(), size.width(), size.height(), value);
    QCOMPARE(rezerudud::readStamp(chart.bytes.data(), size.width(), size.height()), long(value));
}

void TstCamlib::stampedFramesCarryTheirSendTime()
{
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "320x240");
    // Turns stamping on, so each frame carries its send time.
    ScopedEnv stamp("REZERUDUD_STAMP", "1");
    g_api.fnInit();
    startCamera();
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames >= 3, 10000);
    QByteArray last, previous;
    {
        std::lock_guard<std::mutex> lock(g_sink.mutex);
        last = g_sink.last;
        previous = g_sink.previous;
    }
    const auto read = [](const QByteArray& f) {
        // Every frame here is 320x240, the size set above.
        return rezerudud::readStamp(reinterpret_cast<const uint8_t*>(f.constData()), 320, 240);
    };
    const long sent = read(last);
    // A negative result means no stamp was found; two frames in a row must carry different times.
    QVERIFY(sent >= 0);
    QVERIFY(read(previous) >= 0);
    QVERIFY(read(previous) != sent);
    // Units of 100 us of the steady clock, 24 bits: the frame was sent a moment ago.
    const long long now = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count()
        / 100;
    // Masking to 24 bits survives the counter's wrap: now 0x1000005 and sent 0xFFFFFE give an age
    // of 7.
    const long age = long((now - sent) & 0xFFFFFF);
    // 100000 units of 100 us is 10 s.
    QVERIFY2(age < 100000, qPrintable(QString::number(age)));
}

void TstCamlib::procAmpRangesAndClamping_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("def");
    // Range, default and current value expected for brightness, contrast and mode.
    QTest::newRow("brightness") << int(VideoProcAmp_Brightness) << -64 << 64 << 0;
    QTest::newRow("contrast") << int(VideoProcAmp_Contrast) << 0 << 100 << 50;
    QTest::newRow("mode") << int(VideoProcAmp_Mode) << 0 << 15 << 8;
}

void TstCamlib::procAmpRangesAndClamping()
{
    QFETCH(int, property);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, def);
    g_api.fnInit();
    QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Min), min);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Max), max);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Default), def);
    // The current value starts at the default.
    QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Current), def);

    // A value off the default: brightness (-64 + 64) / 2 + 1 = 1, contrast (0 + 100) / 2 + 1 = 51.
    const int mid = (min + max) / 2 + 1;
    g_api.fnSetVideoProcAmp(0, property, mid, 0);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Current), mid);
    // Values far out of range are clamped to max and then to min.
    g_api.fnSetVideoProcAmp(0, property, max + 1000, 0);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Current), max);
    g_api.fnSetVideoProcAmp(0, property, min - 1000, 0);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Current), min);
    // fnInit starts the device afresh.
    g_api.fnInit();
    // A fresh fnInit brings the default back.
    QCOMPARE(g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Current), def);
}

void TstCamlib::brightnessAndContrastChangeThePicture_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("value");
    // Direction of change (-1, 0, +1) of the dark upper half and the light lower half.
    QTest::addColumn<int>("darkChange");
    QTest::addColumn<int>("lightChange");
    // Brightness moves both halves together; contrast spreads them apart or pulls them together.
    QTest::newRow("brightness up") << int(VideoProcAmp_Brightness) << 64 << 1 << 1;
    QTest::newRow("brightness down") << int(VideoProcAmp_Brightness) << -64 << -1 << -1;
    QTest::newRow("contrast up") << int(VideoProcAmp_Contrast) << 100 << -1 << 1;
    QTest::newRow("contrast down") << int(VideoProcAmp_Contrast) << 0 << 1 << -1;
    // Mode must leave both halves within one level of where they were.
    QTest::newRow("mode leaves the picture") << int(VideoProcAmp_Mode) << 0 << 0 << 0;
}

void TstCamlib::brightnessAndContrastChangeThePicture()
{
    QFETCH(int, property);
    QFETCH(int, value);
    QFETCH(int, darkChange);
    QFETCH(int, lightChange);
    // A portrait page, dark on its left: the frame's upper half once the camera turns it.
    QImage source(48, 64, QImage::Format_RGB32);
    // A 48x64 page: columns 0 to 23 at grey 64 and the rest at 192.
    source.fill(qRgb(192, 192, 192));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 24; ++x)
            source.setPixel(x, y, qRgb(64, 64, 64));
    const QString path = writeImage("greys.png", source);
    ScopedEnv src("REZERUDUD_SOURCE", path.toUtf8());
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "64x48");
    g_api.fnInit();
    startCamera();
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames >= 1, 10000);
    QImage image = g_sink.image();
    // Exact levels before any change, so the source reaches the frame unaltered.
    QCOMPARE(meanLevel(image, 0, 24), 64.0);
    QCOMPARE(meanLevel(image, 24, 48), 192.0);

    auto changed = [](double level, double base, int direction) {
        // A change counts only beyond 30 levels in the expected direction; direction 0 demands
        // less than one level. Contrast up passing at dark 20 and light 240 is an example.
        return direction > 0 ? level > base + 30 : direction < 0 ? level < base - 30 : qAbs(level - base) < 1;
    };
    g_api.fnSetVideoProcAmp(0, property, value, 0);
    int frames = g_sink.frames;
    // Wait for a frame made after the change.
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames > frames + 1, 10000);
    image = g_sink.image();
    const double dark = meanLevel(image, 0, 24), light = meanLevel(image, 24, 48);
    QVERIFY2(changed(dark, 64, darkChange) && changed(light, 192, lightChange),
             qPrintable(QString("dark %1, light %2").arg(dark).arg(light)));

    // Back to the default, back to the picture as it is.
    g_api.fnSetVideoProcAmp(0, property, g_api.fnGetVideoProcAmp(0, property, VideoProcAmp_Default), 0);
    frames = g_sink.frames;
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames > frames + 1, 10000);
    image = g_sink.image();
    QCOMPARE(meanLevel(image, 0, 24), 64.0);
    QCOMPARE(meanLevel(image, 24, 48), 192.0);
}

void TstCamlib::modeFocusAndColourSpaceAreKept()
{
    ScopedEnv cams("REZERUDUD_CAMERAS", "2");
    g_api.fnInit();
    // Picture mode sets the mode property to 0, text mode back to its default.
    g_api.fnSetVideoProcAmp(0, VideoProcAmp_Mode, 0, 0);
    QCOMPARE(g_api.fnGetVideoProcAmp(0, VideoProcAmp_Mode, VideoProcAmp_Current), 0);
    QCOMPARE(g_api.fnGetVideoProcAmp(1, VideoProcAmp_Mode, VideoProcAmp_Current), 8);

    // Focus as the focus command sets it: flag false, then the same value with flag true.
    g_api.fnSetCameraProp(0, 100, CameraControl_Focus, false);
    // The value with flag true is what fnGetCameraProp reports, flag included.
    g_api.fnSetCameraProp(0, 100, CameraControl_Focus, true);
    int min = -1, max = -1, value = -1;
    bool flag = false;
    QCOMPARE(g_api.fnGetCameraProp(0, &min, &max, &value, &flag, CameraControl_Focus), 1);
    QCOMPARE(value, 100);
    QVERIFY(min <= 100 && 100 <= max);
    QVERIFY(flag);
    // Out of range clamps to the reported max.
    g_api.fnSetCameraProp(0, max + 500, CameraControl_Focus, false);
    value = -1;
    // The program passes only the value out-pointer it reads; the others may be null.
    g_api.fnGetCameraProp(0, nullptr, nullptr, &value, nullptr, CameraControl_Focus);
    QCOMPARE(value, max);
    // A property that is not there leaves the out-values alone.
    value = -7;
    // 3 is not a property here: 0 is returned and the out-value kept.
    QCOMPARE(g_api.fnGetCameraProp(0, nullptr, nullptr, &value, nullptr, 3), 0);
    QCOMPARE(value, -7);

    // Colour spaces 0 and 1 are accepted and 2 is refused.
    QCOMPARE(g_api.fnSetDefaultColorSpace(0, 1), 1);
    QCOMPARE(g_api.fnSetDefaultColorSpace(0, 0), 1);
    QCOMPARE(g_api.fnSetDefaultColorSpace(0, 2), 0);
}

void TstCamlib::deviceNamesAreChineseUtf8_data()
{
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QStringList>("names");
    const QString name = QString::fromUtf8("模拟文档摄像头");
    // With no count given, one camera with the bare name; with several, each name gets its number.
    QTest::newRow("one camera") << QByteArray() << QStringList{name};
    QTest::newRow("three cameras") << QByteArray("3")
                                   << QStringList{name + " 1", name + " 2", name + " 3"};
    QTest::newRow("none") << QByteArray("0") << QStringList{};
    // An unreadable count falls back to one camera.
    QTest::newRow("unreadable count means one") << QByteArray("many") << QStringList{name};
}

void TstCamlib::deviceNamesAreChineseUtf8()
{
    QFETCH(QByteArray, count);
    QFETCH(QStringList, names);
    ScopedEnv cams("REZERUDUD_CAMERAS", count);
    g_api.fnInit();
    // The count and every name are read after fnInit has built the device.
    QCOMPARE(g_api.fnGetCameraCount(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const char* raw = g_api.fnGetDevName(i);
        QVERIFY(raw);
        QCOMPARE(QString::fromUtf8(raw), names[i]);
        // The pointer stays valid for later reads.
        QCOMPARE(g_api.fnGetDevName(i), raw);
    }
}

void TstCamlib::microphonesFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("env");
    QTest::addColumn<QStringList>("names");
    // No variable, no microphones.
    QTest::newRow("none") << QByteArray() << QStringList{};
    QTest::newRow("two") << QByteArray("USB 麦克风;Line In") << QStringList{QString::fromUtf8("USB 麦克风"), "Line In"};
    // Empty pieces between the semicolons are dropped.
    QTest::newRow("empty pieces skipped") << QByteArray(";Mic A;;") << QStringList{"Mic A"};
}

void TstCamlib::microphonesFromEnvironment()
{
    QFETCH(QByteArray, env);
    QFETCH(QStringList, names);
    ScopedEnv mics("REZERUDUD_MICS", env);
    g_api.fnInit();
    QCOMPARE(g_api.fnGetMicrophoneCount(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(QString::fromLocal8Bit(g_api.fnGetMicrophoneName(i)), names[i]);
    // An index past the last gives an empty string, not null.
    const char* outside = g_api.fnGetMicrophoneName(names.size());
    QVERIFY(outside);
    QCOMPARE(outside, "");
}

void TstCamlib::readsCodesFromGreyImage_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QSize>("size");
    // QR, EAN-13, Code 128 and Code 39, each at a size its shape needs.
    QTest::newRow("QR code") << int(ZXing::BarcodeFormat::QRCode) << QByteArray("https://example.com/page?id=42")
                             << QSize(240, 240);
    QTest::newRow("EAN-13") << int(ZXing::BarcodeFormat::EAN13) << QByteArray("9780201379624") << QSize(400, 120);
    QTest::newRow("Code 128") << int(ZXing::BarcodeFormat::Code128) << QByteArray("QUENROW-128") << QSize(400, 120);
    QTest::newRow("Code 39") << int(ZXing::BarcodeFormat::Code39) << QByteArray("CAM 39") << QSize(400, 120);
}

void TstCamlib::readsCodesFromGreyImage()
{
    QFETCH(int, format);
    QFETCH(QByteArray, text);
    QFETCH(QSize, size);
    const QByteArray grey = codeImage(ZXing::BarcodeFormat(format), text.toStdString(), size.width(), size.height());
    const int width = size.width();
    // The writer decides the height; the check confirms it kept the width asked for.
    const int height = grey.size() / width;
    QCOMPARE(width * height, grey.size());
    const char* read = g_api.fnReadBarcodeEx(reinterpret_cast<const unsigned char*>(grey.constData()), width, height);
    QVERIFY(read);
    QCOMPARE(QByteArray(read), text);

    // Nothing to read gives an empty text, never a null pointer.
    const QByteArray blank(width * height, char(255));
    read = g_api.fnReadBarcodeEx(reinterpret_cast<const unsigned char*>(blank.constData()), width, height);
    QVERIFY(read);
    QCOMPARE(read, "");
    read = g_api.fnReadBarcodeEx(nullptr, width, height);
    QVERIFY(read);
    QCOMPARE(read, "");
    read = g_api.fnReadBarcodeEx(reinterpret_cast<const unsigned char*>(blank.constData()), 0, height);
    QVERIFY(read);
    QCOMPARE(read, "");
}

// The scan overlay reads on the frame thread while its reader thread reads too: each caller
// keeps its own text.
void TstCamlib::readsCodesOnSeveralThreadsAtOnce()
{
    // Four texts, so each thread can tell its own result from the others'.
    const std::vector<std::string> texts = {"first thread", "second thread", "third thread", "fourth thread"};
    std::vector<QByteArray> images;
    for (const std::string& t : texts)
        images.push_back(codeImage(ZXing::BarcodeFormat::QRCode, t, 200, 200));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 10; ++round) {
                const char* read = g_api.fnReadBarcodeEx(
                    reinterpret_cast<const unsigned char*>(images[i].constData()), 200, 200);
                // Yielding between the read and the check lets other threads read in between, so a
                // result shared across threads would show another thread's text.
                std::this_thread::yield();
                if (!read || texts[i] != read)
                    ++wrong;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Every read of all 40 must match its own thread's text.
    QCOMPARE(wrong.load(), 0);
}

void TstCamlib::readsCodeInsideFrameCallback()
{
    const QByteArray grey = codeImage(ZXing::BarcodeFormat::QRCode, "seen by the camera", 240, 240);
    // Wraps the grey bytes, 240 a row, as an 8-bit grey image so it can be saved as the camera's
    // source picture.
    const QImage code(reinterpret_cast<const uchar*>(grey.constData()), 240, 240, 240, QImage::Format_Grayscale8);
    const QString path = writeImage("code.png", code);
    ScopedEnv src("REZERUDUD_SOURCE", path.toUtf8());
    // A 320x240 frame shows a 240x320 page, on which the 240-pixel code fits.
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "320x240");
    g_api.fnInit();
    g_sink.mode = CallbackMode::ReadBarcode;
    startCamera();
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames >= 1, 10000);
    // The lock is held while barcode is read, since later callbacks may still write it.
    std::lock_guard<std::mutex> lock(g_sink.mutex);
    QCOMPARE(QByteArray::fromStdString(g_sink.barcode), QByteArray("seen by the camera"));
}

void TstCamlib::badCameraNumbersAreIgnored_data()
{
    QTest::addColumn<int>("camera");
    // Below zero, one past the last of two cameras, and far out of range.
    QTest::newRow("negative") << -1;
    QTest::newRow("one past the last") << 2;
    QTest::newRow("far out") << 1000000;
}

void TstCamlib::badCameraNumbersAreIgnored()
{
    QFETCH(int, camera);
    ScopedEnv cameras("REZERUDUD_CAMERAS", "2");
    ScopedEnv rate("REZERUDUD_FPS", "50");
    g_api.fnInit();
    QCOMPARE(g_api.fnGetCameraCount(), 2);
    // Camera 1 runs on the witness callback throughout: a bad number taken for it would take
    // its frames, one taken for camera 0 would start that.
    QCOMPARE(g_api.fnOpenCamera(1, 0), 1);
    g_api.fnSetVideoCB(1, onWitnessFrame);
    // Every call with the bad number must return 0 and leave both cameras alone.
    QCOMPARE(g_api.fnOpenCamera(camera, 0), 0);
    QCOMPARE(g_api.fnSetVideoCB(camera, onFrame), 0);
    QCOMPARE(g_api.fnSetVideoArrivalCB(camera, onArrival), 0);
    QCOMPARE(g_api.fnCloseCamera(camera), 0);
    // An empty name, never null.
    const char* name = g_api.fnGetDevName(camera);
    QVERIFY(name);
    QCOMPARE(name, "");
    QCOMPARE(g_api.fnGetResCount(camera), 0);
    QCOMPARE(g_api.fnGetResWidth(camera, 0), 0);
    QCOMPARE(g_api.fnGetResHeight(camera, 0), 0);
    QCOMPARE(g_api.fnSetResolution(camera, 0), 0);
    QCOMPARE(g_api.fnGetVideoProcAmp(camera, VideoProcAmp_Brightness, VideoProcAmp_Max), 0);
    QCOMPARE(g_api.fnSetVideoProcAmp(camera, VideoProcAmp_Brightness, 10, 0), 0);
    int value = -7;
    QCOMPARE(g_api.fnGetCameraProp(camera, nullptr, nullptr, &value, nullptr, CameraControl_Focus), 0);
    QCOMPARE(value, -7);
    QCOMPARE(g_api.fnSetCameraProp(camera, 5, CameraControl_Focus, true), 0);
    QCOMPARE(g_api.fnSetDefaultColorSpace(camera, 1), 0);
    QCOMPARE(g_api.fnShowVideoProp(camera), 0);
    // The entry points nothing uses are harmless.
    QCOMPARE(g_api.fnGetVideoBuffer(camera), 0);
    QCOMPARE(g_api.fnGetVideoBufferSize(camera), 0);
    QCOMPARE(g_api.fnSetDefaultResolution(camera, camera), 0);
    QCOMPARE(g_api.fnMakePDF(nullptr, nullptr), 0);
    // Freeing and loading again must work, so later barcode tests still read.
    g_api.fnFreeBarcodeLib();
    QVERIFY(g_api.fnLoadBarcodeLib());
    // Nothing was started or taken over: camera 0 stays silent while camera 1 delivers on.
    const int witnessed = g_witnessFrames;
    QTRY_VERIFY_WITH_TIMEOUT(g_witnessFrames >= witnessed + 10, 30000);
    QCOMPARE(g_sink.frames.load(), 0);
}

void TstCamlib::settingsTakeOnlyValuesInRange_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("sizes");
    // What standard error is told; empty for nothing.
    QTest::addColumn<QString>("warning");

    // The sizes the test expects when REZERUDUD_RESOLUTIONS gives nothing usable.
    const QString defaults = "1920x1080,1280x720,640x480";
    // fps, cameras and sizes build each variable's expected warning from the ignored text.
    auto fps = [](const char* text) {
        return QString("REZERUDUD_FPS takes 1 to 240; \"%1\" is ignored, 30 is used").arg(text);
    };
    auto cameras = [](const char* text) {
        return QString("REZERUDUD_CAMERAS takes 0 to 16; \"%1\" is ignored, 1 is used").arg(text);
    };
    auto sizes = [](const char* ignored, const QString& used) {
        return QString("REZERUDUD_RESOLUTIONS takes WxH sizes up to 7680x4320, an 8K camera's largest; %1, %2")
            .arg(ignored, used);
    };
    // REZERUDUD_MICS is set so that none of the checked variables is.
    QTest::newRow("nothing set") << QByteArray("REZERUDUD_MICS") << "" << 1 << 30 << defaults << "";
    QTest::newRow("fps 1") << QByteArray("REZERUDUD_FPS") << "1" << 1 << 1 << defaults << "";
    // Spaces around a number are accepted.
    QTest::newRow("fps 240, spaces") << QByteArray("REZERUDUD_FPS") << " 240 " << 1 << 240 << defaults << "";
    QTest::newRow("fps 0") << QByteArray("REZERUDUD_FPS") << "0" << 1 << 30 << defaults << fps("0");
    QTest::newRow("fps -5") << QByteArray("REZERUDUD_FPS") << "-5" << 1 << 30 << defaults << fps("-5");
    QTest::newRow("fps 1000") << QByteArray("REZERUDUD_FPS") << "1000" << 1 << 30 << defaults << fps("1000");
    // A number with trailing text is rejected whole.
    QTest::newRow("fps 25fps") << QByteArray("REZERUDUD_FPS") << "25fps" << 1 << 30 << defaults << fps("25fps");
    QTest::newRow("no cameras") << QByteArray("REZERUDUD_CAMERAS") << "0" << 0 << 30 << defaults << "";
    QTest::newRow("16 cameras") << QByteArray("REZERUDUD_CAMERAS") << "16" << 16 << 30 << defaults << "";
    QTest::newRow("cameras -1") << QByteArray("REZERUDUD_CAMERAS") << "-1" << 1 << 30 << defaults << cameras("-1");
    QTest::newRow("cameras 17") << QByteArray("REZERUDUD_CAMERAS") << "17" << 1 << 30 << defaults << cameras("17");
    QTest::newRow("cameras 1000") << QByteArray("REZERUDUD_CAMERAS") << "1000" << 1 << 30 << defaults
                                  << cameras("1000");
    QTest::newRow("8K and a portrait size") << QByteArray("REZERUDUD_RESOLUTIONS") << "7680x4320, 48X64"
                                            << 1 << 30 << "7680x4320,48x64" << "";
    QTest::newRow("sizes abc") << QByteArray("REZERUDUD_RESOLUTIONS") << "abc" << 1 << 30 << defaults
                               << sizes("\"abc\" is ignored", defaults + " are used");
    QTest::newRow("sizes 0x0") << QByteArray("REZERUDUD_RESOLUTIONS") << "0x0" << 1 << 30 << defaults
                               << sizes("\"0x0\" is ignored", defaults + " are used");
    QTest::newRow("sizes -5x-5") << QByteArray("REZERUDUD_RESOLUTIONS") << "-5x-5" << 1 << 30 << defaults
                                 << sizes("\"-5x-5\" is ignored", defaults + " are used");
    QTest::newRow("larger than 8K") << QByteArray("REZERUDUD_RESOLUTIONS") << "16384x16384" << 1 << 30 << defaults
                                    << sizes("\"16384x16384\" is ignored", defaults + " are used");
    QTest::newRow("one pixel too wide, too high") << QByteArray("REZERUDUD_RESOLUTIONS") << "7681x4320,4320x7680"
                                                  << 1 << 30 << defaults
                                                  << sizes("\"7681x4320\", \"4320x7680\" are ignored",
                                                           defaults + " are used");
    // Empty pieces are dropped without being named; only "bad" and "0x5" appear in the warning.
    QTest::newRow("valid ones kept") << QByteArray("REZERUDUD_RESOLUTIONS") << "320x240, 160X120,bad,0x5,,64x48,"
                                     << 1 << 30 << "320x240,160x120,64x48"
                                     << sizes("\"bad\", \"0x5\" are ignored", "320x240,160x120,64x48 are used");
    QTest::newRow("one valid one kept") << QByteArray("REZERUDUD_RESOLUTIONS") << "64x48,99999x1" << 1 << 30
                                        << "64x48" << sizes("\"99999x1\" is ignored", "64x48 is used");
    // A long value is cut short in the message.
    QTest::newRow("long garbage") << QByteArray("REZERUDUD_FPS") << QString(500, 'z') << 1 << 30 << defaults
                                  << QString("REZERUDUD_FPS takes 1 to 240; \"%1…\" is ignored, 30 is used")
                                         .arg(QString(40, 'z'));
}

void TstCamlib::settingsTakeOnlyValuesInRange()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, value);
    QFETCH(int, cameras);
    QFETCH(int, fps);
    QFETCH(QString, sizes);
    QFETCH(QString, warning);
    const rezerudud::SimConfig config =
        rezerudud::readSimConfig([&](const char* name) { return variable == name ? value : QString(); });
    QCOMPARE(config.cameras, cameras);
    QCOMPARE(config.fps, fps);
    QCOMPARE(sizesText(config.resolutions), sizes);
    // Each row expects at most one warning.
    QCOMPARE(config.warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
}

// What the library says reaches standard error (the program installs no message handler), one
// line for each variable, and the device offers what the line says.
void TstCamlib::ignoredSettingsAreNamedOnStandardError()
{
    ScopedEnv rate("REZERUDUD_FPS", "1000");
    ScopedEnv cams("REZERUDUD_CAMERAS", "-1");
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "abc,16384x16384,64x48");
    // The test expects one line per variable, in the order resolutions, frame rate, cameras, each
    // prefixed "RezeruDud: ".
    const QStringList lines = warningsDuring([] { g_api.fnInit(); });
    QCOMPARE(lines, QStringList({
                        "RezeruDud: REZERUDUD_RESOLUTIONS takes WxH sizes up to 7680x4320, an 8K camera's "
                        "largest; \"abc\", \"16384x16384\" are ignored, 64x48 is used",
                        "RezeruDud: REZERUDUD_FPS takes 1 to 240; \"1000\" is ignored, 30 is used",
                        "RezeruDud: REZERUDUD_CAMERAS takes 0 to 16; \"-1\" is ignored, 1 is used",
                    }));
    // The device follows the fallbacks: one camera, with only the valid 64x48 size.
    QCOMPARE(g_api.fnGetCameraCount(), 1);
    QCOMPARE(g_api.fnGetResCount(0), 1);
    QCOMPARE(g_api.fnGetResWidth(0, 0), 64);
    QCOMPARE(g_api.fnGetResHeight(0, 0), 48);

    // Valid values are taken without a word.
    ScopedEnv goodRate("REZERUDUD_FPS", "60");
    ScopedEnv goodCams("REZERUDUD_CAMERAS", "2");
    ScopedEnv goodRes("REZERUDUD_RESOLUTIONS", "7680x4320,64x48");
    // Valid values, the 8K size included, give no warning at all.
    QCOMPARE(warningsDuring([] { g_api.fnInit(); }), QStringList());
    QCOMPARE(g_api.fnGetCameraCount(), 2);
    QCOMPARE(g_api.fnGetResWidth(1, 0), 7680);
    QCOMPARE(g_api.fnGetResHeight(1, 0), 4320);

    // An unknown camera choice is named too, and the default choice taken.
    ScopedEnv choice("REZERUDUD_CAMERA", "Webcam");
    // A value the choice does not know is named, and auto is used.
    QVERIFY(warningsDuring([] { g_api.fnInit(); })
                .contains("RezeruDud: REZERUDUD_CAMERA takes sim, real or auto; \"Webcam\" is ignored, auto is used"));
    // Auto gives at least one camera, whatever it finds.
    QVERIFY(g_api.fnGetCameraCount() > 0);
}

void TstCamlib::sourceIsDecodedNoLargerThanTheLargestFrameNeeds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("sourceSize");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<QSize>("decoded");
    // The page lies turned in the frame: a 64x48 frame shows a 48x64 page.
    QTest::newRow("portrait png") << "big.png" << QSize(3000, 4000) << int(QImage::Format_RGB32) << "64x48" << QSize(48, 64);
    QTest::newRow("portrait jpeg") << "big.jpg" << QSize(3000, 4000) << int(QImage::Format_RGB32) << "64x48"
                                   << QSize(48, 64);
    QTest::newRow("16-bit png") << "deep.png" << QSize(1500, 2000) << int(QImage::Format_RGBA64) << "64x48"
                                << QSize(48, 64);
    // 4000x3000 into 48x64: width binds at 48/4000 = 0.012, giving 48x36.
    QTest::newRow("landscape png") << "wide.png" << QSize(4000, 3000) << int(QImage::Format_RGB32) << "64x48"
                                   << QSize(48, 36);
    // The largest page of all sizes bounds it: 720 wide (the 1280x720 frame), 1280 high.
    QTest::newRow("box of several sizes") << "several.png" << QSize(3000, 4000) << int(QImage::Format_RGB32)
                                          << "640x480,1280x720,160x120" << QSize(720, 960);
    // A source already smaller than the page is not scaled up.
    QTest::newRow("smaller than the page stays") << "small.png" << QSize(12, 16) << int(QImage::Format_RGB32)
                                                 << "64x48" << QSize(12, 16);
}

void TstCamlib::sourceIsDecodedNoLargerThanTheLargestFrameNeeds()
{
    QFETCH(QString, file);
    QFETCH(QSize, sourceSize);
    QFETCH(int, format);
    QFETCH(QString, sizes);
    QFETCH(QSize, decoded);
    QString path;
    {
        // The image is freed before reading, so only the file is read.
        QImage image(sourceSize, QImage::Format(format));
        image.fill(Qt::red);
        path = writeImage(file, image);
    }
    QVERIFY(!path.isEmpty());
    const rezerudud::SimConfig config =
        rezerudud::readSimConfig([&](const char* name) { return QString(name) == "REZERUDUD_RESOLUTIONS" ? sizes : QString(); });
    QString warning;
    // sourceBox turns the configured sizes into the box the source is decoded into.
    const auto source = rezerudud::readSource(path, rezerudud::sourceBox(config.resolutions), &warning);
    QVERIFY2(source, qPrintable(warning));
    QCOMPARE(QSize(source->width, source->height), decoded);
    // One pixel value for each pixel of the decoded size.
    QCOMPARE(int(source->pixels.size()), decoded.width() * decoded.height());
    // The middle pixel stays red within 8 after scaling.
    QVERIFY2(testsupport::near(QColor::fromRgb(source->pixels[source->pixels.size() / 2]), Qt::red, 8),
             qPrintable(testsupport::describe(QColor::fromRgb(source->pixels[source->pixels.size() / 2]))));
}

void TstCamlib::sourceOverTheDecodeBudgetIsRefusedFromItsHeader_data()
{
    QTest::addColumn<QSize>("declared");
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<int>("colourType");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<int>("megabytes");
    // 400 million pixels in a file of a few hundred bytes; read row by row, it would take little.
    QTest::newRow("20000x20000 rgb") << QSize(20000, 20000) << 8 << 2 << 32 << 5;
    // Under the pixels budget, but 16 bits a channel: 288 MB decoded, as much again to scale it.
    QTest::newRow("6000x6000 16-bit rgba") << QSize(6000, 6000) << 16 << 6 << 64 << 559;
    // Over the pixels budget.
    QTest::newRow("12000x9000 grey") << QSize(12000, 9000) << 8 << 0 << 8 << 519;
    // 95 MB decoded, but scaled down only after a copy at 32 bits a pixel.
    QTest::newRow("9999x9999 grey") << QSize(9999, 9999) << 8 << 0 << 8 << 482;
    // 16 bits of grey at the same size, 16 bits a pixel.
    QTest::newRow("9999x9999 16-bit grey") << QSize(9999, 9999) << 16 << 0 << 16 << 577;
    // Just over 5700 pixels a side at 64 bits a pixel.
    QTest::newRow("5792x5792 16-bit rgba") << QSize(5792, 5792) << 16 << 6 << 64 << 521;
}

void TstCamlib::sourceOverTheDecodeBudgetIsRefusedFromItsHeader()
{
    QFETCH(QSize, declared);
    QFETCH(int, bitDepth);
    QFETCH(int, colourType);
    QFETCH(int, bitsPerPixel);
    QFETCH(int, megabytes);
    // A file per declared size, so rows do not share a file.
    const QString path = m_dir.filePath(QString("declared%1x%2.png").arg(declared.width()).arg(declared.height()));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Only the header tells the real size; the picture data ends after one row.
        f.write(declaredPng(declared.width(), declared.height(), bitDepth, colourType));
    }
    QString warning;
    // The 1080x1920 box is a 1920x1080 frame's page; the picture is refused and the warning
    // filled.
    QVERIFY(!rezerudud::readSource(path, QSize(1080, 1920), &warning));
    // The warning names the file, its declared size, the bits a pixel and what it would take to
    // read.
    QCOMPARE(warning, QString("REZERUDUD_SOURCE takes pictures up to 100 million pixels and 256 MB while reading; %1 "
                              "is %2x%3 at %4 bits a pixel, %5 MB to read, the test chart is shown")
                          .arg(path)
                          .arg(declared.width())
                          .arg(declared.height())
                          .arg(bitsPerPixel)
                          .arg(megabytes));
}

void TstCamlib::sourceReadingStaysWithinItsBudget_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("read");
    // Decoded whole and copied at 32 bits a pixel to be scaled: about 490 MB.
    QTest::newRow("grey png") << "grey.png" << QSize(9999, 9999) << int(QImage::Format_Grayscale8) << false;
    // The largest of their kinds that fit.
    QTest::newRow("paletted png") << "paletted.png" << QSize(7200, 7200) << int(QImage::Format_Indexed8) << true;
    // A 4000x4000 16-bit RGBA file, the largest of its kind the budget allows.
    QTest::newRow("16-bit rgba png") << "deep.png" << QSize(4000, 4000) << int(QImage::Format_RGBA64) << true;
    // Scaled row by row as they are read.
    QTest::newRow("rgba png") << "rgba.png" << QSize(6000, 8000) << int(QImage::Format_ARGB32) << true;
    QTest::newRow("jpeg") << "photo.jpg" << QSize(6000, 8000) << int(QImage::Format_RGB32) << true;
}

void TstCamlib::sourceReadingStaysWithinItsBudget()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("a sanitizer's own memory hides what reading takes");
#endif
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(bool, read);
    QString path;
    {
        QImage image(size, QImage::Format(format));
        // An indexed image needs its colour table first; fill(0) then takes index 0, the first
        // colour in the table.
        if (image.format() == QImage::Format_Indexed8) {
            image.setColorTable({qRgb(200, 40, 40), qRgb(20, 20, 200)});
            image.fill(0);
        } else {
            // Every other format gets a translucent red.
            image.fill(QColor(200, 40, 40, 180));
        }
        path = writeImage(file, image);
    }
    QVERIFY(!path.isEmpty());
    // In a process of its own: this one's peak is that of every test before.
    const QSize box(1080, 1920);
    QProcess peak;
    // sourcepeak sits beside the test program and prints its outcome and growth in KiB.
    peak.start(QCoreApplication::applicationDirPath() + "/sourcepeak",
               {path, QString::number(box.width()), QString::number(box.height())});
    // Reading a large source may take long, so it gets two minutes.
    QVERIFY2(peak.waitForFinished(120000), qPrintable(peak.errorString()));
    QCOMPARE(peak.exitCode(), 0);
    // Word 0 is "read" or "refused" and word 1 the growth in KiB; a missing word reads as empty or
    // 0.
    const QStringList said = QString::fromUtf8(peak.readAllStandardOutput()).split(' ');
    const qint64 grewKiB = said.value(1).toLongLong();
    // The budget, the copy the camera keeps, and some room for the process's own libraries.
    const QSize kept = size.scaled(box, Qt::KeepAspectRatio);
    // For 6000x8000 into 1080x1920 the kept copy is 1080x1440, 1080*1440*4 = 6,220,800 bytes or
    // about 6075 KiB, added to the budget in KiB and 16 MiB of room.
    const qint64 boundKiB = (rezerudud::kSourceByteBudget + qint64(kept.width()) * kept.height() * 4) / 1024 + 16 * 1024;
    QVERIFY2(grewKiB <= boundKiB, qPrintable(QString("%1 MB, at most %2 MB").arg(grewKiB / 1024).arg(boundKiB / 1024)));
    // Whether the source was read must match the row.
    QCOMPARE(said.value(0), QString(read ? "read" : "refused"));
}

void TstCamlib::sourceThatIsNotARegularFileShowsTheChart_data()
{
    QTest::addColumn<QString>("kind");
    // Opening a FIFO for reading waits for a writer: the program would hang in its start-up.
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("folder") << "folder";
}

void TstCamlib::sourceThatIsNotARegularFileShowsTheChart()
{
    QFETCH(QString, kind);
    QString path;
    if (kind == "fifo") {
        path = m_dir.filePath("source.fifo");
        // A FIFO with owner-only access; mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // A folder named like a PNG, so only its file type can refuse it.
        QVERIFY(QDir(m_dir.path()).mkpath("folder.png"));
        path = m_dir.filePath("folder.png");
    }
    ScopedEnv src("REZERUDUD_SOURCE", path.toUtf8());
    ScopedEnv res("REZERUDUD_RESOLUTIONS", "64x48");
    std::atomic<bool> returned{false};
    QStringList lines;
    // fnInit on a thread of its own, so a hang can be seen and broken.
    std::thread init([&] {
        lines = warningsDuring([] { g_api.fnInit(); });
        returned = true;
    });
    // A generous bound: the read needs nothing but the file's type.
    const bool blocked = !QTest::qWaitFor([&] { return returned.load(); }, 20000);
    if (blocked) {
        // A writer that goes at once gives the waiting reader an end of file.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    // Joined before the check, so a failing test leaves no thread running.
    init.join();
    QVERIFY2(!blocked, "fnInit waited for the source");
    // Exactly one warning, naming the path.
    QCOMPARE(lines, QStringList{QString("RezeruDud: REZERUDUD_SOURCE takes a picture file; %1 is not a regular "
                                        "file, the test chart is shown")
                                    .arg(path)});
    // The camera still opens and shows the chart in place of the source.
    startCamera();
    QTRY_VERIFY_WITH_TIMEOUT(g_sink.frames >= 1, 10000);
    // The chart's orange corner: the page's top left is the frame's top right.
    const QImage frame = g_sink.image();
    // The frame's top-right pixel is the page's top-left corner, whose colour is the chart's
    // TopLeft corner colour.
    QCOMPARE(frame.pixelColor(frame.width() - 1, 0), QColor::fromRgb(rezerudud::kCornerColours[rezerudud::TopLeft]));
}

// Qt Test's main: creates the application and runs every test slot in order.
QTEST_MAIN(TstCamlib)
#include "tst_camlib.moc"
