// The mark model driven through its own press, move, release and wheel calls on a plain host
// widget: pointer-mode pan, each tool's marks, the eraser, undo and clear, zoom limits, and the
// mappings between host pixels and picture coordinates.
#include "annotation/markmodel.h"

#include "annotation/cursorwidget.h"
#include "annotation/drawcanvaswidget.h"
#include "annotation/shapes.h"

#include "testsupport.h"

#include <QtTest>

#include <memory>

namespace {

// Host size in pixels; Host also gives the picture this size, so at ratio 1 the picture fills the
// host exactly.
constexpr int kW = 400;
constexpr int kH = 200;

struct Host {
    Host()
    {
        widget.resize(kW, kH);
        // The model is created after the widget and, as the later member, destroyed first, while
        // its host widget still exists.
        model = std::make_unique<MarkModel>(&widget);
        model->m_pictureSize = QSize(kW, kH);
        // Pen colour as red, green, blue and alpha from 0 to 1: opaque blue, which isPen looks
        // for.
        model->m_penColor = {0.0f, 0.0f, 1.0f, 1.0f};
    }
    QWidget widget;
    std::unique_ptr<MarkModel> model;
};

void drag(MarkModel& m, const QVector<QPoint>& path)
{
    // A two-point path moves and releases on the same point.
    m.mousePress(path.first().x(), path.first().y());
    for (int i = 1; i < path.size(); ++i)
        m.mouseMove(path[i].x(), path[i].y());
    m.mouseRelease(path.last().x(), path.last().y());
}

void drawMode(MarkModel& m, int type)
{
    // A fresh model pans on drag; setting m_mousemode to 0 makes drags draw marks of the chosen
    // type.
    m.m_mousemode = 0;
    m.setShapeType(type);
}

// Writes down every change the model reports to its view.
struct RecordingView : MarkView {
    void reportViewChange(float x, float y, float angle, float ratio) override
    {
        // Stored in the order x, y, angle, ratio.
        changes.append({x, y, angle, ratio});
    }
    QVector<QVector<float>> changes;
};

bool isPen(const QImage& image, QPoint p)
{
    const QColor c = image.pixelColor(p);
    // Alpha above 200 and each channel within 40 of blue, allowing for antialiasing.
    return c.alpha() > 200 && testsupport::near(c, QColor(0, 0, 255), 40);
}

// The two mappings are inverse up to their integer steps.
bool near(QPoint a, QPoint b)
{
    return (a - b).manhattanLength() <= 2;
}

} // namespace

class TestMarkModel : public QObject {
    Q_OBJECT
private slots:
    void pointerDragPansAndReleaseClamps();
    void clickLeavesCurveOnlyWithoutMovingOff_data();
    void clickLeavesCurveOnlyWithoutMovingOff();
    void eraserAddsFourPointsPerStep();
    void undoOfEraserBringsMarkBack();
    void clearKeepsTransform();
    void zoomStepsStopAtLimits_data();
    void zoomStepsStopAtLimits();
    void rectangleCornersFromEitherDirection();
    void triangleBaseOnLowerEdge();
    void horizontalDragIsVerticalInPictureAtNinety();
    void markStaysOnPictureSpotAfterLinkedTurn();
    void mappingsAreInverse_data();
    void mappingsAreInverse();
    void rotatedSizeOfEmptyPicture_data();
    void rotatedSizeOfEmptyPicture();
    void zeroSizeHostMapsToOrigin();
    void linkedChangeAppliesDeltas();
    void unknownToolMakesNoMark();
    void curveIsPaintedByStrokeThread();
    void panAndZoomAreReportedToView();
};

void TestMarkModel::pointerDragPansAndReleaseClamps()
{
    Host h;
    MarkModel& m = *h.model;
    m.mousePress(100, 100);
    m.mouseMove(120, 90);
    // 20 px right of a 400 px host is 0.1; 10 px up of a 200 px host is 0.1 upwards.
    QCOMPARE(m.m_transform.panX, 0.1f);
    QCOMPARE(m.m_transform.panY, 0.1f);
    m.mouseMove(380, 90);
    QVERIFY(m.m_transform.panX > 0.99f); // not held while dragging
    m.mouseRelease(390, 90);
    // The release holds the pan at 0.99.
    QCOMPARE(m.m_transform.panX, 0.99f);
    QVERIFY(m.m_shapes.isEmpty());
    QVERIFY(!m.m_pressed);
}

void TestMarkModel::clickLeavesCurveOnlyWithoutMovingOff_data()
{
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("shapes");
    // A press and release on one point without a move keeps a one-point curve; a release elsewhere
    // drops it.
    QTest::newRow("release on the press point keeps its one-point curve") << QPoint(50, 50) << 1;
    QTest::newRow("release elsewhere drops it") << QPoint(60, 55) << 0;
}

