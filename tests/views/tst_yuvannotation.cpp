// The live view's marks: each tool drawn with the mouse in mark mode, the eraser, undo and
// clear, marks that stay on the picture through zoom, pan and turns, the stroke painter thread,
// and the GL mark path with its Bezier helpers.
// Mouse moves reach the view through its window, with the button state of the press.
#define QTEST_QPA_MOUSE_HANDLING
#include "views/yuvwidget.h"

#include "annotation/cursorwidget.h"
#include "annotation/drawcanvaswidget.h"
#include "annotation/shapes.h"

#include "testsupport.h"

#include <QDesktopWidget>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSignalSpy>
#include <QScreen>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using testsupport::solidCameraFrame;

namespace {

constexpr int kViewW = 640;
constexpr int kViewH = 360;
const QColor kPen(0, 0, 255);

// A view on the screen, drawing in kPen; null when it never comes there.
std::unique_ptr<YuvWidget> makeView(QSize size = QSize(kViewW, kViewH))
{
    auto view = std::make_unique<YuvWidget>();
    view->resize(size);
    view->setBKColor(Qt::black);
    if (!testsupport::showOnScreen(view.get()))
        return nullptr;
    view->m_penColor = {0.0f, 0.0f, 1.0f, 1.0f};
    return view;
}

void markMode(YuvWidget& view, int type, bool fill = false)
{
    view.setMouseMode(false);
    view.setMarkType(type);
    view.setFillMode(fill);
}

void stroke(YuvWidget& view, const QVector<QPoint>& path)
{
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, path.first());
    for (int i = 1; i < path.size(); ++i)
        QTest::mouseMove(&view, path[i]);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, path.last());
}

// Straight drag in steps of about 10 pixels.
QVector<QPoint> line(QPoint from, QPoint to)
{
    QVector<QPoint> path{from};
    const int steps = qMax(1, int(QLineF(from, to).length() / 10));
    for (int i = 1; i <= steps; ++i)
        path.append(from + (to - from) * i / steps);
    return path;
}

QImage canvasPixels(YuvWidget& view)
{
    // The canvas picture itself: a grab of the widget would add the window's background.
    return view.canvas()->canvasImage().convertToFormat(QImage::Format_ARGB32);
}

bool isPen(const QImage& image, QPoint p)
{
    const QColor c = image.pixelColor(p);
    return c.alpha() > 200 && testsupport::near(c, kPen, 40);
}

bool isClear(const QImage& image, QPoint p)
{
    return image.pixelColor(p).alpha() == 0;
}

QString describe(const QImage& image, QPoint p)
{
    const QColor c = image.pixelColor(p);
    return QString("at (%1, %2): rgba(%3, %4, %5, %6)")
        .arg(p.x())
        .arg(p.y())
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

using Action = std::function<void(YuvWidget&)>;

} // namespace

// Shown windows bring up Qt's accessibility bridge and its D-Bus thread, which hand objects to
// each other through Qt's own locks that ThreadSanitizer cannot see. Accesses made inside the
// uninstrumented Qt libraries are left out; the project's own code stays fully checked.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

Q_DECLARE_METATYPE(Action)

#define VERIFY_PEN(image, p) QVERIFY2(isPen(image, p), qPrintable(describe(image, p)))
#define VERIFY_CLEAR(image, p) QVERIFY2(isClear(image, p), qPrintable(describe(image, p)))

class TestYuvAnnotation : public QObject {
    Q_OBJECT

private slots:
    void canvasCoversView();
    void eachToolDraws_data();
    void eachToolDraws();
    void curveIsPaintedByTheWorker();
    void shapeRecords();
    void toolsThatMakeNothing();
    void pressAndReleaseElsewhereLeaveNoCurve();
    void eraserClearsAndFollowsWithCursor();

    void marksStayOnPicture_data();
    void marksStayOnPicture();
    void resizeReprojectsMarks();

