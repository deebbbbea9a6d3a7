// The frame road and picture capture of the main window, driven the way the camera library
// drives it: frames pushed through the static callback from a thread of their own.

#include "app/capturesaver.h"
#include "app/mainwindow.h"
#include "pages/panelwidget.h"
#include "pages/qgallerywidget.h"
#include "pages/timerlabel.h"
#include "views/yuvwidget.h"
#include "procstatus.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

// An upright 1920x1080 picture: red in the top-left quarter, blue elsewhere.
QImage cornerPicture(int w = 1920, int h = 1080)
{
    QImage picture(w, h, QImage::Format_RGB888);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, w / 2, h / 2, Qt::red);
    return picture;
}

// Delivers frames from another thread, as the camera library does, and waits for it, so every
// frame is handed over before the GUI thread runs a single queued call.
QStringList pictures(const QString& folder)
{
    return QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name);
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveFolder_data();
    void saveFolder();
    void captureAtStartupIsTurned270();
    void captureIgnoresMirror();
    void severalFramesWhileCaptureIsPendingGiveOneFile();
    void frozenPictureCapturesNothingUntilUnfrozen();
    void frozenPictureKeepsItsDetail();
    void everyCaptureWhileFrozenIsSaidAndTakenAfterUnfreezing();
    void waitingCapturesStayWithinTheirMemory_data();
    void waitingCapturesStayWithinTheirMemory();
    void capturesNeverReplaceEachOther();
    void captureIsHandedOnOnlyWhenItsFileIsComplete();
    void failedCaptureShowsAMessageAndIsNotHandedOn_data();
    void failedCaptureShowsAMessageAndIsNotHandedOn();
    void blockedSaveFolderShowsWhereThePictureWent();
    void pendingCaptureIsFinishedWhenTheWindowGoes();
    void saveScreenWritesWhatTheLiveViewShows();

private:
    std::unique_ptr<WindowFixture> m_fixture;

    MainWindow* window() { return m_fixture->window(); }
    QString folder() const { return m_fixture->pictureFolder(); }
};

void TestMainWindow::init()
{
    m_fixture.reset(new WindowFixture);
}

void TestMainWindow::cleanup()
{
    m_fixture.reset();
}

void TestMainWindow::saveFolder_data()
{
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing is made") << "" << "Documents/Pivotrium";
    QTest::newRow("existing is used") << "dir" << "Documents/Pivotrium";
    QTest::newRow("blocked falls back to Documents") << "file" << "Documents";
}

