#pragma once

#include "abstractshape.h"

#include <QPainterPath>
#include <QVector>

// The kind of a mark; the same number is the palette's tool and a shape's m_type.
namespace MarkType {
enum : int { Curve = 1, Line = 2, DashLine = 3, Triangle = 4, Rectangle = 5, Ellipse = 6, Eraser = 10 };
}

// A free-hand curve.
class Curve : public AbstractShape {
    Q_OBJECT
public:
    Curve();
    void draw(QPainter* painter) override;
    void addPoint(int x, int y) override;
    void drawLineTo(QPainter* painter, QPoint p);

    QVector<QPoint> m_points;
    QPainterPath m_path;
    QPoint m_last;
};

// One eraser stroke; clears along its points when it draws itself.
class Eraser : public AbstractShape {
    Q_OBJECT
public:
    Eraser();
    void draw(QPainter* painter) override;
    void addPoint(int x, int y) override;
    void setLineWidth(int width);

    QVector<QPoint> m_points;
    int m_lineWidth = 20;
};

// A straight line from the press to the last move.
class StraightLine : public AbstractShape {
    Q_OBJECT
public:
    StraightLine();
    void draw(QPainter* painter) override;
    void addPoint(int x, int y) override;
};

// The shape made for dash-dot lines, triangles, rectangles and ellipses; it draws itself as
// the triangle of m_vertices.
class Trangle : public AbstractShape {
    Q_OBJECT
public:
    Trangle();
    void draw(QPainter* painter) override;
    void addPoint(int x, int y) override;
};

// An ellipse in the box from m_start to m_end (nothing creates one).
class LaEllipse : public AbstractShape {
    Q_OBJECT
public:
    LaEllipse();
    void draw(QPainter* painter) override;
    void addPoint(int x, int y) override;
};

namespace LiteArray {
// A rectangle from m_start to m_end (nothing creates one).
class Rectangle : public AbstractShape {
    Q_OBJECT
public:
    Rectangle();
    void draw(QPainter* painter) override;
    void addPoint(int x, int y) override;
};
} // namespace LiteArray

// The colour of a new shape from pen-colour components 0 to 1: each int(c x 255), truncated;
// a component outside 0 to 255 gives an invalid colour, as QColor does.
QColor shapeColor(float r, float g, float b, float a);

// The shape a press makes with tool markType, or null for a number that names none. Every shape
// gets its m_type; all but the eraser the colour and the pen width; only triangles, rectangles
// and ellipses the fill flag. The caller owns the shape.
AbstractShape* createShape(int markType, const QColor& color, int penWidth, bool fill);
