/*
 * Shows a picture on a textured quad. setImage and setBufferData make the context current, upload
 * the picture into m_texture and request a repaint. paintGL draws it with pan and zoom in the
 * transform uniform, and in mode 2 then swaps it for an empty texture. initializeGL can run again
 * on a new context, so it destroys each GL object before making it. Drag and wheel only change
 * m_x, m_y and m_scale for the next paint.
 */
#include "bkqopenglw.h"

#include "picturetexture.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QOpenGLFunctions_1_1>
#include <QOpenGLTexture>
#include <QWheelEvent>

BKQOpenglW::BKQOpenglW(QWidget* parent) : QOpenGLWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

BKQOpenglW::~BKQOpenglW()
{
    // The buffers, VAO and texture belong to the GL context, so it must be current while they are
    // released.
    makeCurrent();
    m_vao.destroy();
    m_vbo.destroy();
    m_ebo.destroy();
    delete m_texture;
    m_texture = nullptr;
    doneCurrent();
}

void BKQOpenglW::initializeGL()
{
    initializeOpenGLFunctions();
    // A new context (the widget moved to another window) needs everything made again.
    m_program.removeAllShaders();
    m_program.addShaderFromSourceFile(QOpenGLShader::Vertex, ":/Assets/Shaders/default.vert");
    m_program.addShaderFromSourceFile(QOpenGLShader::Fragment, ":/Assets/Shaders/default.frag");
    m_program.link();

    // Each vertex is eight floats: position xyz, a colour rgb and texture st, split below at
    // offsets 0, 3 and 6 with a 32-byte stride.
    static const float vertices[] = {
        1.0f,  1.0f,  0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f,
        1.0f,  -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f,
        -1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
        -1.0f, 1.0f,  0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f,
    };
    // Triangles 0-1-3 and 1-2-3 cover the quad, sharing the diagonal from vertex 1 to 3.
    static const unsigned int indices[] = {0, 1, 3, 1, 2, 3};

    m_vao.destroy();
    m_vao.create();
    // While the binder holds m_vao, the index buffer binding and attribute layout set below are
    // recorded in it, so paintGL only binds the VAO.
    QOpenGLVertexArrayObject::Binder binder(&m_vao);
    m_vbo.destroy();
    m_vbo.create();
    m_vbo.setUsagePattern(QOpenGLBuffer::StaticDraw);
    m_vbo.bind();
    m_vbo.allocate(vertices, sizeof(vertices));
    m_ebo.destroy();
    m_ebo.create();
    m_ebo.setUsagePattern(QOpenGLBuffer::StaticDraw);
    m_ebo.bind();
    m_ebo.allocate(indices, sizeof(indices));
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(2);

    glEnable(GL_TEXTURE_2D);
    delete m_texture;
    m_texture = makeEmptyTexture();

    m_program.bind();
    m_program.setUniformValue("texture1", 0);
    m_program.setUniformValue("transform", QMatrix4x4());
    m_program.release();
}

void BKQOpenglW::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
}

void BKQOpenglW::paintGL()
{
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Vertices are scaled first, then offset: with m_scale 1.2 and m_x 0.5, corner (1, 1) lands at
    // (1.7, 1.2).
    QMatrix4x4 matrix;
    matrix.translate(m_x, m_y, 0.0f);
    matrix.rotate(0.0f, 0.0f, 0.0f, 1.0f);
    matrix.scale(m_scale);
    qDebug() << "BKQOpenglW::paintGL()";
    m_program.bind();
    QOpenGLVertexArrayObject::Binder binder(&m_vao);
    if (m_drawMode == 1) {
        // Mode 1 draws just the first three vertices as one triangle, binding no texture and
        // setting no transform.
        glDrawArrays(GL_TRIANGLES, 0, 3);
    } else if (m_drawMode == 2 && m_texture) {
        glActiveTexture(GL_TEXTURE0);
        m_texture->bind();
        m_program.setUniformValue("transform", matrix);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        m_texture->release();
        // A picture is drawn once.
        delete m_texture;
        m_texture = makeEmptyTexture();
    }
    m_program.release();
    qDebug() << "draw finished";
}

void BKQOpenglW::upload(const QImage& picture)
{
    // Runs with the context current; freeing the old texture first keeps at most one held.
    delete m_texture;
    m_texture = makePictureTexture(picture);
}

void BKQOpenglW::setImage(QImage image)
{
    qDebug() << "BKQOpenglW::setImage image.size() = " << image.size();
    // Before initializeGL there is no context and the image is dropped, not kept for later.
    if (image.isNull() || !context())
        return;
    makeCurrent();
    upload(image);
    doneCurrent();
    update();
}

void BKQOpenglW::setBufferData(BYTE* data, int w, int h, int size)
{
    qDebug() << "BKQOpenglW::setBufferData w = " << w << "    h = " << h;
    QElapsedTimer timer;
    timer.start();
    const QImage frame = wrapBgrFrame(data, w, h, size);
    if (frame.isNull() || !context())
        return;
    qDebug() << "load elapsed time = " << timer.elapsed();
    makeCurrent();
    upload(frame);
    doneCurrent();
    update();
}

void BKQOpenglW::setDrawMode(int mode)
{
    m_drawMode = mode;
    update();
}

void BKQOpenglW::setWireframe(bool on)
{
    if (!context())
        return;
    // Polygon mode is context state, so it holds for every later paint until set again.
    makeCurrent();
    // Desktop GL only: the function table of OpenGL ES has no polygon mode.
    if (auto* legacy = context()->versionFunctions<QOpenGLFunctions_1_1>())
        legacy->glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
    doneCurrent();
    update();
}

QImage BKQOpenglW::convertToImage(const BYTE* data, int w, int h)
{
    if (!data || w <= 0 || h <= 0)
        return QImage();
    // m_bitmap is reused on each call as the bitmap file that QImage then decodes as BMP.
    writeBitmapFile(m_bitmap, data, w, h);
    return QImage::fromData(m_bitmap, "BMP");
}

void BKQOpenglW::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_lastPos = event->pos();
    }
}

void BKQOpenglW::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void BKQOpenglW::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPoint d = event->pos() - m_lastPos;
    m_lastPos = event->pos();
    m_x += d.x() / 100.0f;
    // Widget y grows downward and GL y upward: a drag 50 px right and 20 px down adds 0.5 to m_x
    // and takes 0.2 from m_y.
    m_y -= d.y() / 100.0f;
}

void BKQOpenglW::wheelEvent(QWheelEvent* event)
{
    const float distance = event->angleDelta().y() / 100.0f;
    // A notch of 120 gives distance 1.2: up multiplies by 1.2, down or a zero delta divides, so
    // 1.0 becomes 1.2 or about 0.83.
    m_scale = distance > 0 ? m_scale * 1.2f : m_scale / 1.2f;
    qDebug() << "BKQOpenglW::wheelEvent distance = " << distance;
}
