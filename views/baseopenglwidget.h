#pragma once

#include "linkedview.h"

#include "annotation/markview.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

// Common base of the GL picture views: a view reports a change of its pan, rotation and zoom
// through valueChanged, and applies one reported by a linked view.
class BaseOpenGLWidget : public QOpenGLWidget, protected QOpenGLFunctions, public LinkedView, public MarkView {
    Q_OBJECT
public:
    explicit BaseOpenGLWidget(QWidget* parent = nullptr);

    // A mark model on this view reports its pointer pans and zooms as this view's own.
    void reportViewChange(float x, float y, float angle, float ratio) override;

public slots:
    // A quarter turn clockwise on screen (+90 degrees).
    void onRotate() override = 0;
    // Applies a change reported by a linked view: pan to add, degrees to add, zoom factor to
    // multiply (exactly 1.0 or 0.0 leave the zoom alone).
    void handleValueChanged(float x, float y, float angle, float ratio) override = 0;

signals:
    // Carries a change (a delta), never absolute values; same meaning as handleValueChanged.
    void valueChanged(float x, float y, float angle, float ratio);
};
