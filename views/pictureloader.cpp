#include "pictureloader.h"

#include "platform/regularfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace pictureloader {

namespace {

// Decodes at least this large give their memory back to the system when they end: glibc serves
// blocks below its mmap threshold (which grows up to 32 MB as large blocks are freed) from the
// pool thread's arena, and what is freed there stays resident.
constexpr qint64 kTrimAfter = 8LL * 1024 * 1024;

// How long the program's exit waits for reads still running: a legitimate decode ends well
// within it, a read stuck on a hung network mount may never end.
constexpr int kExitWaitMs = 10000;

// One thread each: a batch of thumbnails never holds up the picture a click asks for.
struct Pools {
    QThreadPool thumbnails;
    QThreadPool views;
    Pools()
    {
        thumbnails.setMaxThreadCount(1);
        views.setMaxThreadCount(1);
    }
};

// Never destroyed: a pool's destructor waits for its threads without a bound, and a read stuck
// past the exit's wait is left to end with the process.
Pools& pools()
{
    static Pools* const instance = new Pools;
    return *instance;
}

int g_pending = 0;
// Held while a read's task is built on the GUI thread and taken by the task before it starts.
std::mutex g_handOver;

QThreadPool* poolFor(Use use)
{
    static bool drained = false;
    if (!drained) {
        drained = true;
        // A read still running when the application object goes would decode with the image
        // plug-ins already unloaded: the program waits for it, but not for ever.
        qAddPostRoutine([] {
            QDeadlineTimer deadline(kExitWaitMs);
            for (QThreadPool* pool : {&pools().thumbnails, &pools().views}) {
                pool->clear();
                if (!pool->waitForDone(int(qMax<qint64>(0, deadline.remainingTime()))))
                    qDebug() << "pictureloader: a picture read did not end in time; the program ends without it";
            }
        });
    }
    return use == Use::Thumbnail ? &pools().thumbnails : &pools().views;
}

} // namespace

QSize fittedSize(QSize picture, QSize box)
{
    if (picture.width() > box.width() || picture.height() > box.height())
        return picture.scaled(box, Qt::KeepAspectRatio);
    return picture;
}

