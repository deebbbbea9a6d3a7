// The live view's marks. They are kept in frame coordinates, so they stay on the picture
// whatever the pan, zoom and turn; after every change of the view their pixel positions are
// rebuilt and the canvas is painted again. All of it on the GUI thread, except the painting of
// a free-hand stroke's newest end, which the stroke painter does.
#include "yuvwidget.h"

#include "annotation/cursorwidget.h"
#include "annotation/drawcanvaswidget.h"
#include "annotation/markgeometry.h"
#include "annotation/markgesture.h"
#include "annotation/shapes.h"
#include "geometry/livemapping.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_0>
#include <QOpenGLWidget>

#include <cmath>


// ---------------------------------------------------------------------------------------------
// Set-up

void YuvWidget::initAll()
{
    // The canvas covers the whole view, and fitCanvas keeps it so on every resize.
    m_canvas = new DrawCanvasWidget(this);
    m_canvas->setGeometry(rect());
    m_canvas->show();
    m_cursor = new CursorWidget(this);
    // The cursor sits under the pointer; the pointer's events belong to the view.
    m_cursor->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cursor->hide();
    qDebug() << "YuvWidget::initAll() rect() = " << rect();
    m_worker.setCanvas(m_canvas);
    m_worker.start(QThread::InheritPriority);
}

bool YuvWidget::fitCanvas()
{
    // Before initAll there is no canvas, and the callers then skip rebuilding the marks.
    if (!m_canvas)
        return false;
    // This is compared before the new geometry is set, so the result tells resizeEvent whether the
    // marks need rebuilding.
    const bool changed = m_canvas->geometry() != rect();
    m_canvas->setGeometry(rect());
    // A hidden view gets its canvas's resize event only when shown; the canvas must exist now.
    m_canvas->ensurePixmapSize();
    return changed;
}

void YuvWidget::resizeGL(int w, int h)
{
    Q_UNUSED(w);
    Q_UNUSED(h);
    fitCanvas();
    qDebug() << "YuvWidget::resizeGL";
    // Unlike resizeEvent, this rebuilds the marks whatever fitCanvas returned.
    refreshMarks();
}

void YuvWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitSurface();
    // resizeGL runs only once GL is set up; before that the canvas must follow all the same.
    if (fitCanvas())
        refreshMarks();
}

// ---------------------------------------------------------------------------------------------
// Style of the next mark

void YuvWidget::setMarkType(int type)
{
    m_marktype = type;
}

void YuvWidget::setFillMode(bool fill)
{
    m_fill = fill;
}

void YuvWidget::setPenWidth(int w)
{
    m_penwidth = w;
    if (m_canvas)
        m_canvas->setPenWidth(w);
    qDebug() << "m_penwidth = " << w;
}

void YuvWidget::onOpcityChange(float opacity)
{
    // The change takes effect from the next mark, since penColour() is read when a press begins a
    // gesture.
    m_penColor.a = opacity;
}

void YuvWidget::onCurve()
{
    m_marktype = MarkType::Curve;
    qDebug() << "onCurve m_marktype = " << m_marktype;
}

void YuvWidget::onEraser()
{
    m_marktype = MarkType::Eraser;
    qDebug() << "onEraser m_marktype = " << m_marktype;
}

void YuvWidget::onTriangle()
{
    m_marktype = MarkType::Triangle;
    qDebug() << "onTriangle m_marktype = " << m_marktype;
}

QColor YuvWidget::penColour() const
{
    return shapeColor(m_penColor.r, m_penColor.g, m_penColor.b, m_penColor.a);
}

// ---------------------------------------------------------------------------------------------
// Eraser

QSize YuvWidget::eraserSize() const
{
    const QDesktopWidget* desktop = QApplication::desktop();
    // The size comes from the desktop's height and the current size index; 0 is passed when there
    // is no desktop widget.
    return markgeometry::eraserSize(desktop ? desktop->height() : 0, m_eraserSizeIndex);
}

QSizeF YuvWidget::eraserFractions(int index)
{
    static const QSizeF fractions[] = {{0.1, 0.2}, {0.16, 0.32}, {0.2, 0.4}, {0.3, 0.6}};
    // An index outside 0 to 3 falls back to the smallest: index 5 gives 0.1 x 0.2.
    return (index >= 0 && index < 4) ? fractions[index] : fractions[0];
}

