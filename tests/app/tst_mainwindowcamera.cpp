// The program on a real camera (GStreamer, a test device provider's camera) and what it tells
// the user when the open camera gives no picture.

#include "app/mainwindow.h"
#include "pages/faultdetectwidget.h"
#include "pages/panelwidget.h"
#include "pages/settingwidget.h"
#include "pages/timerlabel.h"
#include "platform/fakecamera.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QTimer>
#include <QtTest>

#include <gst/gst.h>

#include <memory>

using namespace testsupport;

namespace {

const QColor kBars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};

// Every smpte bar colour covers a good part of the picture, whichever way it is turned.
bool showsBars(const QImage& picture, int tolerance)
{
    if (picture.isNull())
        return false;
    const QImage small = picture.scaledToWidth(320, Qt::FastTransformation);
    for (const QColor& bar : kBars)
        if (shareNear(small, small.rect(), bar, tolerance) < 0.03)
            return false;
    return true;
}

QStringList pictures(const QString& folder)
{
    return QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name);
}

QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// A size whichever way the picture was turned: the longer side first.
QSize unturned(QSize size)
{
    return QSize(qMax(size.width(), size.height()), qMin(size.width(), size.height()));
}

QSize sizeOf(const QString& text)
{
    const QStringList wh = text.split('x');
    return wh.size() == 2 ? unturned(QSize(wh[0].toInt(), wh[1].toInt())) : QSize();
}

// The size of the next capture; one within the same second takes a name of its own.
QSize captureSize(MainWindow* w, const QString& folder)
{
    const QStringList before = pictures(folder);
    w->capture(true);
    if (!QTest::qWaitFor([&] { return pictures(folder).size() > before.size(); }, 20000))
        return QSize();
    for (const QString& name : pictures(folder))
        if (!before.contains(name))
            return unturned(QImage(folder + "/" + name).size());
    return QSize();
}

} // namespace

class TstMainWindowCamera : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;
    GstDevice* m_camera = nullptr;
    GstDevice* m_refusing = nullptr;

    GstDevice* m_threeSizes = nullptr;
    GstDevice* m_other = nullptr;

    timerLabel* tip() { return m_fixture->window()->findChild<timerLabel*>(); }
    QLabel* status() { return m_fixture->window()->cameraStatusLabel(); }
    SettingWidget* page() { return m_fixture->window()->settingWidget(); }
    // The status label shows text, now or within a generous bound.
    bool statusShows(const QString& text)
    {
        return QTest::qWaitFor([&] { return status()->isVisible() && status()->text() == text; }, 20000);
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void liveViewShowsTheCameraAndCaptureSavesIt();
    void cameraWithoutPictureIsReported();
    void cameraThatStopsIsReported_data();
    void cameraThatStopsIsReported();
    void streamSwitchKeepsTheChosenSizeAndMode_data();
    void streamSwitchKeepsTheChosenSizeAndMode();
    void noCameraAtStartIsShownAndTheFirstToArriveOpens();
    void sameCameraComesBackAfterUnplug();
    void cameraPluggedBackBeforeAnyCountStreamsAgain();
    void settingsPageListsCamerasPluggedInLater();
    void faultCheckKeepsTheWindowOnItsCamera_data();
    void faultCheckKeepsTheWindowOnItsCamera();
    void stallIsShownWhileNoFramesCome();
    void stalledCameraIsOpenedAgainAtOnceAndThenEvery12s();
};

void TstMainWindowCamera::initTestCase()
{
    gst_init(nullptr, nullptr);
    fakecamera::registerProvider();
    m_camera = fakecamera::addCamera({"A 文档摄像头", {{640, 480}, {320, 240}}, true, true, false});
    m_refusing = fakecamera::addCamera({"B 坏摄像头", {{640, 480}}, true, false, true});
    m_threeSizes = fakecamera::addCamera({"D 三种尺寸", {{640, 480}, {320, 240}, {160, 120}}, true, true, false});
    m_other = fakecamera::addCamera({"C 第二台", {{800, 600}}, true, true, false});
}