namespace {

qint64 imageBytes(QSize size, int bitsPerPixel)
{
    return qint64(size.width()) * size.height() * bitsPerPixel / 8;
}

// Reads a file's header from its start on the device the picture's reader reads, and puts the
// device back where the reader left it: the file is opened once, so no second open can block.
class FromStart {
public:
    explicit FromStart(QIODevice& device) : m_device(device), m_at(device.pos()) { m_ok = device.seek(0); }
    ~FromStart() { m_device.seek(m_at); }
    bool ok() const { return m_ok; }

private:
    QIODevice& m_device;
    const qint64 m_at;
    bool m_ok = false;
};

// A progressive JPEG keeps the coefficients of the whole picture while it decodes, at full size
// whatever size it is decoded to: their bytes, or 0 for a baseline one (decoded a band at a time).
qint64 progressiveJpegBytes(QIODevice& file)
{
    const FromStart start(file);
    if (!start.ok())
        return 0;
    uchar two[2];
    if (file.read(reinterpret_cast<char*>(two), 2) != 2 || two[0] != 0xff || two[1] != 0xd8)
        return 0;
    for (;;) {
        char c = 0;
        do { // the marker, after any fill bytes
            if (!file.getChar(&c))
                return 0;
        } while (uchar(c) == 0xff);
        const uchar marker = uchar(c);
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue;
        if (file.read(reinterpret_cast<char*>(two), 2) != 2)
            return 0;
        const int length = (two[0] << 8) | two[1];
        if (length < 2 || marker == 0xda)
            return 0;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (!frame) {
            if (!file.seek(file.pos() + length - 2))
                return 0;
            if (!file.getChar(&c) || uchar(c) != 0xff)
                return 0;
            continue;
        }
        const bool progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
        const QByteArray sof = file.read(length - 2);
        if (!progressive || sof.size() < 6)
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(sof.constData());
        const qint64 h = (p[1] << 8) | p[2], w = (p[3] << 8) | p[4];
        const int components = p[5];
        if (sof.size() < 6 + 3 * components)
            return 0;
        int hMax = 1, vMax = 1;
        for (int i = 0; i < components; ++i) {
            hMax = qMax(hMax, p[7 + 3 * i] >> 4);
            vMax = qMax(vMax, p[7 + 3 * i] & 15);
        }
        // 64 coefficients of 2 bytes a block, blocks rounded up to whole units as the decoder does.
        const qint64 unitsAcross = (w + 8 * hMax - 1) / (8 * hMax), unitsDown = (h + 8 * vMax - 1) / (8 * vMax);
        qint64 bytes = 0;
        for (int i = 0; i < components; ++i)
            bytes += unitsAcross * (p[7 + 3 * i] >> 4) * unitsDown * (p[7 + 3 * i] & 15) * 128;
        return bytes;
    }
}

// Qt's PNG reader decodes to a smaller size row by row only for 8-bit colour pictures (with or
// without alpha, or grey with alpha) that are not interlaced; every other one it decodes whole.
bool pngDecodesScaled(QIODevice& file)
{
    const FromStart start(file);
    if (!start.ok())
        return false;
    const QByteArray head = file.read(29);
    if (head.size() < 29 || head.mid(12, 4) != "IHDR")
        return false;
    const int depth = uchar(head[24]), colour = uchar(head[25]), interlace = uchar(head[28]);
    return depth == 8 && (colour == 2 || colour == 4 || colour == 6) && interlace == 0;
}

// The bytes decoding a picture of size stored (as the file keeps it) to target takes at its
// peak: what the decoder allocates, the copy Qt makes to scale a picture smoothly when its
// format is not one it scales directly, and the picture handed over.
qint64 bytesToRead(QImageReader& reader, QIODevice& file, QSize stored, QSize target)
{
    const QImage::Format format = reader.imageFormat();
    // A format that does not tell is counted as the deepest there is.
    const int depth = format == QImage::Format_Invalid ? 64 : QImage::toPixelFormat(format).bitsPerPixel();
    const int deep = depth > 32 ? 64 : 32;
    const QByteArray kind = reader.format();
    QSize decoded = stored;
    qint64 bytes = 0;
    if (kind == "jpeg" || kind == "jpg") {
        // Decoded at a half, quarter or eighth of its size, whichever still covers target.
        const int ratio = qMin(stored.width() / qMax(1, target.width()), stored.height() / qMax(1, target.height()));
        const int denominator = ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
        decoded = QSize((stored.width() + denominator - 1) / denominator, (stored.height() + denominator - 1) / denominator);
        bytes += progressiveJpegBytes(file);
    } else if (kind == "png" && target != stored && pngDecodesScaled(file)) {
        decoded = target;
    }
    bytes += imageBytes(decoded, depth);
    if (decoded != target) {
        const bool scalesDirectly = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied
            || format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64_Premultiplied;
        if (!scalesDirectly)
            bytes += imageBytes(decoded, deep);
    }
    // Decoded straight to its size, the picture is the one handed over.
    return decoded == target ? bytes : bytes + imageBytes(target, deep);
}

// The byte budget, in megabytes, shared by every decode in the program. Never destroyed, as the
// pools: a read left running at exit gives its share back after the program's statics are gone.
QSemaphore& budget()
{
    static QSemaphore* const megabytes = new QSemaphore(int(kByteBudget >> 20));
    return *megabytes;
}

// What the decodes hold of the budget, kept beside the semaphore (which cannot tell).
std::mutex g_useLock;
BudgetUse g_use;

std::mutex g_hookLock;
std::function<void(const QString&)> g_decodeHook;

// Takes megabytes of the budget, waiting while other decodes hold it.
void takeBudget(int megabytes)
{
    if (!budget().tryAcquire(megabytes)) {
        {
            const std::lock_guard<std::mutex> held(g_useLock);
            ++g_use.waiting;
        }
        budget().acquire(megabytes);
        const std::lock_guard<std::mutex> held(g_useLock);
        --g_use.waiting;
    }
    const std::lock_guard<std::mutex> held(g_useLock);
    g_use.heldMegabytes += megabytes;
    g_use.peakMegabytes = qMax(g_use.peakMegabytes, g_use.heldMegabytes);
}

void giveBudget(int megabytes)
{
    {
        const std::lock_guard<std::mutex> held(g_useLock);
        g_use.heldMegabytes -= megabytes;
    }
    budget().release(megabytes);
}

int megabytesOf(qint64 bytes)
{
    return int(qMin(kByteBudget, bytes + (1 << 20) - 1) >> 20);
}

// Reads the picture, turned upright, within the budget; for a view an opaque picture is made
// RGB888 here, so that the copy counts too.
Picture readUpright(const QString& path, QSize box, bool forView)
{
    Picture picture;
    QFile file;
    QString why;
    // A FIFO or a device could block the reading thread for ever, and every later read and the
    // program's exit behind it.
    if (!regularfile::open(file, path, &why)) {
        qDebug() << "pictureloader::read" << path << why;
        return picture;
    }
    // Known by its contents, as every format the program offers to add can be.
    QImageReader reader(&file);
    // Pictures stand as their file says: a phone photo held upright is stored on its side.
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // The scaled size is asked in the file's own orientation; the turn comes after it.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    picture.declared = turned ? stored.transposed() : stored;
    // A format that cannot tell its size before decoding is not read: nothing would bound it.
    if (!stored.isValid() || stored.isEmpty() || box.isEmpty())
        return picture;
    if (qint64(stored.width()) * stored.height() > kPixelBudget) {
        qDebug() << "pictureloader::read too big" << path << picture.declared;
        picture.status = Picture::TooBig;
        return picture;
    }
    const QSize target = fittedSize(picture.declared, box);
    if (target.isEmpty())
        return picture;
    const QSize storedTarget = turned ? target.transposed() : target;
    picture.bytes = bytesToRead(reader, file, stored, storedTarget);
    // Turned or mirrored, and made RGB888 for a view, the picture is copied once more.
    if (reader.transformation() != QImageIOHandler::TransformationNone)
        picture.bytes += imageBytes(target, 32);
    if (forView)
        picture.bytes += imageBytes(target, 24);
    if (picture.bytes > kByteBudget) {
        qDebug() << "pictureloader::read too big" << path << picture.declared << picture.bytes << "bytes";
        picture.status = Picture::TooBig;
        return picture;
    }
    const int megabytes = megabytesOf(picture.bytes);
    takeBudget(megabytes);
    {
        std::function<void(const QString&)> hook;
        {
            const std::lock_guard<std::mutex> held(g_hookLock);
            hook = g_decodeHook;
        }
        if (hook)
            hook(path);
    }
    if (storedTarget != stored)
        reader.setScaledSize(storedTarget);
    if (reader.read(&picture.image)) {
        picture.status = Picture::Read;
        if (forView && !picture.image.hasAlphaChannel() && picture.image.format() != QImage::Format_RGB888)
            picture.image = picture.image.convertToFormat(QImage::Format_RGB888);
    } else {
        qDebug() << "pictureloader::read" << path << reader.errorString();
        picture.image = QImage();
    }
    giveBudget(megabytes);
#ifdef __GLIBC__
    // Hand a large decode's freed buffers back (see kTrimAfter).
    if (picture.bytes >= kTrimAfter)
        malloc_trim(0);
#endif
    return picture;
}

} // namespace

