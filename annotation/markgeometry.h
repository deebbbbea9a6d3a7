#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QVector>

#include <array>

class AbstractShape;

// The arithmetic a press-and-drag turns into mark outlines, in widget pixels before the owner
// maps them into picture coordinates. Shared by the live view and the mark model.
namespace markgeometry {

// Triangle in the box of a drag: base on the box's lower edge, apex in the middle of its upper
// edge: (minX, maxY), (maxX, maxY), ((minX + maxX) / 2, minY).
std::array<QPoint, 3> triangleCorners(QPoint a, QPoint b);

// Rectangle from the press corner (x1, y1) to (x2, y2): (x1, y1), (x1, y2), (x2, y2), (x2, y1).
std::array<QPoint, 4> rectangleCorners(QPoint a, QPoint b);

// Centre of the ellipse in the box of a drag (integer halves).
QPoint ellipseCenter(QPoint a, QPoint b);

// 101 outline points of the ellipse in the box of a drag, stepping 3.6 degrees in single
// precision from the rightmost point; the last repeats the first.
QVector<QPoint> ellipseOutline(QPoint a, QPoint b);

// The eraser rectangle for a desktop of the given height and size index 0 to 3 (any other
// index counts as 0): s = int(height x f x 0.5), s / 2 wide and s high; 50 x 100 without a
// desktop (height below 1).
QSize eraserSize(int desktopHeight, int index = 0);

// The four corners of an eraser rectangle of the given size centred on p: top left, top right,
// bottom right, bottom left.
std::array<QPoint, 4> eraserCorners(QPoint p, QSize size);

// The outline of a mark in picture coordinates, the one thing every painter draws from: a line's
// two ends, a triangle's or rectangle's corners closed, an ellipse's outline. Curves and erasers
// are painted point by point and have none (empty).
QList<QPointF> outline(const AbstractShape& shape);
// Whether the outline is a closed figure (and so may be filled).
bool isFigure(const AbstractShape& shape);

} // namespace markgeometry