void TstMainWindowCamera::init()
{
    fakecamera::removeAll();
    for (GstDevice* camera : {m_camera, m_threeSizes, m_other})
        fakecamera::stall(camera, false);
    m_fixture.reset(new WindowFixture);
}

void TstMainWindowCamera::cleanup()
{
    m_fixture.reset();
}

void TstMainWindowCamera::liveViewShowsTheCameraAndCaptureSavesIt()
{
    fakecamera::add(m_camera);
    ScopedEnv real("REZERUDUD_CAMERA", "real");
    MainWindow* w = m_fixture->window();
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > 3, 20000);
    // The program starts on the JPEG stream (高速), so colours are near, not exact.
    QTRY_VERIFY_WITH_TIMEOUT(showsBars(w->liveView()->grabFramebuffer(), 40), 20000);
    keepScreenshot(w->grab().toImage(), "mainwindow_real_camera");

    w->capture(true);
    const QString folder = m_fixture->pictureFolder();
    QTRY_COMPARE_WITH_TIMEOUT(pictures(folder).size(), 1, 20000);
    const QImage saved(folder + "/" + pictures(folder).first());
    // Saved at the camera's size, whichever way the program turned it.
    QCOMPARE(qMax(saved.width(), saved.height()), 640);
    QCOMPARE(qMin(saved.width(), saved.height()), 480);
    QVERIFY(showsBars(saved, 40));
    QVERIFY(!tip()->isVisible());
}

void TstMainWindowCamera::cameraWithoutPictureIsReported()
{
    fakecamera::add(m_refusing);
    ScopedEnv real("REZERUDUD_CAMERA", "real");
    MainWindow* w = m_fixture->window();
    QVERIFY(statusShows(QStringLiteral("摄像头没有画面")));
    QCOMPARE(w->framesArrived(), quint64(0));
}

void TstMainWindowCamera::cameraThatStopsIsReported_data()
{
    QTest::addColumn<bool>("real");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("comesBack");
    // Still listed: it is there but sends nothing, and the window opens it again.
    QTest::newRow("simulated camera closed under the program") << false << QStringLiteral("摄像头没有画面") << true;
    QTest::newRow("real camera unplugged") << true << QStringLiteral("摄像头已断开") << false;
}

void TstMainWindowCamera::cameraThatStopsIsReported()
{
    QFETCH(bool, real);
    QFETCH(QString, message);
    QFETCH(bool, comesBack);
    fakecamera::add(m_camera);
    ScopedEnv mode("REZERUDUD_CAMERA", real ? "real" : "sim");
    ScopedEnv cameras("REZERUDUD_CAMERAS", "1");
    MainWindow* w = m_fixture->window();
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > 3, 20000);
    if (real) {
        fakecamera::unplug(m_camera);
    } else {
        // The same library the window loaded: its camera stops as if pulled out.
        QLibrary lib(QCoreApplication::applicationDirPath() + "/libRezeruDud.so");
        QVERIFY(lib.load());
        auto close = reinterpret_cast<FnCloseCamera>(lib.resolve("fnCloseCamera"));
        QVERIFY(close);
        close(0);
    }
    QVERIFY(statusShows(message));
    // Not a passing tip: the sign stays while the picture stays away.
    QVERIFY(!tip()->isVisible());
    if (comesBack) {
        const quint64 framesBefore = w->framesArrived();
        QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > framesBefore + 3, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!status()->isVisible(), 20000);
        return;
    }
    QVERIFY(!QTest::qWaitFor([&] { return !status()->isVisible(); }, 6000));
    QCOMPARE(status()->text(), message);
}

void TstMainWindowCamera::streamSwitchKeepsTheChosenSizeAndMode_data()
{
    QTest::addColumn<bool>("real");
    QTest::newRow("simulated camera") << false;
    QTest::newRow("real camera") << true;
}

