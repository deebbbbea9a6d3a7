/*
 * Tests the annotation drawing canvas as a child filling a 400 by 300 FakeView, which supplies the
 * marks and the frame-to-pixel scale through the MarkHost interface. init builds a fresh view and
 * canvas before each test and cleanup destroys both, so shapes, ratio and pixels never carry over.
 * Preview tests call saveSnapshot first, since each line or polygon preview replaces the previous
 * one on top of that saved picture. Results are read either from canvasImage's alpha, where
 * untouched pixels stay transparent, or from a grab of the view, where they show the view's white
 * background.
 */
#include "annotation/drawcanvaswidget.h"
#include "annotation/markhost.h"
#include "annotation/shapes.h"
#include "testsupport.h"

#include <QtTest>

#include <memory>

using testsupport::near;
using testsupport::shareNear;

namespace {

// A host view whose frame coordinates are its pixels scaled by ratio about the origin.
class FakeView : public QWidget, public MarkHost {
public:
    FakeView()
    {
        // A white, self-filling background makes every transparent canvas pixel read as white in a
        // grab of the view.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }
    // The view owns every shape left in its list; a test that takes one out must delete it itself.
    ~FakeView() override { qDeleteAll(shapes); }
    const QList<AbstractShape*>& markShapes() const override { return shapes; }
    float markRatio() const override { return ratio; }
    // Truncates toward zero after scaling: at ratio 2 the frame point (100, 140) lands on pixel
    // (200, 280).
    QPoint mapFromFrame(QPointF p) const override { return QPoint(int(p.x() * ratio), int(p.y() * ratio)); }
    // Divides by ratio, so ratio must not be 0.
    QPointF mapToFrame(QPoint p) const override { return QPointF(p.x() / ratio, p.y() / ratio); }

    QList<AbstractShape*> shapes;
    float ratio = 1.0f;
};

// A curve through points with the canvas points equal to the frame points.
AbstractShape* curveThrough(const QList<QPointF>& points, const QColor& color, int width)
{
    // Unfilled curve; the caller owns the returned shape.
    AbstractShape* curve = createShape(MarkType::Curve, color, width, false);
    for (const QPointF& p : points)
        curve->appendPoint(p, p, width);
    return curve;
}

// Share of opaque pixels of the canvas in rect.
double opaqueShare(const QImage& image, const QRect& rect)
{
    // Counts only fully opaque pixels, alpha exactly 255, over rect's inclusive edges, so
    // QRect(60, 147, 280, 6) covers rows 147 to 152; rect must be non-empty and lie within the
    // image.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += qAlpha(image.pixel(x, y)) == 255;
    return double(n) / (rect.width() * rect.height());
}

} // namespace

class TestDrawCanvasWidget : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void taperOfTheNewestPoints_data();
    void taperOfTheNewestPoints();
    void tailBoundsHeldOnTheCanvas_data();
    void tailBoundsHeldOnTheCanvas();
    void tailBoundsWithoutCanvasIsNull();

    void linePreviewShowsPenColourOnScreen();
    void linePreviewDraggedBackLeavesOnlyTheLastLine();
    void eraseClearsToThePictureBeneath();
    void resizeToTheSameSizeKeepsTheMarks();
    void resizeToAnotherSizeEmptiesTheCanvas();
    void filledPolygonHasNoOutline();
    void strokeTailPaintsAndRepaintsEverySixth();
    void redrawAllScalesCurvesButNotPolygons();
    void redrawAllErasesWhereTheEraserWent();

private:
    // The view owns the canvas as a Qt child, so destroying the view frees the canvas too and
    // m_canvas only borrows it.
    std::unique_ptr<FakeView> m_view;
    DrawCanvasWidget* m_canvas = nullptr;
};