void TestMainWindow::saveFolder()
{
    QFETCH(QString, prepare);
    QFETCH(QString, expected);
    QDir(m_fixture->home().path()).mkpath("Documents");
    const QString pivot = folder();
    if (prepare == "dir") {
        QVERIFY(QDir().mkpath(pivot));
        QFile keep(pivot + "/keep.jpg");
        QVERIFY(keep.open(QIODevice::WriteOnly));
    } else if (prepare == "file") {
        QFile blocker(pivot);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QCOMPARE(window()->savePath(), m_fixture->home().path() + "/" + expected);
    if (prepare == "dir")
        QVERIFY(QFile::exists(pivot + "/keep.jpg"));
    QVERIFY(QFileInfo(window()->savePath()).isDir());
}

void TestMainWindow::captureAtStartupIsTurned270()
{
    const QByteArray frame = cameraFrameFromImage(cornerPicture());
    window()->capture(true);
    deliverFromCameraThread(frame, 1920, 1080);
    QTRY_COMPARE(pictures(folder()).size(), 1);

    const QImage saved(folder() + "/" + pictures(folder()).first());
    QCOMPARE(saved.size(), QSize(1080, 1920));
    // Turned a quarter anticlockwise: the picture's top-left corner is now bottom-left.
    QVERIFY(shareNear(saved, QRect(0, 1920 - 900, 500, 900), Qt::red, 60) > 0.95);
    QVERIFY(shareNear(saved, QRect(580, 0, 500, 900), Qt::blue, 60) > 0.95);
    QVERIFY(shareNear(saved, QRect(0, 0, 500, 900), Qt::blue, 60) > 0.95);
}

void TestMainWindow::captureIgnoresMirror()
{
    const QByteArray frame = cameraFrameFromImage(cornerPicture());
    MainWindow* w = window();
    // The live view takes the window's size.
    w->resize(640, 640);
    QTRY_COMPARE(w->liveView()->size(), QSize(640, 640));

    deliverFromCameraThread(frame, 1920, 1080);
    QTRY_VERIFY(shareNear(w->liveView()->grabFramebuffer(), QRect(0, 0, 640, 640), Qt::red, 60) > 0.1);
    const QImage plain = w->liveView()->grabFramebuffer();

    w->setMirror(true);
    w->capture(true);
    deliverFromCameraThread(frame, 1920, 1080);
    QTRY_COMPARE(pictures(folder()).size(), 1);

    // The live view shows the mirror image; at a quarter turn that is the plain view upside down.
    const QImage expected = plain.mirrored(false, true);
    const QImage mirrored = w->liveView()->grabFramebuffer();
    for (const QPoint& p : {QPoint(320, 100), QPoint(320, 540), QPoint(250, 320), QPoint(390, 320)})
        QVERIFY2(near(QColor(mirrored.pixel(p)), QColor(expected.pixel(p)), 30),
                 qPrintable(QString("at %1,%2").arg(p.x()).arg(p.y())));
    QVERIFY(mirrored != plain);

    // The file is the camera's picture, not the mirror image.
    const QImage saved(folder() + "/" + pictures(folder()).first());
    QCOMPARE(saved.size(), QSize(1080, 1920));
    QVERIFY(shareNear(saved, QRect(0, 1920 - 900, 500, 900), Qt::red, 60) > 0.95);
}

void TestMainWindow::severalFramesWhileCaptureIsPendingGiveOneFile()
{
    const QByteArray frame = solidCameraFrame(320, 240, Qt::green);
    window()->capture(true);
    deliverFromCameraThread(frame, 320, 240, 5);
    QTRY_COMPARE(pictures(folder()).size(), 1);
    // Later frames without a new request save nothing more.
    deliverFromCameraThread(frame, 320, 240, 3);
    QCoreApplication::processEvents();
    QCOMPARE(pictures(folder()).size(), 1);
}

void TestMainWindow::frozenPictureCapturesNothingUntilUnfrozen()
{
    const QByteArray frame = solidCameraFrame(320, 240, Qt::red);
    MainWindow* w = window();
    w->resize(320, 240);
    QTRY_COMPARE(w->liveView()->size(), QSize(320, 240));
    w->setLock(true);
    w->capture(true);
    deliverFromCameraThread(frame, 320, 240, 3);
    QCoreApplication::processEvents();
    QCOMPARE(pictures(folder()).size(), 0);
    // Nothing reached the live view either: it shows the blackboard colour only.
    QVERIFY(shareNear(w->liveView()->grabFramebuffer(), QRect(0, 0, 320, 240), QColor(9, 96, 57), 8) > 0.99);

    w->setLock(false);
    deliverFromCameraThread(frame, 320, 240);
    QTRY_COMPARE(pictures(folder()).size(), 1);
    QTRY_VERIFY(shareNear(w->liveView()->grabFramebuffer(), QRect(0, 0, 320, 240), Qt::red, 60) > 0.2);
}

// The tool bar as a teacher uses it: 冻结, 拍照 twice, 解冻. The wait is said at once, and each
// press gives a picture of its own from the live scene after the unfreeze.
void TestMainWindow::everyCaptureWhileFrozenIsSaidAndTakenAfterUnfreezing()
{
    MainWindow* w = window();
    auto* lock = w->panelWidget()->findChild<QPushButton*>("pushButtonLock");
    auto* capture = w->panelWidget()->findChild<QPushButton*>("pushButtonCapture");
    auto* tip = w->findChild<timerLabel*>();
    QVERIFY(lock && capture && tip);
    QVERIFY(lock->isVisible() && capture->isVisible());
    QTest::mouseClick(lock, Qt::LeftButton);
    QCOMPARE(lock->text(), QString("解冻"));

    QTest::mouseClick(capture, Qt::LeftButton);
    QVERIFY(tip->isVisible());
    QCOMPARE(tip->text(), QString("画面已冻结，解冻后拍照"));
    QTest::mouseClick(capture, Qt::LeftButton);
    QVERIFY(tip->isVisible());
    QCOMPARE(tip->text(), QString("画面已冻结，解冻后拍照 2 张"));
    // Frames while frozen take nothing.
    deliverFromCameraThread(solidCameraFrame(320, 240, Qt::red), 320, 240, 3);
    QCoreApplication::processEvents();
    QCOMPARE(pictures(folder()).size(), 0);

    QTest::mouseClick(lock, Qt::LeftButton);
    QCOMPARE(lock->text(), QString("冻结"));
    // Live again: the tip no longer says that the picture is frozen.
    QVERIFY(!tip->isVisible());
    deliverFromCameraThread(solidCameraFrame(320, 240, Qt::green), 320, 240);
    deliverFromCameraThread(solidCameraFrame(320, 240, Qt::blue), 320, 240, 3);
    QTRY_COMPARE_WITH_TIMEOUT(pictures(folder()).size(), 2, 20000);
    // Two frames of the live scene, one each; the frames after them serve no one.
    QStringList colours;
    for (const QString& name : pictures(folder())) {
        const QImage img(folder() + "/" + name);
        colours << (near(QColor(img.pixel(10, 10)), Qt::green, 40)  ? "green"
                    : near(QColor(img.pixel(10, 10)), Qt::blue, 40) ? "blue"
                                                                     : describe(QColor(img.pixel(10, 10))));
    }
    colours.sort();
    QCOMPARE(colours, QStringList({"blue", "green"}));
    deliverFromCameraThread(solidCameraFrame(320, 240, Qt::red), 320, 240, 2);
    QCoreApplication::processEvents();
    m_fixture->closeWindow();
    QCOMPARE(pictures(folder()).size(), 2);
}

void TestMainWindow::waitingCapturesStayWithinTheirMemory_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<bool>("frozen");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("taken");
    // 256 MB holds ten 4K frames and two 8K frames.
    QTest::newRow("3840x2160 frozen") << QSize(3840, 2160) << true << 12 << 10;
    QTest::newRow("7680x4320 frozen") << QSize(7680, 4320) << true << 4 << 2;
    // Pressed faster than frames come.
    QTest::newRow("7680x4320 live") << QSize(7680, 4320) << false << 3 << 2;
}

