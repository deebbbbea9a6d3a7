#include "canvaswidget.h"
#include "ui_canvaswidget.h"

#include "drawcanvaswidget.h"

#include <QDebug>
#include <QMouseEvent>

CanvasWidget::CanvasWidget(QWidget* parent) : QWidget(parent), ui(new Ui::CanvasWidget), m_model(this)
{
    ui->setupUi(this);
}

CanvasWidget::~CanvasWidget()
{
    delete ui;
}

void CanvasWidget::showCurtain(bool b)
{
    qDebug() << "DrawCanvasWidget::showCurtain b = " << (b ? "true" : "false");
    setAttribute(Qt::WA_TransparentForMouseEvents, !b);
}

void CanvasWidget::setMouseMode(unsigned char mode)
{
    m_model.m_mousemode = mode;
}

void CanvasWidget::setShapeType(int type)
{
    m_model.setShapeType(type);
}

void CanvasWidget::setFillMode(bool fill)
{
    m_model.m_fill = fill;
}

void CanvasWidget::setPenWidth(int width)
{
    m_model.m_penwidth = width;
    if (DrawCanvasWidget* canvas = m_model.canvas())
        canvas->setPenWidth(width);
}

void CanvasWidget::setMarkColor(float r, float g, float b)
{
    m_model.m_penColor.r = r;
    m_model.m_penColor.g = g;
    m_model.m_penColor.b = b;
}

void CanvasWidget::setMarkOpacity(float opacity)
{
    m_model.m_penColor.a = opacity;
}

void CanvasWidget::undoMark()
{
    m_model.undo();
}

void CanvasWidget::clearMarks()
{
    m_model.clear();
}

void CanvasWidget::mousePressEvent(QMouseEvent* event)
{
    // The overlay shows no picture: its marks map through a picture of its own size, fixed at
    // the first press so they keep their place however the page is resized later.
    if (m_model.m_pictureSize.isEmpty())
        m_model.m_pictureSize = size();
    const QPoint p = event->localPos().toPoint();
    m_model.mousePress(p.x(), p.y());
    QWidget::mousePressEvent(event);
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->localPos().toPoint();
    m_model.mouseMove(p.x(), p.y());
    QWidget::mouseMoveEvent(event);
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->localPos().toPoint();
    m_model.mouseRelease(p.x(), p.y());
    QWidget::mouseReleaseEvent(event);
}

void CanvasWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_model.resizeCanvas(width(), height());
    // A new surface starts empty: the marks are painted on it again.
    m_model.redrawMarks();
}
