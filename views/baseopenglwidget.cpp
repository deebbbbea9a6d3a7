/*
 * Sends changes reported by a mark model out through valueChanged, and finds a widget's
 * linked-view side.
 */
#include "baseopenglwidget.h"

BaseOpenGLWidget::BaseOpenGLWidget(QWidget* parent)
    : QOpenGLWidget(parent)
    , QOpenGLFunctions()
{
}

void BaseOpenGLWidget::reportViewChange(float x, float y, float angle, float ratio)
{
    emit valueChanged(x, y, angle, ratio);
}

LinkedView* linkedView(QWidget* widget)
{
    return dynamic_cast<LinkedView*>(widget);
}
