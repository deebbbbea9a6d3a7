/*
 * Runs the curve painter threads and keeps a registry of all of them. The GUI thread sets a canvas
 * and a shape and adds jobs under m_mutex. run sleeps on m_wake, takes the stroke and canvas while
 * locked, and paints with the lock released and m_busy set. It then relocks to settle m_pending
 * and wake m_idle, on which setCanvas and waitForIdle sleep.
 */
#include "workthread.h"

#include "abstractshape.h"
#include "drawcanvaswidget.h"
#include "markhost.h"

#include <chrono>
#include <set>

namespace {

// A null stroke, or one no longer alive, counts as empty, which run treats as a deleted curve.
int pointCount(ShapeStroke* stroke)
{
    if (!stroke)
        return 0;
    std::lock_guard<std::mutex> guard(stroke->lock);
    return stroke->alive ? stroke->canvasPoints.size() : 0;
}

// Every stroke thread alive, so that leaving the program can stop them all.
std::set<WorkThread*>& registry()
{
    static std::set<WorkThread*> threads;
    return threads;
}

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

WorkThread::WorkThread(QObject* parent) : QThread(parent)
{
    std::lock_guard<std::mutex> guard(registryMutex());
    registry().insert(this);
}

WorkThread::~WorkThread()
{
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        // Erased under the registry lock before stopping, so a concurrent stopAll either has
        // finished with this thread or no longer sees it.
        registry().erase(this);
    }
    stop();
    wait();
    // The thread's last writes to this object were made under the lock; taking it once more
    // orders them before the object's memory is released (the join inside wait is Qt's own).
    std::lock_guard<std::mutex> guard(m_mutex);
}

void WorkThread::setCanvas(DrawCanvasWidget* canvas)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Each job reads m_canvas once at its start, so waiting for the job in progress is enough;
    // later jobs use the new canvas.
    m_idle.wait(lock, [this] { return !m_busy; });
    m_canvas = canvas;
}

void WorkThread::setShape(AbstractShape* shape)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A null shape leaves no stroke, and the next job then drops every pending job.
    m_shape = shape ? shape->stroke() : nullptr;
}

void WorkThread::addJob()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_pending;
    }
    m_wake.notify_one();
}

void WorkThread::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopRequested = true;
        // Cleared at once, so isPainterRunning reads false before run has actually ended.
        m_running = false;
    }
    m_wake.notify_all();
}

void WorkThread::setView(const MarkHost* view)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_view = view;
}

void WorkThread::addPoint(int x, int y)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_points.append(QPoint(x, y));
    m_pointsCopy.append(QPoint(x, y));
}

void WorkThread::replayShape(AbstractShape* shape)
{
    QList<QPoint> replay;
    const MarkHost* host = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_pointsCopy.size() >= m_replayPoints.size())
            return;
        replay = m_replayPoints;
        host = m_view;
    }
    // Only a curve (type 1) with a model point is rewritten: its first point is kept and each
    // replay point is mapped through the host.
    if (!shape || !host || shape->m_type != 1 || shape->m_modelPoints.isEmpty())
        return;
    QList<QPointF> points{shape->m_modelPoints.first()};
    for (const QPoint& q : qAsConst(replay))
        points.append(host->mapToFrame(q));
    shape->m_modelPoints = points;
}

bool WorkThread::waitForIdle(int msecs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_ended ends the wait when run has finished with jobs left; the result is then false, e.g.
    // with 3 pending after a stop.
    const auto done = [this] { return (m_pending == 0 && !m_busy) || m_ended; };
    if (msecs < 0)
        m_idle.wait(lock, done);
    else
        m_idle.wait_for(lock, std::chrono::milliseconds(msecs), done);
    return m_pending == 0 && !m_busy;
}

int WorkThread::pendingJobs() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_pending;
}

bool WorkThread::isPainterRunning() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_running;
}

quint64 WorkThread::jobsDone() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_jobsDone;
}

void WorkThread::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ended = false;
    if (!m_stopRequested) {
        m_running = true;
        // Points that arrived while the previous job painted, plus one; and the curve's point
        // count at the previous job.
        int newCount = 0;
        int previousCount = 0;
        for (;;) {
            m_wake.wait(lock, [this] { return m_pending > 0 || m_stopRequested; });
            if (m_stopRequested)
                break;
            // The shared copy keeps the stroke alive while painting, even if setShape replaces
            // m_shape meanwhile.
            const std::shared_ptr<ShapeStroke> stroke = m_shape;
            DrawCanvasWidget* canvas = m_canvas;
            m_busy = true;
            lock.unlock();

            const int count = pointCount(stroke.get());
            if (canvas) {
                if (stroke) {
                    canvas->taperStrokeWidths(*stroke);
                    // Behind by more than a tail: paint everything that arrived meanwhile.
                    if (newCount > 5)
                        canvas->drawSegment(*stroke, newCount);
                    else
                        canvas->drawStrokeTail(*stroke);
                }
                // E.g. 40 points before painting and 47 after give newCount 8, so the next job
                // paints them with drawSegment.
                newCount = pointCount(stroke.get()) - count + 1;
                lock.lock();
                if (count > 0) {
                    previousCount = count;
                    if (m_pending > 0)
                        --m_pending;
                } else {
                    // An empty or deleted curve: nothing left to paint for it.
                    m_pending = 0;
                    previousCount = 0;
                }
            } else {
                // previousCount changes only in painted jobs; while it is zero, each canvas-less
                // job clears every pending one.
                newCount = count - previousCount + 1;
                lock.lock();
                if (previousCount > 0)
                    --m_pending;
                else
                    m_pending = 0;
            }
            m_busy = false;
            ++m_jobsDone;
            m_idle.notify_all();
        }
    }
    // The stop is used up by this run.
    m_stopRequested = false;
    m_running = false;
    m_ended = true;
    m_idle.notify_all();
}

void WorkThread::stopAll()
{
    // stop only flags and wakes each thread; nothing here waits for them to end.
    std::lock_guard<std::mutex> guard(registryMutex());
    for (WorkThread* thread : registry())
        thread->stop();
}
