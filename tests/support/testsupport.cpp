#include "testsupport.h"

#include "app/mainwindow.h"

#include <QDir>

#include <QRandomGenerator>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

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

} // namespace testsupport