    void undoRemovesLastMark();
    void clearRemovesAllMarks();
    void resetDeletesMarks();
    void undoWhileCurveJobsPending();
    void viewDestroyedWhilePainting();
    void framesArriveWhileDrawing();

    void glMarkPathDrawsMarks();
    void marksOverThePictureOnScreen_data();
    void marksOverThePictureOnScreen();
    void newFramesReachTheScreen_data();
    void newFramesReachTheScreen();
    void bezierHelpers();
    void eraserSizes();
};

// ---------------------------------------------------------------------------------------------
// Drawing

void TestYuvAnnotation::canvasCoversView()
{
    auto view = makeView();
    QVERIFY(view);
    QVERIFY(view->canvas());
    QCOMPARE(view->canvas()->geometry(), view->rect());
    QVERIFY(view->cursor());
    QVERIFY(!view->cursor()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(view->worker().isPainterRunning(), 10000);
    QCOMPARE(canvasPixels(*view).size(), view->size());
}

void TestYuvAnnotation::eachToolDraws_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("fill");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QVector<QPoint>>("pen");
    QTest::addColumn<QVector<QPoint>>("clear");
    QTest::newRow("line") << 2 << false << QPoint(100, 200) << QPoint(300, 200)
                          << QVector<QPoint>{QPoint(110, 200), QPoint(200, 200), QPoint(290, 200)}
                          << QVector<QPoint>{QPoint(200, 220), QPoint(330, 200)};
    QTest::newRow("triangle") << 4 << false << QPoint(100, 300) << QPoint(300, 100)
                              << QVector<QPoint>{QPoint(150, 300), QPoint(250, 300), QPoint(150, 200)}
                              << QVector<QPoint>{QPoint(200, 250), QPoint(120, 130)};
    QTest::newRow("filled triangle") << 4 << true << QPoint(100, 300) << QPoint(300, 100)
                                     << QVector<QPoint>{QPoint(200, 250), QPoint(200, 150)}
                                     << QVector<QPoint>{QPoint(120, 130), QPoint(280, 130)};
    QTest::newRow("rectangle") << 5 << false << QPoint(100, 100) << QPoint(300, 200)
                               << QVector<QPoint>{QPoint(200, 100), QPoint(300, 150), QPoint(100, 150),
                                                  QPoint(200, 200)}
                               << QVector<QPoint>{QPoint(200, 150)};
    QTest::newRow("filled rectangle") << 5 << true << QPoint(100, 100) << QPoint(300, 200)
                                      << QVector<QPoint>{QPoint(200, 150), QPoint(110, 110)}
                                      << QVector<QPoint>{QPoint(320, 150)};
    QTest::newRow("ellipse") << 6 << false << QPoint(100, 100) << QPoint(301, 201)
                             << QVector<QPoint>{QPoint(300, 150), QPoint(100, 150), QPoint(200, 100),
                                                QPoint(200, 200)}
                             << QVector<QPoint>{QPoint(200, 150), QPoint(110, 110)};
    QTest::newRow("filled ellipse") << 6 << true << QPoint(100, 100) << QPoint(301, 201)
                                    << QVector<QPoint>{QPoint(200, 150), QPoint(280, 150)}
                                    << QVector<QPoint>{QPoint(110, 110)};
}

void TestYuvAnnotation::eachToolDraws()
{
    QFETCH(int, type);
    QFETCH(bool, fill);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QVector<QPoint>, pen);
    QFETCH(QVector<QPoint>, clear);
    auto view = makeView();
    QVERIFY(view);
    markMode(*view, type, fill);
    // Back and forth first: only the last preview may stay.
    QVector<QPoint> path = line(from, QPoint(400, 330));
    path += line(QPoint(400, 330), to);
    stroke(*view, path);
    QCOMPARE(view->shapes().size(), 1);
    const QImage image = canvasPixels(*view);
    for (const QPoint& p : pen)
        VERIFY_PEN(image, p);
    for (const QPoint& p : clear)
        VERIFY_CLEAR(image, p);
    VERIFY_CLEAR(image, QPoint(390, 320));
}

