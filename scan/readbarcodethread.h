#pragma once

#include <QList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class CCamWrap;
class GrayFrame;

// Reads queued grey frames with the camera library's barcode reader on a thread of its own.
class ReadBarcodeThread : public QThread {
    Q_OBJECT
public:
    // At most this many frames wait; a new one pushes out the oldest.
    static constexpr int kMaxQueued = 10;

    explicit ReadBarcodeThread(QObject* parent = nullptr);
    // Stops and waits for the thread, then frees the frames still queued.
    ~ReadBarcodeThread() override;

    void setCamWrap(CCamWrap* camWrap);
    // Makes a grey copy of the camera frame (valid only during the call) and queues it.
    void addFrame(const unsigned char* bgr, int width, int height);
    // Ends run at its next check. A stop given before the thread starts holds: run then returns
    // at once, so a wait() never hangs on a thread that missed it.
    void stop();
    int queued() const;

signals:
    void sendresult(QString text);

protected:
    void run() override;

private:
    std::atomic<CCamWrap*> m_camWrap{nullptr};
    // Guarded by m_mutex, with m_stopped.
    QList<GrayFrame*> m_queue;
    bool m_stopped = false;
    // Standard locks rather than QMutex: ThreadSanitizer sees these, not a QMutex inside the
    // uninstrumented Qt libraries.
    mutable std::mutex m_mutex;
    // Woken by addFrame and stop, so an empty queue costs no CPU.
    std::condition_variable m_wake;
};
