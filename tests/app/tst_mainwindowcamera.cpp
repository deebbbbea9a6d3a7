// The program on a real camera (GStreamer, a test device provider's camera) and what it tells
// the user when the open camera gives no picture.

#include "app/mainwindow.h"
#include "pages/timerlabel.h"
#include "platform/fakecamera.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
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

} // namespace

class TstMainWindowCamera : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;
    GstDevice* m_camera = nullptr;
    GstDevice* m_refusing = nullptr;

    timerLabel* tip() { return m_fixture->window()->findChild<timerLabel*>(); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void liveViewShowsTheCameraAndCaptureSavesIt();
    void cameraWithoutPictureIsReported();
    void cameraThatStopsIsReported_data();
    void cameraThatStopsIsReported();
};

void TstMainWindowCamera::initTestCase()
{
    gst_init(nullptr, nullptr);
    fakecamera::registerProvider();
    m_camera = fakecamera::addCamera({"A 文档摄像头", {{640, 480}, {320, 240}}, true, true, false});
    m_refusing = fakecamera::addCamera({"B 坏摄像头", {{640, 480}}, true, false, true});
}

void TstMainWindowCamera::init()
{
    fakecamera::removeAll();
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
    QTRY_VERIFY_WITH_TIMEOUT(tip()->isVisible(), 20000);
    QCOMPARE(tip()->text(), QStringLiteral("摄像头没有画面"));
    QCOMPARE(w->framesArrived(), quint64(0));
}

void TstMainWindowCamera::cameraThatStopsIsReported_data()
{
    QTest::addColumn<bool>("real");
    QTest::newRow("simulated camera closed under the program") << false;
    QTest::newRow("real camera unplugged") << true;
}

void TstMainWindowCamera::cameraThatStopsIsReported()
{
    QFETCH(bool, real);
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
    QTRY_VERIFY_WITH_TIMEOUT(tip()->isVisible(), 20000);
    QCOMPARE(tip()->text(), QStringLiteral("摄像头已断开"));
}

QTEST_MAIN(TstMainWindowCamera)
#include "tst_mainwindowcamera.moc"
