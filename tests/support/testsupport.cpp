/*
 * Helpers shared by the tests. They set environment variables for the lifetime of an object, keep
 * one main window per test, check pixels and colour shares, build camera frames the way the camera
 * callback receives them, and write PNG and JPEG bytes by hand with a chosen header or
 * orientation. They also cap file sizes, read media with ffprobe, hold a picture decode at a gate
 * until a test releases it, and make named pipes. Scoped helpers restore what they changed in
 * their destructors, so they must be destroyed in the reverse order of their creation.
 */
#include "testsupport.h"

#include "app/mainwindow.h"
#include "views/pictureloader.h"

#include <QBuffer>
#include <QPainter>
#include <QCoreApplication>
#include <QtEndian>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScreen>
#include <QWindow>
#include <QWidget>
#include <QtTest>

#include <QRandomGenerator>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <cstring>
#include <sys/resource.h>
#include <thread>

namespace testsupport {

// The old values are read in the initialiser list, before the constructor changes either variable.
TempHome::TempHome()
    : m_oldHome(qgetenv("HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
{
    // The .config folder is created inside the temporary directory so that the program finds an
    // existing configuration folder.
    QDir(m_dir.path()).mkpath(".config");
    qputenv("HOME", m_dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/.config").toLocal8Bit());
}

TempHome::~TempHome()
{
    qputenv("HOME", m_oldHome);
    // An old value that was empty and one that was unset are treated alike: the variable is
    // removed.
    if (m_oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
}

// m_had tells a variable that was set to an empty value from one that was not set, so the
// destructor puts back exactly the state it found.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        qputenv(m_name.constData(), m_old);
    else
        qunsetenv(m_name.constData());
}

// For as long as the fixture lives the program is told there are no cameras.
WindowFixture::WindowFixture() : m_noCamera("REZERUDUD_CAMERAS", "0") {}

WindowFixture::~WindowFixture() = default;

MainWindow* WindowFixture::window()
{
    // The window is made on first use and later calls return the same one, so every accessor of a
    // test reaches a single window.
    if (!m_window) {
        m_window.reset(new MainWindow);
        // Once it has covered its screen the window keeps any size a test gives it. (Leaving full
        // screen instead is no way: without a window manager the platform reports the full-screen
        // state back a moment later.)
        const QRect screen = m_window->windowHandle()->screen()->geometry();
        // Reached through accessors in the middle of expressions, where a check cannot stop the
        // test; and no test of the window can go on without its size.
        if (!QTest::qWaitFor([&] { return m_window->geometry() == screen; }, 10000))
            qFatal("WindowFixture: the window did not cover its screen");
    }
    return m_window.get();
}

MainWindow* WindowFixture::fullScreenWindow()
{
    // Unlike window(), this does not wait for the window to cover its screen.
    if (!m_window)
        m_window.reset(new MainWindow);
    return m_window.get();
}

void WindowFixture::closeWindow()
{
    // Destroys the window; the next call to window() makes a new one.
    m_window.reset();
}

bool near(const QColor& a, const QColor& b, int tol)
{
    // Each of red, green and blue must lie within tol; alpha is not compared.
    return qAbs(a.red() - b.red()) <= tol && qAbs(a.green() - b.green()) <= tol
        && qAbs(a.blue() - b.blue()) <= tol;
}

QString describe(const QColor& c)
{
    return QString("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The share of pixels in rect, clipped to the image, that lie near colour, from 0 to 1; it is 0
// when rect misses the image.
double shareNear(const QImage& image, const QRect& rect, const QColor& colour, int tol)
{
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return 0.0;
    qint64 hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            hits += near(QColor(image.pixel(x, y)), colour, tol) ? 1 : 0;
    // The area is computed in 64 bits so that a large rectangle does not overflow int.
    return double(hits) / (qint64(r.width()) * r.height());
}

void drag(QWidget* widget, QPoint from, QPoint to, int steps)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the points even: from (0,0) to (8,4) in 4 steps gives
        // (2,1), (4,2), (6,3) and (8,4). The last move lands on the release point, and zero steps
        // sends no moves.
        const QPoint p = from + (to - from) * i / steps;
        // Each move carries the held button, as a real drag's does.
        QMouseEvent move(QEvent::MouseMove, p, widget->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

QString keepScreenshot(const QImage& image, const QString& name)
{
    // The folder sits next to the test binary.
    const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = folder + "/" + name + ".png";
    QSaveFile file(path);
    // QSaveFile writes the file only on commit, so a failed save leaves no half-written PNG; any
    // failure returns an empty path, which callers treat as not kept.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        return QString();
    qInfo("screenshot: %s", qPrintable(path));
    return path;
}

bool allTransparent(const QImage& image)
{
    // The conversion gives every format an alpha channel to test; an image without one converts to
    // opaque pixels and returns false, and an empty image returns true.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 0)
                return false;
    }
    return true;
}

QByteArray solidCameraFrame(int width, int height, const QColor& colour)
{
    // Three bytes a pixel with no row padding, matching the byte count the camera callback is
    // given.
    QByteArray frame(width * height * 3, Qt::Uninitialized);
    char* p = frame.data();
    // Bytes go in blue, green, red order; a single colour looks the same whichever way the rows
    // run.
    for (int i = 0; i < width * height; ++i) {
        *p++ = char(colour.blue());
        *p++ = char(colour.green());
        *p++ = char(colour.red());
    }
    return frame;
}

// Makes a frame of packed BGR rows, bottom row first.
QByteArray cameraFrameFromImage(const QImage& upright)
{
    // QImage scan lines are padded to four bytes, so rows are copied one by one into a packed
    // buffer; at a width of 641, a row is 1923 bytes in the frame.
    const QImage bgr = upright.convertToFormat(QImage::Format_BGR888);
    const int rowBytes = bgr.width() * 3;
    QByteArray frame(rowBytes * bgr.height(), Qt::Uninitialized);
    for (int r = 0; r < bgr.height(); ++r)
        memcpy(frame.data() + r * rowBytes, bgr.constScanLine(bgr.height() - 1 - r), rowBytes);
    return frame;
}

void deliverFromCameraThread(const QByteArray& frame, int width, int height, int count)
{
    // The same frame is delivered count times in a row; the captures by reference stay valid
    // because the thread is joined before the function returns.
    std::thread camera([&] {
        for (int i = 0; i < count; ++i)
            MainWindow::videoCallback(reinterpret_cast<unsigned char*>(const_cast<char*>(frame.data())), width,
                                      height, frame.size());
    });
    camera.join();
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // Only the soft limit is changed; the hard limit is kept as read.
    getrlimit(RLIMIT_FSIZE, &limit);
    m_oldSoft = qint64(limit.rlim_cur);
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Puts back the soft limit saved by the constructor.
    limit.rlim_cur = rlim_t(m_oldSoft);
    setrlimit(RLIMIT_FSIZE, &limit);
}

QImage noisePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    // A fixed seed gives the same picture on every run.
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        uchar* line = picture.scanLine(y);
        // Only the width × 3 pixel bytes of each row are filled, not the scan line's padding.
        for (int x = 0; x < width * 3; ++x)
            line[x] = uchar(random.bounded(256));
    }
    return picture;
}

MediaProbe probeMedia(const QString& path)
{
    QProcess p;
    // Asks ffprobe for the type, codec, pixel format and size of each stream and the container's
    // duration, as JSON.
    p.start("ffprobe", {"-v", "error", "-show_entries",
                        "stream=codec_type,codec_name,pix_fmt,width,height:format=duration",
                        "-of", "json", path});
    // If ffprobe is missing or fails, the output is empty and the result stays empty, with 0
    // seconds.
    p.waitForFinished(30000);
    const QJsonObject all = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    MediaProbe result;
    for (const QJsonValue& s : all["streams"].toArray()) {
        const QJsonObject stream = s.toObject();
        // The first video stream fills video, and the first stream of any other type fills audio;
        // later streams are ignored.
        QJsonObject& slot = stream["codec_type"].toString() == "video" ? result.video : result.audio;
        if (slot.isEmpty())
            slot = stream;
    }
    // ffprobe gives the duration as a string, so it is parsed as text; a missing field gives 0.
    result.seconds = all["format"].toObject()["duration"].toString().toDouble();
    return result;
}

double ffmpegProgressSeconds(const QString& line)
{
    // Reads the time= field of an ffmpeg progress line: "time=00:01:02.50" gives 3600 × 0 + 60 × 1
    // + 2.5 = 62.5 seconds. A line without one gives 0.
    static const QRegularExpression time("time=(\\d+):(\\d+):(\\d+\\.?\\d*)");
    const QRegularExpressionMatch m = time.match(line);
    if (!m.hasMatch())
        return 0;
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toDouble();
}

namespace {

// A PNG chunk is its big-endian data length, then the type and data, then a CRC over the type and
// data only.
void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    quint32 be = qToBigEndian(quint32(data.size()));
    png.append(reinterpret_cast<const char*>(&be), 4);
    QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    be = qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    png.append(reinterpret_cast<const char*>(&be), 4);
}

} // namespace

// Writes a side × side PNG whose data compresses to a few bytes per row, so a picture that decodes
// to a huge size stays small on disk.
QByteArray hugePng(int side, int bitDepth, int colourType)
{
    // Channels follow the PNG colour type: 6 (RGBA) gives 4, 2 (RGB) gives 3, 4 (grey with alpha)
    // gives 2, and any other gives 1.
    const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian(quint32(side), ihdr.data());
    qToBigEndian(quint32(side), ihdr.data() + 4);
    ihdr[8] = char(bitDepth);
    ihdr[9] = char(colourType);
    appendChunk(png, "IHDR", ihdr);

    // Filter byte 0, black (and clear) pixels.
    const QByteArray row(1 + side * channels * bitDepth / 8, '\0');
    z_stream z{};
    // Window bits of -15 give raw deflate with no zlib header or checksum; the header and Adler-32
    // are added by hand below.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // Compresses one row with the given flush and returns only the bytes produced.
    auto deflateRow = [&](int flush) {
        QByteArray out(row.size() + 1024, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        // The finishing call takes no input and only closes the stream.
        z.avail_in = flush == Z_FINISH ? 0 : uInt(row.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.resize(out.size() - int(z.avail_out));
        return out;
    };
    // A full flush resets the compressor's history, so each row after the first compresses to the
    // same bytes, which can then be repeated without compressing again.
    const QByteArray first = deflateRow(Z_FULL_FLUSH);
    const QByteArray steady = deflateRow(Z_FULL_FLUSH);
    const QByteArray end = deflateRow(Z_FINISH);
    deflateEnd(&z);

    // The zlib trailer must be the Adler-32 of all the uncompressed data. It is built by combining
    // one row's checksum side times rather than by reading every row.
    const uLong rowAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(row.constData()), uInt(row.size()));
    uLong adler = adler32(0, nullptr, 0);
    // The 0x78 0x01 header marks zlib data with a 32K window, as the raw stream uses.
    QByteArray idat("\x78\x01", 2);
    idat += first;
    adler = adler32_combine(adler, rowAdler, row.size());
    // The first row plus side-1 copies of the repeated block give side rows in all.
    for (int i = 1; i < side; ++i) {
        idat += steady;
        adler = adler32_combine(adler, rowAdler, row.size());
    }
    idat += end;
    quint32 be = qToBigEndian(quint32(adler));
    idat.append(reinterpret_cast<const char*>(&be), 4);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray jpegDeclaring(QSize size)
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(QColor(200, 80, 40));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPG");
    // The frame header (SOF0): marker, length, precision, then height and width, big-endian.
    const int sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        qFatal("no SOF0 in a JPEG Qt wrote");
    // Only the header changes; the coded pixels are still those of the 16 × 16 picture, so the
    // file declares a size its data does not hold.
    qToBigEndian(quint16(size.height()), jpeg.data() + sof + 5);
    qToBigEndian(quint16(size.width()), jpeg.data() + sof + 7);
    return jpeg;
}

QImage quarters(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // With odd sizes the right and bottom quarters take the extra column or row: at 5 × 3 the left
    // quarters are 2 wide and the top ones 1 high.
    const int w = size.width() / 2, h = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, colourOfLetter('R'));
    painter.fillRect(w, 0, size.width() - w, h, colourOfLetter('G'));
    painter.fillRect(0, h, w, size.height() - h, colourOfLetter('B'));
    painter.fillRect(w, h, size.width() - w, size.height() - h, colourOfLetter('W'));
    return image;
}

QColor colourOfLetter(QChar letter)
{
    // Any letter other than R, G or B gives the W colour.
    switch (letter.toLatin1()) {
    case 'R':
        return QColor(220, 40, 40);
    case 'G':
        return QColor(40, 200, 60);
    case 'B':
        return QColor(40, 60, 220);
    default:
        return QColor(240, 240, 240);
    }
}

QString quarterLetters(const QImage& picture)
{
    QString letters;
    const int w = picture.width(), h = picture.height();
    // Samples the centre of each quarter, in the order top left, top right, bottom left, bottom
    // right.
    for (const QPoint at : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4), QPoint(3 * w / 4, 3 * h / 4)}) {
        QChar found('?');
        // A point that matches no colour within 30 stays '?'; if more than one matched, the later
        // letter in RGBW would win.
        for (const QChar letter : QString("RGBW"))
            if (near(picture.pixelColor(at), colourOfLetter(letter), 30))
                found = letter;
        letters += found;
    }
    return letters;
}

// Each row gives an orientation value and the quarter letters of a quarters() picture shown with
// that orientation, read in quarterLetters order; 1 is the stored RGBW.
void addOrientationRows()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("shown");
    QTest::newRow("1 as stored") << 1 << "RGBW";
    QTest::newRow("2 mirrored") << 2 << "GRWB";
    QTest::newRow("3 upside down") << 3 << "WBGR";
    QTest::newRow("4 flipped") << 4 << "BWRG";
    QTest::newRow("5 transposed") << 5 << "RBGW";
    QTest::newRow("6 phone held upright") << 6 << "BRWG";
    QTest::newRow("7 transverse") << 7 << "WGBR";
    QTest::newRow("8 phone held the other way") << 8 << "GWRB";
}