void TestMarkModel::clickLeavesCurveOnlyWithoutMovingOff()
{
    QFETCH(QPoint, releaseAt);
    QFETCH(int, shapes);
    Host h;
    drawMode(*h.model, MarkType::Curve);
    h.model->mousePress(50, 50);
    h.model->mouseRelease(releaseAt.x(), releaseAt.y());
    QCOMPARE(h.model->m_shapes.size(), shapes);
    if (shapes) {
        // Undo removes that last mark.
        h.model->undo();
        QVERIFY(h.model->m_shapes.isEmpty());
    }
}

void TestMarkModel::eraserAddsFourPointsPerStep()
{
    Host h;
    drawMode(*h.model, MarkType::Eraser);
    drag(*h.model, {{100, 100}, {110, 100}, {120, 100}, {130, 100}});
    QCOMPARE(h.model->m_shapes.size(), 1);
    // press, two moves, and the release at a new point each erase one rectangle.
    QCOMPARE(h.model->m_shapes.first()->m_eraserPoints.size(), 4 * 4);
    // The eraser cursor is hidden again once the drag ends.
    QVERIFY(!h.model->cursor()->isVisible());
}

void TestMarkModel::undoOfEraserBringsMarkBack()
{
    Host h;
    MarkModel& m = *h.model;
    drawMode(m, MarkType::Rectangle);
    // Set after drawMode so the rectangle is drawn filled and (150, 100) is pen-coloured inside
    // it.
    m.m_fill = true;
    drag(m, {{100, 50}, {150, 100}, {200, 150}});
    const QPoint inside(150, 100);
    QVERIFY(isPen(m.canvas()->canvasImage(), inside));

    drawMode(m, MarkType::Eraser);
    drag(m, {{140, 100}, {150, 100}, {160, 100}});
    // The eraser drag across the middle leaves that pixel fully transparent.
    QCOMPARE(m.canvas()->canvasImage().pixelColor(inside).alpha(), 0);
    // Undo removes the eraser mark and repaints, bringing the fill back.
    m.undo();
    QCOMPARE(m.m_shapes.size(), 1);
    QVERIFY(isPen(m.canvas()->canvasImage(), inside));
}

void TestMarkModel::clearKeepsTransform()
{
    Host h;
    MarkModel& m = *h.model;
    // One wheel step in multiplies the ratio by 1.2.
    m.wheel(120);
    // setTransform adds pan and angle and multiplies the ratio, so the ratio stays 1.2 and the
    // angle becomes 90.
    m.setTransform(0.2f, -0.1f, 90.0f, 1.0f);
    drawMode(m, MarkType::Line);
    drag(m, {{10, 10}, {50, 50}});
    m.clear();
    QVERIFY(m.m_shapes.isEmpty());
    QCOMPARE(m.m_transform.ratio, 1.2f);
    QCOMPARE(m.m_transform.angle, 90.0f);
    QCOMPARE(m.m_transform.panX, 0.2f);
    // (30, 30) lies on the line dragged from (10, 10) to (50, 50).
    QCOMPARE(m.canvas()->canvasImage().pixelColor(30, 30).alpha(), 0);
}

void TestMarkModel::zoomStepsStopAtLimits_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("steps");
    QTest::addColumn<float>("ratio");
    // 0 here: anywhere between 18 and 20.
    QTest::newRow("16 in stay below 20") << 120 << 16 << 0.0f;
    QTest::newRow("17 in reach 20") << 120 << 17 << 20.0f;
    QTest::newRow("13 out reach 0.1") << -120 << 13 << 0.1f;
}

void TestMarkModel::zoomStepsStopAtLimits()
{
    QFETCH(int, delta);
    QFETCH(int, steps);
    QFETCH(float, ratio);
    Host h;
    for (int i = 0; i < steps; ++i)
        h.model->wheel(delta);
    if (ratio == 0.0f)
        QVERIFY(h.model->m_transform.ratio > 18.0f && h.model->m_transform.ratio < 20.0f);
    else
        QCOMPARE(h.model->m_transform.ratio, ratio);
}

