/*
 * Owns one picture surface's marks, its pan and zoom transform, a drawing canvas and cursor widget
 * laid over the host, and a stroke thread that paints free-hand curves onto that canvas. A pointer
 * event either pans the transform, when m_mousemode is nonzero, or hands the drawing step to
 * markgesture through a MarkDesk built from this model. The model is its own MarkHost, so the
 * gesture code reaches its mappings through it. Pans, zooms, linked changes and undo end in
 * redrawMarks, which remaps every mark and repaints the canvas. Teardown stops the thread before
 * the widgets and marks are freed.
 */
#include "markmodel.h"

#include "cursorwidget.h"
#include "drawcanvaswidget.h"
#include "markgeometry.h"
#include "markgesture.h"
#include "shapes.h"

#include "geometry/livemapping.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>

MarkModel::MarkModel(QWidget* parent, MarkView* view) : m_parent(parent), m_view(view)
{
    // All setup happens in init, which requires a non-null parent.
    init();
}

MarkModel::~MarkModel()
{
    // The thread is stopped and joined before the canvas it paints on and the marks it reads are
    // deleted.
    m_thread.stop();
    m_thread.wait();
    destroyWidgets();
    m_current = nullptr;
    // The model owns every mark in m_shapes and deletes them here.
    qDeleteAll(m_shapes);
    m_shapes.clear();
}

void MarkModel::init()
{
    m_transform = ViewTransform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    m_pressed = false;
    m_penColor = PenColor();
    m_fill = false;
    m_penwidth = 8;
    m_mousemode = 1;
    // The model starts in pan mode, with the saved mode matching, so restoreMode before any
    // saveMode stays in pan mode.
    m_savedMode = 1;
    Q_ASSERT_X(m_parent, "markmodel", "m_parent");

    m_canvas = new DrawCanvasWidget(m_parent);
    m_canvas->resize(m_parent->size());
    m_canvas->move(0, 0);
    m_canvas->setModel(this);
    m_canvas->show();
    // A hidden host's surface gets its resize event only when shown; its picture must exist now.
    m_canvas->ensurePixmapSize();
    m_cursor = new CursorWidget(m_parent);
    // The cursor sits under the pointer; the pointer's events belong to the host.
    m_cursor->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cursor->hide();
    // The canvas is handed to the thread before it starts, so its first job already has a surface.
    m_thread.setCanvas(m_canvas);
    m_thread.start(QThread::InheritPriority);
}

void MarkModel::destroyWidgets()
{
    // The thread may be running: it lets go of the surface before the surface goes.
    m_thread.setCanvas(nullptr);
    delete m_canvas;
    m_canvas = nullptr;
    delete m_cursor;
    m_cursor = nullptr;
}

MarkDesk MarkModel::desk()
{
    // The eraser size is recomputed from the desktop height each time a desk is built.
    return MarkDesk{*this, m_canvas, m_cursor, m_thread, eraserSize(m_eraserSize)};
}

QSize MarkModel::hostSize() const
{
    // Without a parent the size is empty, which makes both mappings return the origin.
    return m_parent ? m_parent->size() : QSize();
}

void MarkModel::emitChange(float x, float y, float angle, float ratio)
{
    if (m_view)
        m_view->reportViewChange(x, y, angle, ratio);
}

// ---- pointer input ----

void MarkModel::mousePress(int x, int y)
{
    m_current = nullptr;
    // Each press drops any current mark and goes back to eraser size index 0.
    m_eraserSize = 0;
    m_pressed = true;
    m_last = QPoint(x, y);
    if (m_canvas)
        m_canvas->saveSnapshot();
    if (m_mousemode)
        return;
    const QColor colour = shapeColor(m_penColor.r, m_penColor.g, m_penColor.b, m_penColor.a);
    m_current = markgesture::begin(m_shapes, MarkStyle{m_marktype, colour, m_penwidth, m_fill}, QPoint(x, y), desk());
}