MarkDesk YuvWidget::markDesk()
{
    // This bundles what the gesture helpers work on, with the eraser size worked out afresh on
    // each call.
    return MarkDesk{*this, m_canvas, m_cursor, m_worker, eraserSize()};
}

void YuvWidget::showEraserCursor(QPoint at)
{
    markgesture::showEraserCursor(m_cursor, at, eraserSize());
}

void YuvWidget::hideEraserCursor(QPoint at)
{
    Q_UNUSED(at);
    if (m_cursor)
        m_cursor->hide();
}

void YuvWidget::hideCursors()
{
    // The view shows no pen cursor of its own; the eraser's is the one to hide.
    if (m_cursor)
        m_cursor->hide();
}

void YuvWidget::eraserStep(QPoint at)
{
    markgesture::eraserStep(m_current, at, markDesk());
}

// ---------------------------------------------------------------------------------------------
// Press, move, release

void YuvWidget::onMousePress(QPoint pt)
{
    m_buttonDown = true;
    m_current = nullptr;
    m_lastPoint = pt;
    // Each press starts the eraser at its smallest size.
    m_eraserSizeIndex = 0;
    // The snapshot is taken before the mouse-mode check, so a press in mouse mode saves one too.
    if (m_canvas)
        m_canvas->saveSnapshot();
    // In mouse mode no mark begins, and m_current stays null for the move and release that follow.
    if (m_mousemode)
        return;
    m_current = markgesture::begin(m_shapes, MarkStyle{m_marktype, penColour(), m_penwidth, m_fill}, pt, markDesk());
}

void YuvWidget::drawMove(QPoint pt)
{
    markgesture::extend(m_current, pt, m_penwidth, markDesk());
    m_lastPoint = pt;
}

void YuvWidget::drawRelease(QPoint pt)
{
    // m_current is dropped only when finish returns true; otherwise the next move extends the same
    // mark.
    if (markgesture::finish(m_shapes, m_current, pt, markDesk()))
        m_current = nullptr;
}

void YuvWidget::drawNew()
{
    // Nothing to paint without a stroke under way.
    if (!m_current || !m_canvas)
        return;
    // Widths are tapered first, so the newest end is painted with them.
    m_canvas->taperStrokeWidths(m_current);
    m_canvas->drawStrokeTail(m_current);
}

// ---------------------------------------------------------------------------------------------
// The mark list

void YuvWidget::deleteShape(AbstractShape* shape)
{
    // m_current is cleared first, so no later move extends a shape that is being deleted.
    if (m_current == shape)
        m_current = nullptr;
    markgesture::deleteShape(m_worker, shape);
}

void YuvWidget::releaseShapes()
{
    // The shapes are deleted at once on this thread, without going through the worker as
    // deleteShape does.
    m_current = nullptr;
    qDeleteAll(m_shapes);
    m_shapes.clear();
}

void YuvWidget::undoShape()
{
    // After an undo the remaining marks are remapped and the canvas redrawn, even when the list
    // was already empty.
    if (!m_shapes.isEmpty())
        deleteShape(m_shapes.takeLast());
    refreshMarks();
}

void YuvWidget::clearShapes()
{
    m_current = nullptr;
    markgesture::deleteAll(m_worker, m_shapes);
    clearCanvas();
}

void YuvWidget::getAllShapePoints()
{
    markgesture::remap(m_shapes, *this);
}

void YuvWidget::refreshMarks()
{
    // Positions are remapped first, so redrawAll paints the marks where the current view puts
    // them.
    getAllShapePoints();
    if (!m_canvas)
        return;
    m_canvas->redrawAll();
    m_canvas->update();
}

void YuvWidget::updateCanvas()
{
    if (m_canvas)
        m_canvas->update();
}

void YuvWidget::clearCanvas()
{
    if (m_canvas)
        m_canvas->clear();
}

void YuvWidget::setCanvasMouseMode(int mode)
{
    if (m_canvas)
        m_canvas->setMouseMode(mode);
}

// ---------------------------------------------------------------------------------------------
// Marks drawn straight into the GL picture

void YuvWidget::renderMarksGL()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // Drawing happens only when this widget's own context is current; with another context or
    // none, nothing is drawn.
    if (!context || context != this->context())
        return;
    // In the first pass colour and depth writes are off and the stencil is cleared to 0, so only
    // the stencil can change.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    drawAllItems(true);

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    // In the second pass a fragment is drawn wherever the stencil is not 1, and the stencil is
    // left as it is.
    glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    drawAllItems(false);
    glDisable(GL_STENCIL_TEST);
}

