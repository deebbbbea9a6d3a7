/*
 * Draws an NV12 frame as a full-widget quad and turns YUV into RGB in the fragment shader. The
 * frame is held only as pointers to its two planes plus their sizes and line sizes, and paintGL
 * uploads both planes on every paint, so the caller's data must stay valid until painted. play
 * reads a raw NV12 file into its own buffer, one frame per timer tick, and hands it to
 * updateFrame. stop, or the end of the file, halts the timer and emits playFinsh.
 */
#include "nv12widget.h"

#include <QDebug>
#include <QStringList>

namespace {

// Four corners as x,y pairs, then their four texture coordinates, read at offsets 0 and 8 floats.
// The top-left corner (-1,1) takes (0,0), so a plane's first row shows at the top.
const float kQuad[] = {
    -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, // positions
    0.0f,  0.0f, 1.0f, 0.0f, 1.0f, 1.0f,  0.0f,  1.0f,  // texture coordinates
};

// These apply to whichever texture is bound. With no mipmaps, a GL_LINEAR minification filter
// keeps the texture complete, because GL's default filter needs mip levels.
void setPlaneParameters(QOpenGLFunctions* gl)
{
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

Nv12Widget::Nv12Widget(QWidget* parent) : QOpenGLWidget(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &Nv12Widget::read);
}

Nv12Widget::~Nv12Widget()
{
    makeCurrent();
    m_vbo.destroy();
    if (context()) {
        if (m_textureY)
            glDeleteTextures(1, &m_textureY);
        if (m_textureUV)
            glDeleteTextures(1, &m_textureUV);
    }
    doneCurrent();
}

void Nv12Widget::initializeGL()
{
    initializeOpenGLFunctions();
    glDisable(GL_DEPTH_TEST);
    m_vbo.destroy();
    m_vbo.create();
    m_vbo.bind();
    m_vbo.allocate(kQuad, sizeof(kQuad));
    m_vbo.release();

    const QString vertex = QStringList({"attribute vec4 vertexIn;", "attribute vec4 textureIn;",
                                        "varying vec4 textureOut;", "void main(void)", "{",
                                        "  gl_Position = vertexIn;", "  textureOut = textureIn;", "}"})
                               .join("");
    // Y is read from the red channel of the Y plane; U and V from the red and green of the UV
    // plane, each less 0.5. The matrix is column-major, so R = Y + 1.4075 V, G = Y - 0.3455 U -
    // 0.7169 V and B = Y + 1.779 U.
    const QString fragment = QStringList({"varying mediump vec4 textureOut;", "uniform sampler2D textureY;",
                                          "uniform sampler2D textureUV;", "void main(void)", "{", "  vec3 yuv;",
                                          "  vec3 rgb;", "  yuv.r = texture2D(textureY, textureOut.st).r;",
                                          "  yuv.g = texture2D(textureUV, textureOut.st).r - 0.5;",
                                          "  yuv.b = texture2D(textureUV, textureOut.st).g - 0.5;",
                                          "  rgb = mat3(1.0, 1.0, 1.0, 0.0, -0.3455, 1.779, 1.4075, -0.7169, 0.0) * yuv;",
                                          "  gl_FragColor = vec4(rgb, 1.0);", "}"})
                                 .join("");
    m_program.removeAllShaders();
    m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex);
    m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment);
    m_program.link();
    m_program.bind();
    m_program.release();

    glGenTextures(1, &m_textureY);
    glGenTextures(1, &m_textureUV);
    clearToWindowColour();
}

