#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QSize>

class AbstractShape;
class CursorWidget;
class DrawCanvasWidget;
class MarkHost;
class WorkThread;

// The pen of the next mark.
struct MarkStyle {
    int type = 0;
    QColor colour;
    int width = 8;
    bool fill = false;
};

// What a drawing gesture works on besides the mark list: the owner's mappings, its drawing
// surface, its eraser cursor, its stroke painter and the eraser's size.
struct MarkDesk {
    const MarkHost& host;
    DrawCanvasWidget* canvas;
    CursorWidget* cursor;
    WorkThread& painter;
    QSize eraser;
};

// The drawing-mode steps of a press, a move and a release, one for every owner of marks (the
// live view and the mark model); the owners keep their pointer-mode pan and their repaints.
namespace markgesture {

// A press: the new mark, already appended to shapes, or null for a tool that names no mark.
AbstractShape* begin(QList<AbstractShape*>& shapes, const MarkStyle& style, QPoint at, const MarkDesk& desk);
// A move with a mark under way: its new point, then the preview of its outline, an erase, or a
// job for the stroke painter.
void extend(AbstractShape* mark, QPoint at, int penWidth, const MarkDesk& desk);
// A release at a point other than the last: the eraser erases once more; a curve that never
// moved is taken off shapes and deleted (a click leaves no dot). True when the mark was deleted.
bool finish(QList<AbstractShape*>& shapes, AbstractShape* mark, QPoint at, const MarkDesk& desk);
// One eraser rectangle at a point: kept in the mark and cut out of the drawing surface.
void eraserStep(AbstractShape* mark, QPoint at, const MarkDesk& desk);
void showEraserCursor(CursorWidget* cursor, QPoint at, QSize size);
// The outline of a mark in drawing-surface pixels.
QVector<QPoint> canvasOutline(const AbstractShape& mark, const MarkHost& host);

// Rebuilds every mark's drawing-surface points from its picture points.
void remap(const QList<AbstractShape*>& shapes, const MarkHost& host);
// Deletes a mark once the stroke painter has nothing left of it to paint.
void deleteShape(WorkThread& painter, AbstractShape* shape);
// Deletes every mark, the last first.
void deleteAll(WorkThread& painter, QList<AbstractShape*>& shapes);

} // namespace markgesture
