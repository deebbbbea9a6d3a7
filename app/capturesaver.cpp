#include "capturesaver.h"
#include "freename.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTransform>

#include <atomic>
#include <cerrno>
#include <cstdlib>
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

namespace {

// Process-wide rather than the saver's: a copy may outlive the window that took it, in a queued
// hand-over still to be delivered.
std::atomic<qint64> g_captureBytes{0};

// Each copy's block starts with its size, so the copy gives back exactly what it took.
constexpr size_t kCopyHeader = 16;

void releaseCaptureCopy(void* block)
{
    qint64 bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    std::free(block);
    g_captureBytes.fetch_sub(bytes);
}

} // namespace

qint64 captureCopyBytes(int width, int height)
{
    // Rows padded to four bytes, as QImage lays them out.
    return ((qint64(width) * 3 + 3) & ~qint64(3)) * height;
}

bool captureFits(qint64 waiting, qint64 bytes)
{
    return waiting <= 0 || waiting + bytes <= kCaptureBytesLimit;
}

QImage takeCaptureCopy(const unsigned char* data, int width, int height)
{
    const qint64 bytes = captureCopyBytes(width, height);
    qint64 held = g_captureBytes.load();
    do {
        if (!captureFits(held, bytes))
            return QImage();
    } while (!g_captureBytes.compare_exchange_weak(held, held + bytes));

    void* block = std::malloc(kCopyHeader + size_t(bytes));
    if (!block) {
        g_captureBytes.fetch_sub(bytes);
        return QImage();
    }
    std::memcpy(block, &bytes, sizeof bytes);
    uchar* pixels = static_cast<uchar*>(block) + kCopyHeader;
    const size_t rowBytes = size_t(width) * 3;
    const int stride = int(bytes / height);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(stride) * y, data + rowBytes * y, rowBytes);
    QImage copy(pixels, width, height, stride, QImage::Format_BGR888, releaseCaptureCopy, block);
    // A picture Qt refused never calls the clean-up.
    if (copy.isNull())
        releaseCaptureCopy(block);
    return copy;
}

qint64 captureBytesHeld()
{
    return g_captureBytes.load();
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
