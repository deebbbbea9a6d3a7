#pragma once

#include "markhost.h"
#include "markview.h"
#include "workthread.h"

#include "geometry/viewtransform.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QVector>

class AbstractShape;
class CursorWidget;
class DrawCanvasWidget;
class QWidget;
struct MarkDesk;

// The marks and the view transform of one picture surface (a still view or the compare
// overlay), and what a press, move, release or wheel turn on it does. The marks are kept in
// picture coordinates and painted on a drawing surface that the model lays over its host; free-
// hand curves are painted by the model's own stroke thread. GUI thread only, but for that thread.
class MarkModel : public MarkHost {
public:
    // view, if given, hears the pans and zooms the pointer makes; it is usually the parent itself.
    explicit MarkModel(QWidget* parent, MarkView* view = nullptr);
    ~MarkModel() override;
    MarkModel(const MarkModel&) = delete;
    MarkModel& operator=(const MarkModel&) = delete;

    void init();
    void destroyWidgets();

    // Pointer input in host pixels.
    void mousePress(int x, int y);
    void mouseMove(int x, int y);
    void mouseRelease(int x, int y);
    // Positive away from the user: one zoom step in, else one out.
    void wheel(int delta);
    // A change a linked view made: pan and degrees to add, zoom factor (1 or 0: no zoom change).
    void setTransform(float x, float y, float angle, float ratio);

    void remapShapes();
    // Re-maps the marks and repaints the drawing surface from them.
    void redrawMarks();
    void undo();
    void clear();
    void setShapeType(int type);
    // The pen of new marks; the width reaches the canvas's free-hand strokes too.
    void setPenWidth(int width);
    void setMarkColor(float r, float g, float b);
    void resizeCanvas(int w, int h);
    void saveMode();
    void restoreMode();
    // Holds the pan within -0.99 to 0.99; true when it changed either.
    bool clampPan();

    // Bounding box of a w x h box turned by angle degrees; 0 x 0 counts as 100 x 100.
    static void rotatedSize(int* outWidth, int* outHeight, int w, int h, float angle);
    // Host pixels to picture coordinates, (0, 0) without a host of some size; and back.
    QPointF mapToModel(int x, int y) const;
    QPoint mapToWidget(QPointF p) const;
    static QSize eraserSize(int index);
    static void eraserFraction(int index, double* w, double* h);
    void cursorRect(int kind, QPoint& position, QSize& size) const;
    void showCursor(bool show, int type, QPoint position, QSize size);
    void showPencilCursor(bool show);
    void showEraserCursor(bool show, int x, int y);

    // The owner interface of the gesture unit and the stroke thread.
    const QList<AbstractShape*>& markShapes() const override { return m_shapes; }
    float markRatio() const override { return m_transform.ratio; }
    QPoint mapFromFrame(QPointF p) const override { return mapToWidget(p); }
    QPointF mapToFrame(QPoint p) const override { return mapToModel(p.x(), p.y()); }

    QWidget* host() const { return m_parent; }
    DrawCanvasWidget* canvas() const { return m_canvas; }
    CursorWidget* cursor() const { return m_cursor; }
    WorkThread& worker() { return m_thread; }

    struct PenColor {
        float r = 1.0f;
        float g = 0.0f;
        float b = 0.0f;
        float a = 1.0f;
    };

    QList<AbstractShape*> m_shapes;
    ViewTransform m_transform;
    bool m_pressed = false;
    PenColor m_penColor;
    bool m_fill = false;
    int m_penwidth = 8;
    QPoint m_last;
    // 1 the pointer pans the picture, 0 it draws.
    unsigned char m_mousemode = 1;
    unsigned char m_savedMode = 1;
    QSize m_pictureSize{0, 0};
    int m_marktype = 0;
    AbstractShape* m_current = nullptr;
    int m_eraserSize = 0;

private:
    MarkDesk desk();
    QSize hostSize() const;
    void emitChange(float x, float y, float angle, float ratio);

    WorkThread m_thread;
    CursorWidget* m_cursor = nullptr;
    DrawCanvasWidget* m_canvas = nullptr;
    QWidget* m_parent = nullptr;
    MarkView* m_view = nullptr;
};
