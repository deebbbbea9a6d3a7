#include "capturesaver.h"
#include "freename.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTransform>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <pthread.h>
#endif

CaptureSaver::CaptureSaver(QObject* parent) : QObject(parent)
{
    m_thread = std::thread([this] { run(); });
}

CaptureSaver::~CaptureSaver()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CaptureSaver::save(const QImage& img, int angle, bool bottomUp, const QString& folder,
                        const QString& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(Job{img, angle, bottomUp, folder, name});
    }
    m_wake.notify_one();
}

void CaptureSaver::waitForDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void CaptureSaver::run()
{
#ifdef Q_OS_LINUX
    pthread_setname_np(pthread_self(), "capture-saver");
#endif
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The queue is drained before a stop is obeyed: a picture taken is never dropped.
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();

        const PictureWrite result =
            writePicture(uprightPicture(job.image, job.angle, job.bottomUp), job.folder, job.name);
        job.image = QImage();
        // Queued to this object's thread; dropped unread if the saver is gone by then.
        if (result.path.isEmpty())
            QMetaObject::invokeMethod(this, [this, message = result.error] { emit failed(message); },
                                      Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(this, [this, path = result.path] { emit saved(path); },
                                      Qt::QueuedConnection);

        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

QImage uprightPicture(const QImage& img, int angle, bool bottomUp)
{
    const QImage upright = bottomUp ? img.mirrored(false, true) : img;
    if (angle % 360 == 0)
        return upright;
    return upright.transformed(QTransform().rotate(angle), Qt::FastTransformation);
}

PictureWrite writePicture(const QImage& picture, const QString& folder, const QString& name)
{
    if (!QFileInfo(folder).isDir()) {
        qDebug() << "CaptureSaver: save folder missing" << folder;
        return {QString(), saveFolderUnusableMessage(folder)};
    }

    // Written under a hidden name of its own beside the target and given its final name only when
    // complete: a failed write leaves nothing, and no one ever sees half a picture.
    QFile file;
    if (!openTemporary(file, folder, name, ".jpg")) {
        qDebug() << "CaptureSaver: cannot write into" << folder << ":" << file.errorString();
        return {QString(), saveFolderUnusableMessage(folder)};
    }
    const QString temporary = file.fileName();
    QImageWriter writer(&file, "jpg");
    bool written = writer.write(picture) && file.flush();
#ifdef Q_OS_UNIX
    // On disk before it carries the name, so a power cut never leaves a named, empty picture.
    written = written && ::fsync(file.handle()) == 0;
#endif
    const QString writeError = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        qDebug() << "CaptureSaver: failed to write" << temporary << ":" << writeError << file.errorString();
        QFile::remove(temporary);
        return {QString(), saveFailedMessage(folder)};
    }

    const QString path = claimFreeName(temporary, folder, name, ".jpg");
    if (path.isEmpty()) {
        qDebug() << "CaptureSaver: cannot name the picture in" << folder << ":" << strerror(errno);
        QFile::remove(temporary);
        return {QString(), saveFolderUnusableMessage(folder)};
    }
    qDebug() << "save path = " << path;
    return {path, QString()};
}

QString saveFolderUnusableMessage(const QString& folder)
{
    return QString::fromUtf8("无法写入保存文件夹，照片未保存：\n%1").arg(QDir::toNativeSeparators(folder));
}

QString saveFailedMessage(const QString& folder)
{
    return QString::fromUtf8("照片保存失败（磁盘可能已满），未保存：\n%1").arg(QDir::toNativeSeparators(folder));
}