void TestMarkModel::rectangleCornersFromEitherDirection()
{
    QList<QPointF> corners[2];
    const QPoint a(80, 40), b(240, 160);
    for (int k = 0; k < 2; ++k) {
        Host h;
        drawMode(*h.model, MarkType::Rectangle);
        const QPoint from = k ? b : a, to = k ? a : b;
        // Drags between the same two corners in each direction, through the midpoint; the two
        // corner lists must hold the same points in any order.
        drag(*h.model, {from, (from + to) / 2, to});
        AbstractShape* r = h.model->m_shapes.value(0);
        QVERIFY(r);
        for (int i = 0; i < 4; ++i)
            corners[k].append(r->m_corners[i]);
        // Listed from the press corner.
        QVERIFY(near(h.model->mapToWidget(r->m_corners[0]), from));
    }
    for (const QPointF& c : corners[0])
        QVERIFY(corners[1].contains(c));
}

void TestMarkModel::triangleBaseOnLowerEdge()
{
    Host h;
    drawMode(*h.model, MarkType::Triangle);
    drag(*h.model, {{200, 40}, {150, 100}, {100, 160}}); // dragged upwards from the right
    AbstractShape* t = h.model->m_shapes.value(0);
    QVERIFY(t);
    // Whatever the drag direction, the base runs left to right along the lower edge of the dragged
    // box and the apex sits at the middle of its top edge.
    QVERIFY(near(h.model->mapToWidget(t->m_corners[0]), QPoint(100, 160)));
    QVERIFY(near(h.model->mapToWidget(t->m_corners[1]), QPoint(200, 160)));
    QVERIFY(near(h.model->mapToWidget(t->m_corners[2]), QPoint(150, 40)));
}

void TestMarkModel::horizontalDragIsVerticalInPictureAtNinety()
{
    Host h;
    h.model->m_transform.angle = 90.0f;
    drawMode(*h.model, MarkType::Line);
    // At 90 degrees a horizontal drag keeps the picture x and moves the picture y.
    drag(*h.model, {{100, 100}, {200, 100}, {300, 100}});
    const QList<QPointF>& p = h.model->m_shapes.first()->m_modelPoints;
    QVERIFY(qAbs(p.first().x() - p.last().x()) < 1e-4);
    QVERIFY(qAbs(p.first().y() - p.last().y()) > 0.5);
}

void TestMarkModel::markStaysOnPictureSpotAfterLinkedTurn()
{
    Host h;
    MarkModel& m = *h.model;
    drawMode(m, MarkType::Line);
    drag(m, {{250, 60}, {300, 60}, {350, 60}});
    const QPointF spot = m.m_shapes.first()->m_modelPoints.first();
    // Deltas: pan right by 0.1, turn by 90 degrees, zoom by 1.2.
    m.setTransform(0.1f, 0.0f, 90.0f, 1.2f);
    // The mark's surface point is where the turned, zoomed and moved picture now has that spot.
    const QPointF surface = m.m_shapes.first()->canvasPoints().first();
    // Mapping the new surface point back must land within 0.02 of the picture spot the mark was
    // drawn on.
    const QPointF back = m.mapToModel(int(surface.x()), int(surface.y()));
    QVERIFY2(QLineF(back, spot).length() < 0.02, qPrintable(QString("%1,%2").arg(back.x()).arg(back.y())));
    QVERIFY(QLineF(surface, QPointF(250, 60)).length() > 20); // and it did move on screen
}

void TestMarkModel::mappingsAreInverse_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<QSize>("picture");
    QTest::newRow("plain") << 0.0f << 1.0f << QSize(400, 200);
    QTest::newRow("turned 4:3 zoomed") << 90.0f << 2.0f << QSize(400, 300);
    QTest::newRow("no picture yet") << 270.0f << 0.5f << QSize(0, 0);
}

void TestMarkModel::mappingsAreInverse()
{
    QFETCH(float, angle);
    QFETCH(float, ratio);
    QFETCH(QSize, picture);
    Host h;
    h.model->m_pictureSize = picture;
    h.model->m_transform.angle = angle;
    h.model->m_transform.ratio = ratio;
    h.model->m_transform.panX = 0.1f;
    // Each point goes to picture coordinates and back; the whole-pixel steps allow 2 pixels of
    // drift.
    for (const QPoint p : {QPoint(10, 10), QPoint(200, 100), QPoint(390, 190)}) {
        const QPoint back = h.model->mapToWidget(h.model->mapToModel(p.x(), p.y()));
        QVERIFY2(near(back, p), qPrintable(QString("%1,%2").arg(back.x()).arg(back.y())));
    }
}

void TestMarkModel::rotatedSizeOfEmptyPicture_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<int>("side");
    QTest::newRow("0") << 0.0f << 100;
    // The rows match a 100 by 100 square for an empty picture: turned 45 degrees its bounding side
    // is 100 * 1.414..., truncated to 141.
    QTest::newRow("45") << 45.0f << 141;
}