void TestYuvAnnotation::curveIsPaintedByTheWorker()
{
    auto view = makeView();
    QVERIFY(view);
    markMode(*view, 1);
    stroke(*view, line(QPoint(100, 100), QPoint(400, 100)) + line(QPoint(400, 100), QPoint(400, 300)));
    QVERIFY(view->worker().waitForIdle(10000));
    QCOMPARE(view->shapes().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(isPen(canvasPixels(*view), QPoint(250, 100)), 10000);
    const QImage image = canvasPixels(*view);
    VERIFY_PEN(image, QPoint(150, 100));
    VERIFY_PEN(image, QPoint(400, 200));
    VERIFY_CLEAR(image, QPoint(250, 200));
}

void TestYuvAnnotation::shapeRecords()
{
    auto view = makeView(QSize(1920, 1080));
    QVERIFY(view);
    markMode(*view, 4);
    stroke(*view, {QPoint(100, 300), QPoint(300, 100)});
    AbstractShape* triangle = view->shapes().last();
    QCOMPARE(triangle->m_corners[0], view->mapToFrame(100, 300));
    QCOMPARE(triangle->m_corners[1], view->mapToFrame(300, 300));
    QCOMPARE(triangle->m_corners[2], view->mapToFrame(200, 100));
    QCOMPARE(triangle->color(), kPen);
    QCOMPARE(triangle->width(), 8.0f);

    view->setMarkType(6);
    view->setPenWidth(5);
    stroke(*view, {QPoint(100, 100), QPoint(301, 201)});
    AbstractShape* ellipse = view->shapes().last();
    QCOMPARE(ellipse->m_outlinePoints.size(), 101);
    QCOMPARE(ellipse->m_outlinePoints.last(), ellipse->m_outlinePoints.first());
    // rx = 100, ry = 50 about the centre (200, 150).
    QCOMPARE(ellipse->m_center, view->mapToFrame(200, 150));
    QCOMPARE(ellipse->m_outlinePoints.first(), view->mapToFrame(300, 150));
    QCOMPARE(ellipse->width(), 5.0f);
    QCOMPARE(ellipse->m_modelPoints.size(), 2);

    // Translucent pens keep their alpha; lines take no fill.
    view->onOpcityChange(0.5f);
    view->setFillMode(true);
    view->setMarkType(2);
    stroke(*view, {QPoint(10, 10), QPoint(50, 10)});
    QCOMPARE(view->shapes().last()->color(), QColor(0, 0, 255, 127));
    QVERIFY(!view->shapes().last()->m_fill);
}

void TestYuvAnnotation::toolsThatMakeNothing()
{
    auto view = makeView();
    QVERIFY(view);
    // Pan mode: a drag makes no mark.
    view->setMarkType(5);
    stroke(*view, line(QPoint(100, 100), QPoint(200, 200)));
    QVERIFY(view->shapes().isEmpty());
    const float panned = view->transform().panX;
    // A tool number that names no mark: the drag neither draws nor pans.
    markMode(*view, 7);
    stroke(*view, line(QPoint(100, 100), QPoint(200, 200)));
    QVERIFY(view->shapes().isEmpty());
    QCOMPARE(view->transform().panX, panned);
    const QImage image = canvasPixels(*view);
    QCOMPARE(testsupport::shareNear(image, image.rect(), QColor(0, 0, 0, 0), 0), 1.0);
}

void TestYuvAnnotation::pressAndReleaseElsewhereLeaveNoCurve()
{
    auto view = makeView();
    QVERIFY(view);
    markMode(*view, 1);
    view->onMousePress(QPoint(100, 100));
    view->onMouseRelease(QPoint(150, 100));
    QVERIFY(view->shapes().isEmpty());
    // A click in place keeps its one-point curve.
    view->onMousePress(QPoint(100, 100));
    view->onMouseRelease(QPoint(100, 100));
    QCOMPARE(view->shapes().size(), 1);
}

void TestYuvAnnotation::eraserClearsAndFollowsWithCursor()
{
    auto view = makeView();
    QVERIFY(view);
    markMode(*view, 5, true);
    stroke(*view, {QPoint(100, 100), QPoint(500, 300)});
    VERIFY_PEN(canvasPixels(*view), QPoint(300, 200));

    const QSize s = view->eraserSize();
    markMode(*view, 10);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QVERIFY(view->cursor()->isVisible());
    QCOMPARE(view->cursor()->type(), 1);
    QCOMPARE(view->cursor()->geometry(), QRect(QPoint(200 - s.width() / 2, 200 - s.height() / 2), s));
    QTest::mouseMove(view.get(), QPoint(300, 200));
    QTest::mouseMove(view.get(), QPoint(400, 200));
    QCOMPARE(view->cursor()->pos(), QPoint(400 - s.width() / 2, 200 - s.height() / 2));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
    QVERIFY(!view->cursor()->isVisible());

    AbstractShape* eraser = view->shapes().last();
    QCOMPARE(eraser->m_type, 10);
    QCOMPARE(eraser->m_eraserPoints.size(), 12);
    const QImage image = canvasPixels(*view);
    // Each step clears S / 2 by S around its point.
    for (const QPoint& p : {QPoint(200, 200), QPoint(300, 200), QPoint(400, 200), QPoint(200, 200 - s.height() / 2 + 3)})
        VERIFY_CLEAR(image, p);
    // The eraser's gaps between steps and the rest of the rectangle stay.
    for (const QPoint& p : {QPoint(250, 200), QPoint(300, 270), QPoint(450, 200), QPoint(120, 120)})
        VERIFY_PEN(image, p);

    // A repaint of every mark erases the same spots again.
    view->zoomIn();
    view->zoomOut();
    const QImage again = canvasPixels(*view);
    VERIFY_CLEAR(again, QPoint(300, 200));
    VERIFY_PEN(again, QPoint(450, 200));
}

// ---------------------------------------------------------------------------------------------
// Marks on the picture

void TestYuvAnnotation::marksStayOnPicture_data()
{
    QTest::addColumn<Action>("action");
    QTest::newRow("zoom in") << Action([](YuvWidget& v) {
        v.zoomIn();
        v.zoomIn();
    });
    QTest::newRow("zoom out by wheel") << Action([](YuvWidget& v) {
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&v, &e);
    });
    QTest::newRow("drag pan") << Action([](YuvWidget& v) {
        v.setMouseMode(true);
        stroke(v, line(QPoint(320, 180), QPoint(420, 240)));
    });
    QTest::newRow("quarter turn") << Action([](YuvWidget& v) { v.onRotate(); });
    QTest::newRow("linked change") << Action([](YuvWidget& v) { v.handleValueChanged(-0.2f, 0.1f, -30.0f, 1.3f); });
    QTest::newRow("pan clamped on release") << Action([](YuvWidget& v) {
        v.setMouseMode(true);
        stroke(v, {QPoint(100, 180), QPoint(500, 180), QPoint(560, 180)});
    });
}