void TstMainWindowCamera::streamSwitchKeepsTheChosenSizeAndMode()
{
    QFETCH(bool, real);
    fakecamera::add(m_threeSizes);
    ScopedEnv mode("REZERUDUD_CAMERA", real ? "real" : "sim");
    ScopedEnv cameras("REZERUDUD_CAMERAS", "1");
    ScopedEnv sizes("REZERUDUD_RESOLUTIONS", "640x480,320x240,160x120");
    MainWindow* w = m_fixture->window();
    const QString folder = m_fixture->pictureFolder();
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > 3, 20000);
    auto* box = child<QComboBox>(page(), "comboBoxRes");
    QCOMPARE(items(box), QStringList({"640x480", "320x240", "160x120"}));

    box->setCurrentIndex(2);
    QTRY_COMPARE_WITH_TIMEOUT(captureSize(w, folder), QSize(160, 120), 60000);
    QTest::mouseClick(child<QAbstractButton>(page(), "pushButtontxt"), Qt::LeftButton);
    QVERIFY(w->getModeValue() != 0);

    QTest::mouseClick(child<QAbstractButton>(page(), "pushButtonhd"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > 3, 20000);
    // The page names the size the camera streams, and the mode it is in.
    QCOMPARE(box->currentText(), QString("160x120"));
    QTRY_COMPARE_WITH_TIMEOUT(captureSize(w, folder), QSize(160, 120), 60000);
    const bool pagePicture = child<QAbstractButton>(page(), "pushButtonimg")->isChecked();
    QCOMPARE(pagePicture, w->getModeValue() == 0);

    // Every entry of the box opens its size, the first among them.
    for (int k = 0; k < box->count(); ++k) {
        box->setCurrentIndex(k);
        QTRY_COMPARE_WITH_TIMEOUT(captureSize(w, folder), sizeOf(box->itemText(k)), 60000);
    }
}

void TstMainWindowCamera::noCameraAtStartIsShownAndTheFirstToArriveOpens()
{
    ScopedEnv real("REZERUDUD_CAMERA", "real");
    MainWindow* w = m_fixture->window();
    const QString folder = m_fixture->pictureFolder();
    QVERIFY(statusShows(QStringLiteral("未检测到摄像头")));
    keepScreenshot(w->grab().toImage(), "mainwindow_no_camera");
    // Looks for one every 2 s while none is open, so one plugged in opens about as soon.
    auto* poll = child<QTimer>(w, "cameraPoll");
    QVERIFY(poll->isActive());
    QCOMPARE(poll->interval(), 2000);

    // 拍照 says why nothing is taken.
    child<QAbstractButton>(w->panelWidget(), "pushButtonCapture")->click();
    QTRY_VERIFY_WITH_TIMEOUT(tip()->isVisible(), 20000);
    QCOMPARE(tip()->text(), QStringLiteral("未检测到摄像头，无法拍照"));
    // The tip goes after its seconds; the sign stays while there is no camera.
    QTRY_VERIFY_WITH_TIMEOUT(!tip()->isVisible(), 20000);
    QVERIFY(status()->isVisible());

    // Plugged in, and seen first by the settings page, which names it without choosing it; the
    // window still opens it by itself.
    fakecamera::add(m_camera);
    w->showSettingWidget(w->width() / 2, w->height() - 50);
    auto* cameras = child<QComboBox>(page(), "comboBoxCam");
    QCOMPARE(items(cameras), QStringList({"A 文档摄像头"}));
    QCOMPARE(cameras->currentIndex(), -1);
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > 3, 20000);
    QCOMPARE(cameras->currentIndex(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!status()->isVisible(), 20000);
    // A streaming camera costs no counting.
    QVERIFY(!poll->isActive());
    QCOMPARE(items(child<QComboBox>(page(), "comboBoxCam")), QStringList({"A 文档摄像头"}));
    QCOMPARE(items(child<QComboBox>(page(), "comboBoxRes")), QStringList({"640x480", "320x240"}));
    QCOMPARE(captureSize(w, folder), QSize(640, 480));
    // The request made without a camera was not served by the camera that came later: the
    // saver writes in order, so it would lie here before this one.
    QCOMPARE(pictures(folder).size(), 1);
}