// 冻结, 拍照 more times than memory allows for, 解冻: the presses beyond the budget say so and
// take nothing, and those within it are all written. The same for presses faster than frames.
void TestMainWindow::waitingCapturesStayWithinTheirMemory()
{
    QFETCH(QSize, frame);
    QFETCH(bool, frozen);
    QFETCH(int, presses);
    QFETCH(int, taken);
    const int fw = frame.width();
    const int fh = frame.height();
    const QByteArray green = solidCameraFrame(fw, fh, Qt::green);
    MainWindow* w = window();
    auto* lock = w->panelWidget()->findChild<QPushButton*>("pushButtonLock");
    auto* capture = w->panelWidget()->findChild<QPushButton*>("pushButtonCapture");
    auto* tip = w->findChild<timerLabel*>();
    QVERIFY(lock && capture && tip);
    deliverFromCameraThread(green, fw, fh, 2);
    if (frozen) {
        QTest::mouseClick(lock, Qt::LeftButton);
        // The one frame the frozen view may still take.
        deliverFromCameraThread(green, fw, fh);
    }
    QTRY_VERIFY(!w->liveView()->repaintPending());

    for (int i = 1; i <= presses; ++i) {
        QTest::mouseClick(capture, Qt::LeftButton);
        if (!frozen && i <= taken) {
            QVERIFY(!tip->isVisible());
            continue;
        }
        const QString said = !frozen      ? QString("等待保存的照片太多，这次未拍照")
                             : i == 1     ? QString("画面已冻结，解冻后拍照")
                             : i <= taken ? QString("画面已冻结，解冻后拍照 %1 张").arg(i)
                                          : QString("画面已冻结，解冻后拍照 %1 张，不能再多，这次未拍照").arg(taken);
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->text(), said);
    }

    const qint64 before = qint64(procstatus::kilobytes("VmRSS:")) * 1024;
    if (frozen)
        QTest::mouseClick(lock, Qt::LeftButton);
    // Every frame is handed over before the window serves one: whatever copies they make are all
    // alive at once, and most of these frames serve no capture.
    deliverFromCameraThread(green, fw, fh, 2 * taken + 2);
    const qint64 held = captureBytesHeld();
    QVERIFY2(held <= kCaptureBytesLimit, qPrintable(QString("%1 MB held").arg(held >> 20)));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The same seen from outside; the sanitizers' own bookkeeping grows with every copy.
    const qint64 grown = qint64(procstatus::kilobytes("VmRSS:")) * 1024 - before;
    QVERIFY2(before > 0 && grown <= kCaptureBytesLimit + (qint64(64) << 20),
             qPrintable(QString("grew %1 MB").arg(grown >> 20)));