void Nv12Widget::clearToWindowColour()
{
    const QColor c = palette().color(QPalette::Window);
    glClearColor(GLfloat(c.redF()), GLfloat(c.greenF()), GLfloat(c.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void Nv12Widget::paintGL()
{
    const Frame& f = m_frame;
    // With no size or a missing plane, the widget shows the window colour, as after clear or stop.
    if (!f.width || !f.height || !f.y || !f.uv) {
        clearToWindowColour();
        return;
    }
    m_program.bind();
    // The samplers are set before the draw, so the first frame has its colours too.
    m_program.setUniformValue("textureY", 1);
    // Y is on unit 1 and UV on unit 0, matching the glActiveTexture calls below.
    m_program.setUniformValue("textureUV", 0);
    m_vbo.bind();
    const int vertexIn = m_program.attributeLocation("vertexIn");
    const int textureIn = m_program.attributeLocation("textureIn");
    m_program.enableAttributeArray(vertexIn);
    m_program.enableAttributeArray(textureIn);
    m_program.setAttributeBuffer(vertexIn, GL_FLOAT, 0, 2, 2 * sizeof(float));
    m_program.setAttributeBuffer(textureIn, GL_FLOAT, 8 * sizeof(float), 2, 2 * sizeof(float));

    // Rows of any width: the planes are read by their line sizes, not padded to 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, m_textureY);
    // The Y plane has one byte per pixel, so its line size in bytes is also its row length in
    // pixels.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(f.linesizeY));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, f.width, f.height, 0, GL_RED, GL_UNSIGNED_BYTE, f.y);
    setPlaneParameters(this);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_textureUV);
    // Each UV pixel is two bytes, so the row length in pixels is half the line size. The plane is
    // half the frame in each direction: 1920x1080 gives a 960x540 texture.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(f.linesizeUV / 2));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG, f.width / 2, f.height / 2, 0, GL_RG, GL_UNSIGNED_BYTE, f.uv);
    setPlaneParameters(this);
    // This is set back to 0 so later uploads in this context read rows packed to their width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

    glDrawArrays(GL_QUADS, 0, 4);
    m_program.disableAttributeArray(vertexIn);
    m_program.disableAttributeArray(textureIn);
    m_vbo.release();
    m_program.release();
}

void Nv12Widget::resetFrame()
{
    m_frame = Frame();
}

void Nv12Widget::clear()
{
    resetFrame();
    update();
}

void Nv12Widget::setFrameSize(int width, int height)
{
    m_frame.width = width;
    m_frame.height = height;
}

void Nv12Widget::updateTextures(quint8* dataY, quint8* dataUV, uint linesizeY, uint linesizeUV)
{
    m_frame.y = dataY;
    m_frame.uv = dataUV;
    m_frame.linesizeY = linesizeY;
    m_frame.linesizeUV = linesizeUV;
    update();
}

void Nv12Widget::updateFrame(int width, int height, quint8* dataY, quint8* dataUV, uint linesizeY, uint linesizeUV)
{
    m_frame.width = width;
    m_frame.height = height;
    updateTextures(dataY, dataUV, linesizeY, linesizeUV);
}

void Nv12Widget::play(QString fileName, int frameRate)
{
    if (frameRate <= 0 || m_frame.width <= 0 || m_frame.height <= 0)
        return;
    if (m_timer.isActive())
        m_timer.stop();
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::ReadOnly))
        return;
    m_playWidth = m_frame.width;
    m_playHeight = m_frame.height;
    // One NV12 frame is w x h bytes of Y plus half that again of UV: 640x480 gives 460800 bytes.
    m_buffer.assign(size_t(m_playWidth) * m_playHeight * 3 / 2, 0);
    // A rate of 25 gives a 40 ms interval. Above 1000 the integer division gives 0, and the timer
    // then fires whenever the event loop is idle.
    m_timer.start(1000 / frameRate);
}

void Nv12Widget::read()
{
    const qint64 got = m_file.read(reinterpret_cast<char*>(m_buffer.data()), qint64(m_buffer.size()));
    // End of file or a read error stops playing. A short last read still shows, with the rest of
    // the buffer left from the frame before.
    if (got <= 0) {
        m_timer.stop();
        emit playFinsh();
        return;
    }
    // The frame shown is the one just read, at the size the buffer was made for.
    const int w = m_playWidth;
    const int h = m_playHeight;
    // UV starts right after the w x h bytes of Y. With no padding, both line sizes equal the
    // width.
    updateFrame(w, h, m_buffer.data(), m_buffer.data() + size_t(w) * h, uint(w), uint(w));
}

void Nv12Widget::stop()
{
    if (m_timer.isActive())
        m_timer.stop();
    if (m_file.isOpen())
        m_file.close();
    resetFrame();
    update();
    // This is emitted even when nothing was playing.
    emit playFinsh();
}