QByteArray jpegWithOrientation(const QImage& picture, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 95);
    // "Exif\0\0", then a big-endian TIFF header and one IFD of one entry: Orientation (0x0112),
    // SHORT, count 1, the value, then no next IFD.
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    // The segment length counts its own two bytes: a tiff block of 26 bytes makes the body 32
    // bytes and the length 34.
    app1 += char((body.size() + 2) >> 8);
    app1 += char((body.size() + 2) & 0xff);
    app1 += body;
    // The APP1 segment goes straight after the 2-byte start-of-image marker, ahead of the segments
    // Qt wrote.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A file that cannot be written in full ends the test run.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

SlowPictureFile::SlowPictureFile(const QString& path, const QByteArray& bytes)
    : m_path(path), m_gate(std::make_shared<Gate>())
{
    writeFile(path, bytes);
    // The hook runs for every decode the loader starts, and only the decode of this path is held.
    // The gate is captured as a shared pointer, so it outlives this object while a decode is still
    // waiting.
    pictureloader::setDecodeHook([gate = m_gate, path](const QString& decoding) {
        if (decoding != path)
            return;
        std::unique_lock<std::mutex> lock(gate->mutex);
        // reached is true only while a decode waits at the gate, and letThrough stays true once
        // one has gone past it.
        gate->reached = true;
        // Bounded: a decode on the thread that should release it must not wait for ever.
        gate->cv.wait_for(lock, std::chrono::seconds(20), [&] { return gate->released; });
        gate->reached = false;
        gate->letThrough = true;
    });
}