#else
    Q_UNUSED(before);
#endif

    QTRY_COMPARE_WITH_TIMEOUT(pictures(folder()).size(), taken, 180000);
    for (const QString& name : pictures(folder())) {
        QImageReader reader(folder() + "/" + name);
        QCOMPARE(reader.size(), QSize(fh, fw));
        reader.setScaledSize(QSize(fh / 8, fw / 8));
        const QImage small = reader.read();
        QVERIFY2(shareNear(small, small.rect(), Qt::green, 40) > 0.99, qPrintable(name));
    }
    // Written, they give their memory back: the next press is a picture again.
    QTRY_COMPARE(captureBytesHeld(), qint64(0));
    QTest::mouseClick(capture, Qt::LeftButton);
    deliverFromCameraThread(green, fw, fh);
    QTRY_COMPARE_WITH_TIMEOUT(pictures(folder()).size(), taken + 1, 60000);
    m_fixture->closeWindow();
    QCOMPARE(pictures(folder()).size(), taken + 1);
}

// A large frame shown at half size or less (a 4K camera on a 1080p screen): freezing lets one
// more frame through to the view, kept whole, so that zooming into the frozen page shows its
// finest lines; the frames after it are not shown.
void TestMainWindow::frozenPictureKeepsItsDetail()
{
    QImage stripes(1280, 960, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QByteArray frame = testsupport::cameraFrameFromImage(stripes);
    const QByteArray blue = solidCameraFrame(1280, 960, Qt::blue);
    MainWindow* w = window();
    w->resize(320, 240);
    YuvWidget* view = w->liveView();
    QTRY_COMPARE(view->size(), QSize(320, 240));
    for (int i = 0; i < 3; ++i) {
        deliverFromCameraThread(frame, 1280, 960);
        QTRY_VERIFY(!view->repaintPending());
        view->grabFramebuffer();
    }
    w->setLock(true);
    deliverFromCameraThread(frame, 1280, 960);
    deliverFromCameraThread(blue, 1280, 960, 2);
    QTRY_VERIFY(!view->repaintPending());
    // Upright it fills the view at a quarter of its size; 1.2 to the 8th makes a stripe about a
    // pixel wide.
    for (int i = 0; i < 3; ++i)
        view->onRotate();
    for (int i = 0; i < 8; ++i)
        view->zoomIn();
    const QImage image = view->grabFramebuffer();
    const QRect middle(8, 8, 304, 224);
    const double black = shareNear(image, middle, Qt::black, 64);
    const double white = shareNear(image, middle, Qt::white, 64);
    QVERIFY2(black > 0.25 && white > 0.25, qPrintable(QString("black %1, white %2").arg(black).arg(white)));
    w->setLock(false);
}

void TestMainWindow::capturesNeverReplaceEachOther()
{
    const QByteArray first = solidCameraFrame(64, 48, Qt::red);
    const QByteArray second = solidCameraFrame(64, 48, Qt::blue);
    MainWindow* w = window();
    w->capture(true);
    deliverFromCameraThread(first, 64, 48);
    QTRY_COMPARE(pictures(folder()).size(), 1);
    w->capture(true);
    deliverFromCameraThread(second, 64, 48);
    QTRY_COMPARE(pictures(folder()).size(), 2);

    int reds = 0, blues = 0;
    for (const QString& name : pictures(folder())) {
        const QImage img(folder() + "/" + name);
        reds += near(QColor(img.pixel(10, 10)), Qt::red, 40);
        blues += near(QColor(img.pixel(10, 10)), Qt::blue, 40);
    }
    QCOMPARE(reds, 1);
    QCOMPARE(blues, 1);
}

void TestMainWindow::captureIsHandedOnOnlyWhenItsFileIsComplete()
{
    MainWindow* w = window();
    QStringList handedOn;
    QList<QSize> sizes;
    connect(w, &MainWindow::imageSaved, this, [&](const QString& path) {
        handedOn << path;
        sizes << QImageReader(path).read().size();
    });
    w->capture(true);
    deliverFromCameraThread(cameraFrameFromImage(noisePicture(1920, 1080)), 1920, 1080);
    QTRY_COMPARE_WITH_TIMEOUT(handedOn.size(), 1, 20000);
    QCOMPARE(handedOn.first(), folder() + "/" + pictures(folder()).first());
    QCOMPARE(sizes.first(), QSize(1080, 1920));
    QVERIFY(!w->findChild<timerLabel*>()->isVisible());
}

void TestMainWindow::failedCaptureShowsAMessageAndIsNotHandedOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("disk full") << "full";
    QTest::newRow("Documents is a file") << "blocked";
}