void TestYuvAnnotation::marksStayOnPicture()
{
    QFETCH(Action, action);
    auto view = makeView();
    QVERIFY(view);
    QByteArray frame = solidCameraFrame(64, 36, Qt::gray);
    view->updateVideoData(reinterpret_cast<quint8*>(frame.data()), 64, 36);
    view->grabFramebuffer();
    view->onRotate(); // an unturned picture, so that the canvas and the picture are easy to compare

    markMode(*view, 5, true);
    stroke(*view, {QPoint(300, 200), QPoint(340, 230)});
    const QPointF spot = view->mapToFrame(QPoint(320, 215));
    VERIFY_PEN(canvasPixels(*view), QPoint(320, 215));

    action(*view);
    const QPoint now = view->mapFromFrame(spot);
    QVERIFY2(now != QPoint(320, 215), "the action did not move the picture");
    const QImage image = canvasPixels(*view);
    VERIFY_PEN(image, now);
    if ((now - QPoint(320, 215)).manhattanLength() > 60)
        VERIFY_CLEAR(image, QPoint(320, 215));
}

void TestYuvAnnotation::resizeReprojectsMarks()
{
    auto view = makeView();
    QVERIFY(view);
    markMode(*view, 5, true);
    stroke(*view, {QPoint(300, 160), QPoint(340, 200)});
    const QPointF spot = view->mapToFrame(QPoint(320, 180));
    view->resize(1000, 400);
    QTRY_COMPARE(view->canvas()->size(), QSize(1000, 400));
    const QPoint now = view->mapFromFrame(spot);
    QCOMPARE(now, QPoint(500, 200));
    VERIFY_PEN(canvasPixels(*view), now);
}

