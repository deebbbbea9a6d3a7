// The still view under a real GL context: the picture's place and proportions, quarter turns,
// pinch zoom, a new context after a move into another window, pictures handed over while another
// context is current or before GL is set up, marks drawn over the picture with the mouse, and
// picture files read in the background, with a word on the view for those that cannot be shown,
// standing as their file says.
#define QTEST_QPA_MOUSE_HANDLING
#include "views/openglwidget.h"

#include "annotation/drawcanvaswidget.h"
#include "annotation/shapes.h"

#include "testsupport.h"

#include <QBuffer>
#include <QLabel>
#include <QOpenGLWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QColor kBackground(51, 76, 76); // the view's clear colour (0.2, 0.3, 0.3)
const QColor kLeft(220, 30, 30);
const QColor kRight(30, 200, 40);

// A w x h picture, left half red, right half green.
QImage halves(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, kLeft);
    p.fillRect(w / 2, 0, w - w / 2, h, kRight);
    return image;
}

// A view on the screen; null when it never comes there.
std::unique_ptr<OpenGLWidget> makeView(QSize size = QSize(640, 360))
{
    auto view = std::make_unique<OpenGLWidget>();
    view->resize(size);
    if (!testsupport::showOnScreen(view.get()))
        return nullptr;
    return view;
}

