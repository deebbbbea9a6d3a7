#include "pictureloader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent>

namespace pictureloader {

namespace {

// One thread each: a second picture waits rather than doubling the memory decoding takes.
struct Pools {
    QThreadPool thumbnails;
    QThreadPool views;
    Pools()
    {
        thumbnails.setMaxThreadCount(1);
        views.setMaxThreadCount(1);
    }
};
Q_GLOBAL_STATIC(Pools, g_pools)

int g_pending = 0;

QThreadPool* poolFor(Use use)
{
    static bool drained = false;
    if (!drained) {
        drained = true;
        // A read still running when the application object goes would decode with the image
        // plug-ins already unloaded: the program waits for it (bounded by the pixel budget).
        qAddPostRoutine([] {
            for (QThreadPool* pool : {&g_pools->thumbnails, &g_pools->views}) {
                pool->clear();
                pool->waitForDone();
            }
        });
    }
    return use == Use::Thumbnail ? &g_pools->thumbnails : &g_pools->views;
}

} // namespace

QSize fittedSize(QSize picture, QSize box)
{
    if (picture.width() > box.width() || picture.height() > box.height())
        return picture.scaled(box, Qt::KeepAspectRatio);
    return picture;
}

Picture read(const QString& path, QSize box)
{
    Picture picture;
    QImageReader reader(path);
    picture.declared = reader.size();
    // A format that cannot tell its size before decoding is not read: nothing would bound it.
    if (!picture.declared.isValid() || picture.declared.isEmpty() || box.isEmpty())
        return picture;
    if (qint64(picture.declared.width()) * picture.declared.height() > kPixelBudget) {
        qDebug() << "pictureloader::read too big" << path << picture.declared;
        picture.status = Picture::TooBig;
        return picture;
    }
    const QSize target = fittedSize(picture.declared, box);
    if (target.isEmpty())
        return picture;
    if (target != picture.declared)
        reader.setScaledSize(target);
    if (!reader.read(&picture.image)) {
        qDebug() << "pictureloader::read" << path << reader.errorString();
        picture.image = QImage();
        return picture;
    }
    picture.status = Picture::Read;
    return picture;
}

QImage load(const QString& path, QSize box)
{
    return read(path, box).image;
}

QString failureText(const Picture& picture, bool brief)
{
    switch (picture.status) {
    case Picture::Read:
        return QString();
    case Picture::TooBig: {
        const QString size = QString::fromUtf8("%1×%2").arg(picture.declared.width()).arg(picture.declared.height());
        return brief ? QString::fromUtf8("图片太大\n%1").arg(size)
                     : QString::fromUtf8("图片太大：%1 像素\n只能打开 1 亿像素以内的图片").arg(size);
    }
    case Picture::Unreadable:
        break;
    }
    return brief ? QString::fromUtf8("无法读取") : QString::fromUtf8("无法读取图片\n文件不存在、无法打开或不是图片");
}

void readAsync(const QString& path, QSize box, Use use, QObject* context, std::function<void(const Picture&)> done)
{
    // The watcher belongs to context: with context it goes, and the picture with it. Qt
    // disconnects a dying watcher from its future under a lock, so no thread races the delete.
    auto* watcher = new QFutureWatcher<Picture>(context);
    ++g_pending;
    QObject::connect(watcher, &QObject::destroyed, [] { --g_pending; });
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(poolFor(use), [path, box, use] {
        Picture picture = read(path, box);
        if (use == Use::View && !picture.image.isNull() && !picture.image.hasAlphaChannel()
            && picture.image.format() != QImage::Format_RGB888)
            picture.image = picture.image.convertToFormat(QImage::Format_RGB888);
        return picture;
    }));
}

int pendingReads()
{
    return g_pending;
}

} // namespace pictureloader