void TestDrawCanvasWidget::init()
{
    m_view.reset(new FakeView);
    m_view->resize(400, 300);
    m_canvas = new DrawCanvasWidget(m_view.get());
    m_canvas->setGeometry(0, 0, 400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Once shown, the canvas image has taken the widget's size; the tests' coordinates rely on
    // this 400 by 300 image.
    QCOMPARE(m_canvas->canvasImage().size(), QSize(400, 300));
}

void TestDrawCanvasWidget::cleanup()
{
    // Deleting the view takes the canvas child with it and, through ~FakeView, every shape still
    // in the list.
    m_view.reset();
    m_canvas = nullptr;
}

void TestDrawCanvasWidget::taperOfTheNewestPoints_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("penWidth");
    QTest::addColumn<QList<int>>("widths");
    // The rows encode the taper: the newest m = min(points, 5) points fall from the pen width, the
    // i-th of them getting penWidth * (m - i) / m truncated and held at 1 or more; older points
    // keep the full width, and a lone point keeps the width it was appended with. Five points at
    // pen 8 give 8, 6.4, 4.8, 3.2, 1.6, truncated to 8, 6, 4, 3, 1.
    QTest::newRow("one point stays") << 1 << 8 << QList<int>{3};
    QTest::newRow("two points") << 2 << 8 << QList<int>{8, 4};
    QTest::newRow("four points") << 4 << 8 << QList<int>{8, 6, 4, 2};
    QTest::newRow("five points") << 5 << 8 << QList<int>{8, 6, 4, 3, 1};
    QTest::newRow("ten points") << 10 << 8 << QList<int>{8, 8, 8, 8, 8, 8, 6, 4, 3, 1};
    // At pen 2 the fractions give 2, 1.6, 1.2, 0.8, 0.4; the last two would truncate to 0 and are
    // held at 1.
    QTest::newRow("thin pen held at 1") << 5 << 2 << QList<int>{2, 1, 1, 1, 1};
}

void TestDrawCanvasWidget::taperOfTheNewestPoints()
{
    QFETCH(int, points);
    QFETCH(int, penWidth);
    QFETCH(QList<int>, widths);
    m_canvas->setPenWidth(penWidth);
    std::unique_ptr<AbstractShape> curve(createShape(MarkType::Curve, Qt::red, 3, false));
    for (int i = 0; i < points; ++i)
        curve->appendPoint(QPointF(), QPointF(10 * i, 10), 3);
    m_canvas->taperStrokeWidths(curve.get());
    QCOMPARE(curve->widths(), widths);
    // The next move recomputes every width: earlier points return to the full width.
    curve->appendPoint(QPointF(), QPointF(10 * points, 10), 3);
    m_canvas->taperStrokeWidths(curve.get());
    // With more than five points the first lies outside the taper and is back at full width;
    // otherwise it is the first tapered width, e.g. taperedWidth(0, 2, penWidth) after the single
    // point gains a second.
    QCOMPARE(curve->widths().first(), points + 1 > 5 ? penWidth : DrawCanvasWidget::taperedWidth(0, points + 1, penWidth));
    // The newest point gets penWidth / min(count, 5), held at 1: pen 8 with eleven points gives 8
    // / 5 = 1.
    QCOMPARE(curve->widths().last(), qMax(1, penWidth / qMin(points + 1, 5)));
}

