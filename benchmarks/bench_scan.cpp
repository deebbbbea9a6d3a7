// Barcode scanning on the frame thread: how long the overlay's read of one frame takes, what the
// live picture keeps of its frame rate while the scan window is open, and how soon a code under
// the camera is read.
//
// Run it on an X display with a window manager (see scan.sh).

#include "app/mainwindow.h"
#include "benchcount.h"
#include "camera/ccamwrap.h"
#include "scan/grayframe.h"
#include "scan/videoscanwidget.h"
#include "views/yuvwidget.h"

#include <QZXing.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using namespace benchcount;

// ---- the read of one frame ----

QImage qrPicture(QSize size, int side)
{
    // Warm background, then a side x side code centred on a white quiet zone of side/10 each way:
    // side 360 gives a 432 px white square.
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(QColor(235, 230, 215));
    const QImage code = QZXing::encodeData("Quenrow bench 2026", QZXing::EncoderFormat_QR_CODE,
                                           QSize(side, side), QZXing::EncodeErrorCorrectionLevel_L, false, false);
    QPainter painter(&picture);
    const QPoint at((size.width() - side) / 2, (size.height() - side) / 2);
    painter.fillRect(QRect(at - QPoint(side / 10, side / 10), QSize(side * 6 / 5, side * 6 / 5)), Qt::white);
    painter.drawImage(at, code);
    return picture;
}

// A busy scene without a code: grey blocks of random shades, the hardest case for a finder.
QImage busyPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB888);
    QPainter painter(&picture);
    QRandomGenerator random(7);
    // 16 px blocks of random hue and brightness, seeded with 7 so each run scans the same picture.
    for (int y = 0; y < size.height(); y += 16)
        for (int x = 0; x < size.width(); x += 16)
            painter.fillRect(x, y, 16, 16, QColor::fromHsv(random.bounded(360), 80, random.bounded(256)));
    return picture;
}

// A document page without a code: light paper with dark lines of "text".
QImage pagePicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(QColor(240, 238, 230));
    QPainter painter(&picture);
    QRandomGenerator random(11);
    // Line height is a fortieth of the height (1920 gives 48); rows are 1.5 lines apart, words 1
    // to 4 lines wide, within the middle 80% of the width.
    const int line = size.height() / 40;
    for (int y = line * 2; y < size.height() - line * 2; y += line * 3 / 2)
        for (int x = size.width() / 10; x < size.width() * 9 / 10;) {
            const int word = line * (1 + random.bounded(4));
            painter.fillRect(x, y, word, line * 2 / 3, QColor(40, 40, 40));
            x += word + line / 2;
        }
    return picture;
}

// Packs the picture as tight BGR rows with the bottom row first, the byte layout scanFrame and
// GrayFrame::fromBgr are given here.
QByteArray cameraFrame(const QImage& upright)
{
    const QImage bgr = upright.convertToFormat(QImage::Format_BGR888);
    const int rowBytes = bgr.width() * 3;
    QByteArray frame(rowBytes * bgr.height(), Qt::Uninitialized);
    for (int r = 0; r < bgr.height(); ++r)
        memcpy(frame.data() + r * rowBytes, bgr.constScanLine(bgr.height() - 1 - r), rowBytes);
    return frame;
}

// Takes a copy so that sorting leaves the caller's order; with an even count it returns the upper
// middle; the vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void timeScanFrame(int repeats)
{
    CCamWrap camera;
    // The barcode library is loaded before the overlay is tied to the camera, so scanFrame has a
    // reader to call.
    camera.init(std::string());
    camera.loadBarcodeLib();
    VideoScanWidget overlay;
    overlay.setCamWrap(&camera);

    std::printf("scanFrame (grey conversion + camera library reader), %d repeats, median / min:\n", repeats);
    for (QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        const struct {
            const char* name;
            QImage picture;
        } cases[] = {{"QR code", qrPicture(size, size.height() / 3)},
                     {"page, no code", pagePicture(size)},
                     {"busy, no code", busyPicture(size)}};
        for (const auto& c : cases) {
            QByteArray frame = cameraFrame(c.picture);
            auto* data = reinterpret_cast<unsigned char*>(frame.data());
            std::vector<double> scan, grey;
            for (int i = 0; i < repeats; ++i) {
                // Shown afresh each time: a read text ends the scan until the next showing.
                overlay.show();
                QElapsedTimer clock;
                clock.start();
                overlay.scanFrame(data, size.width(), size.height());
                scan.push_back(clock.nsecsElapsed() / 1e6);
                overlay.hide();
                // Lets the hide take effect before the grey conversion is timed.
                QCoreApplication::processEvents();

                clock.restart();
                GrayFrame g;
                // The grey conversion alone, timed apart so its share of scanFrame shows.
                g.fromBgr(data, size.width(), size.height());
                grey.push_back(clock.nsecsElapsed() / 1e6);
            }
            std::printf("  %4dx%-4d %-14s scanFrame %7.1f / %7.1f ms   of which grey %5.1f / %5.1f ms\n",
                        size.width(), size.height(), c.name, median(scan),
                        *std::min_element(scan.begin(), scan.end()), median(grey),
                        *std::min_element(grey.begin(), grey.end()));
        }
    }
    camera.unload();
    std::fflush(stdout);
}

