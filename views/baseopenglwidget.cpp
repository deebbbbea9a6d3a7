#include "baseopenglwidget.h"

BaseOpenGLWidget::BaseOpenGLWidget(QWidget* parent)
    : QOpenGLWidget(parent)
    , QOpenGLFunctions()
{
}

LinkedView* linkedView(QWidget* widget)
{
    return dynamic_cast<LinkedView*>(widget);
}