// ---------------------------------------------------------------------------------------------
// Undo, clear, reset

void TestYuvAnnotation::undoRemovesLastMark()
{
    auto view = makeView();
    QVERIFY(view);
    view->undoShape(); // nothing to undo
    markMode(*view, 5, true);
    stroke(*view, {QPoint(100, 100), QPoint(200, 200)});
    view->setMarkType(1);
    stroke(*view, line(QPoint(300, 100), QPoint(500, 100)));
    QVERIFY(view->worker().waitForIdle(10000));
    QTRY_VERIFY_WITH_TIMEOUT(isPen(canvasPixels(*view), QPoint(400, 100)), 10000);

    view->undoShape();
    QCOMPARE(view->shapes().size(), 1);
    QImage image = canvasPixels(*view);
    VERIFY_CLEAR(image, QPoint(400, 100));
    VERIFY_PEN(image, QPoint(150, 150));

    view->undoShape();
    QVERIFY(view->shapes().isEmpty());
    VERIFY_CLEAR(canvasPixels(*view), QPoint(150, 150));
}

void TestYuvAnnotation::clearRemovesAllMarks()
{
    auto view = makeView();
    QVERIFY(view);
    markMode(*view, 5, true);
    stroke(*view, {QPoint(100, 100), QPoint(200, 200)});
    view->setMarkType(6);
    stroke(*view, {QPoint(300, 100), QPoint(400, 200)});
    view->setMarkType(1);
    stroke(*view, line(QPoint(100, 300), QPoint(500, 300)));
    QCOMPARE(view->shapes().size(), 3);
    QPointer<AbstractShape> first = view->shapes().first();
    QPointer<AbstractShape> last = view->shapes().last();

    view->clearShapes();
    QVERIFY(view->shapes().isEmpty());
    QVERIFY(first.isNull());
    QVERIFY(last.isNull());
    QVERIFY(view->worker().waitForIdle(10000));
    const QImage image = canvasPixels(*view);
    QCOMPARE(testsupport::shareNear(image, image.rect(), QColor(0, 0, 0, 0), 0), 1.0);
}

void TestYuvAnnotation::resetDeletesMarks()
{
    auto view = makeView();
    QVERIFY(view);
    markMode(*view, 2);
    stroke(*view, {QPoint(100, 100), QPoint(200, 100)});
    view->zoomIn();
    view->reset();
    QVERIFY(view->shapes().isEmpty());
    VERIFY_CLEAR(canvasPixels(*view), QPoint(150, 100));
}

// ---------------------------------------------------------------------------------------------
// Threads