void TstMainWindowCamera::sameCameraComesBackAfterUnplug()
{
    fakecamera::add(m_camera);
    ScopedEnv real("REZERUDUD_CAMERA", "real");
    MainWindow* w = m_fixture->window();
    const QString folder = m_fixture->pictureFolder();
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > 3, 20000);
    child<QComboBox>(page(), "comboBoxRes")->setCurrentIndex(1);

    fakecamera::unplug(m_camera);
    QVERIFY(statusShows(QStringLiteral("摄像头已断开")));
    const quint64 framesBefore = w->framesArrived();
    fakecamera::add(m_camera);
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > framesBefore + 3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!status()->isVisible(), 20000);
    // Back at the size it had.
    QCOMPARE(child<QComboBox>(page(), "comboBoxRes")->currentText(), QString("320x240"));
    QTRY_COMPARE_WITH_TIMEOUT(captureSize(w, folder), QSize(320, 240), 60000);
}

// A loose cable: out and back in between two of the window's looks, so no count sees the camera
// gone and the library keeps the camera whose stream ended.
void TstMainWindowCamera::cameraPluggedBackBeforeAnyCountStreamsAgain()
{
    fakecamera::add(m_camera);
    ScopedEnv real("REZERUDUD_CAMERA", "real");
    MainWindow* w = m_fixture->window();
    const QString folder = m_fixture->pictureFolder();
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > 3, 20000);
    QTest::mouseClick(child<QAbstractButton>(page(), "pushButtonhd"), Qt::LeftButton);
    child<QComboBox>(page(), "comboBoxRes")->setCurrentIndex(1);
    QTest::mouseClick(child<QAbstractButton>(page(), "pushButtontxt"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(captureSize(w, folder), QSize(320, 240), 60000);

    fakecamera::unplug(m_camera);
    fakecamera::add(m_camera);
    QVERIFY(statusShows(QStringLiteral("摄像头没有画面")));
    const quint64 framesBefore = w->framesArrived();
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > framesBefore + 3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!status()->isVisible(), 20000);
    // Back on the stream, size and mode it had, and the page still says so.
    QVERIFY(child<QAbstractButton>(page(), "pushButtonhd")->isChecked());
    QCOMPARE(child<QComboBox>(page(), "comboBoxRes")->currentText(), QString("320x240"));
    QVERIFY(child<QAbstractButton>(page(), "pushButtontxt")->isChecked());
    QVERIFY(w->getModeValue() != 0);
    QTRY_COMPARE_WITH_TIMEOUT(captureSize(w, folder), QSize(320, 240), 60000);
}

void TstMainWindowCamera::settingsPageListsCamerasPluggedInLater()
{
    fakecamera::add(m_camera);
    ScopedEnv real("REZERUDUD_CAMERA", "real");
    MainWindow* w = m_fixture->window();
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > 3, 20000);
    auto* cameras = child<QComboBox>(page(), "comboBoxCam");
    QCOMPARE(items(cameras), QStringList({"A 文档摄像头"}));

    fakecamera::add(m_other);
    w->showSettingWidget(w->width() / 2, w->height() - 50);
    QCOMPARE(items(cameras), QStringList({"A 文档摄像头", "C 第二台"}));
    QCOMPARE(cameras->currentIndex(), 0);
    // Chosen from the page, it streams.
    const quint64 framesBefore = w->framesArrived();
    cameras->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > framesBefore + 3, 20000);
    QCOMPARE(captureSize(w, m_fixture->pictureFolder()), QSize(800, 600));
}

void TstMainWindowCamera::faultCheckKeepsTheWindowOnItsCamera_data()
{
    QTest::addColumn<bool>("second");
    QTest::newRow("two cameras") << true;
    QTest::newRow("one camera") << false;
}