void TestMarkModel::rotatedSizeOfEmptyPicture()
{
    QFETCH(float, angle);
    QFETCH(int, side);
    // Starting at -1 shows that rotatedSize wrote both outputs.
    int w = -1, h = -1;
    MarkModel::rotatedSize(&w, &h, 0, 0, angle);
    QCOMPARE(w, side);
    QCOMPARE(h, side);
}

void TestMarkModel::zeroSizeHostMapsToOrigin()
{
    QWidget host;
    host.resize(0, 0);
    MarkModel m(&host);
    QCOMPARE(m.mapToWidget(QPointF(0.5, 0.5)), QPoint(0, 0));
    QCOMPARE(m.mapToModel(3, 4), QPointF(0, 0));
    // Nothing is compared after these calls; the turn, press, move and release only need to
    // return.
    m.setTransform(0.0f, 0.0f, 90.0f, 1.0f); // re-maps marks through the empty host
    m.mousePress(0, 0);
    m.mouseMove(1, 1);
    m.mouseRelease(2, 2);
}

void TestMarkModel::linkedChangeAppliesDeltas()
{
    Host h;
    MarkModel& m = *h.model;
    m.setTransform(1.5f, 0.0f, 30.0f, 0.0f);
    // Unlike a release, setTransform does not hold the pan at 0.99.
    QCOMPARE(m.m_transform.panX, 1.5f); // not held
    // A ratio factor of 0 leaves the ratio as it was rather than making it 0 or 0.1.
    QCOMPARE(m.m_transform.ratio, 1.0f);
    m.setTransform(0.0f, 0.0f, 0.0f, 100.0f);
    // 1 times 100 is held at 20.
    QCOMPARE(m.m_transform.ratio, 20.0f);
    m.setTransform(0.0f, 0.0f, 400.0f, 1.0f);
    // Angles add without wrapping: 30 + 400 = 430.
    QCOMPARE(m.m_transform.angle, 430.0f);
}

void TestMarkModel::unknownToolMakesNoMark()
{
    Host h;
    drawMode(*h.model, 7);
    drag(*h.model, {{10, 10}, {50, 50}, {90, 90}});
    QVERIFY(h.model->m_shapes.isEmpty());
    // Type 7 draws nothing, but m_last still follows the pointer to the release point.
    QCOMPARE(h.model->m_last, QPoint(90, 90));
}

void TestMarkModel::curveIsPaintedByStrokeThread()
{
    Host h;
    MarkModel& m = *h.model;
    drawMode(m, MarkType::Curve);
    m.mousePress(50, 100);
    for (int x = 60; x <= 300; x += 10)
        m.mouseMove(x, 100);
    // The curve is painted by the model's worker; the test waits until it has done a job and then
    // until it is idle, each for up to 10 seconds, before releasing.
    QTRY_VERIFY_WITH_TIMEOUT(m.worker().jobsDone() > 0, 10000);
    QVERIFY(m.worker().waitForIdle(10000));
    m.mouseRelease(300, 100);
    const QImage image = m.canvas()->canvasImage();
    // Samples x 60, 83, and so on up to 289 along the stroke.
    for (int x = 60; x <= 290; x += 23)
        QVERIFY2(isPen(image, QPoint(x, 100)), qPrintable(QString::number(x)));
}

void TestMarkModel::panAndZoomAreReportedToView()
{
    QWidget widget;
    widget.resize(kW, kH);
    RecordingView view;
    MarkModel m(&widget, &view);
    m.m_pictureSize = QSize(kW, kH);

    // Deltas, as a linked view applies them: the pan it moved, a zoom step's factor.
    drag(m, {{100, 100}, {120, 90}});
    m.wheel(120);
    m.wheel(-120);
    // The drag reports once, for its move; its release on the same point adds no entry. Zoom goes
    // out as factors: 1.2 in, then 1 / 1.2 = 0.8333333 out.
    const QVector<QVector<float>> expected{
        {0.1f, 0.1f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.2f}, {0.0f, 0.0f, 0.0f, 0.8333333f}};
    QCOMPARE(view.changes.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        for (int k = 0; k < 4; ++k)
            QCOMPARE(view.changes[i][k], expected[i][k]);

    // Drawing moves nothing, so it reports nothing.
    view.changes.clear();
    drawMode(m, MarkType::Line);
    // Drawing a line moves neither pan nor zoom, so the view gets no calls.
    drag(m, {{50, 50}, {90, 80}, {120, 120}});
    QVERIFY(!m.m_shapes.isEmpty());
    QVERIFY(view.changes.isEmpty());
}

QTEST_MAIN(TestMarkModel)
#include "tst_markmodel.moc"