void TestYuvAnnotation::undoWhileCurveJobsPending()
{
    // Many moves at once leave the painter a backlog; undo must not let it paint the deleted
    // stroke afterwards.
    auto view = makeView();
    QVERIFY(view);
    markMode(*view, 1);
    for (int round = 0; round < 5; ++round) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50 + 40 * round));
        for (int x = 52; x < 600; x += 2)
            QTest::mouseMove(view.get(), QPoint(x, 50 + 40 * round));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(598, 50 + 40 * round));
        view->undoShape();
        QVERIFY(view->worker().waitForIdle(10000));
        QCoreApplication::processEvents();
        const QImage image = canvasPixels(*view);
        QCOMPARE(testsupport::shareNear(image, image.rect(), QColor(0, 0, 0, 0), 0), 1.0);
    }
}

void TestYuvAnnotation::viewDestroyedWhilePainting()
{
    for (int round = 0; round < 5; ++round) {
        auto view = makeView();
        QVERIFY(view);
        // Counted on the painter thread as it ends; an atomic, since QThread::wait's own wait is
        // unseen by ThreadSanitizer.
        std::atomic<int> ended{0};
        connect(&view->worker(), &QThread::finished, &view->worker(), [&ended] { ++ended; },
                Qt::DirectConnection);
        QTRY_VERIFY_WITH_TIMEOUT(view->worker().isPainterRunning(), 10000);
        markMode(*view, 1);
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 100));
        for (int x = 52; x < 500; x += 3)
            QTest::mouseMove(view.get(), QPoint(x, 100 + x % 7));
        QCOMPARE(view->shapes().size(), 1);
        const std::weak_ptr<ShapeStroke> stroke = view->shapes().first()->stroke();
        // Deleted with the stroke under way and jobs waiting: the painter must end first, and
        // the curve goes with the view.
        view.reset();
        QCOMPARE(ended.load(), 1);
        QVERIFY(stroke.expired());
    }
}

void TestYuvAnnotation::framesArriveWhileDrawing()
{
    auto view = makeView();
    QVERIFY(view);
    QByteArray frame = solidCameraFrame(320, 180, Qt::gray);
    std::atomic<bool> stop{false};
    std::thread camera([&] {
        while (!stop.load())
            view->updateVideoData(reinterpret_cast<quint8*>(frame.data()), 320, 180);
    });
    markMode(*view, 1);
    stroke(*view, line(QPoint(50, 50), QPoint(500, 300)));
    view->zoomIn();
    view->onRotate();
    view->setMarkType(5);
    stroke(*view, {QPoint(100, 100), QPoint(200, 150)});
    view->undoShape();
    view->grabFramebuffer();
    stop = true;
    camera.join();
    QVERIFY(view->worker().waitForIdle(10000));
    QCOMPARE(view->shapes().size(), 1);
}

// ---------------------------------------------------------------------------------------------
// GL mark path and helpers

