// The live picture while pictures are taken: the real main window shows the simulated camera's
// 3840x2160 frames at 30 fps; every second a capture is asked for, as the tool bar's button does.
// Records when each frame reaches the screen (the live view's frameSwapped) and reports the
// longest gap between two, side by side with the same run without captures. Wall-clock gaps
// grow with the machine's load, so it also reports the longest single event the GUI thread
// handled, in that thread's own CPU time: the stall the program itself causes, whatever else
// runs on the machine.
//
// Run it on an X display with a window manager (see capturegap.sh).

#include "app/mainwindow.h"
#include "views/yuvwidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Times every event the GUI thread handles from its event loop (nested ones count in the outer).
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    double longestEventMs = 0;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const double start = m_depth == 0 ? threadCpuMs() : 0;
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        if (--m_depth == 0)
            longestEventMs = std::max(longestEventMs, threadCpuMs() - start);
        return result;
    }

private:
    int m_depth = 0;
};

struct Figures {
    int frames = 0;
    double longestGapMs = 0;
    double p99GapMs = 0;
    int gapsOver100 = 0;
    double longestEventMs = 0;
    int captures = 0;
    int files = 0;
};

Figures runCase(bool capturing, int seconds)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("REZERUDUD_CAMERA", "sim");
    qputenv("REZERUDUD_RESOLUTIONS", "3840x2160");
    qputenv("REZERUDUD_FPS", "30");

    Figures f;
    {
        MainWindow window;
        window.show();

        // Warm up: let the window reach its size and the first frames arrive.
        QElapsedTimer warm;
        warm.start();
        while (warm.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

        auto* app = static_cast<TimingApplication*>(qApp);
        app->longestEventMs = 0;
        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> swaps;
        QObject::connect(window.liveView(), &YuvWidget::frameSwapped,
                         [&] { swaps.push_back(clock.nsecsElapsed()); });
        QTimer shutter;
        QObject::connect(&shutter, &QTimer::timeout, [&] {
            window.capture(true);
            ++f.captures;
        });
        if (capturing)
            shutter.start(1000);
        while (clock.elapsed() < seconds * 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        shutter.stop();
        f.longestEventMs = app->longestEventMs;
        // The last frame also ends a gap: a stalled GUI thread at the end must count.
        swaps.push_back(clock.nsecsElapsed());

        std::vector<double> gaps;
        for (size_t i = 1; i < swaps.size(); ++i)
            gaps.push_back((swaps[i] - swaps[i - 1]) / 1e6);
        f.frames = int(swaps.size()) - 1;
        if (!gaps.empty()) {
            std::sort(gaps.begin(), gaps.end());
            f.longestGapMs = gaps.back();
            f.p99GapMs = gaps[size_t(gaps.size() * 0.99)];
            f.gapsOver100 = int(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 100; }));
        }
    } // the window finishes its pending pictures as it goes
    QDir pictures(home.path() + "/Documents/Pivotrium");
    f.files = pictures.entryList({"*.jpg"}, QDir::Files).size();
    return f;
}

void print(const char* label, const Figures& f, int seconds)
{
    std::printf("%-22s drawn %5.1f fps | longest gap %7.1f ms | p99 gap %6.1f ms | gaps > 100 ms: %3d"
                " | longest GUI event %6.1f ms CPU | captures asked %d, files %d\n",
                label, f.frames / double(seconds), f.longestGapMs, f.p99GapMs, f.gapsOver100,
                f.longestEventMs, f.captures, f.files);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    TimingApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 10;
    print("3840x2160@30 idle", runCase(false, seconds), seconds);
    print("3840x2160@30 capturing", runCase(true, seconds), seconds);
    return 0;
}
