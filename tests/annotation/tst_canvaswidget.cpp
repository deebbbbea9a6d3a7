// The compare overlay: pass-through until the curtain goes on, marks drawn across the cells while
// it is on and kept when it goes off, its drawing surface following its size, undo and clear.
#define QTEST_QPA_MOUSE_HANDLING
#include "annotation/canvaswidget.h"

#include "annotation/drawcanvaswidget.h"
#include "annotation/shapes.h"
#include "pages/comparewidget.h"

#include "testsupport.h"

#include <QtTest>

#include <memory>

namespace {

// Matches setMarkColor(0, 0, 1) as these tests use it; marks are checked against this colour.
const QColor kPen(0, 0, 255);

QString writeSolid(const QTemporaryDir& dir, const QString& name, const QColor& colour)
{
    // A 160 x 120 picture in one colour, so any pixel of a cell shows whether a mark covers it.
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    // qFatal ends the test process, so nothing is ever checked against a missing picture.
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A page on the screen with a red and a green picture; null when it never comes there.
std::unique_ptr<CompareWidget> makePage(const QTemporaryDir& dir)
{
    auto page = std::make_unique<CompareWidget>();
    page->resize(1000, 600);
    page->setMarginX(100);
    page->setMarginY(60);
    page->setLayoutMode(2);
    // The page is laid out only once it is on screen, and the items are added after that.
    if (!testsupport::showOnScreen(page.get()))
        return nullptr;
    page->relayout();
    page->addItem(0, writeSolid(dir, "a.png", Qt::red));
    page->addItem(1, writeSolid(dir, "b.png", Qt::green));
    // Blue marks, matching kPen.
    page->setMarkColor(0.0f, 0.0f, 1.0f);
    return page;
}

void drag(QWidget* w, QPoint from, QPoint to)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    // Ten moves at tenths of the way, rounded: from (10, 10) to (100, 10) they fall at x = 19, 28
    // and so on up to 100, so the overlay sees a stroke and not a jump.
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(w, from + (to - from) * i / 10);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
}

} // namespace

class TestCanvasWidget : public QObject {
    Q_OBJECT
private slots:
    void freshOverlayLetsPressesThrough();
    void curtainOnDrawsAcrossCellsAndMarkStaysWhenOff();
    void surfaceFollowsOverlaySizeAndKeepsMarks();
    void pictureSizeFixedAtFirstPress();
    void undoAndClearWithoutMarks();
};

void TestCanvasWidget::freshOverlayLetsPressesThrough()
{
    QTemporaryDir dir;
    auto page = makePage(dir);
    QVERIFY(page);
    // With no curtain, the click reaches the picture cell, which becomes selected, and no shape is
    // recorded.
    QTest::mouseClick(page.get(), Qt::LeftButton, Qt::NoModifier, page->cellRect(0).center());
    QVERIFY(page->cell(0)->isSelected());
    QVERIFY(page->overlay()->model().m_shapes.isEmpty());
}