QImage shot(OpenGLWidget& view)
{
    return view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestOpenGLWidget : public QObject {
    Q_OBJECT
private slots:
    void fourByThreeFillsMiddleOfWideView();
    void oddWidthPictureIsNotSheared();
    void turnsAndFourTurnsReturn();
    void pinchDoublesRatioAndLiftResets();
    void touchCancelEndsGesture();
    void newContextStillShowsPicture();
    void setImageWhileOtherContextCurrent();
    void pictureBeforeGLIsShownOnceReady();
    void nullPictureShowsNone();
    void marksDrawnOverPicture();
    void markFollowsPictureThroughTurn();
    void dragAndWheelReportChanges();
    void resetViewForgetsTransformAndMarks();
    void pictureFileIsShown();
    void fileThatCannotBeShownSaysWhy_data();
    void fileThatCannotBeShownSaysWhy();
    void pictureFileIsReadOffTheGuiThread();
    void newestPictureWins();
    void pictureFileStandsAsItSays_data();
    void pictureFileStandsAsItSays();
};

void TestOpenGLWidget::fourByThreeFillsMiddleOfWideView()
{
    auto view = makeView();
    QVERIFY(view);
    view->setImage(halves(400, 300));
    const QImage img = shot(*view);
    // 640 x 360 at 4:3: 480 wide, from 80 to 560, the full height.
    VERIFY_PIXEL(img, QPoint(70, 180), kBackground, 16);
    VERIFY_PIXEL(img, QPoint(90, 180), kLeft, 16);
    VERIFY_PIXEL(img, QPoint(90, 2), kLeft, 16);
    VERIFY_PIXEL(img, QPoint(550, 357), kRight, 16);
    VERIFY_PIXEL(img, QPoint(570, 180), kBackground, 16);
}

void TestOpenGLWidget::oddWidthPictureIsNotSheared()
{
    // 333 x 3 bytes a row are padded to 1000: read without the padding the rows would slide.
    auto view = makeView(QSize(333, 250));
    QVERIFY(view);
    view->setImage(halves(333, 250));
    const QImage img = shot(*view);
    for (const int y : {2, 125, 247}) {
        VERIFY_PIXEL(img, QPoint(10, y), kLeft, 16);
        VERIFY_PIXEL(img, QPoint(322, y), kRight, 16);
    }
}

void TestOpenGLWidget::turnsAndFourTurnsReturn()
{
    auto view = makeView();
    QVERIFY(view);
    view->setImage(halves(400, 300));
    const QImage before = shot(*view);
    view->onRotate();
    QImage img = shot(*view);
    // Turned a quarter counter-clockwise: 3:4, 270 wide from 185; the left half is now below.
    VERIFY_PIXEL(img, QPoint(150, 180), kBackground, 16);
    VERIFY_PIXEL(img, QPoint(320, 340), kLeft, 16);
    VERIFY_PIXEL(img, QPoint(320, 20), kRight, 16);
    view->onRotate();
    view->onRotate();
    view->onRotate();
    QCOMPARE(view->model().m_transform.angle, 360.0f);
    img = shot(*view);
    for (const QPoint p : {QPoint(70, 180), QPoint(90, 180), QPoint(550, 180), QPoint(570, 180)})
        VERIFY_PIXEL(img, p, before.pixelColor(p), 8);
}

void TestOpenGLWidget::pinchDoublesRatioAndLiftResets()
{
    auto view = makeView();
    QVERIFY(view);
    QTouchDevice* device = QTest::createTouchDevice();
    view->setMouseMode(false);
    const QPoint a(270, 180);
    QTest::touchEvent(view.get(), device).press(0, a - QPoint(50, 0), view.get()).press(1, a + QPoint(50, 0), view.get());
    for (int d = 60; d <= 100; d += 10) {
        QTest::touchEvent(view.get(), device).move(0, a - QPoint(d, 0), view.get()).move(1, a + QPoint(d, 0), view.get());
        QCOMPARE(view->model().m_mousemode, (unsigned char)1); // pointer mode while two fingers touch
    }
    QVERIFY(qAbs(view->model().m_transform.ratio - 2.0f) < 0.01f);
    QTest::touchEvent(view.get(), device).release(0, a - QPoint(100, 0), view.get()).release(1, a + QPoint(100, 0), view.get());
    QCOMPARE(view->model().m_transform.pinchScale, 1.0f);
    QCOMPARE(view->model().m_mousemode, (unsigned char)0);

    // Fingers that land on one spot give no scale: nothing infinite or NaN.
    QTest::touchEvent(view.get(), device).press(0, a, view.get()).press(1, a, view.get());
    QTest::touchEvent(view.get(), device).move(0, a - QPoint(30, 0), view.get()).move(1, a + QPoint(30, 0), view.get());
    QVERIFY(qIsFinite(view->model().m_transform.ratio));
    QTest::touchEvent(view.get(), device).release(0, a, view.get()).release(1, a, view.get());
}

void TestOpenGLWidget::touchCancelEndsGesture()
{
    auto view = makeView();
    QVERIFY(view);
    QTouchDevice* device = QTest::createTouchDevice();
    view->setMouseMode(false);
    QTest::touchEvent(view.get(), device).press(0, QPoint(100, 100), view.get()).press(1, QPoint(200, 100), view.get());
    QCOMPARE(view->model().m_mousemode, (unsigned char)1);
    QTouchEvent cancel(QEvent::TouchCancel, device);
    QApplication::sendEvent(view.get(), &cancel);
    QCOMPARE(view->model().m_mousemode, (unsigned char)0);
    QCOMPARE(view->model().m_transform.pinchScale, 1.0f);
}

void TestOpenGLWidget::newContextStillShowsPicture()
{
    QWidget first, second;
    first.resize(640, 360);
    second.resize(640, 360);
    auto* view = new OpenGLWidget(&first);
    view->resize(640, 360);
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    view->setImage(halves(400, 300));
    VERIFY_PIXEL(shot(*view), QPoint(90, 180), kLeft, 16);

    view->setParent(&second);
    view->show();
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    const QImage img = shot(*view);
    VERIFY_PIXEL(img, QPoint(90, 180), kLeft, 16);
    VERIFY_PIXEL(img, QPoint(550, 180), kRight, 16);
}

void TestOpenGLWidget::setImageWhileOtherContextCurrent()
{
    auto view = makeView();
    QVERIFY(view);
    view->setImage(halves(400, 300));
    shot(*view);
    QOpenGLWidget other;
    other.resize(100, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.makeCurrent();
    QImage swapped = halves(400, 300).mirrored(true, false); // green left, red right
    view->setImage(swapped);
    other.doneCurrent();
    const QImage img = shot(*view);
    VERIFY_PIXEL(img, QPoint(90, 180), kRight, 16);
    VERIFY_PIXEL(img, QPoint(550, 180), kLeft, 16);
}

void TestOpenGLWidget::pictureBeforeGLIsShownOnceReady()
{
    OpenGLWidget view;
    view.resize(640, 360);
    view.setImage(halves(400, 300));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    VERIFY_PIXEL(shot(view), QPoint(90, 180), kLeft, 16);
}

void TestOpenGLWidget::nullPictureShowsNone()
{
    auto view = makeView();
    QVERIFY(view);
    view->setImage(halves(400, 300));
    view->setImage(QImage());
    VERIFY_PIXEL(shot(*view), QPoint(320, 180), kBackground, 16);
    QCOMPARE(view->model().m_pictureSize, QSize(400, 300));
}

void TestOpenGLWidget::marksDrawnOverPicture()
{
    auto view = makeView();
    QVERIFY(view);
    view->setImage(halves(400, 300));
    view->setMarkColor(0.0f, 0.0f, 1.0f);
    view->setMouseMode(false);
    view->setShapeType(MarkType::Rectangle);
    view->setFillMode(true);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    QTest::mouseMove(view.get(), QPoint(200, 150));
    QTest::mouseMove(view.get(), QPoint(250, 200));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 200));
    QCOMPARE(view->model().m_shapes.size(), 1);
    // The widget's grab holds the picture and, over it, the drawing surface.
    const QImage img = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    VERIFY_PIXEL(img, QPoint(200, 150), QColor(0, 0, 255), 16);
    VERIFY_PIXEL(img, QPoint(120, 150), kLeft, 16);
}

