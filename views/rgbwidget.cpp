/*
 * Draws one packed RGB or RGBA frame over the whole widget with OpenGL, or the palette's window
 * colour when there is none. The slots only store a pointer, size, type and row alignment, then
 * schedule a repaint. paintGL uploads those pixels into its single texture each time it runs and
 * draws that texture on a full-window quad. Pixels handed in are not copied, so they must live
 * until the next frame; setImage and play keep the QImage that owns them in m_image. initializeGL
 * builds the buffer, program and texture that paintGL binds, so it must run before any frame is
 * drawn.
 */
#include "rgbwidget.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>
#include <QStringList>

namespace {

// The four corners run top-left, top-right, bottom-right, bottom-left, each matched with a texture
// coordinate; texture row 0, the first row of the data, lands at the top, so top-down rows show
// upright.
const float kQuad[] = {
    -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, // positions
    0.0f,  0.0f, 1.0f, 0.0f, 1.0f, 1.0f,  0.0f,  1.0f,  // texture coordinates
};

} // namespace

RgbWidget::RgbWidget(QWidget* parent) : QOpenGLWidget(parent)
{
    m_vertexSource = QStringList({"#version 330 \n", "attribute vec4 vertexIn;", "attribute vec2 textureIn;",
                                  "varying vec2 textureOut;", "void main(void)", "{", "  gl_Position = vertexIn;",
                                  "  textureOut = textureIn;", "}"})
                         .join("");
    m_fragmentSource = QStringList({"#version 330 \n", "varying vec2 textureOut;", "uniform sampler2D textureRgb;",
                                    "void main(void)", "{", "  gl_FragColor = texture(textureRgb, textureOut);", "}"})
                           .join("");
}

RgbWidget::~RgbWidget()
{
    // The buffer and texture belong to the widget's context, so that context must be current while
    // they are freed.
    makeCurrent();
    m_vbo.destroy();
    // The texture exists only once initializeGL has run.
    if (m_texture && context())
        glDeleteTextures(1, &m_texture);
    doneCurrent();
}

void RgbWidget::initializeGL()
{
    initializeOpenGLFunctions();
    glDisable(GL_DEPTH_TEST);
    m_vbo.destroy();
    m_vbo.create();
    m_vbo.bind();
    m_vbo.allocate(kQuad, sizeof(kQuad));

    m_program.removeAllShaders();
    m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, m_vertexSource);
    m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, m_fragmentSource);
    // The locations are bound before linking so that paintGL can address the attributes as 0 and
    // 1.
    m_program.bindAttributeLocation("vertexIn", 0);
    m_program.bindAttributeLocation("textureIn", 1);
    m_program.link();
    m_program.bind();

    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // There are no mipmaps, so the minifying filter must be one that needs none, or the texture
    // would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_samplerLocation = m_program.uniformLocation("textureRgb");
    m_program.release();
    clearToWindowColour();
}

void RgbWidget::resizeGL(int, int) {}

void RgbWidget::clearToWindowColour()
{
    const QColor c = palette().color(QPalette::Window);
    glClearColor(GLfloat(c.redF()), GLfloat(c.greenF()), GLfloat(c.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void RgbWidget::paintGL()
{
    qDebug() << "RgbWidget::paintGL() 1 ";
    if (m_width == 0 || m_height == 0 || !m_data) {
        clearToWindowColour();
        return;
    }
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    qDebug() << "RgbWidget::paintGL() 2 ";
    m_program.bind();
    m_vbo.bind();
    m_program.enableAttributeArray(0);
    m_program.enableAttributeArray(1);
    m_program.setAttributeBuffer(0, GL_FLOAT, 0, 2, 2 * sizeof(float));
    // Texture coordinates start after the eight position floats of kQuad.
    m_program.setAttributeBuffer(1, GL_FLOAT, 8 * sizeof(float), 2, 2 * sizeof(float));
    qDebug() << "RgbWidget::paintGL() 3 ";
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, m_rowAlignment);
    if (m_type == 2) {
        // The texture is re-specified on every paint, so a new size or type needs no other step;
        // type 2 reads 4 bytes a pixel, any other type reads 3.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_data);
    } else {
        qDebug() << "width = " << m_width << "    height = " << m_height << "   dataRGB = " << static_cast<void*>(m_data);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, m_width, m_height, 0, GL_RGB, GL_UNSIGNED_BYTE, m_data);
    }
    qDebug() << "RgbWidget::paintGL() 4 ";
    // Unit 0 is the one bound above.
    glUniform1i(m_samplerLocation, 0);
    glDrawArrays(GL_QUADS, 0, 4);
    m_program.disableAttributeArray(0);
    m_program.disableAttributeArray(1);
    m_vbo.release();
    m_program.release();
    qDebug() << "RgbWidget::paintGL() 5 ";

    if (auto* legacy = context()->versionFunctions<QOpenGLFunctions_1_1>()) {
        legacy->glLineWidth(3.8f);
        legacy->glColor3f(1.0f, 0.0f, 0.0f);
        legacy->glBegin(GL_LINES);
        legacy->glVertex3f(0.0f, 0.0f, 0.0f);
        legacy->glVertex3f(0.8f, 0.4f, 0.0f);
        legacy->glVertex3f(0.8f, 0.6f, 0.0f);
        legacy->glEnd();
    }
}

void RgbWidget::clear()
{
    resetFrame();
    update();
}

void RgbWidget::resetFrame()
{
    m_width = 0;
    m_height = 0;
    m_data = nullptr;
}

void RgbWidget::setFrameSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

void RgbWidget::updateTextures(quint8* dataRGB, int type)
{
    qDebug() << "RgbWidget::updateTextures ";
    m_data = dataRGB;
    m_type = type;
    update();
}

void RgbWidget::updateFrame(int width, int height, quint8* dataRGB, int type)
{
    qDebug() << "RgbWidget::updateFrame width = " << width << "    height = " << height;
    m_width = width;
    m_height = height;
    // Frames handed in are packed; setImage and play raise this to 4 after the call.
    m_rowAlignment = 1;
    updateTextures(dataRGB, type);
}

void RgbWidget::read() {}

void RgbWidget::setImage(QImage image)
{
    qDebug() << "RgbWidget::setImage ";
    if (image.format() != QImage::Format_RGB888) {
        qDebug() << " img.format() != QImage::Format_RGB888";
        image = image.convertToFormat(QImage::Format_RGB888);
    }
    // The view draws from these pixels until the next frame: it keeps the picture that owns them.
    m_image = image;
    updateFrame(m_image.width(), m_image.height(), m_image.bits(), 1);
    // This must come after updateFrame, which resets the alignment to 1; update() only schedules
    // the paint, so this value is in place when paintGL reads it. QImage rows are padded to 4
    // bytes: a 3-pixel RGB888 row takes 12 bytes, not 9.
    m_rowAlignment = 4;
}

void RgbWidget::play(QString fileName, int)
{
    QImage image(fileName);
    if (!image.isNull()) {
        if (image.format() != QImage::Format_RGBA8888)
            image = image.convertToFormat(QImage::Format_RGBA8888);
        m_image = image;
        updateFrame(m_image.width(), m_image.height(), m_image.bits(), 2);
        m_rowAlignment = 4;
    }
    // This is emitted whether or not the file loaded; the frame rate is not used.
    emit playFinsh();
}

void RgbWidget::stop() {}
