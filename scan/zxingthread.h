#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <mutex>

class QZXing;

// QZXing's DecoderFormat mask for a setDecoder value: 0 QR code only, 1 the common 1D codes and
// QR code, anything else every format QZXing knows.
unsigned int zxingDecoderMask(uchar decoderFormat);

// Decodes queued pictures with QZXing on a thread of its own. The decoder is shared with
// decodeImage and encodeData, which run on the caller's thread: call them only while the
// thread is not running.
class ZXingThread : public QThread {
    Q_OBJECT
public:
    // At most this many pictures wait; further ones are dropped until the thread takes one.
    static constexpr int kMaxQueued = 10;

    explicit ZXingThread(QObject* parent = nullptr);
    // Stops and waits for the thread, then frees the decoder.
    ~ZXingThread() override;

    int queued() const;
    QZXing* decoder() const { return m_decoder; }

signals:
    void receiveResult(QString flag, QString text, int time);

public slots:
    // A stop given before the thread starts holds: run then returns at once.
    void stop();
    void setDecoder(uchar decoderFormat);
    QString decodeImage(QImage image);
    QImage encodeData(QString data, QSize size);
    void append(QString flag, QImage image);

protected:
    void run() override;

private:
    // Standard locks rather than QMutex: ThreadSanitizer sees these, not a QMutex inside the
    // uninstrumented Qt libraries.
    mutable std::mutex m_mutex;
    // Guarded by m_mutex, with the two queues.
    bool m_stop = false;
    QZXing* m_decoder = nullptr;
    QList<QString> m_flags;
    QList<QImage> m_images;
    // Woken by append and stop, so an empty queue costs no CPU.
    std::condition_variable m_wake;
};
