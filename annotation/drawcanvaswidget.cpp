/*
 * Keeps one ARGB canvas image and a press-time snapshot, both sized to the widget by
 * ensurePixmapSize, and paints marks into them under m_lock from the GUI thread or the stroke
 * painter thread. Drag previews restore the snapshot and draw one line or polygon over it; erases
 * clear a polygon; full repaints blank the canvas and replay a shape list through renderShapeList.
 * Free-hand tails copy a stroke's newest points with AbstractShape::tailOf, paint them clipped to
 * their box, and add that box to a dirty region that a queued flushTailRepaint turns into update.
 * Where both locks are taken, m_lock comes first and the stroke lock second.
 */
#include "drawcanvaswidget.h"

#include "markgeometry.h"
#include "markhost.h"
#include "shapes.h"
#include "ui_drawcanvaswidget.h"

#include <QDebug>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cstring>

namespace {

// Shared by the previews, tails and full repaints; drawLine uses antialiasing alone.
const QPainter::RenderHints markHints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;

QPen markPen(const QColor& color, int width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

DrawCanvasWidget::DrawCanvasWidget(QWidget* parent)
    : QWidget(parent), m_view(parent), ui(std::make_unique<Ui::DrawCanvasWidget>())
{
    ui->setupUi(this);
}

DrawCanvasWidget::~DrawCanvasWidget() = default;

void DrawCanvasWidget::setModel(MarkModel* model)
{
    m_model = model;
}

void DrawCanvasWidget::setPenWidth(int width)
{
    // Atomic because taperStrokeWidths reads it from the painter thread without m_lock.
    m_penwidth.store(width);
}

void DrawCanvasWidget::setMouseMode(int) {}

void DrawCanvasWidget::setRect(int x1, int y1, int x2, int y2)
{
    m_rect = QRect(QPoint(x1, y1), QPoint(x2, y2));
}

QImage DrawCanvasWidget::canvasImage() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Copied under the lock, so the caller's image no longer changes with later painting.
    return m_pixmap.copy();
}

int DrawCanvasWidget::tailCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_tailCount;
}

void DrawCanvasWidget::paintEvent(QPaintEvent* event)
{
    // The lock stays held while blitting, so no thread can paint into the canvas halfway through.
    std::lock_guard<std::mutex> guard(m_lock);
    // A canvas without marks shows nothing: blending it over a live picture on every frame
    // would cost a full-window pass.
    if (m_pixmap.isNull() || m_blank)
        return;
    QPainter painter(this);
    // At matching size only the exposed rectangle is copied; otherwise the whole canvas is
    // stretched over the widget.
    if (m_pixmap.size() == size())
        painter.drawImage(event->rect(), m_pixmap, event->rect());
    else
        painter.drawImage(QRect(0, 0, width(), height()), m_pixmap);
}

void DrawCanvasWidget::resizeEvent(QResizeEvent* event)
{
    qDebug() << "DrawCanvasWidget::resizeEvent";
    QWidget::resizeEvent(event);
    ensurePixmapSize();
}

void DrawCanvasWidget::ensurePixmapSize()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A canvas of the right size is kept; any other size throws away every mark, and the owner
    // must repaint them.
    if (!m_pixmap.isNull() && m_pixmap.size() == size())
        return;
    m_pixmap = QImage();
    m_snapshot = QImage();
    // At zero width or height both images stay null, and every painting method then returns at
    // once.
    if (width() < 1 || height() < 1)
        return;
    m_pixmap = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    fillTransparent();
    // The snapshot starts as a transparent copy of equal size, so previews work before the first
    // saveSnapshot.
    m_snapshot = m_pixmap.copy();
    // Dirty areas of the discarded canvas mean nothing on the new one.
    m_dirty = QRect();
}

void DrawCanvasWidget::fillTransparent()
{
    m_pixmap.fill(Qt::transparent);
    // Callers hold m_lock.
    m_blank = true;
}

void DrawCanvasWidget::clear()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_pixmap.isNull())
            return;
        fillTransparent();
    }
    update();
}

void DrawCanvasWidget::saveSnapshot()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pixmap.isNull())
        return;
    // A deep copy now, on the GUI thread, so that the painter thread's next tail never pays
    // for detaching a shared canvas.
    if (m_snapshot.size() == m_pixmap.size() && m_snapshot.format() == m_pixmap.format()) {
        // Equal size and format mean equal byte counts, so the existing buffer is overwritten
        // instead of a new one being allocated.
        std::memcpy(m_snapshot.bits(), m_pixmap.constBits(), size_t(m_pixmap.sizeInBytes()));
    } else {
        m_snapshot = m_pixmap.copy();
    }
}

