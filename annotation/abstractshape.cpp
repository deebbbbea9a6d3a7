/*
 * Holds one mark's style and points, and splits the points in two. The picture-coordinate points
 * stay in the shape. The drawing-surface points, the per-point widths and the colour live in a
 * ShapeStroke that the shape shares by pointer, and every accessor of those reads or writes them
 * under the stroke's mutex. tailOf works on the stroke alone, so it still answers after the
 * destructor has cleared alive, returning an empty tail with alive false. The pen, brush and alpha
 * are plain fields that preparePainter reads.
 */
#include "abstractshape.h"

#include <QPainter>

#include <algorithm>

AbstractShape::AbstractShape(QWidget* parent) : QWidget(parent), m_stroke(std::make_shared<ShapeStroke>())
{
    setBackgroundRole(QPalette::Base);
}

AbstractShape::~AbstractShape()
{
    // The stroke may outlive the shape through other shared pointers; clearing alive under the
    // lock makes every later tailOf return an empty, dead tail.
    std::lock_guard<std::mutex> guard(m_stroke->lock);
    m_stroke->alive = false;
}

void AbstractShape::setPen(QPen pen)
{
    m_pen = pen;
}

void AbstractShape::setBrush(QBrush brush)
{
    m_brush = brush;
}

void AbstractShape::setWidth(float width)
{
    m_width = width;
}

void AbstractShape::setColor(const QColor& color)
{
    std::lock_guard<std::mutex> guard(m_stroke->lock);
    m_stroke->color = color;
}

QColor AbstractShape::color() const
{
    std::lock_guard<std::mutex> guard(m_stroke->lock);
    return m_stroke->color;
}

void AbstractShape::setAlpha(int alpha)
{
    m_alpha = alpha;
}

void AbstractShape::appendPoint(const QPointF& model, const QPointF& canvas, int width)
{
    // The picture points belong to the shape, not to the shared stroke, so they are appended
    // outside the stroke lock.
    m_modelPoints.append(model);
    std::lock_guard<std::mutex> guard(m_stroke->lock);
    m_stroke->canvasPoints.append(canvas);
    m_stroke->widths.append(width);
}

QList<QPointF> AbstractShape::canvasPoints() const
{
    std::lock_guard<std::mutex> guard(m_stroke->lock);
    return m_stroke->canvasPoints;
}

int AbstractShape::canvasPointCount() const
{
    std::lock_guard<std::mutex> guard(m_stroke->lock);
    return m_stroke->canvasPoints.size();
}

void AbstractShape::setCanvasPoints(const QList<QPointF>& points)
{
    std::lock_guard<std::mutex> guard(m_stroke->lock);
    m_stroke->canvasPoints = points;
}

QList<int> AbstractShape::widths() const
{
    std::lock_guard<std::mutex> guard(m_stroke->lock);
    return m_stroke->widths;
}

StrokeTail AbstractShape::tailOf(ShapeStroke& stroke, int count)
{
    StrokeTail tail;
    std::lock_guard<std::mutex> guard(stroke.lock);
    // A dead stroke yields the default tail: alive false, count 0, no points.
    if (!stroke.alive)
        return tail;
    const int n = stroke.canvasPoints.size();
    // Clamps count into 0..n: with n = 3, count 5 copies all three points and count -1 copies
    // none.
    const int k = std::max(0, std::min(count, n));
    tail.alive = true;
    tail.count = n;
    tail.color = stroke.color;
    tail.points.reserve(k);
    tail.widths.reserve(k);
    for (int i = n - k; i < n; ++i) {
        tail.points.push_back(stroke.canvasPoints.at(i));
        // setCanvasPoints can change the point count without touching the widths, so a point with
        // no recorded width gets width 1.
        tail.widths.push_back(i < stroke.widths.size() ? stroke.widths.at(i) : 1);
    }
    return tail;
}

QPen AbstractShape::shapePen() const
{
    return QPen(QBrush(color(), Qt::SolidPattern), m_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void AbstractShape::preparePainter(QPainter* painter, bool usePenAndBrush)
{
    if (usePenAndBrush) {
        painter->setPen(m_pen);
        painter->setBrush(m_brush);
    }
    {
        std::lock_guard<std::mutex> guard(m_stroke->lock);
        // The alpha is written into the shared colour itself, under the lock because the painter
        // thread reads that colour; shapePen below must run after it to pick the alpha up.
        m_stroke->color.setAlpha(m_alpha);
    }
    painter->setPen(shapePen());
}

QPoint AbstractShape::mapPoint(const QPoint& p) const
{
    // Scales, offsets, truncates, then subtracts the origin: p = (10, 20), scale 2, offset (5, 5),
    // origin (3, 1) gives (22, 44).
    return QPoint(int(p.x() * m_scale + m_offset.x()) - m_origin.x(), int(p.y() * m_scale + m_offset.y()) - m_origin.y());
}
