/*
 * Wraps a QZXing decoder in a worker thread: append queues a flag and a picture under the mutex,
 * and run takes them in pairs, decodes outside the lock and emits the text with its flag and the
 * decoder's last decoding time. The constructor limits the decoder to QR codes; setDecoder maps a
 * small format number to QZXing's mask.
 */
#include "zxingthread.h"

#include <QZXing.h>

#include <QDebug>
#include <QMetaEnum>

unsigned int zxingDecoderMask(uchar decoderFormat)
{
    // Values 2 and above all fall to the default mask.
    switch (decoderFormat) {
    case 0:
        return QZXing::DecoderFormat_QR_CODE;
    case 1:
        return QZXing::DecoderFormat_CODABAR | QZXing::DecoderFormat_CODE_39
            | QZXing::DecoderFormat_CODE_93 | QZXing::DecoderFormat_CODE_128
            | QZXing::DecoderFormat_EAN_8 | QZXing::DecoderFormat_EAN_13
            | QZXing::DecoderFormat_QR_CODE;
    default:
        return 0x7FFFE;
    }
}

ZXingThread::ZXingThread(QObject* parent) : QThread(parent), m_decoder(new QZXing)
{
    setDecoder(0);
}

ZXingThread::~ZXingThread()
{
    stop();
    wait();
    {
        // The thread's last touch of this object was under the lock; taking it once more orders
        // that before the memory is released (the join inside wait is Qt's own, unseen by TSan).
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    delete m_decoder;
}

void ZXingThread::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_wake.notify_all();
}

void ZXingThread::setDecoder(uchar decoderFormat)
{
    m_decoder->setDecoder(zxingDecoderMask(decoderFormat));
}

QString ZXingThread::decodeImage(QImage image)
{
    return m_decoder->decodeImage(image, -1, -1, false);
}

QImage ZXingThread::encodeData(QString data, QSize size)
{
    return QZXing::encodeData(data, QZXing::EncoderFormat_QR_CODE, size,
                              QZXing::EncodeErrorCorrectionLevel_L, false, false);
}

void ZXingThread::append(QString flag, QImage image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A full queue drops the new picture instead of the oldest, so the pictures already waiting
    // keep their order.
    if (m_images.size() >= kMaxQueued)
        return;
    // The two lists grow and shrink together, so the flag at each index belongs to the picture at
    // that index.
    m_flags.append(flag);
    m_images.append(image);
    m_wake.notify_one();
}

int ZXingThread::queued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_images.size();
}

void ZXingThread::run()
{
    for (;;) {
        QString flag;
        QImage image;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_images.isEmpty() || m_stop; });
            // Stop wins over waiting pictures: they stay queued and are never decoded.
            if (m_stop)
                return;
            flag = m_flags.takeFirst();
            image = m_images.takeFirst();
        }
        // Outside the lock, so append is never held up by a slow decode.
        const QString text = m_decoder->decodeImage(image, -1, -1, false);
        qDebug() << "ZXingThread::run() image.format() = "
                 << QMetaEnum::fromType<QImage::Format>().valueToKey(image.format())
                 << "   text = " << text;
        // A picture without a code emits nothing.
        if (!text.isEmpty())
            emit receiveResult(flag, text, m_decoder->getProcessTimeOfLastDecoding());
    }
}
