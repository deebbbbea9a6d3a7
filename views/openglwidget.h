#pragma once

#include "baseopenglwidget.h"

#include "annotation/markmodel.h"

#include <QImage>
#include <QOpenGLShaderProgram>
#include <QVector>
#include <QVector2D>
#include <QVector3D>

#include <memory>

class QLabel;
class QOpenGLTexture;
class QTouchEvent;

// Shows one still picture through the view transform of its mark model, which also holds the
// marks drawn over it and takes every mouse and wheel input.
//
// The picture is kept and uploaded by paintGL, never outside it: the view's context is then the
// current one, and a view that gets a new context (moved into another window, first shown after
// a hidden grab) uploads it again there.
class OpenGLWidget : public BaseOpenGLWidget {
    Q_OBJECT
public:
    explicit OpenGLWidget(QWidget* parent = nullptr);
    ~OpenGLWidget() override;

    void setMouseMode(bool b);
    void setShapeType(int type);
    void setFillMode(bool fill);
    void setPenWidth(int width);
    void setMarkColor(float r, float g, float b);
    void setMarkOpacity(float a);
    void undoMark();
    void clearMarks();
    // Back to no pan, no zoom, no turn and no marks: a view reused for another picture.
    void resetView();

    // Reads the picture file at path off the GUI thread and shows it once read, or says on the
    // view why it cannot be shown. The newest request wins: an earlier file read later is dropped.
    void showPicture(const QString& path);
    // What the view says instead of a picture (reading, unreadable, too big); empty while it
    // shows one.
    QString notice() const;

    MarkModel& model() { return m_model; }
    const QImage& image() const { return m_image; }

public slots:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    // Shows the picture (kept until the next one); a null picture shows none.
    void setImage(QImage image);
    void initTextures();
    void initShaders();
    // A quarter turn of the picture alone; the marks stay where they are.
    void rotate();
    void onRotate() override;
    void handleValueChanged(float x, float y, float angle, float ratio) override;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleTouch(QTouchEvent* event);
    void endTwoFingerGesture();
    // Deletes the program and texture of the current context; it is about to go.
    void releaseGL();
    void setNotice(const QString& text);
    void placeNotice();

    QVector<QVector3D> m_vertices;
    QVector<QVector2D> m_texCoords;
    // Made anew by each initializeGL: a program cannot move to another context.
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    QOpenGLTexture* m_texture = nullptr;
    // The picture shown, kept so a new context can upload it again; a change waits for paintGL.
    QImage m_image;
    bool m_imageChanged = false;
    // Counts pictures asked for: a read finished after a newer request shows nothing.
    quint64 m_request = 0;
    // Over the picture, centred; hidden while a picture is shown.
    QLabel* m_notice = nullptr;
    MarkModel m_model;
};