void TestOpenGLWidget::markFollowsPictureThroughTurn()
{
    auto view = makeView();
    QVERIFY(view);
    view->setImage(halves(400, 300));
    view->setMouseMode(false);
    view->setShapeType(MarkType::Line);
    // A line on the green half.
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(420, 100));
    QTest::mouseMove(view.get(), QPoint(460, 100));
    QTest::mouseMove(view.get(), QPoint(500, 100));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 100));
    view->onRotate();
    view->handleValueChanged(0.1f, 0.0f, 0.0f, 1.2f);
    const QImage picture = shot(*view);
    const AbstractShape* line = view->model().m_shapes.value(0);
    QVERIFY(line);
    // Each end of the line still lies on the green half of the turned and zoomed picture.
    for (const QPointF& p : line->canvasPoints())
        VERIFY_PIXEL(picture, p.toPoint(), kRight, 16);
}

void TestOpenGLWidget::dragAndWheelReportChanges()
{
    auto view = makeView();
    QVERIFY(view);
    QSignalSpy spy(view.get(), &BaseOpenGLWidget::valueChanged);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(view.get(), QPoint(164, 100));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(164, 100));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().at(0).toFloat(), 0.2f);
    QCOMPARE(spy.first().at(3).toFloat(), 1.0f);
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &wheel);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.last().at(3).toFloat(), 1.2f);
    QCOMPARE(view->model().m_transform.ratio, 1.2f);
}

void TestOpenGLWidget::resetViewForgetsTransformAndMarks()
{
    auto view = makeView();
    QVERIFY(view);
    view->setMouseMode(false);
    view->setShapeType(MarkType::Line);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(view.get(), QPoint(200, 100));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    view->onRotate();
    view->resetView();
    QVERIFY(view->model().m_shapes.isEmpty());
    QCOMPARE(view->model().m_transform.angle, 0.0f);
    QCOMPARE(view->model().m_transform.ratio, 1.0f);
}

namespace {

QByteArray pngOf(const QImage& picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

} // namespace

void TestOpenGLWidget::pictureFileIsShown()
{
    QTemporaryDir dir;
    const QString path = testsupport::writeFile(dir.filePath("p.png"), pngOf(halves(400, 300)));
    auto view = makeView();
    QVERIFY(view);
    view->showPicture(path);
    QVERIFY(testsupport::waitForPictures());
    QCOMPARE(view->notice(), QString());
    QCOMPARE(view->image().size(), QSize(400, 300));
    const QImage img = shot(*view);
    VERIFY_PIXEL(img, QPoint(90, 180), kLeft, 16);
    VERIFY_PIXEL(img, QPoint(550, 180), kRight, 16);
}

void TestOpenGLWidget::fileThatCannotBeShownSaysWhy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    const QString unreadable = QString::fromUtf8("无法读取图片");
    QTest::newRow("missing") << QByteArray() << "missing" << unreadable;
    QTest::newRow("a folder") << QByteArray() << "folder" << unreadable;
    // Opened to be read, it would wait for a writer that never comes.
    QTest::newRow("a named pipe") << QByteArray() << "pipe" << unreadable;
    QTest::newRow("empty") << QByteArray() << "file" << unreadable;
    QTest::newRow("not a picture") << QByteArray("hello, world") << "file" << unreadable;
    QTest::newRow("truncated") << pngOf(halves(400, 300)).left(100) << "file" << unreadable;
    QTest::newRow("tiny JPEG declaring 65000x65000")
        << testsupport::jpegDeclaring(QSize(65000, 65000)) << "file" << QString::fromUtf8("图片太大：65000×65000 像素");
    QTest::newRow("PNG of 20000x20000") << testsupport::hugePng(20000) << "file"
                                       << QString::fromUtf8("图片太大：20000×20000 像素");
}

