#include "annotation/drawcanvaswidget.h"
#include "annotation/shapes.h"
#include "annotation/workthread.h"

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

int opaquePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) == 255;
    return n;
}

} // namespace

class TestWorkThread : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void jobsDrainAndPaintTheStroke();
    void backlogOfJobsDrainsToTheNewestTail();
    void emptyCurveDropsAllJobs();
    void withoutCanvasJobsAreDropped();
    void stopEndsRun();
    void stopBeforeStartIsNotLost();
    void deletingTheCurveWhileJobsWaitIsSafe();
    void clearWhileTheThreadPaintsLeavesNoInk();
    void destroyingARunningThreadStopsIt();

private:
    std::unique_ptr<QWidget> m_host;
    DrawCanvasWidget* m_canvas = nullptr;
};

void TestWorkThread::init()
{
    m_host.reset(new QWidget);
    m_host->resize(320, 240);
    m_canvas = new DrawCanvasWidget(m_host.get());
    m_canvas->setGeometry(0, 0, 320, 240);
    m_canvas->ensurePixmapSize();
    m_canvas->setPenWidth(8);
}

void TestWorkThread::cleanup()
{
    m_host.reset();
}

void TestWorkThread::jobsDrainAndPaintTheStroke()
{
    WorkThread worker;
    worker.setCanvas(m_canvas);
    worker.start();
    std::unique_ptr<AbstractShape> curve(createShape(MarkType::Curve, Qt::red, 8, false));
    for (int i = 0; i < 40; ++i) {
        curve->appendPoint(QPointF(), QPointF(20 + 7 * i, 120), 8);
        worker.setShape(curve.get());
        worker.addJob();
        // A thread that keeps up with the moves.
        QVERIFY(worker.waitForIdle(30000));
        QCOMPARE(worker.pendingJobs(), 0);
    }
    QCOMPARE(worker.jobsDone(), quint64(40));
    const QImage image = m_canvas->canvasImage();
    // The whole stroke is on the canvas: every job painted the newest tail.
    for (int x = 25; x < 290; x += 10)
        QVERIFY2(qAlpha(image.pixel(x, 120)) == 255, qPrintable(QString::number(x)));
    QCOMPARE(opaquePixels(image.copy(0, 0, 320, 100)), 0);
    // The newest point is the thinnest (taper) and earlier ones are back at the pen width.
    const QList<int> widths = curve->widths();
    QCOMPARE(widths.first(), 8);
    QCOMPARE(widths.last(), 1);
    worker.stop();
    QVERIFY(worker.wait(30000));
}

void TestWorkThread::backlogOfJobsDrainsToTheNewestTail()
{
    WorkThread worker;
    worker.setCanvas(m_canvas);
    std::unique_ptr<AbstractShape> curve(createShape(MarkType::Curve, Qt::blue, 8, false));
    // 20 moves before the thread runs at all: 20 jobs, all of which repaint the newest tail.
    for (int i = 0; i < 20; ++i) {
        curve->appendPoint(QPointF(), QPointF(20 + 10 * i, 60), 8);
        worker.setShape(curve.get());
        worker.addJob();
    }
    QCOMPARE(worker.pendingJobs(), 20);
    worker.start();
    QVERIFY(worker.waitForIdle(30000));
    QCOMPARE(worker.jobsDone(), quint64(20));
    const QImage image = m_canvas->canvasImage();
    QCOMPARE(qAlpha(image.pixel(200, 60)), 255);
    // Points that were never a tail stay unpainted until the owner's full repaint.
    QCOMPARE(qAlpha(image.pixel(30, 60)), 0);
}

void TestWorkThread::emptyCurveDropsAllJobs()
{
    WorkThread worker;
    worker.setCanvas(m_canvas);
    std::unique_ptr<AbstractShape> curve(createShape(MarkType::Curve, Qt::red, 8, false));
    worker.setShape(curve.get());
    for (int i = 0; i < 5; ++i)
        worker.addJob();
    worker.start();
    QVERIFY(worker.waitForIdle(30000));
    QCOMPARE(worker.jobsDone(), quint64(1));
    QCOMPARE(opaquePixels(m_canvas->canvasImage()), 0);
}

void TestWorkThread::withoutCanvasJobsAreDropped()
{
    WorkThread worker;
    std::unique_ptr<AbstractShape> curve(createShape(MarkType::Curve, Qt::red, 8, false));
    curve->appendPoint(QPointF(), QPointF(10, 10), 8);
    curve->appendPoint(QPointF(), QPointF(20, 10), 8);
    worker.setShape(curve.get());
    worker.addJob();
    worker.addJob();
    worker.start();
    QVERIFY(worker.waitForIdle(30000));
    QCOMPARE(worker.pendingJobs(), 0);
    QCOMPARE(curve->widths(), (QList<int>{8, 8}));
}

void TestWorkThread::stopEndsRun()
{
    WorkThread worker;
    worker.setCanvas(m_canvas);
    QSignalSpy started(&worker, &QThread::started);
    worker.start();
    QTRY_VERIFY(worker.isPainterRunning());
    QVERIFY(worker.isRunning());
    worker.stop();
    QVERIFY(worker.wait(30000));
    QVERIFY(worker.isFinished());
    QVERIFY(!worker.isPainterRunning());
    // Restartable: a stop is used up by the run it ended.
    worker.start();
    QTRY_VERIFY(worker.isPainterRunning());
    worker.stop();
    QVERIFY(worker.wait(30000));
}

