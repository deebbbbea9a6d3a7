/*
 * Implements the palette's marks and the factory that picks one per tool. A shape gathers points
 * through addPoint while the press moves. Its draw passes every stored point through mapPoint
 * before painting. A curve also grows a QPainterPath and a last point, which drawLineTo uses to
 * paint one new segment at a time; the eraser clears pixels along its points instead.
 */
#include "shapes.h"

#include <QPainter>

Curve::Curve() : AbstractShape(nullptr) {}

void Curve::addPoint(int x, int y)
{
    const QPoint p(x, y);
    m_points.append(p);
    // The first point opens the path with moveTo and sets m_last; later points only extend the
    // path, and drawLineTo advances m_last.
    if (m_points.size() == 1) {
        m_path.moveTo(p);
        m_last = p;
    } else {
        m_path.lineTo(p);
    }
}

void Curve::draw(QPainter* painter)
{
    preparePainter(painter, true);
    QVector<QPoint> mapped;
    mapped.reserve(m_points.size());
    for (const QPoint& p : qAsConst(m_points))
        mapped.append(mapPoint(p));
    painter->drawPolyline(mapped.constData(), mapped.size());
}

void Curve::drawLineTo(QPainter* painter, QPoint p)
{
    painter->setPen(shapePen());
    painter->drawLine(m_last, p);
    // The repaint box is the segment's bounding rectangle grown by r on each side: width 8 gives r
    // = 6, so a segment from (10,10) to (4,20) repaints (-2,4) to (16,26).
    const int r = int(0.5f * m_width + 2.0f);
    update(QRect(m_last, p).normalized().adjusted(-r, -r, r, r));
    m_last = p;
}

Eraser::Eraser() : AbstractShape(nullptr) {}

void Eraser::setLineWidth(int width)
{
    m_lineWidth = width;
}

void Eraser::addPoint(int x, int y)
{
    m_points.append(QPoint(x, y));
}

void Eraser::draw(QPainter* painter)
{
    // The previous mode is restored afterwards so shapes painted after the eraser blend normally
    // again.
    const QPainter::CompositionMode saved = painter->compositionMode();
    painter->setCompositionMode(QPainter::CompositionMode_Clear);
    QPen pen;
    pen.setWidth(int(m_lineWidth * m_scale));
    painter->setPen(pen);
    // Consecutive points are joined; a stroke with fewer than two points clears nothing.
    for (int i = 0; i + 1 < m_points.size(); ++i)
        painter->drawLine(mapPoint(m_points.at(i)), mapPoint(m_points.at(i + 1)));
    painter->setCompositionMode(saved);
}

StraightLine::StraightLine() : AbstractShape(nullptr) {}

void StraightLine::addPoint(int x, int y)
{
    m_end = QPoint(x, y);
}

void StraightLine::draw(QPainter* painter)
{
    preparePainter(painter, true);
    painter->drawLine(mapPoint(m_start), mapPoint(m_end));
}

Trangle::Trangle() : AbstractShape(nullptr) {}

void Trangle::addPoint(int x, int y)
{
    m_end = QPoint(x, y);
}

void Trangle::draw(QPainter* painter)
{
    preparePainter(painter, true);
    const QPoint a = mapPoint(m_vertices[0]), b = mapPoint(m_vertices[1]), c = mapPoint(m_vertices[2]);
    // Fill mode 0 outlines the three sides, 1 fills the closed path with the shape's colour, and
    // any other value draws nothing.
    if (m_fillMode == 0) {
        painter->drawLine(a, b);
        painter->drawLine(a, c);
        painter->drawLine(b, c);
    } else if (m_fillMode == 1) {
        QPainterPath path(a);
        path.lineTo(b);
        path.lineTo(c);
        path.lineTo(a);
        painter->fillPath(path, QBrush(color(), Qt::SolidPattern));
    }
}

LaEllipse::LaEllipse() : AbstractShape(nullptr) {}

void LaEllipse::addPoint(int x, int y)
{
    m_end = QPoint(x, y);
}

void LaEllipse::draw(QPainter* painter)
{
    preparePainter(painter, false);
    const QRect box(mapPoint(m_start), mapPoint(m_end));
    if (m_fillMode == 0) {
        painter->drawEllipse(box);
    } else if (m_fillMode == 1) {
        QPainterPath path;
        path.addEllipse(QRectF(box));
        painter->fillPath(path, QBrush(color(), Qt::SolidPattern));
    }
}

namespace LiteArray {

Rectangle::Rectangle() : AbstractShape(nullptr) {}

void Rectangle::addPoint(int x, int y)
{
    m_end = QPoint(x, y);
}

void Rectangle::draw(QPainter* painter)
{
    preparePainter(painter, false);
    const QRect box(mapPoint(m_start), mapPoint(m_end));
    if (m_fillMode == 0)
        painter->drawRects(&box, 1);
    else if (m_fillMode == 1)
        painter->fillRect(box, QBrush(color(), Qt::SolidPattern));
}

} // namespace LiteArray

QColor shapeColor(float r, float g, float b, float a)
{
    // E.g. 0.5 gives int(127.5) = 127, and 1.0 gives 255.
    return QColor(int(r * 255), int(g * 255), int(b * 255), int(a * 255));
}

AbstractShape* createShape(int markType, const QColor& color, int penWidth, bool fill)
{
    AbstractShape* shape = nullptr;
    // DashLine through Ellipse share one branch, so each of them yields the same shape class.
    switch (markType) {
    case MarkType::Curve:
        shape = new Curve;
        break;
    case MarkType::Line:
        shape = new StraightLine;
        break;
    case MarkType::DashLine:
    case MarkType::Triangle:
    case MarkType::Rectangle:
    case MarkType::Ellipse:
        shape = new Trangle;
        break;
    case MarkType::Eraser:
        shape = new Eraser;
        shape->m_type = markType;
        return shape;
    // Any other number, such as 0 or 7, makes no shape.
    default:
        return nullptr;
    }
    shape->m_type = markType;
    shape->setColor(color);
    shape->setWidth(float(penWidth));
    // Types 4 to 6 only: a dash-dot line (3) keeps its default fill flag.
    if (markType >= MarkType::Triangle && markType <= MarkType::Ellipse)
        shape->m_fill = fill;
    return shape;
}