void TestOpenGLWidget::fileThatCannotBeShownSaysWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.jpg");
    std::unique_ptr<testsupport::NamedPipe> pipe;
    if (kind == "file")
        testsupport::writeFile(path, bytes);
    else if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir("bad.jpg"));
    else if (kind == "pipe")
        pipe = std::make_unique<testsupport::NamedPipe>(path);
    auto view = makeView();
    QVERIFY(view);
    // A picture was up: it goes, and does not stand in for the one that failed.
    view->setImage(halves(400, 300));
    view->showPicture(path);
    QVERIFY(testsupport::waitForPictures());
    QVERIFY2(view->notice().startsWith(said), qPrintable(view->notice()));
    QVERIFY(view->image().isNull());
    auto* label = view->findChild<QLabel*>("labelNotice");
    QVERIFY(label && label->isVisible());
    QVERIFY(view->rect().contains(label->geometry()));
    // The words are on screen, light over the dark plate, in the middle of the view.
    const QImage screen = view->grab().toImage();
    QVERIFY(testsupport::shareNear(screen, label->geometry(), Qt::white, 60) > 0.005);
    VERIFY_PIXEL(shot(*view), QPoint(20, 20), kBackground, 16);
    testsupport::keepScreenshot(screen, QString("tst_openglwidget_notice_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    // The picture asked for next is shown: nothing of the bad file holds it up.
    view->showPicture(testsupport::writeFile(dir.filePath("good.png"), pngOf(halves(400, 300))));
    QVERIFY(testsupport::waitForPictures());
    QCOMPARE(view->notice(), QString());
    VERIFY_PIXEL(shot(*view), QPoint(90, 180), kLeft, 16);
}

void TestOpenGLWidget::pictureFileIsReadOffTheGuiThread()
{
    QTemporaryDir dir;
    testsupport::SlowPictureFile slow(dir.filePath("slow.png"), pngOf(halves(400, 300)));
    auto view = makeView();
    QVERIFY(view);
    // Were the file read on this thread, showPicture would return only after its 20 s limit.
    view->showPicture(slow.path());
    QVERIFY(!slow.readerLetThrough());
    QVERIFY(!view->notice().isEmpty());
    slow.release();
    QVERIFY(testsupport::waitForPictures());
    QCOMPARE(view->notice(), QString());
    VERIFY_PIXEL(shot(*view), QPoint(90, 180), kLeft, 16);
}

void TestOpenGLWidget::newestPictureWins()
{
    // The first file is read last (it is held up); the second, asked for later, stays shown.
    QTemporaryDir dir;
    testsupport::SlowPictureFile slow(dir.filePath("first.png"), pngOf(halves(400, 300)));
    QImage green(400, 300, QImage::Format_RGB888);
    green.fill(kRight);
    const QString second = testsupport::writeFile(dir.filePath("second.png"), pngOf(green));
    auto view = makeView();
    QVERIFY(view);
    view->showPicture(slow.path());
    view->showPicture(second);
    slow.release();
    QVERIFY(testsupport::waitForPictures());
    VERIFY_PIXEL(shot(*view), QPoint(90, 180), kRight, 16);
    QCOMPARE(view->notice(), QString());
}

void TestOpenGLWidget::pictureFileStandsAsItSays_data()
{
    // A phone's JPEG stored 480x320 in red, green, blue and white quarters, with the EXIF
    // orientation of each way a phone can be held; the letters are the quarters on screen, top
    // left, top right, bottom left, bottom right.
    testsupport::addOrientationRows();
}

void TestOpenGLWidget::pictureFileStandsAsItSays()
{
    QFETCH(int, orientation);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString path = testsupport::writeFile(
        dir.filePath("phone.jpg"), testsupport::jpegWithOrientation(testsupport::quarters(QSize(480, 320)), orientation));
    const QSize standing = orientation >= 5 ? QSize(320, 480) : QSize(480, 320);
    // A view of the picture's own proportions: the picture fills it.
    auto view = makeView(standing);
    QVERIFY(view);
    view->showPicture(path);
    QVERIFY(testsupport::waitForPictures());
    QCOMPARE(view->image().size(), standing);
    const QImage img = shot(*view);
    QCOMPARE(testsupport::quarterLetters(img), shown);
}

QTEST_MAIN(TestOpenGLWidget)
#include "tst_openglwidget.moc"
