/*
 * Checks the annotation shapes and the geometry helpers beneath them: createShape's mapping of
 * tool numbers to classes, shapeColor's range check, how the closed shapes render in each fill
 * mode, how curves collect points, and the corner, outline and eraser-size calculations in
 * markgeometry. Rendering tests paint into a transparent 200 by 200 image from blank() and count
 * inked pixels, so a shape that draws nothing gives zero. Each test builds its own shapes and
 * images, so nothing is shared between tests.
 */
#include "annotation/markgeometry.h"
#include "annotation/shapes.h"

#include <QPainter>
#include <QtTest>

#include <memory>

namespace {

// Pixels that are not fully transparent.
int inkedPixels(const QImage& image)
{
    // Counts every pixel with nonzero alpha; starting from a transparent image, any stroke or fill
    // raises the count above zero.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) != 0;
    return n;
}

QImage blank()
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    // Filling with Qt::transparent leaves every alpha at zero, so inkedPixels counts only what a
    // shape paints.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

class TestShapes : public QObject {
    Q_OBJECT
private slots:
    void toolNumberMakesItsShape_data();
    void toolNumberMakesItsShape();
    void colourComponentAboveOneIsInvalid();
    void outlineDrawsAndFillModeTwoDrawsNothing_data();
    void outlineDrawsAndFillModeTwoDrawsNothing();
    void drawLeavesColourAtShapeAlpha();
    void curveAddPointStartsThenExtendsItsPath();
    void canvasPointsAndWidthsGrowTogether();
    void triangleHasItsBaseOnTheLowerEdge();
    void ellipseOutlineOfADrag();
    void eraserStepIsARectangleAroundThePoint_data();
    void eraserStepIsARectangleAroundThePoint();
};

// An empty class name means createShape must return null. Tool 3 and tools 4 to 6 all give a
// Trangle, but only 4 to 6 set m_fill.
void TestShapes::toolNumberMakesItsShape_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("takesFill");
    QTest::newRow("curve") << 1 << "Curve" << false;
    QTest::newRow("line") << 2 << "StraightLine" << false;
    QTest::newRow("dash-dot line") << 3 << "Trangle" << false;
    QTest::newRow("triangle") << 4 << "Trangle" << true;
    QTest::newRow("rectangle") << 5 << "Trangle" << true;
    QTest::newRow("ellipse") << 6 << "Trangle" << true;
    QTest::newRow("eraser") << 10 << "Eraser" << false;
    QTest::newRow("7 names nothing") << 7 << "" << false;
    QTest::newRow("0 names nothing") << 0 << "" << false;
    QTest::newRow("11 names nothing") << 11 << "" << false;
}

void TestShapes::toolNumberMakesItsShape()
{
    QFETCH(int, tool);
    QFETCH(QString, className);
    QFETCH(bool, takesFill);
    const QColor blue(0, 0, 255, 128);
    // The test deletes what createShape returns, so unique_ptr holds it and frees it on every
    // return path, including the null case.
    std::unique_ptr<AbstractShape> shape(createShape(tool, blue, 12, true));
    if (className.isEmpty()) {
        QVERIFY(!shape);
        return;
    }
    QVERIFY(shape);
    QCOMPARE(QString(shape->metaObject()->className()), className);
    QCOMPARE(shape->m_type, tool);
    QCOMPARE(shape->m_fill, takesFill);
    // A fresh shape is hidden and has no parent.
    QVERIFY(!shape->isVisible());
    QVERIFY(!shape->parent());
    // For tool 10 the requested blue colour and width 12 are ignored.
    if (tool == MarkType::Eraser) {
        // The eraser keeps its own colour and width.
        QCOMPARE(shape->color(), QColor(Qt::red));
        QCOMPARE(shape->width(), 2.0f);
    } else {
        QCOMPARE(shape->color(), blue);
        QCOMPARE(shape->width(), 12.0f);
    }
}

void TestShapes::colourComponentAboveOneIsInvalid()
{
    // Components are scaled by 255 and truncated: 0.5 gives 127.5, which becomes 127.
    QCOMPARE(shapeColor(1.0f, 0.5f, 0.0f, 1.0f), QColor(255, 127, 0, 255));
    // 1.2 scales to 306, outside QColor's 0 to 255 range, so the result is an invalid colour.
    QVERIFY(!shapeColor(1.2f, 0.0f, 0.0f, 1.0f).isValid());
}

