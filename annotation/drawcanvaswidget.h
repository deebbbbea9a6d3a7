#pragma once

#include "abstractshape.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MarkModel;
namespace Ui {
class DrawCanvasWidget;
}

// The transparent drawing surface laid over a picture view: it shows one off-screen picture
// (the canvas) that holds every mark. Owners paint into the canvas by drag previews, erases,
// full repaints of their marks and, from the stroke painter thread, the newest end of a
// free-hand curve.
//
// The canvas is a QImage guarded by one lock, because the stroke painter thread paints into it
// while the GUI thread restores, clears, repaints and shows it. The painter thread never touches
// the widget: its repaint requests reach the GUI thread as queued calls.
class DrawCanvasWidget : public QWidget {
    Q_OBJECT
public:
    explicit DrawCanvasWidget(QWidget* parent = nullptr);
    ~DrawCanvasWidget() override;

    void setModel(MarkModel* model);
    MarkModel* model() const { return m_model; }
    void setPenWidth(int width);
    int penWidth() const { return m_penwidth.load(); }
    void setMouseMode(int mode);
    void setRect(int x1, int y1, int x2, int y2);

    void ensurePixmapSize();
    void clear();
    void saveSnapshot();
    void restoreSnapshot(int, QColor color, int width, int);
    void drawLinePreview(QPoint a, QPoint b, QColor color, int width, bool dash);
    void previewPolygon(QVector<QPoint> points, QColor color, int width, bool fill);
    static void paintPolygon(QPainter* painter, QVector<QPoint> points, QColor color, int width, bool fill);
    void erasePolygon(QVector<QPoint> points);
    void drawLine(QColor color, int width, QPoint a, QPoint b);

    // Live free-hand drawing; any thread. The stroke overloads are the painter thread's road:
    // it holds the stroke, not the shape, so an undo may delete the shape meanwhile.
    void taperStrokeWidths(AbstractShape* shape);
    void taperStrokeWidths(ShapeStroke& stroke);
    QRect tailBounds(AbstractShape* shape, int count);
    void drawStrokeTail(AbstractShape* shape);
    void drawStrokeTail(ShapeStroke& stroke);
    void drawSegment(AbstractShape* shape, int count);
    void drawSegment(ShapeStroke& stroke, int count);
    // The last count segments of a shape painted onto a copy of region of source.
    QImage drawTail(AbstractShape* shape, int count, const QImage& source, const QRect& region);

    // Full repaints: a mark model's marks (drawcanvasmarks.cpp, built with the mark model) and
    // the live view's marks (the parent's MarkHost interface).
    void renderMarks(QPaintDevice* device);
    void renderShapes(QPaintDevice* device);
    void redrawAllMarks();
    void redrawAll();

    // Maps a point in picture (frame) coordinates to canvas pixels.
    using ToCanvas = std::function<QPoint(const QPointF&)>;
    // Paints shapes in order by their type, curves from their canvas points with widths scaled
    // by ratio, everything else mapped through toCanvas.
    static void renderShapeList(QPaintDevice* device, const QList<AbstractShape*>& shapes, float ratio,
                                const ToCanvas& toCanvas);
    // Width of point i of an n-point stroke of full width penWidth: the newest five taper off.
    static int taperedWidth(int i, int n, int penWidth);
    // The box of points widened by 10 pixels and held on a canvas of the given size.
    static QRect tailRect(const std::vector<QPointF>& points, QSize canvas);

    // A copy of the canvas (null before the first sizing) and the tail pacing counter.
    QImage canvasImage() const;
    int tailCount() const;

signals:
    void mousemove(QPoint pt);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    // Queued from whichever thread painted tails: shows what they changed.
    void flushTailRepaint();

private:
    void paintTail(ShapeStroke& stroke, int count, QPainter::CompositionMode mode);
    // Counts a tail painting over r and asks for a repaint every sixth time; under m_lock.
    void stepTailCount(const QRect& r);
    void fillTransparent();

    QWidget* m_view;
    mutable std::mutex m_lock;
    // Guarded by m_lock: the canvas, the press-time copy the previews start from, the pacing
    // counter and the area the tails changed since the last repaint.
    QImage m_pixmap;
    QImage m_snapshot;
    // Nothing drawn since the last clear (a conservative answer: false whenever unsure).
    bool m_blank = true;
    int m_tailCount = 0;
    QRect m_dirty;
    std::unique_ptr<Ui::DrawCanvasWidget> ui;
    QRect m_rect;
    std::atomic<int> m_penwidth{5};
    MarkModel* m_model = nullptr;
    std::atomic<bool> m_repaintQueued{false};
};
