/*
 * Carries out the drawing-mode part of a press, a move and a release for any owner that offers the
 * MarkHost mappings. begin creates a mark and appends it. extend adds a point, rebuilds that
 * kind's corners or outline in picture coordinates and previews the result on the canvas. finish
 * erases once more, or drops a curve that never moved. remap rebuilds the drawing-surface points
 * from the picture points after a pan or zoom. Both deletion helpers first wait for the stroke
 * painter to go idle and only then free marks.
 */
#include "markgesture.h"

#include "cursorwidget.h"
#include "drawcanvaswidget.h"
#include "markgeometry.h"
#include "markhost.h"
#include "shapes.h"
#include "workthread.h"

namespace {

// How long undo and clear wait for the stroke painter to finish a tail of the stroke they
// delete; it paints a handful of segments, so this bound is never reached in practice.
constexpr int kDrainMsecs = 5000;

} // namespace

namespace markgesture {

AbstractShape* begin(QList<AbstractShape*>& shapes, const MarkStyle& style, QPoint at, const MarkDesk& desk)
{
    // The cursor is shown before createShape runs, so it appears even when no mark results.
    if (style.type == MarkType::Eraser)
        showEraserCursor(desk.cursor, at, desk.eraser);
    AbstractShape* mark = createShape(style.type, style.colour, style.width, style.fill);
    if (!mark)
        return nullptr;
    shapes.append(mark);
    mark->m_start = at;
    // The press point becomes the first point, both mapped into picture coordinates and kept as
    // widget pixels. m_start stays in widget pixels because the corner helpers work in those.
    mark->appendPoint(desk.host.mapToFrame(at), QPointF(at), style.width);
    // This tests the created mark's own type, so the first eraser rectangle is cut at the press
    // itself.
    if (mark->m_type == MarkType::Eraser)
        eraserStep(mark, at, desk);
    return mark;
}

void extend(AbstractShape* mark, QPoint at, int penWidth, const MarkDesk& desk)
{
    if (!mark)
        return;
    const MarkHost& host = desk.host;
    mark->appendPoint(host.mapToFrame(at), QPointF(at), penWidth);

    // Where a mark is made: each kind keeps what its outline is built from.
    switch (mark->m_type) {
    case MarkType::Curve:
        // A curve returns before the preview below: the stroke painter thread paints its newest
        // segment instead.
        desk.painter.setShape(mark);
        desk.painter.addJob();
        return;
    case MarkType::Eraser:
        showEraserCursor(desk.cursor, at, desk.eraser);
        eraserStep(mark, at, desk);
        return;
    case MarkType::Triangle: {
        // Corners are recomputed from the press point on every move, so the figure follows the
        // pointer instead of accumulating.
        const auto corners = markgeometry::triangleCorners(mark->m_start, at);
        for (int i = 0; i < 3; ++i)
            mark->m_corners[i] = host.mapToFrame(corners[i]);
        break;
    }
    case MarkType::Rectangle: {
        const auto corners = markgeometry::rectangleCorners(mark->m_start, at);
        for (int i = 0; i < 4; ++i)
            mark->m_corners[i] = host.mapToFrame(corners[i]);
        break;
    }
    case MarkType::Ellipse:
        // The outline is cleared first, so each move replaces its 101 points instead of appending
        // to them.
        mark->m_outlinePoints.clear();
        mark->m_center = host.mapToFrame(markgeometry::ellipseCenter(mark->m_start, at));
        for (const QPoint& p : markgeometry::ellipseOutline(mark->m_start, at))
            mark->m_outlinePoints.append(host.mapToFrame(p));
        break;
    default:
        break;
    }
    if (!desk.canvas)
        return;
    // The outline is mapped back from picture coordinates, so the preview lands where later
    // redraws will put the mark.
    const QVector<QPoint> outline = canvasOutline(*mark, host);
    const int width = int(mark->width());
    // A line is previewed only once it has two model points. After the press alone, its outline is
    // one point repeated.
    if (markgeometry::isFigure(*mark))
        desk.canvas->previewPolygon(outline, mark->color(), width, mark->m_fill);
    else if (outline.size() == 2 && mark->m_modelPoints.size() >= 2)
        desk.canvas->drawLinePreview(outline.first(), outline.last(), mark->color(), width,
                                     mark->m_type == MarkType::DashLine);
}

bool finish(QList<AbstractShape*>& shapes, AbstractShape* mark, QPoint at, const MarkDesk& desk)
{
    if (!mark)
        return false;
    if (mark->m_type == MarkType::Eraser) {
        eraserStep(mark, at, desk);
        return false;
    }
    // Every kind other than Curve is kept. A curve whose only point is the press point is the
    // click case.
    if (mark->m_type != MarkType::Curve || mark->m_modelPoints.size() > 1)
        return false;
    // Only the newest entry of shapes is removed. A mark that is no longer last is neither removed
    // nor deleted.
    if (shapes.isEmpty() || shapes.last() != mark)
        return false;
    shapes.removeLast();
    deleteShape(desk.painter, mark);
    return true;
}

void eraserStep(AbstractShape* mark, QPoint at, const MarkDesk& desk)
{
    if (!mark)
        return;
    QVector<QPoint> polygon;
    for (const QPoint& corner : markgeometry::eraserCorners(at, desk.eraser)) {
        // Each corner is stored in picture coordinates and mapped straight back, so the cut on the
        // canvas sits where the stored point maps to now.
        const QPointF f = desk.host.mapToFrame(corner);
        mark->m_eraserPoints.append(f);
        polygon.append(desk.host.mapFromFrame(f));
    }
    if (desk.canvas)
        desk.canvas->erasePolygon(polygon);
}

void showEraserCursor(CursorWidget* cursor, QPoint at, QSize size)
{
    if (!cursor)
        return;
    // Type 1 is the same cursor type that MarkModel::showEraserCursor passes.
    cursor->setType(1);
    cursor->resize(size);
    cursor->move(at.x() - size.width() / 2, at.y() - size.height() / 2);
    cursor->show();
}

QVector<QPoint> canvasOutline(const AbstractShape& mark, const MarkHost& host)
{
    QVector<QPoint> polygon;
    const QList<QPointF> outline = markgeometry::outline(mark);
    polygon.reserve(outline.size());
    for (const QPointF& p : outline)
        polygon.append(host.mapFromFrame(p));
    return polygon;
}

void remap(const QList<AbstractShape*>& shapes, const MarkHost& host)
{
    for (AbstractShape* shape : shapes) {
        QList<QPointF> points;
        points.reserve(shape->m_modelPoints.size());
        for (const QPointF& p : qAsConst(shape->m_modelPoints))
            points.append(QPointF(host.mapFromFrame(p)));
        // Only m_modelPoints are remapped here. Corners and ellipse outlines stay in picture
        // coordinates and are mapped whenever canvasOutline builds them.
        shape->setCanvasPoints(points);
    }
}

void deleteShape(WorkThread& painter, AbstractShape* shape)
{
    // A tail of this stroke still being painted would land on the canvas after the repaint
    // that removes the stroke; let the painter finish first.
    painter.waitForIdle(kDrainMsecs);
    delete shape;
}

void deleteAll(WorkThread& painter, QList<AbstractShape*>& shapes)
{
    // One wait covers the whole list, which is then emptied from the back.
    painter.waitForIdle(kDrainMsecs);
    while (!shapes.isEmpty())
        delete shapes.takeLast();
}

} // namespace markgesture