// The arguments are ignored: this only puts back the press-time canvas, marking it non-blank
// whether or not the snapshot holds marks.
void DrawCanvasWidget::restoreSnapshot(int, QColor, int, int)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_pixmap.isNull() || m_snapshot.size() != m_pixmap.size())
            return;
        m_pixmap = m_snapshot.copy();
        m_blank = false;
    }
    update();
}

void DrawCanvasWidget::drawLinePreview(QPoint a, QPoint b, QColor color, int width, bool dash)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_pixmap.isNull() || m_snapshot.size() != m_pixmap.size())
            return;
        // Each preview starts again from the snapshot, so only the newest preview line shows.
        m_pixmap = m_snapshot.copy();
        m_blank = false;
        QPainter painter(&m_pixmap);
        painter.setRenderHints(markHints);
        QPen pen = markPen(color, width);
        if (dash)
            pen.setStyle(Qt::DashDotLine);
        painter.setPen(pen);
        painter.drawLine(a, b);
    }
    update();
}

void DrawCanvasWidget::previewPolygon(QVector<QPoint> points, QColor color, int width, bool fill)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_pixmap.isNull() || m_snapshot.size() != m_pixmap.size())
            return;
        m_pixmap = m_snapshot.copy();
        m_blank = false;
        QPainter painter(&m_pixmap);
        paintPolygon(&painter, points, color, width, fill);
    }
    update();
}

void DrawCanvasWidget::paintPolygon(QPainter* painter, QVector<QPoint> points, QColor color, int width, bool fill)
{
    // In fill mode fillPath paints the closed polygon with the brush alone, so the pen does not
    // draw it; otherwise the points form an open polyline that is never closed.
    painter->setPen(markPen(color, width));
    painter->setRenderHints(markHints);
    if (fill) {
        QPainterPath path;
        path.addPolygon(QPolygonF(QPolygon(points)));
        painter->fillPath(path, QBrush(color, Qt::SolidPattern));
    } else {
        painter->drawPolyline(points.constData(), points.size());
    }
}

void DrawCanvasWidget::erasePolygon(QVector<QPoint> points)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_pixmap.isNull())
            return;
        QPainter painter(&m_pixmap);
        m_blank = false;
        // Clear sets every pixel inside the closed polygon to transparent whatever the brush
        // colour; nothing restores them from the snapshot.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        QPainterPath path;
        path.addPolygon(QPolygonF(QPolygon(points)));
        path.closeSubpath();
        painter.fillPath(path, QBrush(Qt::black, Qt::SolidPattern));
    }
    update();
}

void DrawCanvasWidget::drawLine(QColor color, int width, QPoint a, QPoint b)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pixmap.isNull())
        return;
    QPainter painter(&m_pixmap);
    m_blank = false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(markPen(color, width));
    painter.drawLine(a, b);
    // Cycles 0 to 9 through the same counter that stepTailCount cycles 0 to 5, and asks for no
    // repaint itself.
    m_tailCount = m_tailCount >= 9 ? 0 : m_tailCount + 1;
}

int DrawCanvasWidget::taperedWidth(int i, int n, int penWidth)
{
    // k is min(n, 5) and t = n - k: with n = 10 and pen 5, points 0 to 4 keep 5 and points 5 to 9
    // get 5, 4, 3, 2, 1; with n = 3 and pen 6 they get 6, 4, 2.
    const int k = n <= 4 ? n : 5;
    const int t = n - k;
    // k < 1 only when n <= 0.
    if (i < t || k < 1)
        return penWidth;
    return std::max(1, (penWidth * (n - i)) / k);
}

void DrawCanvasWidget::taperStrokeWidths(AbstractShape* shape)
{
    if (shape)
        taperStrokeWidths(*shape->stroke());
}

void DrawCanvasWidget::taperStrokeWidths(ShapeStroke& stroke)
{
    // Read before taking the stroke lock; this path takes no canvas lock.
    const int penWidth = m_penwidth.load();
    std::lock_guard<std::mutex> guard(stroke.lock);
    const int n = stroke.canvasPoints.size();
    // A dead stroke or one shorter than two points is left alone.
    if (!stroke.alive || n < 2)
        return;
    while (stroke.widths.size() < n)
        stroke.widths.append(penWidth);
    // Every width is rewritten with the current pen width, so points that tapered at the end of an
    // earlier, shorter stroke return to full width as it grows, and widths set by appendPoint are
    // replaced.
    for (int i = 0; i < n; ++i)
        stroke.widths[i] = taperedWidth(i, n, penWidth);
}

