#pragma once

#include <QList>
#include <QPoint>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

class AbstractShape;
class DrawCanvasWidget;
class MarkHost;
struct ShapeStroke;

// Paints the newest points of the free-hand curve being drawn, so that the GUI thread only
// records points. Each move of a curve hands the thread the curve and one job; a job tapers the
// curve's widths and paints its newest segments into the canvas. When idle the thread sleeps on
// a condition that the next job or a stop wakes.
//
// The thread holds the curve's shared stroke, never the shape itself, so an undo or clear may
// delete the shape while jobs for it wait: a deleted shape's stroke paints nothing and its jobs
// are dropped.
class WorkThread : public QThread {
    Q_OBJECT
public:
    explicit WorkThread(QObject* parent = nullptr);
    // Stops the thread and waits for it: a running QThread must not be destroyed.
    ~WorkThread() override;

    // Waits for a job in progress to finish before it swaps the canvas, so that the old canvas
    // may be deleted once this returns.
    void setCanvas(DrawCanvasWidget* canvas);
    void setShape(AbstractShape* shape);
    void addJob();
    // Ends run after the job in progress; a stop before run has started ends the next run at once.
    void stop();
    // Stops every stroke thread of the program.
    static void stopAll();
    // The owner whose mapping replayShape uses.
    void setView(const MarkHost* view);
    void addPoint(int x, int y);
    void replayShape(AbstractShape* shape);

    // Blocks until no job is pending or being painted, or until the thread has ended, or until
    // msecs passed (negative: no limit). True when nothing is left to paint.
    bool waitForIdle(int msecs = -1);
    int pendingJobs() const;
    // Whether run is between its start and its end.
    bool isPainterRunning() const;
    quint64 jobsDone() const;

protected:
    void run() override;

private:
    QList<QPoint> m_points;
    QList<QPoint> m_pointsCopy;
    QList<QPoint> m_replayPoints;
    const MarkHost* m_view = nullptr;

    // Guards every field below and the three point lists.
    mutable std::mutex m_mutex;
    // Woken by a new job and by a stop.
    std::condition_variable m_wake;
    // Woken when a job ends and when run ends.
    std::condition_variable m_idle;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_ended = false;
    bool m_busy = false;
    DrawCanvasWidget* m_canvas = nullptr;
    std::shared_ptr<ShapeStroke> m_shape;
    int m_pending = 0;
    quint64 m_jobsDone = 0;
};
