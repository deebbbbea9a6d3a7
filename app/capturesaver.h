#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Writes captured pictures as JPEG files on a thread of its own, one after another in the order
// they were taken, so that encoding a large frame never holds up the live picture. Each result
// comes back as a signal on the thread that owns the saver: saved() once the file is complete,
// failed() with a message for the user when no file was made.
class CaptureSaver : public QObject {
    Q_OBJECT

public:
    explicit CaptureSaver(QObject* parent = nullptr);
    // Finishes every picture still queued before it goes.
    ~CaptureSaver() override;

    // Queues img for folder under name (without suffix) and returns at once. The picture is
    // flipped top to bottom first when bottomUp (camera frames are stored that way), then turned
    // clockwise by angle degrees.
    void save(const QImage& img, int angle, bool bottomUp, const QString& folder, const QString& name);
    // Returns once every queued picture is on disk or has failed. Results still to be signalled
    // are delivered by the owning thread's event loop as usual.
    void waitForDone();

signals:
    void saved(const QString& path);
    void failed(const QString& message);

private:
    struct Job {
        QImage image;
        int angle;
        bool bottomUp;
        QString folder;
        QString name;
    };
    void run();

    // A plain queue under a mutex rather than QThreadPool: the hand-over stays visible to
    // ThreadSanitizer, which cannot see Qt's own futex-based locks.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

// Copies of camera frames taken for pictures and not yet written share one budget of this many
// bytes: each holds a whole frame (100 MB at 7680x4320) until its file is written, and presses made
// faster than that, or while the picture is frozen, would otherwise take memory without bound.
constexpr qint64 kCaptureBytesLimit = qint64(256) << 20;

// Bytes the copy of a width x height camera frame holds.
qint64 captureCopyBytes(int width, int height);
// Whether bytes more fit beside waiting bytes already held or promised. One copy always fits
// when nothing waits, so a frame larger than the budget can still be captured.
bool captureFits(qint64 waiting, qint64 bytes);
// The camera frame at data (rows packed at width x 3 bytes, as delivered) copied into a picture
// of its own, counted against the budget until the last copy of that picture is gone. A null
// picture when it does not fit (or memory is short): the frame is not taken.
QImage takeCaptureCopy(const unsigned char* data, int width, int height);
// Bytes the copies taken by takeCaptureCopy hold now, in this process.
qint64 captureBytesHeld();

// The picture as it is stored: flipped top to bottom when bottomUp, then turned clockwise by
// angle degrees; a multiple of 360 leaves it unturned.
QImage uprightPicture(const QImage& img, int angle, bool bottomUp);

// Writes picture as a JPEG into folder under the first free name of name + ".jpg", name-1.jpg,
// name-2.jpg, ... The name is taken in one step that fails when it exists, so writers in other
// threads or programs sharing the folder never replace each other's pictures. The file appears
// only once it is complete: a failed write (a full disk) leaves nothing behind. Returns the path,
// or an empty path and the message to show the user.
struct PictureWrite {
    QString path;
    QString error;
};
PictureWrite writePicture(const QImage& picture, const QString& folder, const QString& name);

// Messages for the user, in the program's language.
QString saveFolderUnusableMessage(const QString& folder);
QString saveFailedMessage(const QString& folder);
