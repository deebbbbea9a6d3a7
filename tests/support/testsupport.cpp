#include "testsupport.h"

#include "app/mainwindow.h"

#include <QCoreApplication>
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
#include <cstring>
#include <sys/resource.h>
#include <thread>

namespace testsupport {

TempHome::TempHome()
    : m_oldHome(qgetenv("HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
{
    QDir(m_dir.path()).mkpath(".config");
    qputenv("HOME", m_dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/.config").toLocal8Bit());
}

TempHome::~TempHome()
{
    qputenv("HOME", m_oldHome);
    if (m_oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
}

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

WindowFixture::WindowFixture() : m_noCamera("REZERUDUD_CAMERAS", "0") {}

WindowFixture::~WindowFixture() = default;

MainWindow* WindowFixture::window()
{
    if (!m_window) {
        m_window.reset(new MainWindow);
        // Once it has covered its screen the window keeps any size a test gives it. (Leaving full
        // screen instead is no way: without a window manager the platform reports the full-screen
        // state back a moment later.)
        const QRect screen = m_window->windowHandle()->screen()->geometry();
        if (!QTest::qWaitFor([&] { return m_window->geometry() == screen; }, 10000))
            qWarning("WindowFixture: the window did not cover its screen");
    }
    return m_window.get();
}

MainWindow* WindowFixture::fullScreenWindow()
{
    if (!m_window)
        m_window.reset(new MainWindow);
    return m_window.get();
}

void WindowFixture::closeWindow()
{
    m_window.reset();
}

bool near(const QColor& a, const QColor& b, int tol)
{
    return qAbs(a.red() - b.red()) <= tol && qAbs(a.green() - b.green()) <= tol
        && qAbs(a.blue() - b.blue()) <= tol;
}

QString describe(const QColor& c)
{
    return QString("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

double shareNear(const QImage& image, const QRect& rect, const QColor& colour, int tol)
{
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return 0.0;
    qint64 hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            hits += near(QColor(image.pixel(x, y)), colour, tol) ? 1 : 0;
    return double(hits) / (qint64(r.width()) * r.height());
}

void drag(QWidget* widget, QPoint from, QPoint to, int steps)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i) {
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
    const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = folder + "/" + name + ".png";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        return QString();
    qInfo("screenshot: %s", qPrintable(path));
    return path;
}

bool allTransparent(const QImage& image)
{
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
    QByteArray frame(width * height * 3, Qt::Uninitialized);
    char* p = frame.data();
    for (int i = 0; i < width * height; ++i) {
        *p++ = char(colour.blue());
        *p++ = char(colour.green());
        *p++ = char(colour.red());
    }
    return frame;
}

QByteArray cameraFrameFromImage(const QImage& upright)
{
    const QImage bgr = upright.convertToFormat(QImage::Format_BGR888);
    const int rowBytes = bgr.width() * 3;
    QByteArray frame(rowBytes * bgr.height(), Qt::Uninitialized);
    for (int r = 0; r < bgr.height(); ++r)
        memcpy(frame.data() + r * rowBytes, bgr.constScanLine(bgr.height() - 1 - r), rowBytes);
    return frame;
}

void deliverFromCameraThread(const QByteArray& frame, int width, int height, int count)
{
    std::thread camera([&] {
        for (int i = 0; i < count; ++i)
            MainWindow::videoCallback(reinterpret_cast<unsigned char*>(const_cast<char*>(frame.data())), width,
                                      height, frame.size());
    });
    camera.join();
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_oldSoft = qint64(limit.rlim_cur);
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_oldSoft);
    setrlimit(RLIMIT_FSIZE, &limit);
}

QImage noisePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < width * 3; ++x)
            line[x] = uchar(random.bounded(256));
    }
    return picture;
}

MediaProbe probeMedia(const QString& path)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries",
                        "stream=codec_type,codec_name,pix_fmt,width,height:format=duration",
                        "-of", "json", path});
    p.waitForFinished(30000);
    const QJsonObject all = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    MediaProbe result;
    for (const QJsonValue& s : all["streams"].toArray()) {
        const QJsonObject stream = s.toObject();
        QJsonObject& slot = stream["codec_type"].toString() == "video" ? result.video : result.audio;
        if (slot.isEmpty())
            slot = stream;
    }
    result.seconds = all["format"].toObject()["duration"].toString().toDouble();
    return result;
}

double ffmpegProgressSeconds(const QString& line)
{
    static const QRegularExpression time("time=(\\d+):(\\d+):(\\d+\\.?\\d*)");
    const QRegularExpressionMatch m = time.match(line);
    if (!m.hasMatch())
        return 0;
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toDouble();
}

} // namespace testsupport