void TestCanvasWidget::curtainOnDrawsAcrossCellsAndMarkStaysWhenOff()
{
    QTemporaryDir dir;
    auto page = makePage(dir);
    QVERIFY(page);
    page->showCurtain(1, MarkType::Line);
    // Line mode with a 12-pixel pen; the probes below sit on the line's path, 20 pixels in from
    // each end.
    page->setPenWidth(12);
    const QPoint from = page->cellRect(0).center(), to = page->cellRect(1).center();
    drag(page.get(), from, to);
    // One stroke makes one shape, even though it crosses two cells.
    QCOMPARE(page->overlay()->model().m_shapes.size(), 1);
    // The overlay took the press; the page beneath gets it too, the cells under the overlay do not.
    QVERIFY(!page->cell(0)->isSelected());
    QImage shot = page->grab().toImage();
    // Points near both ends show the pen across both cells, while 40 pixels below the start the
    // red picture is still unmarked.
    VERIFY_PIXEL(shot, from + QPoint(20, 0), kPen, 24);
    VERIFY_PIXEL(shot, to - QPoint(20, 0), kPen, 24);
    VERIFY_PIXEL(shot, from + QPoint(0, 40), QColor(Qt::red), 24);

    // Turning the curtain off lets the mouse pass through the overlay and sets its mouse mode to
    // 1; the next click selects the cell again, while the line stays drawn.
    page->showCurtain(0, 0);
    QVERIFY(page->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(page->overlay()->model().m_mousemode, (unsigned char)1);
    QTest::mouseClick(page.get(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 40));
    QVERIFY(page->cell(0)->isSelected());
    shot = page->grab().toImage();
    VERIFY_PIXEL(shot, from + QPoint(20, 0), kPen, 24);
}

void TestCanvasWidget::surfaceFollowsOverlaySizeAndKeepsMarks()
{
    QWidget host;
    host.resize(500, 300);
    auto* overlay = new CanvasWidget(&host);
    overlay->resize(500, 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    overlay->showCurtain(true);
    overlay->setMouseMode(0);
    // Filled blue rectangle: the drag from (50, 50) to (150, 150) covers (100, 100).
    overlay->setShapeType(MarkType::Rectangle);
    overlay->setFillMode(true);
    overlay->setMarkColor(0.0f, 0.0f, 1.0f);
    drag(overlay, QPoint(50, 50), QPoint(150, 150));
    // After the resize the drawing surface takes the overlay's new geometry and image size, and
    // the middle of the filled rectangle at (100, 100) is still opaque.
    overlay->resize(700, 400);
    QCOMPARE(overlay->model().canvas()->geometry(), QRect(0, 0, 700, 400));
    const QImage canvas = overlay->model().canvas()->canvasImage();
    QCOMPARE(canvas.size(), QSize(700, 400));
    QCOMPARE(canvas.pixelColor(100, 100).alpha(), 255);
}

void TestCanvasWidget::pictureSizeFixedAtFirstPress()
{
    QWidget host;
    auto* overlay = new CanvasWidget(&host);
    overlay->resize(400, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(overlay->model().m_pictureSize.isEmpty());
    overlay->showCurtain(true);
    overlay->setMouseMode(0);
    overlay->setShapeType(MarkType::Line);
    drag(overlay, QPoint(10, 10), QPoint(100, 10));
    // The first press records the overlay's 400 x 200 size, and a second stroke after widening to
    // 800 keeps it.
    QCOMPARE(overlay->model().m_pictureSize, QSize(400, 200));
    overlay->resize(800, 200);
    drag(overlay, QPoint(10, 20), QPoint(100, 20));
    QCOMPARE(overlay->model().m_pictureSize, QSize(400, 200));
}

void TestCanvasWidget::undoAndClearWithoutMarks()
{
    QWidget host;
    host.resize(300, 200);
    auto* overlay = new CanvasWidget(&host);
    overlay->resize(300, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    overlay->showCurtain(true);
    overlay->setMouseMode(0);
    overlay->setShapeType(MarkType::Rectangle);
    overlay->setFillMode(true);
    overlay->setMarkColor(0.0f, 0.0f, 1.0f);

    // With nothing to take back, both leave the overlay as it was: no mark, a clear canvas, and
    // the pen, shape and drawing mode chosen before, which the next stroke uses.
    overlay->undoMark();
    overlay->clearMarks();
    QVERIFY(overlay->model().m_shapes.isEmpty());
    QVERIFY(testsupport::allTransparent(overlay->model().canvas()->canvasImage()));
    drag(overlay, QPoint(50, 50), QPoint(150, 150));
    QCOMPARE(overlay->model().m_shapes.size(), 1);
    const QColor filled = overlay->model().canvas()->canvasImage().pixelColor(100, 100);
    QCOMPARE(filled.alpha(), 255);
    // The stroke drawn after undo and clear still fills blue at (100, 100) within 8, so the chosen
    // colour and fill survived; the message shows the colour found.
    QVERIFY2(testsupport::near(filled, kPen, 8), qPrintable(testsupport::describe(filled)));
}

QTEST_MAIN(TestCanvasWidget)
#include "tst_canvaswidget.moc"