void TstMainWindowCamera::faultCheckKeepsTheWindowOnItsCamera()
{
    QFETCH(bool, second);
    fakecamera::add(m_camera);
    if (second)
        fakecamera::add(m_other);
    ScopedEnv real("REZERUDUD_CAMERA", "real");
    MainWindow* w = m_fixture->window();
    const QString folder = m_fixture->pictureFolder();
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > 3, 20000);
    QCOMPARE(child<QComboBox>(page(), "comboBoxCam")->currentText(), QString("A 文档摄像头"));

    fakecamera::unplug(m_camera);
    // 菜单 → 故障检查 → 开始检测, up to the hardware check's answer.
    w->showFaultDetectWidget();
    auto* check = w->findChild<FaultDetectWidget*>();
    QVERIFY(check);
    QTest::mouseClick(child<QAbstractButton>(check, "pushButtonDetect"), Qt::LeftButton);
    auto* hardware = child<QLabel>(check, "labelhd");
    const QString expected = second ? QStringLiteral("展台硬件连接正常。")
                                    : QStringLiteral("展台硬件连接异常，请检查USB口与设备状况。");
    QTRY_COMPARE_WITH_TIMEOUT(hardware->text(), expected, 20000);

    // Replugged, and 高清 at once, before the window has seen it come back.
    const quint64 framesBefore = w->framesArrived();
    fakecamera::add(m_camera);
    QTest::mouseClick(child<QAbstractButton>(page(), "pushButtonhd"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > framesBefore + 3, 20000);
    // The page names the camera that streams, at its own sizes.
    QCOMPARE(child<QComboBox>(page(), "comboBoxCam")->currentText(), QString("A 文档摄像头"));
    QCOMPARE(items(child<QComboBox>(page(), "comboBoxRes")), QStringList({"640x480", "320x240"}));
    QTRY_COMPARE_WITH_TIMEOUT(captureSize(w, folder), QSize(640, 480), 60000);
}

void TstMainWindowCamera::stallIsShownWhileNoFramesCome()
{
    fakecamera::add(m_camera);
    ScopedEnv real("REZERUDUD_CAMERA", "real");
    MainWindow* w = m_fixture->window();
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > 3, 20000);

    fakecamera::stall(m_camera, true);
    QVERIFY(statusShows(QStringLiteral("摄像头没有画面")));
    child<QAbstractButton>(w->panelWidget(), "pushButtonCapture")->click();
    QTRY_VERIFY_WITH_TIMEOUT(tip()->isVisible(), 20000);
    QCOMPARE(tip()->text(), QStringLiteral("摄像头没有画面，无法拍照"));
    QVERIFY(!QTest::qWaitFor([&] { return !status()->isVisible(); }, 6000));

    const quint64 framesBefore = w->framesArrived();
    fakecamera::stall(m_camera, false);
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > framesBefore + 3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!status()->isVisible(), 20000);
    // The refused request is not served by the frames that came back: a capture now is the
    // first picture.
    QCOMPARE(captureSize(w, m_fixture->pictureFolder()), QSize(640, 480));
    QCOMPARE(pictures(m_fixture->pictureFolder()).size(), 1);
}

// A camera whose stream ended for good while it stayed listed comes back only by being opened
// again: at the first look that finds no frame, then every fourth (3 s apart), for as long as
// no frame comes.
void TstMainWindowCamera::stalledCameraIsOpenedAgainAtOnceAndThenEvery12s()
{
    fakecamera::add(m_camera);
    ScopedEnv real("REZERUDUD_CAMERA", "real");
    MainWindow* w = m_fixture->window();
    QTRY_VERIFY_WITH_TIMEOUT(w->framesArrived() > 3, 20000);
    QCOMPARE(child<QTimer>(w, "frameWatch")->interval(), 3000);
    const int opened = fakecamera::sourcesMade(m_camera);

    fakecamera::stall(m_camera, true);
    QVERIFY(statusShows(QStringLiteral("摄像头没有画面")));
    // Opened again about 3, 15 and 27 s after the last frame; the bound leaves a slow machine four
    // times that, and stays inside the test's own time limit, which QTRY's doubled retry would not.
    const auto reopens = [&] { return fakecamera::sourcesMade(m_camera) - opened; };
    QVERIFY2(QTest::qWaitFor([&] { return reopens() >= 3; }, 120000),
             qPrintable(QString("reopened %1 of 3 times in 2 minutes without a frame").arg(reopens())));
    QVERIFY(status()->isVisible());
    QCOMPARE(status()->text(), QStringLiteral("摄像头没有画面"));
}

QTEST_MAIN(TstMainWindowCamera)
#include "tst_mainwindowcamera.moc"