void TestWorkThread::stopBeforeStartIsNotLost()
{
    for (int round = 0; round < 50; ++round) {
        WorkThread worker;
        worker.setCanvas(m_canvas);
        worker.stop();
        worker.start();
        QVERIFY(worker.wait(30000));
        QVERIFY(!worker.isPainterRunning());
    }
    // A stop racing the thread's start-up.
    for (int round = 0; round < 50; ++round) {
        WorkThread worker;
        worker.start();
        worker.stop();
        QVERIFY(worker.wait(30000));
    }
}

void TestWorkThread::deletingTheCurveWhileJobsWaitIsSafe()
{
    WorkThread worker;
    worker.setCanvas(m_canvas);
    worker.start();
    for (int round = 0; round < 300; ++round) {
        AbstractShape* curve = createShape(MarkType::Curve, Qt::red, 8, false);
        for (int i = 0; i < 30; ++i) {
            curve->appendPoint(QPointF(), QPointF(10 + (i * 37 + round) % 300, 10 + (i * 53) % 220), 8);
            worker.setShape(curve);
            worker.addJob();
        }
        // Undo while the jobs wait or run: the thread must not touch the deleted shape.
        delete curve;
        if (round % 3 == 0)
            m_canvas->clear();
    }
    QVERIFY(worker.waitForIdle(30000));
    QCOMPARE(worker.pendingJobs(), 0);
    worker.stop();
    QVERIFY(worker.wait(30000));
}

void TestWorkThread::clearWhileTheThreadPaintsLeavesNoInk()
{
    WorkThread worker;
    worker.setCanvas(m_canvas);
    worker.start();
    for (int round = 0; round < 100; ++round) {
        AbstractShape* curve = createShape(MarkType::Curve, Qt::red, 8, false);
        for (int i = 0; i < 20; ++i) {
            curve->appendPoint(QPointF(), QPointF(20 + 13 * i, 30 + round % 180), 8);
            worker.setShape(curve);
            worker.addJob();
        }
        // Clear: delete the marks, then empty the canvas. A job that was still pending for the
        // deleted curve must not paint it back afterwards.
        delete curve;
        m_canvas->clear();
        QVERIFY(worker.waitForIdle(30000));
        QCOMPARE(opaquePixels(m_canvas->canvasImage()), 0);
    }
}

void TestWorkThread::destroyingARunningThreadStopsIt()
{
    std::unique_ptr<AbstractShape> curve(createShape(MarkType::Curve, Qt::red, 8, false));
    for (int i = 0; i < 10; ++i)
        curve->appendPoint(QPointF(), QPointF(10 * i, 10), 8);
    const std::weak_ptr<ShapeStroke> stroke = curve->stroke();
    auto worker = std::make_unique<WorkThread>();
    WorkThread* const thread = worker.get();
    // What the run left behind, taken on the thread as it ends; atomics, since QThread::wait's
    // own wait is unseen by ThreadSanitizer. The thread then waits for the gate, so the object
    // outlives this test's last look at it.
    std::atomic<int> finished{0};
    std::atomic<int> leftPending{-1};
    std::atomic<quint64> done{0};
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool gateOpen = false;
    connect(thread, &QThread::finished, thread, [&, thread] {
        leftPending = thread->pendingJobs();
        done = thread->jobsDone();
        ++finished;
        std::unique_lock<std::mutex> lock(gateMutex);
        gateOpened.wait(lock, [&] { return gateOpen; });
    }, Qt::DirectConnection);
    thread->setCanvas(m_canvas);
    thread->start();
    QTRY_VERIFY(thread->isPainterRunning());
    thread->setShape(curve.get());
    QCOMPARE(stroke.use_count(), 2L);

    // The curve's lock held, the thread can begin at most one job; 100 wait behind it.
    std::unique_lock<std::mutex> strokeLock(curve->stroke()->lock);
    for (int i = 0; i < 100; ++i)
        thread->addJob();
    std::thread destroyer([&worker] { worker.reset(); });
    // The destructor has asked the thread to stop; the job in progress may now end.
    const bool stopAsked = QTest::qWaitFor([thread] { return !thread->isPainterRunning(); }, 20000);
    strokeLock.unlock();
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        gateOpen = true;
    }
    gateOpened.notify_all();
    destroyer.join();
    QVERIFY(stopAsked);

    // The thread ran to its end before its object went, without working off the waiting jobs,
    // and let go of the curve they were for.
    QCOMPARE(finished.load(), 1);
    QVERIFY2(done <= 1 && leftPending >= 99,
             qPrintable(QString("%1 jobs done, %2 left").arg(done.load()).arg(leftPending.load())));
    QCOMPARE(stroke.use_count(), 1L);
    curve.reset();
    QVERIFY(stroke.expired());
}

QTEST_MAIN(TestWorkThread)
#include "tst_workthread.moc"
