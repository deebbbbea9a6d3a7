#pragma once

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <mutex>
#include <vector>

class QPainter;

// The part of a shape that the stroke painter thread reads and writes while the GUI thread keeps
// appending to it: the drawing-surface points, one pen width per point, and the colour.
// The shape and every painter hold it by shared pointer, so deleting the shape (undo, clear)
// never frees it under a painter; the shape's destructor marks it dead and it paints no more.
// All members are guarded by lock.
struct ShapeStroke {
    std::mutex lock;
    QList<QPointF> canvasPoints;
    QList<int> widths;
    QColor color = Qt::red;
    bool alive = true;
};

// The newest points of a stroke, copied under its lock so that they can be painted without it.
struct StrokeTail {
    bool alive = false;         // false once the shape was deleted
    int count = 0;              // points of the whole stroke when the copy was taken
    std::vector<QPointF> points;
    std::vector<int> widths;    // one per point of points
    QColor color;
};

// One mark: a plain record of what was drawn, in picture coordinates (m_modelPoints and the
// corner, centre, outline and eraser lists) and in drawing-surface pixels (the stroke's points),
// which the owner rebuilds after every change of the view. The widget is never shown.
class AbstractShape : public QWidget {
    Q_OBJECT
public:
    explicit AbstractShape(QWidget* parent = nullptr);
    ~AbstractShape() override;

    void setWidth(float width);
    float width() const { return m_width; }
    void setColor(const QColor& color);
    QColor color() const;
    void setAlpha(int alpha);

    // The self-drawing interface; the drawing canvas does the real painting.
    virtual void draw(QPainter* painter) = 0;
    virtual void addPoint(int x, int y) = 0;

    // One press or move: its picture point, its drawing-surface point and the pen width there.
    void appendPoint(const QPointF& model, const QPointF& canvas, int width);
    // The drawing-surface points, shared with the stroke painter thread.
    QList<QPointF> canvasPoints() const;
    int canvasPointCount() const;
    // Re-projection after a change of the view; the widths stay.
    void setCanvasPoints(const QList<QPointF>& points);
    QList<int> widths() const;
    const std::shared_ptr<ShapeStroke>& stroke() const { return m_stroke; }

    // The newest count points of a stroke (fewer if it has fewer); empty when it is dead.
    static StrokeTail tailOf(ShapeStroke& stroke, int count);

public slots:
    void setPen(QPen pen);
    void setBrush(QBrush brush);

public:
    QPoint m_start;
    QPoint m_end;
    QBrush m_brush;
    QPen m_pen;
    float m_width = 2.0f;
    int m_alpha = 255;
    QPoint m_offset;
    float m_scale = 1.0f;
    // Eraser extent as fractions (width, height) of a screen measure.
    QSizeF m_eraserFraction{0.1, 0.2};
    int m_type = 1;
    bool m_fill = false;
    // 0 outline, 1 filled, anything else draws nothing (self-drawing interface only).
    int m_fillMode = 0;
    QPoint m_origin;
    QPoint m_vertices[3];
    QPointF m_center;
    QPointF m_corners[4];
    QList<QPointF> m_modelPoints;
    QList<QPointF> m_outlinePoints;
    QList<QPointF> m_eraserPoints;

protected:
    // The pen of the self-drawing interface: solid, m_width wide, round ends, in m_color.
    QPen shapePen() const;
    // Steps shared by every draw: optionally the stored pen and brush, then m_alpha on the
    // colour and the shape pen.
    void preparePainter(QPainter* painter, bool usePenAndBrush);
    QPoint mapPoint(const QPoint& p) const;

private:
    // Holds the colour (m_color), the drawing-surface points and the widths.
    std::shared_ptr<ShapeStroke> m_stroke;
};