void MarkModel::mouseMove(int x, int y)
{
    const QPoint at(x, y);
    // A move to the same pixel is dropped, so it adds no point and sends no pan.
    if (at == m_last || !m_pressed)
        return;
    if (m_mousemode) {
        const QPointF step = livemapping::panStep(m_last, at, hostSize());
        m_last = at;
        m_transform.panX -= float(step.x());
        // The x step is subtracted and the y step added. Linked views receive the same signs, with
        // angle 0 and ratio 1 meaning no turn and no zoom.
        m_transform.panY += float(step.y());
        emitChange(-float(step.x()), float(step.y()), 0.0f, 1.0f);
        m_parent->update();
        // update repaints the host's picture, while redrawMarks moves the marks to the new pan.
        redrawMarks();
        return;
    }
    markgesture::extend(m_current, at, m_penwidth, desk());
    m_last = at;
}

void MarkModel::mouseRelease(int x, int y)
{
    const QPoint at(x, y);
    // The stroke painter paints only the newest end of a curve: moves that came faster than it
    // painted leave gaps, which the finished curve must not keep.
    const bool curveDone = m_pressed && !m_mousemode && m_current && m_current->m_type == MarkType::Curve
        && m_current->m_modelPoints.size() > 1;
    // A release exactly at the last move point does nothing more. Only a different point pans once
    // more or calls finish.
    if (at != m_last && m_pressed) {
        if (m_mousemode) {
            const QPointF step = livemapping::panStep(m_last, at, hostSize());
            m_transform.panX -= float(step.x());
            m_transform.panY += float(step.y());
            m_last = at;
        } else {
            markgesture::finish(m_shapes, m_current, at, desk());
        }
    }
    m_pressed = false;
    m_current = nullptr;
    showPencilCursor(false);
    showEraserCursor(false, x, y);
    // The wait comes before the redraw, so no segment the thread paints late lands on top of it.
    if (curveDone)
        m_thread.waitForIdle(5000);
    // clampPan runs on every release. If it moved the pan or a curve was finished, the marks are
    // remapped and fully redrawn; otherwise the canvas only repaints.
    if (clampPan() || curveDone)
        redrawMarks();
    else if (m_canvas)
        m_canvas->update();
}

void MarkModel::wheel(int delta)
{
    if (delta > 0) {
        m_transform.ratio = livemapping::zoomedIn(m_transform.ratio);
        emitChange(0.0f, 0.0f, 0.0f, 1.2f);
    } else {
        m_transform.ratio = livemapping::zoomedOut(m_transform.ratio);
        // The two reported factors are reciprocals, so one step in followed by one step out leaves
        // linked views at their zoom.
        emitChange(0.0f, 0.0f, 0.0f, 0.8333333f);
    }
    redrawMarks();
}

void MarkModel::setTransform(float x, float y, float angle, float ratio)
{
    livemapping::applyChange(m_transform, x, y, angle, ratio);
    redrawMarks();
}

// ---- the mark list ----

void MarkModel::remapShapes()
{
    markgesture::remap(m_shapes, *this);
}

void MarkModel::redrawMarks()
{
    remapShapes();
    if (!m_canvas)
        return;
    m_canvas->redrawAllMarks();
    m_canvas->update();
}

void MarkModel::undo()
{
    if (m_shapes.isEmpty())
        return;
    AbstractShape* last = m_shapes.takeLast();
    // Clearing m_current keeps a later move from extending the freed mark.
    if (m_current == last)
        m_current = nullptr;
    markgesture::deleteShape(m_thread, last);
    redrawMarks();
}

void MarkModel::clear()
{
    m_current = nullptr;
    // deleteAll waits for the stroke thread before freeing anything, and the canvas is cleared
    // afterwards.
    markgesture::deleteAll(m_thread, m_shapes);
    if (m_canvas)
        m_canvas->clear();
}

void MarkModel::setPenWidth(int width)
{
    m_penwidth = width;
    // The width goes through canvas(), so after destroyWidgets only m_penwidth changes.
    if (DrawCanvasWidget* drawing = canvas())
        drawing->setPenWidth(width);
}

