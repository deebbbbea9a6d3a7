// The live view's marks, kept in frame coordinates so that they follow the picture.
#include "yuvwidget.h"

void YuvWidget::refreshMarks()
{
    getAllShapePoints();
}

void YuvWidget::getAllShapePoints() {}
void YuvWidget::clearShapes() {}
void YuvWidget::undoShape() {}
void YuvWidget::updateCanvas() {}
void YuvWidget::clearCanvas() {}
void YuvWidget::setCanvasMouseMode(int) {}
void YuvWidget::hideCursors() {}
void YuvWidget::hideEraserCursor(QPoint) {}
void YuvWidget::onMousePress(QPoint pt)
{
    m_buttonDown = true;
    m_current = nullptr;
    m_lastPoint = pt;
}
void YuvWidget::drawMove(QPoint pt)
{
    m_lastPoint = pt;
}
void YuvWidget::drawRelease(QPoint) {}
void YuvWidget::drawNew() {}
void YuvWidget::setMarkType(int type) { m_marktype = type; }
void YuvWidget::setFillMode(bool) {}
