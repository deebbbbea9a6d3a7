// The frame road of the running program: the simulated camera delivers frames, the main window's
// frame handler hands them to the live view, which converts them on the camera thread and draws
// them on the GUI thread. Counts frames delivered and drawn over a fixed time, and the CPU used.
//
// Run it on an X display (see frameroad.sh, which starts Xvfb with a window manager).

#include "app/mainwindow.h"
#include "benchcount.h"
#include "views/yuvwidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>

namespace {

using namespace benchcount;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds per thread name, from /proc.

void runCase(const char* resolution, int fps, int seconds)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("REZERUDUD_CAMERA", "sim");
    qputenv("REZERUDUD_RESOLUTIONS", resolution);
    qputenv("REZERUDUD_FPS", QByteArray::number(fps));

    MainWindow window;
    window.show();
    PaintCounter counter;
    window.liveView()->installEventFilter(&counter);
    CCamWrap camera; // shares the loaded library's entry points with the window's wrapper
    camera.setVideoCB(0, countingCallback);

    // Warm up: let the window reach its size and the first frames arrive.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    const quint64 delivered0 = g_delivered.load();
    const quint64 paints0 = counter.paints;
    const quint64 requests0 = window.liveView()->repaintRequests();
    const double cpu0 = cpuSeconds();
    const auto threads0 = threadCpu();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    const auto threads1 = threadCpu();

    const quint64 delivered = g_delivered.load() - delivered0;
    const quint64 drawn = counter.paints - paints0;
    const quint64 requests = window.liveView()->repaintRequests() - requests0;
    std::printf("%-10s camera %3d fps | delivered %6.1f fps | repaints asked %6.1f/s | drawn %6.1f fps"
                " | CPU %5.1f %% of one core | view %dx%d\n",
                resolution, fps, delivered / wall, requests / wall, drawn / wall, 100.0 * cpu / wall,
                window.liveView()->width(), window.liveView()->height());
    for (const auto& [name, seconds1] : threads1) {
        const auto before = threads0.find(name);
        const double used = seconds1 - (before == threads0.end() ? 0.0 : before->second);
        if (used / wall > 0.005)
            std::printf("    thread %-16s %5.1f %%\n", qPrintable(name), 100.0 * used / wall);
    }
    std::fflush(stdout);
    camera.setVideoCB(0, MainWindow::videoCallback);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 5;
    runCase("1920x1080", 60, seconds);
    runCase("3840x2160", 30, seconds);
    return 0;
}
