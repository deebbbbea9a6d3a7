// The gallery and the still view with 12-megapixel photos: the time from a gallery click to the
// picture on screen, and the memory of a gallery of 100 such photos, each against reading the
// whole picture first (QImage or QPixmap of the file, then scaled). Plain timing main; needs an X
// display. Compare the rows of one run.
//
// Modes deep and within (and deep-old, within-old): the peak and the lasting memory of a thumbnail
// and a click on another picture read at once, for 16-bit PNGs: two of 9999x9999 (deep) and one
// of 6500x6500 with one of 4096x4096 (within the byte budget). The -old modes read as the loader
// did before the byte budget: pixel budget only, both at once, nothing handed back. Modes medium
// and medium-old: what stays resident after twenty 26 MB decodes on a pool thread.

#include "pages/qgallerywidget.h"
#include "views/openglwidget.h"
#include "views/pictureloader.h"

#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QtConcurrent>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A photo-like 4000x3000 JPEG: smooth gradients with fine noise, so it neither compresses to
// nothing nor decodes faster than a real photo.
QString writePhoto(const QTemporaryDir& dir)
{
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

long residentKilobytes()
{
    QFile f("/proc/self/statm");
    f.open(QIODevice::ReadOnly);
    long size = 0, resident = 0;
    QTextStream(&f) >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds from reading the file to the view having drawn it.
double showOnce(OpenGLWidget& view, const std::function<QImage()>& read)
{
    QElapsedTimer timer;
    timer.start();
    QImage image = read();
    if (image.format() != QImage::Format_RGB888)
        image = image.convertToFormat(QImage::Format_RGB888);
    bool drawn = false;
    auto c = QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&] { drawn = true; });
    view.setImage(image);
    while (!drawn)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The loader before the byte budget: the header's pixels checked, then decoded to the box.
QImage oldRead(const QString& path, QSize box, bool forView)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > pictureloader::kPixelBudget)
        return QImage();
    const QSize target = pictureloader::fittedSize(size, box);
    if (target != size)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (forView && !image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB888);
    return image;
}

// A thumbnail of first and, at once, a view of second; the pictures are dropped once read.
void deepPair(const QString& mode, const QString& first, const QString& second)
{
    const long start = residentKilobytes();
    const QSize box = QGalleryWidget::thumbnailBox(300), view(pictureloader::kMaxSide, pictureloader::kMaxSide);
    QString said;
    if (mode.endsWith("-old")) {
        QThreadPool thumbnails, views;
        thumbnails.setMaxThreadCount(1);
        views.setMaxThreadCount(1);
        QFuture<QImage> a = QtConcurrent::run(&thumbnails, [&] { return oldRead(first, box, false); });
        QFuture<QImage> b = QtConcurrent::run(&views, [&] { return oldRead(second, view, true); });
        said = QString("thumbnail %1, view %2").arg(a.result().isNull() ? "refused" : "read").arg(b.result().isNull() ? "refused" : "read");
    } else {
        QObject context;
        QStringList results;
        auto keep = [&results](const pictureloader::Picture& p) {
            results << (p.status == pictureloader::Picture::Read ? "read" : "refused");
        };
        pictureloader::readAsync(first, box, pictureloader::Use::Thumbnail, &context, keep);
        pictureloader::readAsync(second, view, pictureloader::Use::View, &context, keep);
        while (pictureloader::pendingReads() > 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        said = results.join(", ");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-10s %s: peak +%ld MB, resident afterwards +%ld MB\n", qPrintable(mode), qPrintable(said),
                (usage.ru_maxrss - start) / 1024, (residentKilobytes() - start) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // One case a process, so that each peak is its own: click, gallery or gallery-whole.
    const QString mode = argc > 1 ? QString(argv[1]) : QString("click");
    QTemporaryDir dir;
    if (mode.startsWith("medium")) {
        // Twenty thumbnails of 16-bit PNGs of 1800x1800, each decoded whole (26 MB), one after
        // another on a pool thread: what stays resident once they are read and their decodes freed.
        QStringList paths;
        for (int i = 0; i < 20; ++i)
            paths << testsupport::writeFile(dir.filePath(QString("m%1.png").arg(i)), testsupport::hugePng(1800, 16, 2));
        const long start = residentKilobytes();
        QObject context;
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        for (const QString& path : paths) {
            if (mode == "medium-old")
                QtConcurrent::run(&pool, [path] { oldRead(path, QGalleryWidget::thumbnailBox(300), false); });
            else
                pictureloader::readAsync(path, QGalleryWidget::thumbnailBox(300), pictureloader::Use::Thumbnail,
                                         &context, [](const pictureloader::Picture&) {});
        }
        pool.waitForDone();
        while (pictureloader::pendingReads() > 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%-10s 20 thumbnails: peak +%ld MB, resident afterwards +%ld MB\n", qPrintable(mode),
                    (usage.ru_maxrss - start) / 1024, (residentKilobytes() - start) / 1024);
        return 0;
    }
    if (mode.startsWith("deep") || mode.startsWith("within")) {
        const bool deep = mode.startsWith("deep");
        const QString first = testsupport::writeFile(dir.filePath("first.png"), testsupport::hugePng(deep ? 9999 : 6500, 16, deep ? 6 : 2));
        const QString second = testsupport::writeFile(dir.filePath("second.png"), testsupport::hugePng(deep ? 9999 : 4096, 16, deep ? 6 : 2));
        deepPair(mode, first, second);
        return 0;
    }
    const QString photo = writePhoto(dir);
    const long start = residentKilobytes();

    if (mode == "click") {
        OpenGLWidget view;
        view.resize(1920, 1080);
        view.show();
        showOnce(view, [&] { return QImage(photo); }); // warm-up: GL set-up, caches
        std::vector<double> ours, whole;
        for (int i = 0; i < 9; ++i) {
            ours.push_back(showOnce(view, [&] { return pictureloader::load(photo); }));
            whole.push_back(showOnce(view, [&] { return QImage(photo); }));
        }
        std::printf("click to picture on screen, median of 9: loader %.1f ms, QImage(file) %.1f ms\n",
                    median(ours), median(whole));
        return 0;
    }

    const int count = 100;
    QGalleryWidget gallery;
    std::vector<QPixmap> thumbnails;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        if (mode == "gallery")
            gallery.addImage(photo);
        else // the whole picture first: QPixmap of the file, then scaled to the row's box
            thumbnails.push_back(QPixmap(photo).scaled(QGalleryWidget::thumbnailBox(300), Qt::KeepAspectRatio,
                                                       Qt::FastTransformation));
    }
    // The gallery reads its thumbnails in the background: the time counts until the last is in.
    while (pictureloader::pendingReads() > 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-14s %d photos: %.1f ms a photo, resident +%ld MB at the end, peak +%ld MB\n", qPrintable(mode),
                count, double(timer.elapsed()) / count, (residentKilobytes() - start) / 1024,
                (usage.ru_maxrss - start) / 1024);
    return 0;
}