void TestShapes::outlineDrawsAndFillModeTwoDrawsNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("fillMode");
    QTest::addColumn<bool>("draws");
    // Each closed shape gets three rows: mode 0 (outline) and mode 1 (filled) must draw, mode 2
    // must draw nothing.
    for (const char* kind : {"triangle", "ellipse", "rectangle"}) {
        QTest::addRow("%s outline", kind) << kind << 0 << true;
        QTest::addRow("%s filled", kind) << kind << 1 << true;
        QTest::addRow("%s mode 2", kind) << kind << 2 << false;
    }
}

void TestShapes::outlineDrawsAndFillModeTwoDrawsNothing()
{
    QFETCH(QString, kind);
    QFETCH(int, fillMode);
    QFETCH(bool, draws);
    std::unique_ptr<AbstractShape> shape;
    if (kind == "triangle")
        shape.reset(new Trangle);
    else if (kind == "ellipse")
        shape.reset(new LaEllipse);
    else
        shape.reset(new LiteArray::Rectangle);
    // Both the vertex array and the drag from m_start to the added point are set, so each of the
    // three classes has a shape spanning about (20, 30) to (150, 150).
    shape->m_vertices[0] = QPoint(20, 150);
    shape->m_vertices[1] = QPoint(150, 150);
    shape->m_vertices[2] = QPoint(85, 30);
    shape->m_start = QPoint(20, 30);
    shape->addPoint(150, 150);
    shape->m_fillMode = fillMode;

    QImage image = blank();
    QPainter painter(&image);
    shape->draw(&painter);
    // The painter is ended before the image is read, so all of its drawing is in the image.
    painter.end();
    const int inked = inkedPixels(image);
    QCOMPARE(inked > 0, draws);
    // Filled shapes cover their inside; outlines leave it clear.
    if (draws)
        QCOMPARE(qAlpha(image.pixel(85, 120)) == 255, fillMode == 1);
}

void TestShapes::drawLeavesColourAtShapeAlpha()
{
    StraightLine line;
    line.setColor(QColor(0, 255, 0, 255));
    // The check after drawing shows that draw leaves the alpha set here in place.
    line.setAlpha(100);
    line.m_start = QPoint(10, 10);
    line.addPoint(100, 100);
    QImage image = blank();
    QPainter painter(&image);
    line.draw(&painter);
    painter.end();
    QCOMPARE(line.color().alpha(), 100);
    QVERIFY(inkedPixels(image) > 0);
}

void TestShapes::curveAddPointStartsThenExtendsItsPath()
{
    Curve curve;
    // The first point is stored as m_last and starts the path with a moveTo.
    curve.addPoint(5, 6);
    QCOMPARE(curve.m_last, QPoint(5, 6));
    QCOMPARE(curve.m_path.elementCount(), 1);
    QVERIFY(curve.m_path.elementAt(0).isMoveTo());
    curve.addPoint(30, 40);
    curve.addPoint(60, 40);
    // Each later point appends a lineTo and grows m_points, while m_last keeps the first point.
    QCOMPARE(curve.m_path.elementCount(), 3);
    QVERIFY(curve.m_path.elementAt(2).isLineTo());
    QCOMPARE(curve.m_last, QPoint(5, 6));
    QCOMPARE(curve.m_points.size(), 3);
}

void TestShapes::canvasPointsAndWidthsGrowTogether()
{
    Curve curve;
    // appendPoint takes a model point, a canvas point and a width, growing the three lists
    // together.
    curve.appendPoint(QPointF(0.1, 0.2), QPointF(10, 20), 8);
    curve.appendPoint(QPointF(0.3, 0.4), QPointF(30, 40), 8);
    QCOMPARE(curve.m_modelPoints.size(), 2);
    QCOMPARE(curve.canvasPoints(), (QList<QPointF>{QPointF(10, 20), QPointF(30, 40)}));
    QCOMPARE(curve.widths(), (QList<int>{8, 8}));
    // Replacing the canvas points with a list of the same length leaves the widths untouched.
    curve.setCanvasPoints({QPointF(1, 2), QPointF(3, 4)});
    QCOMPARE(curve.canvasPointCount(), 2);
    QCOMPARE(curve.widths(), (QList<int>{8, 8}));
}