Picture read(const QString& path, QSize box)
{
    return readUpright(path, box, false);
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
        if (brief)
            return QString::fromUtf8("图片太大\n%1").arg(size);
        // Within the pixels but too deep (16 bits a channel, say): the memory is what is too big.
        if (picture.bytes > kByteBudget)
            return QString::fromUtf8("图片太大：%1 像素，读取要 %2 MB 内存\n只能打开读取时不超过 %3 MB 的图片")
                .arg(size)
                .arg((picture.bytes + (1 << 20) - 1) >> 20)
                .arg(kByteBudget >> 20);
        return QString::fromUtf8("图片太大：%1 像素\n只能打开 1 亿像素以内的图片").arg(size);
    }
    case Picture::Unreadable:
        break;
    }
    return brief ? QString::fromUtf8("无法读取") : QString::fromUtf8("无法读取图片\n文件不存在、无法打开或不是图片");
}

void readAsync(const QString& path, QSize box, Use use, QObject* context, std::function<void(const Picture&)> done)
{
    // The picture comes back through the job, under its lock, rather than as the future's
    // result: Qt's own locks are unseen by ThreadSanitizer, these are seen.
    struct Job {
        std::mutex lock;
        Picture picture;
    };
    auto job = std::make_shared<Job>();
    // The watcher belongs to context: with context it goes, and the picture with it. Qt
    // disconnects a dying watcher from its future under a lock, so no thread races the delete.
    auto* watcher = new QFutureWatcher<void>(context);
    ++g_pending;
    QObject::connect(watcher, &QObject::destroyed, [] { --g_pending; });
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done, job] {
        Picture picture;
        {
            const std::lock_guard<std::mutex> held(job->lock);
            picture = std::move(job->picture);
        }
        done(picture);
        watcher->deleteLater();
    });
    // The task and what it captured are built on this thread while it holds the hand-over lock;
    // the task takes that lock before it reads them.
    const std::lock_guard<std::mutex> handingOver(g_handOver);
    watcher->setFuture(QtConcurrent::run(poolFor(use), [path, box, use, job] {
        { const std::lock_guard<std::mutex> handedOver(g_handOver); }
        Picture picture = readUpright(path, box, use == Use::View);
        const std::lock_guard<std::mutex> held(job->lock);
        job->picture = std::move(picture);
    }));
}

int pendingReads()
{
    return g_pending;
}

BudgetUse budgetUse()
{
    const std::lock_guard<std::mutex> held(g_useLock);
    return g_use;
}

void resetBudgetPeak()
{
    const std::lock_guard<std::mutex> held(g_useLock);
    g_use.peakMegabytes = g_use.heldMegabytes;
}

void setDecodeHook(std::function<void(const QString& path)> hook)
{
    const std::lock_guard<std::mutex> held(g_hookLock);
    g_decodeHook = std::move(hook);
}

} // namespace pictureloader