// ---- the running program ----

void wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

void measure(MainWindow& window, PaintCounter& counter, const char* label, int seconds)
{
    // g_delivered counts the frames that pass through countingCallback.
    const quint64 delivered0 = g_delivered.load();
    const quint64 paints0 = counter.paints;
    const auto threads0 = threadCpu();
    QElapsedTimer clock;
    clock.start();
    wait(seconds * 1000);
    const double wall = clock.elapsed() / 1000.0;
    const auto threads1 = threadCpu();
    // CPU of the thread named "camera-frames" over the window; if that thread is not found, 0.
    const double camera = threads1.count("camera-frames")
        ? threads1.at("camera-frames") - (threads0.count("camera-frames") ? threads0.at("camera-frames") : 0.0)
        : 0.0;
    const quint64 delivered = g_delivered.load() - delivered0;
    // CPU per frame does not depend on how busy the machine is: a frame thread with a core of
    // its own keeps the camera's rate while this stays under 1000 / fps ms.
    std::printf("  %-22s delivered %5.1f fps | drawn %5.1f fps | camera-frames thread %5.1f %%,"
                " %5.1f ms CPU a frame\n", label, delivered / wall, (counter.paints - paints0) / wall,
                100.0 * camera / wall, delivered ? 1000.0 * camera / delivered : 0.0);
    std::fflush(stdout);
    Q_UNUSED(window);
}

void frameRateWhileScanning(const char* resolution, const QString& source, int seconds)
{
    QTemporaryDir home;
    // A fresh temporary HOME, so anything the window reads or writes under HOME starts empty on
    // each run.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("REZERUDUD_CAMERA", "sim");
    qputenv("REZERUDUD_RESOLUTIONS", resolution);
    qputenv("REZERUDUD_FPS", "30");
    // With no source the simulated camera shows its test chart, as the printed label says.
    if (source.isEmpty())
        qunsetenv("REZERUDUD_SOURCE");
    else
        qputenv("REZERUDUD_SOURCE", source.toLocal8Bit());

    MainWindow window;
    window.show();
    PaintCounter counter;
    window.liveView()->installEventFilter(&counter);
    CCamWrap camera;
    // Frames for camera 0 now go through countingCallback so they can be counted;
    // MainWindow::videoCallback is set back at the end.
    camera.setVideoCB(0, countingCallback);
    // One second for the window and the simulated camera to settle before measuring.
    wait(1000);

    std::printf("live picture at %s, camera 30 fps, %s:\n", resolution,
                source.isEmpty() ? "test chart (no code)" : "a document page (no code)");
    measure(window, counter, "scan window closed", seconds);
    // The same call opens the scan window here and closes it again two lines below.
    window.showVideoScanWidget();
    measure(window, counter, "scan window open", seconds);
    window.showVideoScanWidget();
    camera.setVideoCB(0, MainWindow::videoCallback);
}

void timeToRead(const QString& source, int repeats)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("REZERUDUD_CAMERA", "sim");
    qputenv("REZERUDUD_RESOLUTIONS", "1920x1080");
    qputenv("REZERUDUD_FPS", "30");
    qputenv("REZERUDUD_SOURCE", source.toLocal8Bit());
    MainWindow window;
    window.show();
    wait(1000);
    auto* overlay = window.findChild<VideoScanWidget*>();
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer clock;
        clock.start();
        window.showVideoScanWidget();
        // The overlay hides itself once it has read a code, which ends the wait; it gives up after
        // 10 s.
        while (overlay->isVisible() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        times.push_back(clock.nsecsElapsed() / 1e6);
        // A short pause so each opening starts from a closed window.
        wait(200);
    }
    std::printf("QR code under the 1920x1080 camera: from opening the scan window to the result shown,"
                " median %.0f ms, worst %.0f ms (%d times)\n",
                median(times), *std::max_element(times.begin(), times.end()), repeats);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // A non-numeric argument gives 0 seconds.
    const int seconds = argc > 1 ? atoi(argv[1]) : 5;
    timeScanFrame(9);

    QTemporaryDir pictures;
    const QString page = pictures.filePath("page.png");
    const QString code = pictures.filePath("code.png");
    // Portrait pages as a person reads them; the camera lays them along its 1920x1080 frame.
    pagePicture(QSize(1080, 1920)).save(page);
    // A 360 px code on a portrait 1080x1920 page.
    qrPicture(QSize(1080, 1920), 360).save(code);
    frameRateWhileScanning("1920x1080", QString(), seconds);
    frameRateWhileScanning("1920x1080", page, seconds);
    frameRateWhileScanning("3840x2160", QString(), seconds);
    timeToRead(code, 9);
    return 0;
}
