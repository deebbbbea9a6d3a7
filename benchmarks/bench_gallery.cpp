// The gallery and the still view with 12-megapixel photos: the time from a gallery click to the
// picture on screen, and the memory of a gallery of 100 such photos, each against reading the
// whole picture first (QImage or QPixmap of the file, then scaled). Plain timing main; needs an X
// display. Compare the rows of one run.

#include "pages/qgallerywidget.h"
#include "views/openglwidget.h"
#include "views/pictureloader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // One case a process, so that each peak is its own: click, gallery or gallery-whole.
    const QString mode = argc > 1 ? QString(argv[1]) : QString("click");
    QTemporaryDir dir;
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