QRect DrawCanvasWidget::tailRect(const std::vector<QPointF>& points, QSize canvas)
{
    // With no points all bounds stay 0, giving a box from (0, 0) to (9, 9) on any canvas wider and
    // taller than 10.
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const int x = int(points[i].x()), y = int(points[i].y());
        if (i == 0) {
            minX = maxX = x;
            minY = maxY = y;
            continue;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // The box grows 10 pixels each way and snaps to the edge near a border: x from 50 to 60 on an
    // 800-wide canvas gives left 40 and right 69, while minX 5 gives left 0.
    const int left = minX < 11 ? 0 : minX - 10;
    const int top = minY < 11 ? 0 : minY - 10;
    const int right = maxX - 1 >= canvas.width() - 10 ? canvas.width() : maxX + 9;
    const int bottom = maxY - 1 >= canvas.height() - 10 ? canvas.height() : maxY + 9;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect DrawCanvasWidget::tailBounds(AbstractShape* shape, int count)
{
    if (!shape)
        return QRect();
    // Holding the canvas lock while tailOf takes the stroke lock keeps the lock order of
    // paintTail.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pixmap.isNull())
        return QRect();
    return tailRect(AbstractShape::tailOf(*shape->stroke(), count).points, m_pixmap.size());
}

void DrawCanvasWidget::drawStrokeTail(AbstractShape* shape)
{
    if (shape)
        drawStrokeTail(*shape->stroke());
}

void DrawCanvasWidget::drawStrokeTail(ShapeStroke& stroke)
{
    // The newest five points in Source mode, so a translucent tail replaces what it covers, as
    // curves do in renderShapeList.
    paintTail(stroke, 5, QPainter::CompositionMode_Source);
}

void DrawCanvasWidget::drawSegment(AbstractShape* shape, int count)
{
    if (shape)
        drawSegment(*shape->stroke(), count);
}

void DrawCanvasWidget::drawSegment(ShapeStroke& stroke, int count)
{
    // SourceOver blends the segments over the canvas instead of replacing it.
    paintTail(stroke, count, QPainter::CompositionMode_SourceOver);
}

void DrawCanvasWidget::paintTail(ShapeStroke& stroke, int count, QPainter::CompositionMode mode)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pixmap.isNull())
        return;
    // Taken under the canvas lock: a shape deleted before this point is seen as dead here, and
    // one deleted later is repainted over by the owner's full redraw, which waits for this lock.
    const StrokeTail tail = AbstractShape::tailOf(stroke, count);
    if (!tail.alive)
        return;
    // A dead or empty tail never reaches here; the box also clips the painting below.
    const QRect r = tailRect(tail.points, m_pixmap.size());
    {
        // Painting in place, clipped to the tail's region, stands for painting a copy of the
        // region and drawing the copy back over the canvas. On purpose not quite the same for
        // translucent pixels: drawn back over itself the copy would blend each of them with
        // itself (thickening earlier translucent marks around every tail) and a translucent
        // tail with what it replaced; in place the tail replaces, as the full repaint's curves do.
        QPainter painter(&m_pixmap);
        m_blank = false;
        painter.setClipRect(r);
        painter.setCompositionMode(mode);
        painter.setRenderHints(markHints);
        QPen pen = markPen(tail.color, 1);
        const QPointF origin = r.topLeft();
        for (size_t j = 0; j + 1 < tail.points.size(); ++j) {
            // Each segment takes the width of its first point.
            pen.setWidth(tail.widths[j]);
            painter.setPen(pen);
            const QPointF a = tail.points[j] - origin, b = tail.points[j + 1] - origin;
            // The points are shifted into the box, truncated to whole pixels and shifted back, so
            // they land at their canvas positions.
            painter.drawLine(QPoint(int(a.x()), int(a.y())) + r.topLeft(), QPoint(int(b.x()), int(b.y())) + r.topLeft());
        }
    }
    // Still under m_lock, as stepTailCount requires.
    stepTailCount(r);
}

void DrawCanvasWidget::stepTailCount(const QRect& r)
{
    // Boxes accumulate until a flush takes them.
    m_dirty |= r;
    // The counter runs 0 to 5, so the sixth call resets it and queues the flush; tails painted
    // after that stay in m_dirty until the next sixth call or some other repaint.
    if (m_tailCount + 1 > 5) {
        m_tailCount = 0;
        // The exchange lets at most one flush wait in the queue at a time; the call by name works
        // because flushTailRepaint is a slot.
        if (!m_repaintQueued.exchange(true))
            QMetaObject::invokeMethod(this, "flushTailRepaint", Qt::QueuedConnection);
    } else {
        ++m_tailCount;
    }
}

void DrawCanvasWidget::flushTailRepaint()
{
    // The flag is cleared before the dirty area is taken, so a tail painted from now on queues a
    // new flush.
    m_repaintQueued.store(false);
    QRect dirty;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        dirty = m_dirty;
        m_dirty = QRect();
    }
    if (!dirty.isEmpty())
        update(dirty);
}