SlowPictureFile::~SlowPictureFile()
{
    // The hook is removed first so that no new decode waits, and then a decode already waiting is
    // released.
    pictureloader::setDecodeHook(nullptr);
    release();
}

void SlowPictureFile::release()
{
    std::lock_guard<std::mutex> lock(m_gate->mutex);
    m_gate->released = true;
    m_gate->cv.notify_all();
}

bool SlowPictureFile::reached() const
{
    std::lock_guard<std::mutex> lock(m_gate->mutex);
    return m_gate->reached;
}

bool SlowPictureFile::readerLetThrough() const
{
    std::lock_guard<std::mutex> lock(m_gate->mutex);
    return m_gate->letThrough;
}

NamedPipe::NamedPipe(const QString& path) : m_path(path)
{
    // The pipe can be read and written only by this user; failing to make it ends the run.
    if (mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        qFatal("cannot make a named pipe at %s", qPrintable(path));
}

NamedPipe::~NamedPipe()
{
    // A writer that writes nothing: a reader waiting in open() goes on and reads the end.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

bool showOnScreen(QWidget* widget)
{
    widget->show();
    if (QTest::qWaitForWindowExposed(widget))
        return true;
    // The widget's class name is logged so that a failed wait points at the widget.
    qWarning("%s did not come on the screen", widget->metaObject()->className());
    return false;
}

bool waitForPictures(int timeoutMs)
{
    // Waits until the picture loader has no reads pending and returns false if that takes longer
    // than the timeout.
    return QTest::qWaitFor([] { return pictureloader::pendingReads() == 0; }, timeoutMs);
}

} // namespace testsupport