void TestYuvAnnotation::glMarkPathDrawsMarks()
{
    auto view = makeView();
    QVERIFY(view);
    if (view->path() != livepath::Path::Gl)
        QSKIP("the GL mark path draws into the GL painter's picture");
    view->onRotate(); // unturned
    markMode(*view, 5, true);
    stroke(*view, {QPoint(100, 100), QPoint(200, 200)});
    markMode(*view, 10);
    stroke(*view, {QPoint(180, 150), QPoint(180, 150)});
    view->grabFramebuffer(); // black picture
    view->makeCurrent();
    view->renderMarksGL();
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    const qreal dpr = view->devicePixelRatioF();
    auto pixel = [&](QPoint p) {
        uchar rgba[4] = {0, 0, 0, 0};
        gl->glReadPixels(int(p.x() * dpr), int((kViewH - 1 - p.y()) * dpr), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return QColor(rgba[0], rgba[1], rgba[2]);
    };
    const QColor inside = pixel(QPoint(120, 150));
    const QColor erasedOnCanvas = pixel(QPoint(180, 150));
    const QColor outside = pixel(QPoint(300, 150));
    view->doneCurrent();
    QVERIFY2(testsupport::near(inside, kPen, 40), qPrintable(inside.name()));
    // This path draws every mark that is not an eraser stroke, whatever was erased.
    QVERIFY2(testsupport::near(erasedOnCanvas, kPen, 40), qPrintable(erasedOnCanvas.name()));
    QVERIFY2(testsupport::near(outside, Qt::black, 40), qPrintable(outside.name()));
}

void TestYuvAnnotation::bezierHelpers()
{
    QList<QPointF> out;
    YuvWidget::linePoints(QPointF(0, 0), QPointF(100, 50), out);
    QCOMPARE(out.size(), 101);
    QCOMPARE(out.first(), QPointF(0, 0));
    QVERIFY(QLineF(out[50], QPointF(50, 25)).length() < 0.01);
    QVERIFY(QLineF(out.last(), QPointF(100, 50)).length() < 0.01);

    out.clear();
    YuvWidget::quadBezierPoints(QPointF(0, 0), QPointF(50, 100), QPointF(100, 0), out);
    QCOMPARE(out.size(), 10);
    QCOMPARE(out.first(), QPointF(0, 0));
    QVERIFY(QLineF(out[5], QPointF(50, 50)).length() < 1e-9);

    out.clear();
    YuvWidget::cubicBezierPoints(QPointF(0, 0), QPointF(0, 100), QPointF(100, 100), QPointF(100, 0), out);
    QCOMPARE(out.size(), 101);
    QVERIFY(QLineF(out[50], QPointF(50, 75)).length() < 0.01);
    QVERIFY(QLineF(out.last(), QPointF(100, 0)).length() < 0.01);

    // Seven points: two pieces sharing point 3; the outline runs from the first to the last.
    const QList<QPointF> points{{0, 0}, {10, 5}, {20, 5}, {30, 0}, {40, -5}, {50, -5}, {60, 0}};
    const QList<QPointF> smooth = YuvWidget::smoothedOutline(points);
    QCOMPARE(smooth.size(), 202);
    QCOMPARE(smooth.first(), points.first());
    QVERIFY(QLineF(smooth.last(), points.last()).length() < 0.01);
    // Fewer than four points stay as they are; a leftover tail is kept.
    QCOMPARE(YuvWidget::smoothedOutline(points.mid(0, 3)), points.mid(0, 3));
    QCOMPARE(YuvWidget::smoothedOutline(points.mid(0, 5)).last(), points[4]);
}

void TestYuvAnnotation::eraserSizes()
{
    auto view = makeView();
    QVERIFY(view);
    const int d = QApplication::desktop()->height();
    const int s = int(d * 0.2 * 0.5);
    QCOMPARE(view->eraserSize(), QSize(s / 2, s));
    QCOMPARE(YuvWidget::eraserFractions(0), QSizeF(0.1, 0.2));
    QCOMPARE(YuvWidget::eraserFractions(3), QSizeF(0.3, 0.6));
}

void TestYuvAnnotation::marksOverThePictureOnScreen_data()
{
    QTest::addColumn<int>("turns");
    QTest::addRow("upright") << 3;
    QTest::addRow("as started") << 0;
}

// What the user sees, read back from the window on screen: the picture, a filled mark and a
// free-hand stroke over it, on whichever painter the view has.
void TestYuvAnnotation::marksOverThePictureOnScreen()
{
    QFETCH(int, turns);
    auto view = makeView();
    QVERIFY(view);
    for (int i = 0; i < turns; ++i)
        view->onRotate();
    QByteArray frame = solidCameraFrame(kViewW, kViewH, QColor(0, 200, 0));
    view->updateVideoData(reinterpret_cast<quint8*>(frame.data()), kViewW, kViewH);
    markMode(*view, 5, true);
    stroke(*view, line(QPoint(300, 150), QPoint(340, 210)));
    markMode(*view, 1);
    stroke(*view, line(QPoint(300, 250), QPoint(340, 250)));
    const auto onScreen = [&](QPoint p) {
        return view->screen()->grabWindow(view->winId(), p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    // Inside the rectangle and on the stroke: the pen; beside them: the picture; at the left
    // edge as started (a turned 16:9 picture is a third of the view wide): the background.
    // Shown windows compose slowly on a loaded machine: a generous bound.
    const auto verifyOnScreen = [&](QPoint p, const QColor& colour, int tol) {
        QTRY_VERIFY2_WITH_TIMEOUT(testsupport::near(onScreen(p), colour, tol),
                                  qPrintable(testsupport::describe(onScreen(p))), 30000);
    };
    verifyOnScreen(QPoint(320, 180), kPen, 40);
    if (QTest::currentTestFailed())
        return;
    verifyOnScreen(QPoint(320, 250), kPen, 40);
    if (QTest::currentTestFailed())
        return;
    verifyOnScreen(QPoint(260, 100), QColor(0, 200, 0), 4);
    if (QTest::currentTestFailed())
        return;
    verifyOnScreen(QPoint(10, 180), turns == 3 ? QColor(0, 200, 0) : QColor(Qt::black), 4);
}

void TestYuvAnnotation::newFramesReachTheScreen_data()
{
    marksOverThePictureOnScreen_data();
}

// Frame after frame of one size through one transform (the raster painter then repaints only the
// picture's area): each new picture reaches the screen whole, the mark over it stays, and the
// background beside it is left as it was. The frames are larger than the view, as a camera's are.
void TestYuvAnnotation::newFramesReachTheScreen()
{
    QFETCH(int, turns);
    auto view = makeView();
    QVERIFY(view);
    for (int i = 0; i < turns; ++i)
        view->onRotate();
    const int fw = 1000, fh = 562;
    QByteArray red = solidCameraFrame(fw, fh, Qt::red);
    QByteArray green = solidCameraFrame(fw, fh, QColor(0, 200, 0));
    view->updateVideoData(reinterpret_cast<quint8*>(red.data()), fw, fh);
    markMode(*view, 5, true);
    stroke(*view, line(QPoint(300, 150), QPoint(340, 210)));
    const auto onScreen = [&](QPoint p) {
        return view->screen()->grabWindow(view->winId(), p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    const auto verifyOnScreen = [&](QPoint p, const QColor& colour, int tol) {
        QTRY_VERIFY2_WITH_TIMEOUT(testsupport::near(onScreen(p), colour, tol),
                                  qPrintable(testsupport::describe(onScreen(p))), 30000);
    };
    // The picture's corners as it lies: the whole view upright, a third of it as started.
    const QList<QPoint> picture = turns == 3 ? QList<QPoint>{{2, 2}, {637, 2}, {2, 357}, {637, 357}, {260, 100}}
                                             : QList<QPoint>{{219, 2}, {420, 2}, {219, 357}, {420, 357}, {260, 100}};
    for (int i = 0; i < 3; ++i) {
        QByteArray& frame = i % 2 ? red : green;
        view->updateVideoData(reinterpret_cast<quint8*>(frame.data()), fw, fh);
        const QColor colour = i % 2 ? QColor(Qt::red) : QColor(0, 200, 0);
        for (const QPoint& p : picture) {
            verifyOnScreen(p, colour, 4);
            if (QTest::currentTestFailed())
                return;
        }
        verifyOnScreen(QPoint(320, 180), kPen, 40);
        if (QTest::currentTestFailed())
            return;
        if (turns != 3) {
            verifyOnScreen(QPoint(10, 180), Qt::black, 4);
            if (QTest::currentTestFailed())
                return;
        }
    }
}

QTEST_MAIN(TestYuvAnnotation)
#include "tst_yuvannotation.moc"