void TestMainWindow::failedCaptureShowsAMessageAndIsNotHandedOn()
{
    QFETCH(QString, kind);
    std::unique_ptr<FileSizeLimit> limit;
    QString expected;
    if (kind == "blocked") {
        // Neither the folder nor its fallback can take a picture.
        QFile blocker(m_fixture->home().documents());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        expected = saveFolderUnusableMessage(m_fixture->home().documents());
    } else {
        expected = saveFailedMessage(folder());
    }
    MainWindow* w = window();
    if (kind == "full")
        limit.reset(new FileSizeLimit(100 * 1024));
    QSignalSpy handedOn(w, &MainWindow::imageSaved);
    auto* tip = w->findChild<timerLabel*>();
    QVERIFY(tip);

    w->capture(true);
    deliverFromCameraThread(cameraFrameFromImage(noisePicture(1920, 1080)), 1920, 1080);
    QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), 20000);
    limit.reset();
    QCOMPARE(tip->text(), expected);
    QCOMPARE(handedOn.size(), 0);
    if (kind == "full")
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    else
        QVERIFY(QFileInfo(m_fixture->home().documents()).isFile());
}

void TestMainWindow::blockedSaveFolderShowsWhereThePictureWent()
{
    QVERIFY(QDir(m_fixture->home().path()).mkpath("Documents"));
    QFile blocker(folder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MainWindow* w = window();
    QSignalSpy handedOn(w, &MainWindow::imageSaved);
    auto* tip = w->findChild<timerLabel*>();

    w->capture(true);
    deliverFromCameraThread(solidCameraFrame(320, 240, Qt::green), 320, 240);
    QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), 20000);
    const QString documents = m_fixture->home().documents();
    const QStringList saved = pictures(documents);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(tip->text(), QString::fromUtf8("无法创建文件夹 %1\n照片已保存到 %2")
                              .arg(folder(), documents + "/" + saved.first()));
    // A picture of this run like any other: the gallery shows it.
    QCOMPARE(handedOn.size(), 1);
    QCOMPARE(QStringList(w->galleryWidget()->paths()), QStringList{documents + "/" + saved.first()});
}

void TestMainWindow::pendingCaptureIsFinishedWhenTheWindowGoes()
{
    MainWindow* w = window();
    w->capture(true);
    deliverFromCameraThread(cameraFrameFromImage(noisePicture(3840, 2160)), 3840, 2160);
    // The hand-over to the GUI thread is still queued: the window goes before it is served.
    QCOMPARE(pictures(folder()).size(), 0);
    m_fixture->closeWindow();

    QCOMPARE(pictures(folder()).size(), 1);
    QImageReader reader(folder() + "/" + pictures(folder()).first());
    QCOMPARE(reader.read().size(), QSize(2160, 3840));
}

void TestMainWindow::saveScreenWritesWhatTheLiveViewShows()
{
    MainWindow* w = window();
    w->resize(400, 300);
    QTRY_COMPARE(w->liveView()->size(), QSize(400, 300));
    deliverFromCameraThread(solidCameraFrame(300, 400, Qt::red), 300, 400);
    QTRY_VERIFY(shareNear(w->liveView()->grabFramebuffer(), QRect(150, 100, 100, 100), Qt::red, 60) > 0.9);

    w->saveScreen();
    QTRY_COMPARE(pictures(folder()).size(), 1);
    const QImage saved(folder() + "/" + pictures(folder()).first());
    QCOMPARE(saved.size(), QSize(400, 300));
    QVERIFY(shareNear(saved, QRect(150, 100, 100, 100), Qt::red, 60) > 0.9);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
