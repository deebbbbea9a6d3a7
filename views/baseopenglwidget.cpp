#include "baseopenglwidget.h"

BaseOpenGLWidget::BaseOpenGLWidget(QWidget* parent)
    : QOpenGLWidget(parent)
    , QOpenGLFunctions()
{
}