QImage DrawCanvasWidget::drawTail(AbstractShape* shape, int count, const QImage& source, const QRect& region)
{
    // Works on a copy and touches neither the canvas nor its lock; with no shape, or a dead stroke
    // that yields no points, the plain copy is returned.
    QImage tmp = source.copy(region);
    if (!shape)
        return tmp;
    qDebug() << "DrawCanvasWidget::drawTail = ";
    const StrokeTail tail = AbstractShape::tailOf(*shape->stroke(), count);
    QPainter painter(&tmp);
    painter.setRenderHints(markHints);
    QPen pen = markPen(tail.color, 1);
    for (size_t j = 0; j + 1 < tail.points.size(); ++j) {
        // Points become relative to the region, since the copy starts at its top-left corner.
        const QPointF a = tail.points[j] - QPointF(region.topLeft()), b = tail.points[j + 1] - QPointF(region.topLeft());
        qDebug() << "pt1 = " << a << "     pt2 = " << b;
        pen.setWidth(tail.widths[j]);
        painter.setPen(pen);
        painter.drawLine(QPoint(int(a.x()), int(a.y())), QPoint(int(b.x()), int(b.y())));
    }
    return tmp;
}

void DrawCanvasWidget::renderShapeList(QPaintDevice* device, const QList<AbstractShape*>& shapes, float ratio,
                                       const ToCanvas& toCanvas)
{
    QPainter painter(device);
    painter.setRenderHints(markHints);
    for (AbstractShape* shape : shapes) {
        const QColor color = shape->color();
        switch (shape->m_type) {
        // Curves use their stored drawing-surface points directly; toCanvas is not applied to
        // them.
        case MarkType::Curve: {
            // Source composition: a translucent curve replaces what lies beneath it.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            const QList<QPointF> points = shape->canvasPoints();
            const QList<int> widths = shape->widths();
            QPen pen = markPen(color, 1);
            for (int i = 0; i + 1 < points.size(); ++i) {
                // A missing width falls back to the shape's m_width; with width 4 and ratio 1.5
                // the pen is 6.
                pen.setWidth(int(widths.value(i, int(shape->m_width)) * ratio));
                painter.setPen(pen);
                painter.drawLine(QLineF(points.at(i), points.at(i + 1)));
            }
            break;
        }
        case MarkType::Eraser: {
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            const QList<QPointF>& points = shape->m_eraserPoints;
            // The eraser points are read four at a time as quads; a remainder of fewer than four
            // is skipped.
            for (int i = 0; i + 3 < points.size(); i += 4) {
                QPolygonF quad;
                for (int j = 0; j < 4; ++j)
                    quad << QPointF(toCanvas(points.at(i + j)));
                QPainterPath path;
                path.addPolygon(quad);
                path.closeSubpath();
                painter.fillPath(path, QBrush(Qt::black, Qt::SolidPattern));
            }
            break;
        }
        default: {
            const QList<QPointF> outline = markgeometry::outline(*shape);
            if (outline.isEmpty())
                break;
            QVector<QPoint> polygon;
            polygon.reserve(outline.size());
            for (const QPointF& p : outline)
                polygon.append(toCanvas(p));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            if (markgeometry::isFigure(*shape)) {
                // Figures take their unscaled m_width and the shape's fill flag.
                paintPolygon(&painter, polygon, color, int(shape->m_width), shape->m_fill);
                break;
            }
            // Lines grow with the zoom; figures keep their pen.
            QPen pen = markPen(color, int(shape->m_width * ratio));
            if (shape->m_type == MarkType::DashLine)
                pen.setStyle(Qt::DashDotLine);
            painter.setPen(pen);
            // A line joins only the first and last outline points.
            painter.drawLine(polygon.first(), polygon.last());
            break;
        }
        }
    }
}

void DrawCanvasWidget::renderShapes(QPaintDevice* device)
{
    const MarkHost* host = dynamic_cast<const MarkHost*>(m_view);
    // Without a MarkHost parent nothing is painted.
    if (!host)
        return;
    renderShapeList(device, host->markShapes(), host->markRatio(),
                    [host](const QPointF& p) { return host->mapFromFrame(p); });
}

void DrawCanvasWidget::redrawAll()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pixmap.isNull())
        return;
    // The canvas is blanked first, and m_blank stays true when the host has no shapes; the lock is
    // held throughout so that tails wait until the repaint is done.
    fillTransparent();
    const MarkHost* host = dynamic_cast<const MarkHost*>(m_view);
    if (host && !host->markShapes().isEmpty()) {
        renderShapes(&m_pixmap);
        m_blank = false;
    }
}