void YuvWidget::drawAllItems(bool stencilPass)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    QOpenGLFunctions_2_0* gl = context ? context->versionFunctions<QOpenGLFunctions_2_0>() : nullptr;
    // Immediate-mode drawing needs the 2.0 functions and a built mark program; without either,
    // nothing is drawn.
    if (!gl || !gl->initializeOpenGLFunctions() || !m_markProgram)
        return;

    // The marks are in frame coordinates: they go through the picture's own matrix.
    const QMatrix4x4 matrix = pictureMatrix();
    m_markProgram->bind();
    m_markProgram->setUniformValue("transform", matrix);

    // The colour starts invalid, so the first drawn mark always sets the colour uniform. After
    // that it is set only on a change: three red marks and then a blue one set it twice.
    QColor previous;
    for (AbstractShape* shape : qAsConst(m_shapes)) {
        // Erasers leave no mark of their own.
        if (shape->m_type == MarkType::Eraser)
            continue;
        const QColor colour = shape->color();
        if (stencilPass) {
            // A test that never passes with these operations leaves the stencil at zero, so
            // the second pass draws every mark.
            glStencilFunc(GL_NEVER, 1, 0xFF);
            glStencilOp(GL_ZERO, GL_REPLACE, GL_REPLACE);
        } else if (!previous.isValid() || colour != previous) {
            m_markProgram->bind();
            m_markProgram->setUniformValue("ourColor", GLfloat(colour.redF()), GLfloat(colour.greenF()),
                                           GLfloat(colour.blueF()), GLfloat(colour.alphaF()));
            previous = colour;
        }
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const QList<QPointF>& m = shape->m_modelPoints;
        switch (shape->m_type) {
        case MarkType::Curve:
            gl->glEnable(GL_LINE_SMOOTH);
            // The width is scaled by the view's ratio: width 4 at ratio 1.5 draws a 6-pixel line.
            glLineWidth(shape->width() * m_transform.ratio);
            gl->glBegin(GL_LINES);
            // Each consecutive pair of model points makes one segment, so n points give n - 1
            // segments and a single point draws nothing.
            for (int i = 0; i + 1 < m.size(); ++i) {
                gl->glVertex2f(GLfloat(m[i].x()), GLfloat(m[i].y()));
                gl->glVertex2f(GLfloat(m[i + 1].x()), GLfloat(m[i + 1].y()));
            }
            gl->glEnd();
            gl->glDisable(GL_LINE_SMOOTH);
            break;
        default: {
            const QList<QPointF> outline = markgeometry::outline(*shape);
            if (outline.isEmpty())
                break;
            if (markgeometry::isFigure(*shape)) {
                QPointF centre;
                // All outline points but the last are corners, and the centre is their mean:
                // corners (0,0), (2,0), (2,2), (0,2) give (1,1). qMax keeps a one-point outline
                // from dividing by zero.
                const int corners = outline.size() - 1;
                for (int i = 0; i < corners; ++i)
                    centre += outline[i];
                glPolygon(outline.mid(0, corners), centre / qMax(1, corners), shape->m_fill);
                break;
            }
            if (shape->m_type == MarkType::DashLine) {
                qDebug() << "drawAllItems AbstractShape::DashLine";
                gl->glEnable(GL_LINE_STIPPLE);
                gl->glLineStipple(1, 0x0F0F);
            }
            glLineWidth(shape->width() * m_transform.ratio);
            // Any other mark is one segment from the outline's first point to its last.
            gl->glBegin(GL_LINES);
            gl->glVertex2f(GLfloat(outline.first().x()), GLfloat(outline.first().y()));
            gl->glVertex2f(GLfloat(outline.last().x()), GLfloat(outline.last().y()));
            gl->glEnd();
            // The stipple is turned off after each line, so the next mark is solid unless it sets
            // the stipple again.
            gl->glDisable(GL_LINE_STIPPLE);
            break;
        }
        }
    }
    glDisable(GL_BLEND);
    m_markProgram->release();
}

