// The live view's navigation: mouse drag pan, wheel and button zoom, quarter turns, changes
// from a linked view, and two-finger pinch, twist and drag. All of it on the GUI thread.
#include "yuvwidget.h"

#include "annotation/abstractshape.h"
#include "geometry/livemapping.h"

#include <QDebug>
#include <QLineF>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

namespace {

// How long a finished curve waits for the stroke painter before it is painted whole.
constexpr int kDrainMsecs = 5000;

} // namespace

// ---------------------------------------------------------------------------------------------
// Mouse routing

void YuvWidget::mousePressEvent(QMouseEvent* event)
{
    onMousePress(event->pos());
    QWidget::mousePressEvent(event);
}

void YuvWidget::mouseMoveEvent(QMouseEvent* event)
{
    emit mousemove(event->pos());
    QWidget::mouseMoveEvent(event);
}

void YuvWidget::mouseReleaseEvent(QMouseEvent* event)
{
    onMouseRelease(event->pos());
    QWidget::mouseReleaseEvent(event);
}

void YuvWidget::wheelEvent(QWheelEvent* event)
{
    // The dominant direction of the wheel, as QWheelEvent::delta() reports it.
    const QPoint d = event->angleDelta();
    const int delta = qAbs(d.x()) > qAbs(d.y()) ? d.x() : d.y();
    if (delta > 0)
        zoomIn();
    else
        zoomOut();
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Zoom, turn, linked changes, reset

void YuvWidget::zoomIn()
{
    m_transform.ratio = livemapping::zoomedIn(m_transform.ratio);
    if (m_sync)
        emit valueChanged(0.0f, 0.0f, 0.0f, 1.2f);
    updatePicture();
    refreshMarks();
}

void YuvWidget::zoomOut()
{
    m_transform.ratio = livemapping::zoomedOut(m_transform.ratio);
    if (m_sync)
        emit valueChanged(0.0f, 0.0f, 0.0f, 0.8333333f);
    updatePicture();
    refreshMarks();
}

void YuvWidget::onRotate()
{
    m_transform.angle = livemapping::quarterTurned(m_transform.angle);
    // Repaint now as well: while frames are held back the picture must still follow its marks.
    updatePicture();
    refreshMarks();
}

void YuvWidget::handleValueChanged(float x, float y, float angle, float ratio)
{
    livemapping::applyChange(m_transform, x, y, angle, ratio);
    updatePicture();
    refreshMarks();
}

void YuvWidget::reset()
{
    m_transform.panX = 0.0f;
    m_transform.panY = 0.0f;
    m_transform.ratio = 1.0f;
    m_transform.angle = m_transform.baseAngle;
    clearShapes();
    clearCanvas();
    // Repaint now as well: while frames are held back the picture must still follow its marks.
    updatePicture();
}

void YuvWidget::setMouseMode(bool b)
{
    m_mousemode = b;
}

void YuvWidget::onSwitchMode(bool b)
{
    m_mousemode = !m_mousemode;
    qDebug() << "YuvWidget::onSwitchMode(bool b) b = " << (b ? "true" : "false");
    qDebug() << "      m_mousemode = " << (m_mousemode ? "true" : "false");
    setCanvasMouseMode(m_mousemode ? 0 : 1);
}

bool YuvWidget::clampPan()
{
    return livemapping::clampPan(m_transform);
}

// ---------------------------------------------------------------------------------------------
// Mapping

QPointF YuvWidget::mapToFrame(QPoint p) const
{
    return mapToFrame(p.x(), p.y());
}

QPointF YuvWidget::mapToFrame(int x, int y) const
{
    return livemapping::mapToFrame(x, y, size(), QSize(m_frame.width, m_frame.height), m_transform);
}

QPoint YuvWidget::mapFromFrame(QPointF p) const
{
    return livemapping::mapFromFrame(p, size(), QSize(m_frame.width, m_frame.height), m_transform);
}

// ---------------------------------------------------------------------------------------------
// Mouse pan

void YuvWidget::applyPan(QPoint p)
{
    const QPointF step = livemapping::panStep(m_lastPoint, p, size());
    m_lastPoint = p;
    m_transform.panX -= float(step.x());
    m_transform.panY += float(step.y());
}

void YuvWidget::onMouseMove(QPoint pt)
{
    if (pt == m_lastPoint || !m_buttonDown)
        return;
    if (m_mousemode) {
        const QPointF step = livemapping::panStep(m_lastPoint, pt, size());
        applyPan(pt);
        if (m_sync)
            emit valueChanged(-float(step.x()), float(step.y()), 0.0f, 1.0f);
        updatePicture();
        refreshMarks();
        return;
    }
    if (m_touchPan) {
        applyPan(pt);
        // The view repaints too: a touch drag must move the picture with its marks.
        updatePicture();
        refreshMarks();
        return;
    }
    drawMove(pt);
}

void YuvWidget::onMouseRelease(QPoint pt)
{
    const bool moved = pt != m_lastPoint && m_buttonDown;
    if (moved && (m_mousemode || m_touchPan))
        applyPan(pt);
    else if (moved)
        drawRelease(pt);
    // The stroke painter paints only the newest end of a curve: moves that came faster than it
    // painted leave gaps, which the finished curve must not keep.
    const bool curveDone = m_buttonDown && !m_mousemode && !m_touchPan && m_current
        && m_current->m_type == 1 && m_current->m_modelPoints.size() > 1;

    m_buttonDown = false;
    m_current = nullptr;
    hideCursors();
    if (curveDone)
        m_worker.waitForIdle(kDrainMsecs);
    if (clampPan() || curveDone)
        refreshMarks();
    else
        updateCanvas();
    // The pan may have changed: the picture follows now, not at the next frame.
    updatePicture();
}

// ---------------------------------------------------------------------------------------------
// Touch

bool YuvWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        handleTouch(static_cast<QTouchEvent*>(event));
        return true;
    case QEvent::TouchCancel:
        // The system ended the sequence without a release. A two-finger gesture ends all the
        // same, or the view would stay in pan mode and every drawing drag would pan.
        if (m_touchPan)
            endTwoFingerGesture();
        return true;
    default:
        return QWidget::event(event);
    }
}

