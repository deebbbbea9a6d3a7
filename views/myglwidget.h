#pragma once

#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QVector>
#include <QVector2D>
#include <QVector3D>

class QOpenGLTexture;

typedef unsigned char BYTE;

// The still-picture view's drawing without marks: one picture on the whole widget, zoomed by the
// wheel. A picture is drawn once; a later repaint draws an empty texture.
class MyGLWidget : public QOpenGLWidget, public QOpenGLFunctions {
    Q_OBJECT
public:
    explicit MyGLWidget(QWidget* parent = nullptr);
    ~MyGLWidget() override;

    float ratio() const { return m_ratio; }
    // A frame of packed 24-bit pixels as a picture, through an in-memory bitmap file.
    static QImage convertToImage(const BYTE* data, int w, int h);

public slots:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void setImage(QImage image);
    void initTextures();
    void initShaders();
    // A camera frame (rows bottom-up), shown upright; refuses a buffer smaller than w x h x 3.
    void setBufferData(BYTE* data, int w, int h, int size);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void upload(const QImage& picture);

    float m_ratio = 1.0f;
    QVector<QVector3D> m_vertices;
    QVector<QVector2D> m_texCoords;
    QOpenGLShaderProgram m_program;
    QOpenGLTexture* m_texture = nullptr;
    QMatrix4x4 m_matrix;
    QImage m_image;
    int m_count = 0;
};