void YuvWidget::glPolygon(const QList<QPointF>& points, QPointF centre, bool fill)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    QOpenGLFunctions_2_0* gl = context ? context->versionFunctions<QOpenGLFunctions_2_0>() : nullptr;
    if (!gl || !gl->initializeOpenGLFunctions() || points.isEmpty())
        return;
    // Unfilled, the points are joined in a closed loop.
    if (!fill) {
        gl->glBegin(GL_LINE_LOOP);
        for (const QPointF& p : points)
            gl->glVertex2f(GLfloat(p.x()), GLfloat(p.y()));
        gl->glEnd();
        return;
    }
    gl->glBegin(GL_TRIANGLES);
    // Filled, the shape is a fan of triangles from the centre, one for each side, with the modulo
    // closing the last side back to the first: 4 points give 4 triangles, 12 vertices.
    for (int i = 0; i < points.size(); ++i) {
        const QPointF& p = points[i];
        const QPointF& q = points[(i + 1) % points.size()];
        gl->glVertex2f(GLfloat(centre.x()), GLfloat(centre.y()));
        gl->glVertex2f(GLfloat(p.x()), GLfloat(p.y()));
        gl->glVertex2f(GLfloat(q.x()), GLfloat(q.y()));
    }
    gl->glEnd();
}

void YuvWidget::glEllipse(float cx, float cy, float rx, float ry, int segments, bool fill)
{
    if (segments < 1)
        return;
    // A full turn is divided into equal steps: 4 segments put points at 0, 90, 180 and 270
    // degrees, which makes a diamond inside the ellipse.
    const float step = 6.2831852f / float(segments);
    QList<QPointF> points;
    for (int k = 0; k < segments; ++k)
        points.append(QPointF(cx + rx * std::cos(step * float(k)), cy + ry * std::sin(step * float(k))));
    glPolygon(points, QPointF(cx, cy), fill);
}

// ---------------------------------------------------------------------------------------------
// Bezier helpers

void YuvWidget::quadBezierPoints(QPointF p0, QPointF p1, QPointF p2, QList<QPointF>& out)
{
    // The samples run t = 0, 0.1 up to 0.9, so p2 itself is not appended.
    for (int k = 0; k < 10; ++k) {
        const double t = k / 10.0;
        const double u = 1.0 - t;
        out.append(u * u * p0 + 2.0 * u * t * p1 + t * t * p2);
    }
}

void YuvWidget::linePoints(QPointF p0, QPointF p1, QList<QPointF>& out)
{
    // A quadratic curve whose control point is the midpoint: a straight line in 101 points.
    const QPointF mid = (p0 + p1) / 2.0;
    float t = 0.0f;
    for (int k = 0; k < 101; ++k, t += 0.01f) {
        const float u = 1.0f - t;
        out.append(double(u * u) * p0 + double(2.0f * u * t) * mid + double(t * t) * p1);
    }
}

void YuvWidget::cubicBezierPoints(QPointF p0, QPointF p1, QPointF p2, QPointF p3, QList<QPointF>& out)
{
    float t = 0.0f;
    // There are 101 samples, with t growing in float steps of 0.01 from p0 to about p3.
    for (int k = 0; k < 101; ++k, t += 0.01f) {
        const float u = 1.0f - t;
        out.append(double(u * u * u) * p0 + double(3.0f * u * u * t) * p1 + double(3.0f * u * t * t) * p2
                   + double(t * t * t) * p3);
    }
}

QList<QPointF> YuvWidget::smoothedOutline(const QList<QPointF>& points)
{
    // Pieces share their end points, so the outline runs through without gaps; the points
    // after the last whole piece are kept as they are.
    QList<QPointF> outline;
    int i = 0;
    // Each piece takes four points, and the next piece starts on the last of them. With 8 points
    // the pieces are 0-3 and 3-6, giving 202 samples, and point 7 is then appended alone, for 203
    // in all.
    for (; i + 3 < points.size(); i += 3)
        cubicBezierPoints(points[i], points[i + 1], points[i + 2], points[i + 3], outline);
    // Point i ended the last piece and is already sampled, so the tail starts after it; with fewer
    // than 4 points, every point is kept as it is.
    for (int k = (i == 0 ? 0 : i + 1); k < points.size(); ++k)
        outline.append(points[k]);
    return outline;
}

void YuvWidget::smoothCurve()
{
    // Only a free-hand stroke under way is smoothed; its model points are left unchanged, and the
    // result goes to its outline.
    if (!m_current || m_current->m_type != MarkType::Curve)
        return;
    m_current->m_outlinePoints = smoothedOutline(m_current->m_modelPoints);
}
