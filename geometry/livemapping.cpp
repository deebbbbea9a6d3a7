/*
 * Pure functions behind the live view's pan, zoom and turn: steps on a ViewTransform or its
 * fields, the turned-frame size and aspect factor that both mappings share, and mapToFrame and
 * mapFromFrame, which undo and redo the drawing matrix for one point. texelsOnPixels tests a
 * finished matrix instead. Nothing here keeps state; the view and frame sizes come in with each
 * call.
 */
#include "livemapping.h"

#include <QTransform>

#include <cmath>

namespace livemapping {

// Each axis is clamped on its own: a pan of (1.5, -0.2) becomes (0.99, -0.2) and the result is
// true.
bool clampPan(ViewTransform& t)
{
    const float x = qBound(-kPanLimit, t.panX, kPanLimit);
    const float y = qBound(-kPanLimit, t.panY, kPanLimit);
    const bool changed = x != t.panX || y != t.panY;
    t.panX = x;
    t.panY = y;
    return changed;
}

float boundRatio(float ratio)
{
    if (ratio > kMaxRatio)
        return kMaxRatio;
    if (ratio < kMinRatio)
        return kMinRatio;
    return ratio;
}

// The zoom is multiplied, not set: with t.ratio 15 a change of 2 gives 30, held at 20. The pan and
// the angle are not held within bounds here.
void applyChange(ViewTransform& t, float x, float y, float angle, float ratio)
{
    t.panX += x;
    t.panY += y;
    t.angle += angle;
    if (ratio != 1.0f && ratio != 0.0f)
        t.ratio = boundRatio(ratio * t.ratio);
}

// From 1.0 one step in gives 1.2; from 18 it gives 21.6, held at 20.
float zoomedIn(float ratio)
{
    return boundRatio(float(double(ratio) * 1.2));
}

float zoomedOut(float ratio)
{
    return boundRatio(float(double(ratio) / 1.2));
}

// 270 gives 360, which stays; 360 gives 450, reduced to 90.
float quarterTurned(float angle)
{
    angle += 90.0f;
    while (angle > 360.0f)
        angle -= 360.0f;
    return angle;
}

// At 0 degrees a 1920 x 1080 frame keeps its size; near 90 the sides trade places. Each sum
// truncates to whole pixels.
QSize rotatedSize(int frameWidth, int frameHeight, float angle)
{
    // 3.1415925 on purpose: the turned sizes of the whole system are made with this value.
    const float theta = angle * 3.1415925f / 180.0f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    if (frameWidth == 0 && frameHeight == 0) {
        const int side = int(std::fabs(100.0f * c) + std::fabs(100.0f * s));
        return QSize(side, side);
    }
    const float fw = float(frameWidth);
    const float fh = float(frameHeight);
    return QSize(int(std::fabs(fw * c) + std::fabs(fh * s)), int(std::fabs(fw * s) + std::fabs(fh * c)));
}

// For an 800 x 600 view and a turned frame of 1920 x 1080: (600 * 1920) / (800 * 1080) = 1.333,
// the extra x stretch drawn with the zoom.
float aspectFactor(QSize view, QSize rotated)
{
    const int den = view.width() * rotated.height();
    // A view or frame without extent has no proportions to keep.
    if (den == 0)
        return 1.0f;
    return float(view.height() * rotated.width()) / float(den);
}

// A move from (100, 100) to (140, 90) in an 800 x 600 view gives (-0.1, 0.0333): one view width of
// drag is 2 device units.
QPointF panStep(QPoint from, QPoint to, QSize view)
{
    if (view.width() <= 0 || view.height() <= 0)
        return QPointF(0.0, 0.0);
    const int dx = from.x() - to.x();
    const int dy = from.y() - to.y();
    const float fx = float(2.0 * dx / view.width());
    const float fy = float(2.0 * dy / view.height());
    return QPointF(fx, fy);
}

// The drawing matrix undone in reverse: pixel to device units, pan, zoom, aspect, then a turn by
// the opposite angle. The centre pixel (400, 300) of an 800 x 600 view gives device (0, 0).
QPointF mapToFrame(int x, int y, QSize view, QSize frame, const ViewTransform& t)
{
    const int w = view.width();
    const int h = view.height();
    if (w <= 0 || h <= 0)
        return QPointF(0.0, 0.0);
    // Every intermediate is kept in float, as the drawing matrix is.
    const float sx = 2.0f * float(x) / float(w) - 1.0f;
    const float sy = 1.0f - 2.0f * float(y) / float(h);
    float nx = (sx - t.panX) / t.ratio;
    const float ny = (sy - t.panY) / t.ratio;
    const float a = aspectFactor(view, rotatedSize(frame.width(), frame.height(), t.angle));
    nx = nx / a;
    return QTransform().rotate(360.0f - t.angle, Qt::ZAxis).map(QPointF(nx, ny));
}

// The forward mapping. With no pan, ratio 1, angle 0 and aspect factor 1, the point (0, 0) in an
// 800 x 600 view gives (400, 300). Half sizes are integer halves: an 801 wide view scales by 400.
QPoint mapFromFrame(QPointF p, QSize view, QSize frame, const ViewTransform& t)
{
    const int w = view.width();
    const int h = view.height();
    const QPointF q = QTransform().rotate(t.angle, Qt::ZAxis).map(p);
    const float a = aspectFactor(view, rotatedSize(frame.width(), frame.height(), t.angle));
    // The sums are rounded to float before they are scaled to pixels; the results truncate.
    const float sx = float(1.0f + t.panX + a * q.x() * t.ratio);
    const float sy = float(t.panY - 1.0f + t.ratio * q.y());
    const int x = int(sx * float(w / 2));
    const int y = int(sy * float(-(h / 2)));
    return QPoint(x, y);
}

// Maps three quad corners to view pixels; the edges must measure the texture's sides, upright or
// quarter turned, with the first texel on a whole pixel. An identity matrix with an 800 x 600
// texture in an 800 x 600 view gives origin (0, 0), across (800, 0), down (0, 600): true. A zoom
// of 2 makes across 1600: false.
bool texelsOnPixels(const QMatrix4x4& matrix, QSize view, QSize texture)
{
    if (view.isEmpty() || texture.isEmpty())
        return false;
    // View pixels of a quad point; the texture's first texel is at the quad's top left corner.
    const auto pixel = [&](float x, float y) {
        const QPointF p = matrix.map(QPointF(x, y));
        return QPointF((p.x() + 1.0) * 0.5 * view.width(), (1.0 - p.y()) * 0.5 * view.height());
    };
    // A hundredth of a pixel moves no sample off its texel's centre enough to matter.
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 0.01; };
    const auto same = [](double a, double b) { return std::abs(a - b) < 0.01; };
    const QPointF origin = pixel(-1.0f, 1.0f);
    const QPointF across = pixel(1.0f, 1.0f) - origin;
    const QPointF down = pixel(-1.0f, -1.0f) - origin;
    const bool upright = same(std::abs(across.x()), texture.width()) && same(across.y(), 0.0)
        && same(down.x(), 0.0) && same(std::abs(down.y()), texture.height());
    const bool quarter = same(across.x(), 0.0) && same(std::abs(across.y()), texture.width())
        && same(std::abs(down.x()), texture.height()) && same(down.y(), 0.0);
    return (upright || quarter) && whole(origin.x()) && whole(origin.y());
}

} // namespace livemapping