void MarkModel::setMarkColor(float r, float g, float b)
{
    m_penColor.r = r;
    m_penColor.g = g;
    // Alpha is left untouched here.
    m_penColor.b = b;
}

void MarkModel::setShapeType(int type)
{
    m_marktype = type;
}

void MarkModel::resizeCanvas(int w, int h)
{
    if (!m_canvas)
        return;
    m_canvas->resize(w, h);
    m_canvas->move(0, 0);
    // A hidden host's surface gets its resize event only when shown; its picture must exist now.
    m_canvas->ensurePixmapSize();
}

void MarkModel::saveMode()
{
    m_savedMode = m_mousemode;
}

void MarkModel::restoreMode()
{
    m_mousemode = m_savedMode;
}

bool MarkModel::clampPan()
{
    return livemapping::clampPan(m_transform);
}

// ---- mappings ----

void MarkModel::rotatedSize(int* outWidth, int* outHeight, int w, int h, float angle)
{
    const QSize s = livemapping::rotatedSize(w, h, angle);
    // Either out pointer may be null, in which case that value is skipped.
    if (outWidth)
        *outWidth = s.width();
    if (outHeight)
        *outHeight = s.height();
}

QPointF MarkModel::mapToModel(int x, int y) const
{
    const QSize view = hostSize();
    // A host of zero size returns the origin before livemapping ever sees the zero size.
    if (view.width() < 1 || view.height() < 1)
        return QPointF(0.0, 0.0);
    return livemapping::mapToFrame(x, y, view, m_pictureSize, m_transform);
}

QPoint MarkModel::mapToWidget(QPointF p) const
{
    // A host not laid out yet (a turn or a linked change before the first resize) has no pixels.
    const QSize view = hostSize();
    if (view.width() < 1 || view.height() < 1)
        return QPoint(0, 0);
    return livemapping::mapFromFrame(p, view, m_pictureSize, m_transform);
}

// ---- eraser and cursor ----

QSize MarkModel::eraserSize(int index)
{
    const QDesktopWidget* desktop = QApplication::desktop();
    // With no desktop the height passed is 0, which selects the 50 x 100 fallback.
    return markgeometry::eraserSize(desktop ? desktop->height() : 0, index);
}

void MarkModel::eraserFraction(int index, double* w, double* h)
{
    // The height column repeats the fractions used by markgeometry::eraserSize, and each width is
    // half its height. An index outside 0 to 3 reads row 0.
    static const double fractions[4][2] = {{0.1, 0.2}, {0.16, 0.32}, {0.2, 0.4}, {0.3, 0.6}};
    const int i = (index >= 0 && index < 4) ? index : 0;
    if (w)
        *w = fractions[i][0];
    if (h)
        *h = fractions[i][1];
}

void MarkModel::cursorRect(int kind, QPoint& position, QSize& size) const
{
    // Kind 0 gives the 30 x 100 rectangle that showPencilCursor also uses, offset up and to the
    // left of the point. Kind 1 gives the eraser, centred on the point. Any other kind leaves
    // position and size unchanged.
    if (kind == 0) {
        size = QSize(30, 100);
        position += QPoint(-10, -120);
    } else if (kind == 1) {
        size = eraserSize(m_eraserSize);
        position -= QPoint(size.width() / 2, size.height() / 2);
    }
}

void MarkModel::showCursor(bool show, int type, QPoint position, QSize size)
{
    if (!m_cursor)
        return;
    if (!show) {
        m_cursor->hide();
        return;
    }
    m_cursor->setType(type);
    m_cursor->resize(size);
    m_cursor->move(position);
    m_cursor->show();
}

void MarkModel::showPencilCursor(bool show)
{
    showCursor(show, 0, QCursor::pos() - QPoint(10, 120), QSize(30, 100));
}

void MarkModel::showEraserCursor(bool show, int x, int y)
{
    QPoint position(x, y);
    QSize size;
    // cursorRect moves position to the top left of the centred rectangle. For example, with index
    // 0 at height 1080 the size is 54 x 108, placed at (x - 27, y - 54).
    cursorRect(1, position, size);
    showCursor(show, 1, position, size);
}
