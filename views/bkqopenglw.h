#pragma once

#include <QByteArray>
#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>
#include <QPointF>

class QOpenGLTexture;

typedef unsigned char BYTE;

// A picture on a textured quad drawn through vertex and element buffers and the resource
// shaders; the left button drags it, the wheel zooms it. In draw mode 2 a picture is drawn once:
// a later repaint without a new picture draws the quad with an empty texture.
class BKQOpenglW : public QOpenGLWidget, public QOpenGLExtraFunctions {
    Q_OBJECT
public:
    explicit BKQOpenglW(QWidget* parent = nullptr);
    ~BKQOpenglW() override;

    void setDrawMode(int mode);
    void setWireframe(bool on);
    // A frame of packed 24-bit pixels as a picture, through an in-memory bitmap file. The buffer
    // follows the frame size.
    QImage convertToImage(const BYTE* data, int w, int h);

    float scale() const { return m_scale; }
    QPointF offset() const { return QPointF(m_x, m_y); }

public slots:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void setImage(QImage image);
    // Refuses a buffer smaller than w x h x 3 bytes.
    void setBufferData(BYTE* data, int w, int h, int size);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void upload(const QImage& picture);

    QOpenGLShaderProgram m_program;
    QOpenGLVertexArrayObject m_vao;
    QOpenGLBuffer m_vbo{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_ebo{QOpenGLBuffer::IndexBuffer};
    QOpenGLTexture* m_texture = nullptr;
    float m_scale = 1.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
    bool m_dragging = false;
    QPoint m_lastPos;
    int m_drawMode = 2;
    QByteArray m_bitmap;
};
