/*
 * Shows one picture stretched over the whole widget as a textured quad, zoomed by the mouse wheel.
 * initializeGL makes an empty texture and the shader program. setImage and setBufferData act only
 * once that texture exists, and both go through upload, which replaces the texture in the view's
 * context and asks for a repaint. paintGL draws the current texture and then swaps it for an empty
 * one, so each uploaded picture is drawn by one paint.
 */
#include "myglwidget.h"

#include "picturetexture.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QOpenGLShader>
#include <QOpenGLTexture>
#include <QWheelEvent>

MyGLWidget::MyGLWidget(QWidget* parent) : QOpenGLWidget(parent) {}

MyGLWidget::~MyGLWidget()
{
    // The texture belongs to this view's context, so that context is made current for the delete.
    makeCurrent();
    delete m_texture;
    m_texture = nullptr;
    doneCurrent();
}

void MyGLWidget::initializeGL()
{
    qDebug() << "MyGLWidget::initializeGL()";
    initializeOpenGLFunctions();
    qDebug() << "initializeOpenGLFunctions()";
    initTextures();
    initShaders();
    qDebug() << "MyGLWidget::initializeGL()    end";
}

void MyGLWidget::initTextures()
{
    delete m_texture;
    m_texture = makeEmptyTexture();
}

void MyGLWidget::initShaders()
{
    // The corners are in strip order: bottom-left, bottom-right, top-left, top-right. Texture
    // coordinate t=0 goes to the top edge.
    m_vertices = {QVector3D(-1, -1, 1), QVector3D(1, -1, 1), QVector3D(-1, 1, 1), QVector3D(1, 1, 1)};
    m_texCoords = {QVector2D(0, 1), QVector2D(1, 1), QVector2D(0, 0), QVector2D(1, 0)};

    auto* vshader = new QOpenGLShader(QOpenGLShader::Vertex, this);
    vshader->compileSourceCode("attribute vec4 vertex;\nattribute vec2 texCoord;\nvarying vec2 texc;\n"
                               "uniform mat4 transform;\nvoid main(void)\n{\n    gl_Position = transform*vertex;\n"
                               "    texc = texCoord;\n}\n");
    auto* fshader = new QOpenGLShader(QOpenGLShader::Fragment, this);
    fshader->compileSourceCode("uniform sampler2D texture;\nvarying vec2 texc;\nvoid main(void)\n{\n"
                               "    gl_FragColor = texture2D(texture,texc);\n}\n");
    m_program.removeAllShaders();
    m_program.addShader(vshader);
    m_program.addShader(fshader);
    // These are bound before the link so the locations are 0 and 1, the indexes paintGL enables
    // and fills.
    m_program.bindAttributeLocation("vertex", 0);
    m_program.bindAttributeLocation("texCoord", 1);
    // A program that fails to link or bind closes the widget.
    if (!m_program.link())
        close();
    if (!m_program.bind())
        close();
}

void MyGLWidget::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
}

void MyGLWidget::paintGL()
{
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_program.bind();
    m_program.enableAttributeArray(0);
    m_program.enableAttributeArray(1);
    m_program.setAttributeArray(0, m_vertices.constData());
    m_program.setAttributeArray(1, m_texCoords.constData());
    m_program.setUniformValue("texture", 0);
    glActiveTexture(GL_TEXTURE0);
    if (m_texture)
        m_texture->bind();
    m_matrix.setToIdentity();
    m_matrix.translate(0, 0, 0);
    m_matrix.rotate(0, 0, 0, 1);
    // x and y only: the corners lie at depth 1, and a zoom above 1 would push them out of view.
    m_matrix.scale(m_ratio, m_ratio);
    qDebug() << "afsafda  matrix = " << m_matrix;
    m_program.setUniformValue("transform", m_matrix);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_program.disableAttributeArray(0);
    m_program.disableAttributeArray(1);
    if (m_texture) {
        m_texture->release();
        // A picture is drawn once.
        initTextures();
    }
}

void MyGLWidget::wheelEvent(QWheelEvent* event)
{
    qDebug() << "\n MyGLWidget::wheelEvent \n";
    // Any step that is not upward zooms out, including a zero y from a purely horizontal scroll.
    // From 1.0, one step up gives 1.2 and one step down about 0.833.
    if (event->angleDelta().y() < 1)
        m_ratio /= 1.2f;
    else
        m_ratio *= 1.2f;
    qDebug() << "\n\n ratio = " << m_ratio;
}

void MyGLWidget::upload(const QImage& picture)
{
    // Textures belong to this view's context: it must be current while one is made.
    makeCurrent();
    delete m_texture;
    m_texture = makePictureTexture(picture);
    doneCurrent();
    update();
}

void MyGLWidget::setImage(QImage image)
{
    // Before initializeGL there is no texture, so a picture given then is dropped, not kept for
    // later.
    if (image.isNull() || !m_texture)
        return;
    upload(image);
}

void MyGLWidget::setBufferData(BYTE* data, int w, int h, int size)
{
    if (!m_texture)
        return;
    QElapsedTimer timer;
    timer.start();
    const QImage frame = wrapBgrFrame(data, w, h, size);
    // A frame that cannot be wrapped is dropped, and the texture stays as it was.
    if (frame.isNull())
        return;
    qDebug() << "load elapsed time = " << timer.elapsed();
    upload(frame.mirrored(false, true));
}

QImage MyGLWidget::convertToImage(const BYTE* data, int w, int h)
{
    if (!data || w <= 0 || h <= 0)
        return QImage();
    QByteArray file;
    // The pixels pass through a bitmap file built in memory, so Qt's BMP reader turns them into an
    // image.
    writeBitmapFile(file, data, w, h);
    return QImage::fromData(file, "BMP");
}