void TestDrawCanvasWidget::tailBoundsHeldOnTheCanvas_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<int>("count");
    QTest::addColumn<QRect>("bounds");
    const QList<QPointF> middle{{100.7, 120.2}, {150.2, 110.9}, {130, 160}};
    // Bounds run from the truncated minimum minus 10 to the truncated maximum plus 9 inclusive: x
    // 100.7 gives 90 on the left and 150.2 gives 159 on the right, y 110.9 gives 100 and 160 gives
    // 169.
    QTest::newRow("middle") << middle << 3 << QRect(QPoint(90, 100), QPoint(159, 169));
    // Only the last two points count here, so the left edge comes from x 130: 130 - 10 = 120.
    QTest::newRow("last two only") << middle << 2 << QRect(QPoint(120, 100), QPoint(159, 169));
    QTest::newRow("count above the points") << middle << 9 << QRect(QPoint(90, 100), QPoint(159, 169));
    // Edges held at 0: x 10.9 truncates to 10 and 10 - 10 = 0, while y 5 - 10 = -5 is raised to 0.
    QTest::newRow("left and top edge") << QList<QPointF>{{10.9, 5}, {30, 10}} << 2 << QRect(QPoint(0, 0), QPoint(39, 19));
    QTest::newRow("just inside left") << QList<QPointF>{{11, 11}} << 1 << QRect(QPoint(1, 1), QPoint(20, 20));
    // Right (inclusive) reaches the canvas width once maxX - 1 >= width - 10.
    QTest::newRow("right and bottom edge") << QList<QPointF>{{391, 291}} << 1 << QRect(QPoint(381, 281), QPoint(400, 300));
    QTest::newRow("just inside right") << QList<QPointF>{{390, 290}} << 1 << QRect(QPoint(380, 280), QPoint(399, 299));
    // With no points chosen, the row expects what a minimum and maximum of 0 give: 0 - 10 held at
    // 0 on the left and top, 0 + 9 = 9 on the right and bottom.
    QTest::newRow("count 0 at the origin") << middle << 0 << QRect(QPoint(0, 0), QPoint(9, 9));
}

void TestDrawCanvasWidget::tailBoundsHeldOnTheCanvas()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(int, count);
    QFETCH(QRect, bounds);
    std::unique_ptr<AbstractShape> curve(curveThrough(points, Qt::red, 8));
    QCOMPARE(m_canvas->tailBounds(curve.get(), count), bounds);
}

void TestDrawCanvasWidget::tailBoundsWithoutCanvasIsNull()
{
    // Never given a parent or shown, this canvas has no image to bound against, so the result is
    // the null rect.
    DrawCanvasWidget unsized;
    std::unique_ptr<AbstractShape> curve(curveThrough({{10, 10}, {20, 20}}, Qt::red, 8));
    QCOMPARE(unsized.tailBounds(curve.get(), 2), QRect());
    QCOMPARE(m_canvas->tailBounds(nullptr, 2), QRect());
}

void TestDrawCanvasWidget::linePreviewShowsPenColourOnScreen()
{
    m_canvas->saveSnapshot();
    // The 10-pixel line spans roughly rows 145 to 155; the checked band stays 10 pixels in from
    // each end, away from the line caps.
    m_canvas->drawLinePreview(QPoint(50, 150), QPoint(350, 150), QColor(255, 0, 0), 10, false);
    // The view must repaint before its grab shows the line, so QTRY retries while the event loop
    // runs.
    QTRY_VERIFY(shareNear(m_view->grab().toImage(), QRect(60, 147, 280, 6), Qt::red) > 0.95);
    QVERIFY(shareNear(m_view->grab().toImage(), QRect(60, 20, 280, 100), Qt::white) > 0.99);
}

void TestDrawCanvasWidget::linePreviewDraggedBackLeavesOnlyTheLastLine()
{
    m_canvas->saveSnapshot();
    for (int y = 50; y <= 250; y += 50)
        m_canvas->drawLinePreview(QPoint(50, 20), QPoint(350, y), Qt::blue, 6, false);
    m_canvas->drawLinePreview(QPoint(50, 20), QPoint(350, 20), Qt::blue, 6, false);
    const QImage image = m_canvas->canvasImage();
    QVERIFY(opaqueShare(image, QRect(60, 18, 280, 4)) > 0.95);
    QCOMPARE(opaqueShare(image, QRect(0, 40, 400, 260)), 0.0);
}

