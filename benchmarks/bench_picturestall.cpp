// The longest stall of the GUI thread while hostile and ordinary picture files are added to the
// gallery and shown in the still view: the synchronous read the program used to make on the GUI
// thread against the background read it makes now. A probe timer ticks every 5 ms on the GUI
// thread; a stall is the longest gap between two ticks beyond that. Run without arguments it runs
// every case in a child process of its own (so each peak memory is its own) and prints them side
// by side. Needs an X display.

#include "pages/qgallerywidget.h"
#include "views/openglwidget.h"
#include "views/pictureloader.h"

#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

// The read the gallery and the still view made before: on the calling thread, no pixel budget,
// at most 8192 px a side for the view.
QImage oldLoad(const QString& path, QSize box)
{
    QImageReader reader(path);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        return QImage();
    if (declared.width() > box.width() || declared.height() > box.height())
        reader.setScaledSize(declared.scaled(box, Qt::KeepAspectRatio));
    QImage image;
    reader.read(&image);
    return image;
}

QString writeFile(const QTemporaryDir& dir, const QString& kind)
{
    if (kind == "jpeg65000")
        return testsupport::writeFile(dir.filePath("huge.jpg"), testsupport::jpegDeclaring(QSize(65000, 65000)));
    if (kind == "png20000")
        return testsupport::writeFile(dir.filePath("huge.png"), testsupport::hugePng(20000));
    // A photo-like 4000x3000 JPEG: gradients with fine noise.
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(24));
            line[x] = qRgb((x / 16 + n) & 255, (y / 12 + n) & 255, ((x + y) / 28 + n) & 255);
        }
    }
    const QString path = dir.filePath("photo.jpg");
    image.save(path, "JPG", 90);
    return path;
}

// Ticks every 5 ms on the GUI thread and keeps the longest gap between ticks.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = qMax(m_worst, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double worstMs() const { return double(m_worst) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

int runCase(const QString& kind, const QString& road)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, kind);
    QGalleryWidget gallery;
    OpenGLWidget view;
    view.resize(1920, 1080);
    view.show();
    // The program has its Chinese fonts loaded long before a picture is added: so does this one.
    QLabel warm(QString::fromUtf8("图片太大：×像素 只能打开亿以内的 无法读取图片 文件不存在、或不是 读取中…正在"));
    warm.grab();
    spin(300); // GL set-up and the first frames are not the reads' doing
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;

    QElapsedTimer done;
    StallProbe probe;
    spin(50);
    done.start();
    if (road == "old") {
        QTimer::singleShot(0, [&] {
            // The thumbnail, then the picture for the view, as a click after adding did.
            QPixmap::fromImage(oldLoad(path, QGalleryWidget::thumbnailBox(300)));
            QImage image = oldLoad(path, QSize(8192, 8192));
            if (!image.isNull() && image.format() != QImage::Format_RGB888)
                image = image.convertToFormat(QImage::Format_RGB888);
            view.setImage(image);
        });
        spin(20);
    } else {
        QTimer::singleShot(0, [&] {
            gallery.addImage(path);
            view.showPicture(path);
        });
        spin(20);
        while (pictureloader::pendingReads() > 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double elapsed = double(done.nsecsElapsed()) / 1e6;
    spin(100); // the picture drawn
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-10s %7lld bytes %-4s longest GUI stall %8.1f ms   all read in %8.1f ms   peak memory +%5ld MB   view: %s\n",
                qPrintable(kind), QFileInfo(path).size(), qPrintable(road), probe.worstMs(), elapsed, (usage.ru_maxrss - before) / 1024,
                view.notice().isEmpty() ? qPrintable(QString("%1x%2").arg(view.image().width()).arg(view.image().height()))
                                        : qPrintable(view.notice().section('\n', 0, 0)));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3)
        return runCase(argv[1], argv[2]);
    for (const char* kind : {"jpeg65000", "png20000", "photo"})
        for (const char* road : {"old", "new"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {kind, road});
            child.waitForFinished(-1);
        }
    return 0;
}