void YuvWidget::handleTouch(QTouchEvent* event)
{
    const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
    const Qt::TouchPointStates states = event->touchPointStates();

    if (points.size() == 1) {
        if (states & Qt::TouchPointPressed) {
            m_savedMode = m_mousemode;
            m_savedType = m_marktype;
        } else if (states & Qt::TouchPointMoved) {
        } else if (states & Qt::TouchPointReleased) {
            m_mousemode = m_savedMode;
            m_marktype = m_savedType;
            hideEraserCursor(QPoint(qRound(points.first().pos().x()), qRound(points.first().pos().y())));
            updateCanvas();
            m_current = nullptr;
        }
        return;
    }
    if (points.size() != 2)
        return;

    const QTouchEvent::TouchPoint& first = points.first();
    const QTouchEvent::TouchPoint& last = points.last();
    const double span = QLineF(first.pos(), last.pos()).length();
    const double startSpan = QLineF(first.startPos(), last.startPos()).length();
    // Fingers that started on one spot give no scale to measure against: the zoom stays.
    const double s = startSpan > 0.0 ? span / startSpan : double(m_transform.pinchScale);

    if (states & Qt::TouchPointPressed) {
        m_touchPan = true;
        m_savedMode = m_mousemode;
        // Fingers that land together and lift one by one end with a one-finger release, which
        // restores the type as well: it must be this gesture's, not an earlier touch's.
        m_savedType = m_marktype;
        m_mousemode = true;
    }
    if (states & Qt::TouchPointMoved) {
        const QLineF before(first.lastScenePos(), last.lastScenePos());
        const QLineF now(first.scenePos(), last.scenePos());
        const qreal d = now.angleTo(before);
        m_transform.angle -= float(d);
        const double f = s / double(m_transform.pinchScale);
        if (m_sync)
            emit valueChanged(0.0f, 0.0f, float(-d), float(f));
        m_transform.ratio = float(f * double(m_transform.ratio));
        m_transform.pinchScale = float(s);
        m_transform.ratio = livemapping::boundRatio(m_transform.ratio);
        refreshMarks();
        updatePicture();
    }
    if (states & Qt::TouchPointReleased)
        endTwoFingerGesture();
}

void YuvWidget::endTwoFingerGesture()
{
    m_touchPan = false;
    m_transform.pinchScale = 1.0f;
    m_mousemode = m_savedMode;
}
