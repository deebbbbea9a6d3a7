/*
 * Turns the two points of a drag into corner lists, an ellipse polyline and eraser rectangles, and
 * reads a finished mark's outline back out of the picture-coordinate points it stores. No function
 * here keeps state, and none does any mapping: callers convert the widget-pixel results into
 * picture coordinates themselves.
 */
#include "markgeometry.h"

#include "abstractshape.h"
#include "shapes.h"

#include <algorithm>
#include <cstdlib>

namespace markgeometry {

std::array<QPoint, 3> triangleCorners(QPoint a, QPoint b)
{
    const int minX = std::min(a.x(), b.x()), maxX = std::max(a.x(), b.x());
    const int minY = std::min(a.y(), b.y()), maxY = std::max(a.y(), b.y());
    // Qt's y grows downward, so maxY is the lower edge. For example, a drag from (10, 40) to (30,
    // 0) gives (10, 40), (30, 40), (20, 0).
    return {QPoint(minX, maxY), QPoint(maxX, maxY), QPoint((minX + maxX) / 2, minY)};
}

std::array<QPoint, 4> rectangleCorners(QPoint a, QPoint b)
{
    return {a, QPoint(a.x(), b.y()), b, QPoint(b.x(), a.y())};
}

QPoint ellipseCenter(QPoint a, QPoint b)
{
    return QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
}

QVector<QPoint> ellipseOutline(QPoint a, QPoint b)
{
    const QPoint centre = ellipseCenter(a, b);
    // Halving by shift drops an odd half pixel, so a box 7 wide gives rx 3.
    const int rx = std::abs(a.x() - b.x()) >> 1;
    const int ry = std::abs(a.y() - b.y()) >> 1;
    const float stepCos = 0.9980267f, stepSin = 0.06279051f;
    QVector<QPoint> outline;
    outline.reserve(101);
    float c = 1.0f, s = 0.0f;
    for (int i = 0; i < 100; ++i) {
        outline.append(QPoint(int(centre.x() + rx * c), int(centre.y() + ry * s)));
        // Each pass rotates (c, s) by the fixed step with a rotation matrix instead of calling cos
        // and sin. Float rounding accumulates over the 100 passes, and int() truncates toward
        // zero.
        const float nc = c * stepCos - s * stepSin;
        const float ns = c * stepSin + s * stepCos;
        c = nc;
        s = ns;
    }
    // The closing point repeats the first, so the polyline ends where it began.
    outline.append(outline.first());
    return outline;
}

QSize eraserSize(int desktopHeight, int index)
{
    if (desktopHeight < 1)
        return QSize(50, 100);
    static const double fractions[] = {0.2, 0.32, 0.4, 0.6};
    const double f = (index >= 0 && index < 4) ? fractions[index] : 0.2;
    // Example: height 1080 with index 1 gives 1080 x 0.32 x 0.5 = 172.8, truncated to 172, so the
    // size is 86 x 172.
    const int s = int(desktopHeight * f * 0.5);
    return QSize(s / 2, s);
}

std::array<QPoint, 4> eraserCorners(QPoint p, QSize size)
{
    // Integer halves drop a pixel on odd sizes, so a width of 43 spans only 42 around p.
    const int w = size.width() / 2, h = size.height() / 2;
    return {QPoint(p.x() - w, p.y() - h), QPoint(p.x() + w, p.y() - h), QPoint(p.x() + w, p.y() + h),
            QPoint(p.x() - w, p.y() + h)};
}

QList<QPointF> outline(const AbstractShape& shape)
{
    const QPointF* c = shape.m_corners;
    switch (shape.m_type) {
    case MarkType::Line:
    case MarkType::DashLine:
        if (shape.m_modelPoints.isEmpty())
            return {};
        // Only a line's two ends count, whatever points the drag added between them.
        return {shape.m_modelPoints.first(), shape.m_modelPoints.last()};
    case MarkType::Triangle:
        return {c[0], c[1], c[2], c[0]};
    case MarkType::Rectangle:
        return {c[0], c[1], c[2], c[3], c[0]};
    case MarkType::Ellipse:
        return shape.m_outlinePoints;
    default:
        return {};
    }
}

bool isFigure(const AbstractShape& shape)
{
    // This is a range test on the enum's values, so any type whose value lies between Triangle and
    // Ellipse counts as a figure.
    return shape.m_type >= MarkType::Triangle && shape.m_type <= MarkType::Ellipse;
}

} // namespace markgeometry
