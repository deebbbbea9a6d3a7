// The live view's fit and zoom commands, from the settings page's buttons, and the reset that a
// camera or resolution change brings: each judged by what the view shows.

#include "app/mainwindow.h"
#include "pages/panelwidget.h"
#include "pages/settingwidget.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

// A black frame with a white square in its middle: the square stays in the middle of the view
// whichever way the view turns the picture, and its size on screen is the zoom.
QByteArray squareFrame()
{
    QImage picture(640, 480, QImage::Format_RGB888);
    picture.fill(Qt::black);
    for (int y = 190; y < 290; ++y)
        for (int x = 270; x < 370; ++x)
            picture.setPixelColor(x, y, Qt::white);
    return cameraFrameFromImage(picture);
}

// Width of the white run through the middle of the view.
int squareWidth(YuvWidget* view)
{
    const QImage shot = view->grabFramebuffer();
    const int y = shot.height() / 2;
    int width = 0;
    for (int x = 0; x < shot.width(); ++x)
        if (qGray(shot.pixel(x, y)) > 200)
            ++width;
    return width;
}

} // namespace

class TestViewCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settingsZoomAndFitChangeTheLivePicture();
    void cameraAndResolutionChangesResetTheView_data();
    void cameraAndResolutionChangesResetTheView();

private:
    // The window at 800 x 600 showing the square; null, with the reason logged, when the live
    // view never takes that size.
    MainWindow* showingSquare();
    void click(const char* settingsButton);

    std::unique_ptr<WindowFixture> m_fixture;
};

void TestViewCommands::init()
{
    m_fixture.reset(new WindowFixture);
}

void TestViewCommands::cleanup()
{
    m_fixture.reset();
}

MainWindow* TestViewCommands::showingSquare()
{
    MainWindow* w = m_fixture->window();
    w->resize(800, 600);
    if (!QTest::qWaitFor([&] { return w->liveView()->size() == QSize(800, 600); }, 5000)) {
        qWarning("the live view did not take 800 x 600");
        return nullptr;
    }
    deliverFromCameraThread(squareFrame(), 640, 480);
    return w;
}

void TestViewCommands::click(const char* settingsButton)
{
    auto* button = m_fixture->window()->settingWidget()->findChild<QAbstractButton*>(settingsButton);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

void TestViewCommands::settingsZoomAndFitChangeTheLivePicture()
{
    MainWindow* w = showingSquare();
    QVERIFY(w);
    YuvWidget* view = w->liveView();
    const int fitted = squareWidth(view);
    QVERIFY2(fitted > 20 && fitted < 400, qPrintable(QString::number(fitted)));

    click("pushButtonZoomin");
    const int zoomedIn = squareWidth(view);
    QVERIFY2(qAbs(zoomedIn - fitted * 1.2) <= 3, qPrintable(QString("%1 after +, %2 fitted").arg(zoomedIn).arg(fitted)));
    click("pushButtonZoomin");
    QVERIFY(qAbs(squareWidth(view) - fitted * 1.44) <= 4);

    click("pushButtonZoomout");
    click("pushButtonZoomout");
    click("pushButtonZoomout");
    const int zoomedOut = squareWidth(view);
    QVERIFY2(qAbs(zoomedOut - fitted / 1.2) <= 3, qPrintable(QString("%1 after -, %2 fitted").arg(zoomedOut).arg(fitted)));

    click("pushButtonZoomin");
    click("pushButtonZoomin");
    click("pushButtonZoomin");
    QVERIFY(squareWidth(view) > fitted * 1.3);
    click("pushButtonFit");
    QVERIFY2(qAbs(squareWidth(view) - fitted) <= 1, qPrintable(QString::number(squareWidth(view))));
}

void TestViewCommands::cameraAndResolutionChangesResetTheView_data()
{
    QTest::addColumn<bool>("camera");
    QTest::newRow("resolution") << false;
    QTest::newRow("camera") << true;
}

void TestViewCommands::cameraAndResolutionChangesResetTheView()
{
    QFETCH(bool, camera);
    MainWindow* w = showingSquare();
    QVERIFY(w);
    YuvWidget* view = w->liveView();
    const int fitted = squareWidth(view);
    w->zoomIn();
    w->zoomIn();
    QVERIFY(squareWidth(view) > fitted * 1.3);

    if (camera)
        w->changeCamera(1);
    else
        w->changeResolution(1);
    deliverFromCameraThread(squareFrame(), 640, 480);
    QVERIFY2(qAbs(squareWidth(view) - fitted) <= 1,
             qPrintable(QString("%1 after the change, %2 fitted").arg(squareWidth(view)).arg(fitted)));
}

QTEST_MAIN(TestViewCommands)
#include "tst_viewcommands.moc"
