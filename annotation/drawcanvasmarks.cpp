// The mark model's full repaint. Built together with markmodel.cpp, which it needs.
#include "drawcanvaswidget.h"

#include "markmodel.h"

void DrawCanvasWidget::renderMarks(QPaintDevice* device)
{
    MarkModel* model = m_model;
    if (!model)
        return;
    renderShapeList(device, model->m_shapes, model->m_transform.ratio,
                    [model](const QPointF& p) { return model->mapToWidget(p); });
}

void DrawCanvasWidget::redrawAllMarks()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pixmap.isNull())
        return;
    fillTransparent();
    renderMarks(&m_pixmap);
    m_blank = false;
}
