// Live free-hand drawing on a 3840x2160 canvas: time from a mouse move to the stroke's new tail
// being on the canvas through the stroke painter thread, against repainting every mark on each
// move. Plain timing main; run it on an idle machine and compare the two rows of one run.

#include "annotation/drawcanvaswidget.h"
#include "annotation/markhost.h"
#include "annotation/shapes.h"
#include "annotation/workthread.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int canvasWidth = 3840;
const int canvasHeight = 2160;
const int moves = 2000;

// A host whose frame coordinates are its pixels.
class Host : public QWidget, public MarkHost {
public:
    ~Host() override { qDeleteAll(shapes); }
    const QList<AbstractShape*>& markShapes() const override { return shapes; }
    float markRatio() const override { return 1.0f; }
    QPoint mapFromFrame(QPointF p) const override { return QPoint(int(p.x()), int(p.y())); }
    QPointF mapToFrame(QPoint p) const override { return QPointF(p); }
    QList<AbstractShape*> shapes;
};

QPointF strokePoint(int i, int strokeIndex)
{
    const double t = double(i) / moves;
    return QPointF(100 + t * (canvasWidth - 200), canvasHeight / 2 + 700 * std::sin(t * 12.0 + strokeIndex));
}

// Earlier marks on the canvas: curves and rectangles, as after a few minutes of annotation.
void addEarlierMarks(Host& host)
{
    for (int s = 0; s < 20; ++s) {
        AbstractShape* curve = createShape(MarkType::Curve, QColor(0, 0, 255), 8, false);
        for (int i = 0; i < moves; i += 10) {
            const QPointF p = strokePoint(i, s + 1) + QPointF(0, 30 * s - 300);
            curve->appendPoint(p, p, 8);
        }
        host.shapes.append(curve);
        AbstractShape* rect = createShape(MarkType::Rectangle, QColor(0, 160, 0), 6, s % 2 == 0);
        const QPointF corner(150 * s + 50, 100 + 80 * s);
        rect->m_corners[0] = corner;
        rect->m_corners[1] = corner + QPointF(0, 120);
        rect->m_corners[2] = corner + QPointF(200, 120);
        rect->m_corners[3] = corner + QPointF(200, 0);
        host.shapes.append(rect);
    }
}

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Figures {
    double median, p99, worst;
};

Figures summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back()};
}

void print(const char* what, const Figures& f)
{
    std::printf("%-44s median %7.3f ms   p99 %7.3f ms   worst %7.3f ms\n", what, f.median, f.p99, f.worst);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Host host;
    host.resize(canvasWidth, canvasHeight);
    auto* canvas = new DrawCanvasWidget(&host);
    canvas->setGeometry(0, 0, canvasWidth, canvasHeight);
    canvas->ensurePixmapSize();
    canvas->setPenWidth(8);
    addEarlierMarks(host);
    canvas->redrawAll();

    WorkThread worker;
    worker.setCanvas(canvas);
    worker.start();

    // The stroke painter thread: each move appends the point and hands the thread one job;
    // the tail is on the canvas when the thread has drained the job.
    AbstractShape* stroke = createShape(MarkType::Curve, QColor(255, 0, 0), 8, false);
    host.shapes.append(stroke);
    canvas->saveSnapshot();
    std::vector<double> tail;
    tail.reserve(moves);
    QElapsedTimer timer;
    for (int i = 0; i < moves; ++i) {
        const QPointF p = strokePoint(i, 0);
        timer.start();
        stroke->appendPoint(p, p, 8);
        worker.setShape(stroke);
        worker.addJob();
        worker.waitForIdle();
        tail.push_back(timer.nsecsElapsed() / 1e6);
        if (i % 50 == 0)
            app.processEvents();
    }

    // The comparison: every move repaints all marks on the cleared canvas (timed on every
    // tenth move, which keeps the run short; the stroke still grows by every move).
    host.shapes.removeOne(stroke);
    delete stroke;
    stroke = createShape(MarkType::Curve, QColor(255, 0, 0), 8, false);
    host.shapes.append(stroke);
    std::vector<double> full;
    full.reserve(moves);
    for (int i = 0; i < moves; ++i) {
        const QPointF p = strokePoint(i, 0);
        timer.start();
        stroke->appendPoint(p, p, 8);
        if (i % 10 != 9)
            continue;
        canvas->redrawAll();
        full.push_back(timer.nsecsElapsed() / 1e6);
    }

    worker.stop();
    worker.wait();

    // Seven idle painter threads, as the program runs them: CPU time used over one second.
    std::vector<std::unique_ptr<WorkThread>> idle;
    for (int i = 0; i < 7; ++i) {
        idle.push_back(std::make_unique<WorkThread>());
        idle.back()->setCanvas(canvas);
        idle.back()->start();
    }
    QThread::msleep(100);
    const double cpuBefore = processCpuMs();
    QThread::msleep(1000);
    const double idleCpu = processCpuMs() - cpuBefore;
    idle.clear();

    std::printf("%d moves of one free-hand stroke on a %dx%d canvas holding 40 earlier marks\n", moves, canvasWidth,
                canvasHeight);
    print("move to tail on canvas (stroke painter thread)", summarise(tail));
    print("full redraw of all marks per move", summarise(full));
    std::printf("seven idle painter threads: %.3f ms of CPU time in 1 s\n", idleCpu);
    return 0;
}
