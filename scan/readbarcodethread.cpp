/*
 * A reader thread over a bounded queue of grey frames: addFrame converts and queues on the
 * caller's thread, and run takes the oldest frame, reads it with the camera wrapper and emits any
 * non-empty text. The queue and the stop flag share one mutex and one wake condition. Frames taken
 * while no wrapper is set are dropped unread.
 */
#include "readbarcodethread.h"

#include "camera/ccamwrap.h"
#include "grayframe.h"

#include <QString>

ReadBarcodeThread::ReadBarcodeThread(QObject* parent) : QThread(parent) {}

ReadBarcodeThread::~ReadBarcodeThread()
{
    stop();
    wait();
    std::lock_guard<std::mutex> lock(m_mutex);
    qDeleteAll(m_queue);
}

void ReadBarcodeThread::setCamWrap(CCamWrap* camWrap)
{
    m_camWrap.store(camWrap);
}

void ReadBarcodeThread::addFrame(const unsigned char* bgr, int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* frame = new GrayFrame;
    frame->fromBgr(bgr, width, height);
    m_queue.append(frame);
    // With kMaxQueued at 10, the eleventh frame pushes out the first, so one frame goes per call.
    while (m_queue.size() > kMaxQueued)
        delete m_queue.takeFirst();
    m_wake.notify_one();
}

void ReadBarcodeThread::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_wake.notify_all();
}

int ReadBarcodeThread::queued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

void ReadBarcodeThread::run()
{
    for (;;) {
        QString text;
        GrayFrame* frame = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.isEmpty() || m_stopped; });
            // Stop is checked before the queue, so frames still waiting are left for the
            // destructor to free.
            if (m_stopped)
                return;
            frame = m_queue.takeFirst();
            if (!frame)
                continue;
            // Read under the lock: addFrame waits for the reader instead of piling up frames.
            if (CCamWrap* cam = m_camWrap.load())
                text = QString::fromLocal8Bit(
                    cam->readBarcodeEx(frame->data(), frame->width(), frame->height()).c_str());
        }
        delete frame;
        if (!text.isEmpty())
            emit sendresult(text);
    }
}
