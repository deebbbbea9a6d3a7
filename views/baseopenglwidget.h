#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

// Common base of the live and the still picture views: a view reports a change of its pan,
// rotation and zoom through valueChanged, and applies one reported by a linked view.
class BaseOpenGLWidget : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit BaseOpenGLWidget(QWidget* parent = nullptr);

    // While false the view reports none of its changes; the compare page links views by setting it.
    bool m_sync = false;

public slots:
    // A quarter turn clockwise on screen (+90 degrees).
    virtual void onRotate() = 0;
    // Applies a change reported by a linked view: pan to add, degrees to add, zoom factor to
    // multiply (exactly 1.0 or 0.0 leave the zoom alone).
    virtual void handleValueChanged(float x, float y, float angle, float ratio) = 0;

signals:
    // Carries a change (a delta), never absolute values; same meaning as handleValueChanged.
    void valueChanged(float x, float y, float angle, float ratio);
};