void TestShapes::triangleHasItsBaseOnTheLowerEdge()
{
    // Whichever corner the drag starts from, the base lies on the larger y, from smaller to larger
    // x, and the apex sits at the middle x, (100 + 300) / 2 = 200, on the smaller y.
    const auto expected = std::array<QPoint, 3>{QPoint(100, 300), QPoint(300, 300), QPoint(200, 100)};
    QCOMPARE(markgeometry::triangleCorners(QPoint(100, 300), QPoint(300, 100)), expected);
    QCOMPARE(markgeometry::triangleCorners(QPoint(300, 100), QPoint(100, 300)), expected);
    // Rectangle corners follow the drag: the start, (start x, end y), the end, then (end x, start
    // y).
    const auto rect = markgeometry::rectangleCorners(QPoint(300, 200), QPoint(100, 50));
    QCOMPARE(rect, (std::array<QPoint, 4>{QPoint(300, 200), QPoint(300, 50), QPoint(100, 50), QPoint(100, 200)}));
}

void TestShapes::ellipseOutlineOfADrag()
{
    // (100, 100) to (301, 201): rx = 100, ry = 50 around (200, 150).
    const QVector<QPoint> outline = markgeometry::ellipseOutline(QPoint(100, 100), QPoint(301, 201));
    // 100 steps of 3.6 degrees plus a closing point equal to the first, which sits at angle 0 to
    // the right of the centre.
    QCOMPARE(outline.size(), 101);
    QCOMPARE(outline.first(), outline.last());
    QCOMPARE(outline.first(), QPoint(300, 150));
    // Integer halves: (100 + 301) / 2 = 200 and (100 + 201) / 2 = 150.
    QCOMPARE(markgeometry::ellipseCenter(QPoint(100, 100), QPoint(301, 201)), QPoint(200, 150));
    int minX = 1000, maxX = 0, minY = 1000, maxY = 0;
    for (const QPoint& p : outline) {
        minX = qMin(minX, p.x());
        maxX = qMax(maxX, p.x());
        minY = qMin(minY, p.y());
        maxY = qMax(maxY, p.y());
    }
    // Rounding can shift the other edges by a pixel, so only the right edge at angle 0 is checked
    // exactly.
    QVERIFY(minX >= 99 && minX <= 101);
    QCOMPARE(maxX, 300);
    QVERIFY(minY >= 99 && minY <= 101);
    QVERIFY(maxY >= 199 && maxY <= 200);
    // A quarter of the way round (25 steps of 3.6 degrees) lies at the bottom of the box.
    QVERIFY(qAbs(outline.at(25).x() - 200) <= 1);
    QVERIFY(outline.at(25).y() >= 199);
}

void TestShapes::eraserStepIsARectangleAroundThePoint_data()
{
    QTest::addColumn<int>("desktopHeight");
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("size");
    // 1080 gives 54 by 108, 2160 doubles it, index 3 triples the size for index 0, an index
    // outside the known range falls back to 0, and height 0 gives a fixed 50 by 100.
    QTest::newRow("1080 desktop") << 1080 << 0 << QSize(54, 108);
    QTest::newRow("2160 desktop") << 2160 << 0 << QSize(108, 216);
    QTest::newRow("index 3") << 1080 << 3 << QSize(162, 324);
    QTest::newRow("unknown index counts as 0") << 1080 << 9 << QSize(54, 108);
    QTest::newRow("no desktop") << 0 << 0 << QSize(50, 100);
}

void TestShapes::eraserStepIsARectangleAroundThePoint()
{
    QFETCH(int, desktopHeight);
    QFETCH(int, index);
    QFETCH(QSize, size);
    QCOMPARE(markgeometry::eraserSize(desktopHeight, index), size);
    // Corners run from top-left round through top-right, bottom-right and bottom-left, each half
    // the size from the point; integer halving drops an odd pixel.
    const auto corners = markgeometry::eraserCorners(QPoint(500, 400), size);
    const int w = size.width() / 2, h = size.height() / 2;
    QCOMPARE(corners, (std::array<QPoint, 4>{QPoint(500 - w, 400 - h), QPoint(500 + w, 400 - h),
                                             QPoint(500 + w, 400 + h), QPoint(500 - w, 400 + h)}));
}

QTEST_MAIN(TestShapes)
#include "tst_shapes.moc"