void TestDrawCanvasWidget::eraseClearsToThePictureBeneath()
{
    m_canvas->saveSnapshot();
    // Fills the whole square green before the hole is cut.
    m_canvas->previewPolygon({{50, 50}, {350, 50}, {350, 250}, {50, 250}}, Qt::green, 1, true);
    // The cut square becomes fully transparent on the canvas, so the view's white shows; the
    // checks keep 1 pixel inside its edges, away from antialiasing.
    m_canvas->erasePolygon({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    QTRY_VERIFY(shareNear(m_view->grab().toImage(), QRect(101, 101, 98, 98), Qt::white) > 0.99);
    const QImage screen = m_view->grab().toImage();
    QVERIFY(shareNear(screen, QRect(210, 60, 130, 180), Qt::green) > 0.99);
    QCOMPARE(opaqueShare(m_canvas->canvasImage(), QRect(101, 101, 98, 98)), 0.0);
}

void TestDrawCanvasWidget::resizeToTheSameSizeKeepsTheMarks()
{
    m_canvas->saveSnapshot();
    m_canvas->drawLinePreview(QPoint(50, 150), QPoint(350, 150), Qt::red, 10, false);
    m_canvas->resize(400, 300);
    m_canvas->ensurePixmapSize();
    QVERIFY(opaqueShare(m_canvas->canvasImage(), QRect(60, 147, 280, 6)) > 0.95);
    QTRY_VERIFY(shareNear(m_view->grab().toImage(), QRect(60, 147, 280, 6), Qt::red) > 0.95);
}

void TestDrawCanvasWidget::resizeToAnotherSizeEmptiesTheCanvas()
{
    m_canvas->saveSnapshot();
    m_canvas->drawLinePreview(QPoint(50, 150), QPoint(350, 150), Qt::red, 10, false);
    m_canvas->resize(401, 300);
    // A different width gives a new, empty 401 by 300 image; QTRY waits until the image follows
    // the widget's size.
    QTRY_COMPARE(m_canvas->canvasImage().size(), QSize(401, 300));
    QCOMPARE(opaqueShare(m_canvas->canvasImage(), QRect(0, 0, 401, 300)), 0.0);
}

void TestDrawCanvasWidget::filledPolygonHasNoOutline()
{
    m_canvas->saveSnapshot();
    const QVector<QPoint> square{{100, 100}, {200, 100}, {200, 200}, {100, 200}};
    // A wide pen in another colour would show around a drawn outline.
    m_canvas->previewPolygon(square, Qt::blue, 20, true);
    QImage image = m_canvas->canvasImage();
    // x 85 to 94 lies left of the square's edge at 100; a 20-pixel outline would reach out to x 90
    // and show there.
    QCOMPARE(opaqueShare(image, QRect(85, 85, 10, 130)), 0.0);
    QVERIFY(opaqueShare(image, QRect(102, 102, 96, 96)) > 0.99);
    // Outlined: the caller repeats the first point to close it; the inside stays clear.
    m_canvas->previewPolygon(square + QVector<QPoint>{square.first()}, Qt::blue, 6, false);
    image = m_canvas->canvasImage();
    QCOMPARE(opaqueShare(image, QRect(110, 110, 80, 80)), 0.0);
    // A 6-pixel outline along x 100 covers about x 97 to 103, so the band 98 to 101 lies inside
    // it.
    QVERIFY(opaqueShare(image, QRect(98, 120, 4, 60)) > 0.95);
}

void TestDrawCanvasWidget::strokeTailPaintsAndRepaintsEverySixth()
{
    m_canvas->setPenWidth(8);
    std::unique_ptr<AbstractShape> curve(createShape(MarkType::Curve, QColor(0, 0, 255), 8, false));
    for (int i = 0; i < 6; ++i) {
        curve->appendPoint(QPointF(), QPointF(100 + 20 * i, 150), 8);
        m_canvas->taperStrokeWidths(curve.get());
        m_canvas->drawStrokeTail(curve.get());
        // tailCount runs 1, 2, 3, 4, 5 and is back at 0 after the sixth point.
        QCOMPARE(m_canvas->tailCount(), (i + 1) % 6);
    }
    const QImage image = m_canvas->canvasImage();
    // (130, 150) lies between the points at x 120 and 140, on the stroke's centre line.
    QVERIFY(near(QColor::fromRgba(image.pixel(130, 150)), QColor(0, 0, 255)));
    // Outside the newest tail's region nothing was painted.
    QCOMPARE(opaqueShare(image, QRect(0, 0, 400, 130)), 0.0);
    QTRY_VERIFY(shareNear(m_view->grab().toImage(), QRect(125, 149, 30, 2), QColor(0, 0, 255)) > 0.9);
}

void TestDrawCanvasWidget::redrawAllScalesCurvesButNotPolygons()
{
    m_view->shapes.append(curveThrough({{20, 30}, {80, 30}}, Qt::red, 4));
    AbstractShape* triangle = createShape(MarkType::Triangle, Qt::blue, 4, false);
    triangle->m_corners[0] = QPointF(100, 140);
    triangle->m_corners[1] = QPointF(180, 140);
    triangle->m_corners[2] = QPointF(140, 100);
    m_view->shapes.append(triangle);
    m_view->ratio = 2.0f;
    // The owner re-projects the curve's canvas points before a full repaint.
    m_view->shapes.first()->setCanvasPoints({QPointF(40, 60), QPointF(160, 60)});
    m_canvas->redrawAll();
    const QImage image = m_canvas->canvasImage();
    // Curve: width 4 x 2 = 8 pixels around y = 60.
    QVERIFY(opaqueShare(image, QRect(60, 57, 80, 6)) > 0.95);
    QCOMPARE(opaqueShare(image, QRect(60, 66, 80, 4)), 0.0);
    // Triangle base at y = 280, width 4 (not scaled): pixels 278 to 281 only.
    QVERIFY(opaqueShare(image, QRect(220, 279, 120, 2)) > 0.95);
    QCOMPARE(opaqueShare(image, QRect(220, 284, 120, 4)), 0.0);
    QVERIFY(near(QColor::fromRgba(image.pixel(280, 280)), Qt::blue));
}

void TestDrawCanvasWidget::redrawAllErasesWhereTheEraserWent()
{
    AbstractShape* rect = createShape(MarkType::Rectangle, Qt::green, 2, true);
    rect->m_corners[0] = QPointF(10, 10);
    rect->m_corners[1] = QPointF(10, 100);
    rect->m_corners[2] = QPointF(150, 100);
    rect->m_corners[3] = QPointF(150, 10);
    m_view->shapes.append(rect);
    AbstractShape* eraser = createShape(MarkType::Eraser, Qt::red, 1, false);
    for (const QPointF& p : {QPointF(40, 20), QPointF(60, 20), QPointF(60, 60), QPointF(40, 60)})
        eraser->m_eraserPoints.append(p);
    m_view->shapes.append(eraser);
    m_view->ratio = 2.0f;
    m_canvas->redrawAll();
    QImage image = m_canvas->canvasImage();
    // At zoom 2 the erased area is (80, 40) to (120, 120).
    QCOMPARE(opaqueShare(image, QRect(82, 42, 36, 76)), 0.0);
    // x 130 to 229 and y 40 to 139 lie inside the rectangle, which at zoom 2 spans (20, 20) to
    // (300, 200), and outside the erased area.
    QVERIFY(opaqueShare(image, QRect(130, 40, 100, 100)) > 0.99);
    // Undo of the eraser brings the mark back at the next redraw.
    delete m_view->shapes.takeLast();
    m_canvas->redrawAll();
    image = m_canvas->canvasImage();
    QVERIFY(opaqueShare(image, QRect(82, 42, 36, 76)) > 0.99);
}

QTEST_MAIN(TestDrawCanvasWidget)
#include "tst_drawcanvaswidget.moc"
