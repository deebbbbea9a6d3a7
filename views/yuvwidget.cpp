#include "yuvwidget.h"

#include "rgbconvert.h"
#include "yuvconvert.h"

#include "geometry/livemapping.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <cstring>

namespace {

// Triangle-strip corners of the picture quad and their texture coordinates: texture row 0, the
// top of the picture, lies at the top of the view.
const GLfloat kVertices[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat kTexCoords[] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

const char* const kVersionLine = "#version 330 core \n";

} // namespace

// The GL path's painter: fills the view under the canvas and hands its three GL steps to the
// view. The pointer's events go through it to the view.
class YuvGlSurface : public QOpenGLWidget {
public:
    explicit YuvGlSurface(YuvWidget* view)
        : QOpenGLWidget(view)
        , m_view(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // paintGL clears the whole view itself: Qt's own clear of colour, depth and stencil
        // before each paint would be a second full-view pass for nothing.
        setUpdateBehavior(QOpenGLWidget::PartialUpdate);
        connect(this, &QOpenGLWidget::frameSwapped, view, &YuvWidget::frameSwapped);
    }

protected:
    void initializeGL() override { m_view->initializeGL(); }
    void resizeGL(int w, int h) override { m_view->resizeGL(w, h); }
    void paintGL() override { m_view->paintGL(); }

private:
    YuvWidget* m_view;
};

YuvWidget::YuvWidget(QWidget* parent)
    : YuvWidget(livepath::chosen(), parent)
{
}

YuvWidget::YuvWidget(livepath::Path path, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
{
    m_vertexSource = QString(kVersionLine) + "attribute vec4 vertexIn;" + "attribute vec2 textureIn;"
        + "varying vec2 textureOut;" + "uniform mat4 transform;" + "void main(void)" + "{"
        + "  gl_Position = transform*vertexIn;" + "  textureOut = textureIn;" + "}";
    // The planes hold BT.601 limited range (Y 16-235, chroma 16-240 about 128): widened back to
    // full range, so white paper shows 255 and black print 0.
    m_fragmentSource = QString(kVersionLine) + "varying mediump vec2 textureOut;" + "uniform sampler2D textureY;"
        + "uniform sampler2D textureU;" + "uniform sampler2D textureV;" + "void main(void)" + "{" + "  vec3 yuv;"
        + "  vec3 rgb;" + "  yuv.r = (texture2D(textureY, textureOut).r - 16.0 / 255.0) * (255.0 / 219.0);"
        + "  yuv.g = (texture2D(textureU, textureOut).r - 128.0 / 255.0) * (255.0 / 224.0);"
        + "  yuv.b = (texture2D(textureV, textureOut).r - 128.0 / 255.0) * (255.0 / 224.0);"
        + "  rgb = mat3(1.0, 1.0, 1.0, 0.0, -0.344136, 1.772, 1.402, -0.714136, 0.0) * yuv;"
        + "  gl_FragColor = vec4(rgb, 1.0);" + "}";
    m_markVertexSource = QString(kVersionLine) + "layout (location = 0) in vec3 aPos;"
        + "layout (location = 1) in vec2 aTexCoords;" + "attribute vec4 vertexIn;" + "attribute vec2 textureIn;"
        + "varying vec2 textureOut;" + "uniform mat4 transform;" + "void main(void)" + "{"
        + "  gl_Position = transform * vertexIn;" + "  textureOut = textureIn;" + "}";
    m_markFragmentSource = QString(kVersionLine) + "out vec4 FragColor;" + "uniform vec4 ourColor;"
        + "void main(void)" + "{" + "  FragColor = ourColor;" + "}";

    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_MouseTracking);
    // Either painter covers the whole view: nothing under it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (m_path == livepath::Path::Gl) {
        // Made before the canvas, so the canvas lies over it.
        m_surface = new YuvGlSurface(this);
        m_surface->setGeometry(rect());
    }
    initAll();
    connect(&m_playTimer, SIGNAL(timeout()), this, SLOT(read()));
    connect(this, SIGNAL(mousemove(QPoint)), this, SLOT(onMouseMove(QPoint)));
    connect(this, SIGNAL(dodraw()), this, SLOT(drawNew()));
}

YuvWidget::~YuvWidget()
{
    // The painter thread uses the canvas and the shapes' strokes: it must have ended before
    // either goes.
    m_worker.stop();
    m_worker.wait();
    releaseShapes();
    if (QOpenGLContext* gl = context()) {
        // The GL child deletes the context after this view part is gone: its signal must not
        // reach releaseGL then.
        disconnect(gl, nullptr, this, nullptr);
        releaseGL();
    }
    // Before this view part goes: the child calls into it.
    delete m_surface;
    m_surface = nullptr;
    m_playTimer.stop();
}

// ---------------------------------------------------------------------------------------------
// Frame road

bool YuvWidget::convertFrame(const quint8* source, int width, int height, quint8* destination, int& size) const
{
    if (size > 0)
        std::memset(destination, 0, size_t(size));
    yuvconvert::convert(source, width, height, m_gray.load(std::memory_order_relaxed), destination);
    size = int(yuvconvert::frameBytes(width, height));
    return true;
}

void YuvWidget::updateVideoData(quint8* data, int w, int h)
{
    pushFrame(data, w, h);
}

void YuvWidget::pushFrame(const quint8* data, int w, int h)
{
    if (!data || w <= 0 || h <= 0)
        return;
    {
        std::lock_guard<std::mutex> produce(m_produceLock);
        RasterPlan plan;
        if (m_path == livepath::Path::Raster) {
            std::lock_guard<std::mutex> lock(m_planLock);
            plan = m_plan;
            // Frozen: kept whole, to be zoomed into.
            if (m_held.load())
                plan.half = plan.scaled = false;
        }
        const bool half = plan.half && !plan.scaled && w % 2 == 0 && h % 2 == 0;
        qsizetype bytes =
            m_path == livepath::Path::Raster ? rgbconvert::frameBytes(w, h) : yuvconvert::frameBytes(w, h);
        if (plan.scaled)
            bytes = qMax(bytes, rgbconvert::frameBytes(plan.sampling.width, plan.sampling.height));
        if (m_back.width != w || m_back.height != h || !m_back.data || m_back.capacity < bytes) {
            m_back.data.reset(); // the old contents are gone; do not hold both at once
            m_back.data.reset(new quint8[size_t(bytes)]);
            m_back.width = w;
            m_back.height = h;
            m_back.capacity = bytes;
            m_allocatedBytes.store(bytes);
            m_allocations.fetch_add(1);
        }
        if (m_path == livepath::Path::Raster) {
            const bool gray = m_gray.load(std::memory_order_relaxed);
            m_back.turn = plan.turn;
            m_back.half = plan.scaled ? plan.half : half;
            m_back.scaled = plan.scaled;
            m_back.sampling = plan.sampling;
            if (plan.scaled)
                rgbconvert::convertScaled(data, w, h, gray, plan.half, plan.sampling, plan.turn, m_back.data.get());
            else if (half)
                rgbconvert::convertHalf(data, w, h, gray, plan.turn, m_back.data.get());
            else
                rgbconvert::convertTurned(data, w, h, gray, plan.turn, m_back.data.get());
        } else {
            int size = 0;
            convertFrame(data, w, h, m_back.data.get(), size);
        }
        const bool full = !m_back.reduced();
        {
            std::lock_guard<std::mutex> swap(m_swapLock);
            std::swap(m_back, m_pending);
            m_pendingNew = true;
        }
        if (full)
            m_detailWanted.store(false);
    }
    // One request at a time: a frame arriving while one is on its way only replaces the
    // pending picture. The view is the context object, so Qt drops the call if it goes first.
    if (!m_repaintPending.exchange(true)) {
        m_repaintRequests.fetch_add(1);
        QMetaObject::invokeMethod(this, "presentPendingFrame", Qt::QueuedConnection);
    }
}

void YuvWidget::presentPendingFrame()
{
    // Cleared before taking, so a frame published after the take posts a request of its own.
    m_repaintPending.store(false);
    // The blackboard hides the picture, and a page over the view hides all of it: a new frame
    // changes nothing on screen. The frame is still taken, so turning the blackboard off or
    // uncovering the view (each repaints) shows the newest one.
    if (takePendingFrame() && !m_hideVideo && !m_covered)
        updateFrameArea();
}

void YuvWidget::setHeld(bool held)
{
    m_held.store(held);
    if (!held || m_path != livepath::Path::Raster) {
        m_detailWanted.store(false);
        return;
    }
    bool reduced = m_front.reduced();
    {
        std::lock_guard<std::mutex> lock(m_planLock);
        reduced = reduced || m_plan.half || m_plan.scaled;
    }
    {
        std::lock_guard<std::mutex> swap(m_swapLock);
        reduced = reduced || (m_pendingNew && m_pending.reduced());
    }
    m_detailWanted.store(reduced);
}

void YuvWidget::setCovered(bool covered)
{
    if (covered == m_covered)
        return;
    m_covered = covered;
    if (!covered)
        updatePicture();
}

bool YuvWidget::takePendingFrame()
{
    {
        std::lock_guard<std::mutex> swap(m_swapLock);
        if (!m_pendingNew)
            return false;
        std::swap(m_front, m_pending);
        m_pendingNew = false;
    }
    setFrame(frameOf(m_front.data.get(), m_front.width, m_front.height));
    return true;
}

void YuvWidget::setFrame(const YuvFrame& frame)
{
    m_frame = frame;
    m_planesStale = true;
}

YuvFrame YuvWidget::frameOf(quint8* data, int w, int h)
{
    YuvFrame f;
    f.width = w;
    f.height = h;
    f.dataY = data;
    f.dataU = data + yuvconvert::offsetU(w, h);
    f.dataV = data + yuvconvert::offsetV(w, h);
    f.linesizeY = uint(w);
    f.linesizeU = uint(yuvconvert::chromaStride(w));
    f.linesizeV = uint(yuvconvert::chromaStride(w));
    return f;
}

void YuvWidget::updateImage(QImage image)
{
    if (!m_videoArrival.load())
        return;
    // Read as a camera frame: 3 bytes a pixel, rows packed. Other depths cannot be read so.
    if (image.isNull() || image.depth() != 24)
        return;
    const int w = image.width(), h = image.height();
    const int rowBytes = w * 3;
    if (image.bytesPerLine() == rowBytes) {
        pushFrame(image.constBits(), w, h);
        return;
    }
    QByteArray packed(rowBytes * h, Qt::Uninitialized);
    for (int r = 0; r < h; ++r)
        std::memcpy(packed.data() + qsizetype(r) * rowBytes, image.constScanLine(r), size_t(rowBytes));
    pushFrame(reinterpret_cast<const quint8*>(packed.constData()), w, h);
}

void YuvWidget::setVideoArrival(bool arrival)
{
    m_videoArrival.store(arrival);
}

// ---------------------------------------------------------------------------------------------
// Other frame sources

void YuvWidget::setYuyv(bool yuyv)
{
    m_yuyv = yuyv;
}

void YuvWidget::clear()
{
    setFrame(YuvFrame());
    updatePicture();
}

void YuvWidget::resetFrame()
{
    setFrame(YuvFrame());
}

void YuvWidget::setFrameSize(int width, int height)
{
    m_frame.width = width;
    m_frame.height = height;
    m_planesStale = true;
}

void YuvWidget::updateTextures(quint8* dataY, quint8* dataU, quint8* dataV, uint linesizeY, uint linesizeU,
                               uint linesizeV)
{
    m_frame.dataY = dataY;
    m_frame.dataU = dataU;
    m_frame.dataV = dataV;
    m_frame.linesizeY = linesizeY;
    m_frame.linesizeU = linesizeU;
    m_frame.linesizeV = linesizeV;
    m_planesStale = true;
    updatePicture();
}

void YuvWidget::updateFrame(int width, int height, quint8* dataY, quint8* dataU, quint8* dataV, uint linesizeY,
                            uint linesizeU, uint linesizeV)
{
    m_frame.width = width;
    m_frame.height = height;
    updateTextures(dataY, dataU, dataV, linesizeY, linesizeU, linesizeV);
}

void YuvWidget::play(QString fileName, int frameRate)
{
    if (m_playTimer.isActive())
        m_playTimer.stop();
    if (m_playFile.isOpen())
        m_playFile.close();
    // A frame rate of 0 would divide by zero, and without a size there is nothing to read.
    if (frameRate <= 0 || m_frame.width <= 0 || m_frame.height <= 0)
        return;
    m_playFile.setFileName(fileName);
    if (!m_playFile.open(QIODevice::ReadOnly))
        return;
    m_playWidth = m_frame.width;
    m_playHeight = m_frame.height;
    m_playBuffer.reset(new quint8[size_t(yuvconvert::frameBytes(m_playWidth, m_playHeight))]());
    setFrame(frameOf(m_playBuffer.get(), m_playWidth, m_playHeight));
    m_playTimer.start(1000 / frameRate);
}

void YuvWidget::read()
{
    if (!m_playFile.isOpen() || !m_playBuffer)
        return;
    const qint64 bytes = yuvconvert::frameBytes(m_playWidth, m_playHeight);
    const qint64 got = m_playFile.read(reinterpret_cast<char*>(m_playBuffer.get()), bytes);
    if (got <= 0) {
        m_playTimer.stop();
        emit playFinsh();
        return;
    }
    // A camera frame may have taken over in between; the file's planes are drawn again.
    setFrame(frameOf(m_playBuffer.get(), m_playWidth, m_playHeight));
    updatePicture();
}

void YuvWidget::stop()
{
    if (m_playTimer.isActive())
        m_playTimer.stop();
    if (m_playFile.isOpen())
        m_playFile.close();
    setFrame(YuvFrame());
    releasePlayback();
    updatePicture();
    emit playFinsh();
}

void YuvWidget::releasePlayback()
{
    if (m_frame.dataY == m_playBuffer.get())
        setFrame(YuvFrame());
    m_playBuffer.reset();
    m_playWidth = m_playHeight = 0;
}

void YuvWidget::setBKColor(const QColor& color)
{
    qDebug() << "YuvWidget::setBKColor";
    m_bkColor = color;
}

// ---------------------------------------------------------------------------------------------
// Transform

void YuvWidget::getRotatedWH(int& w, int& h, float angle)
{
    const QSize size = livemapping::rotatedSize(m_frame.width, m_frame.height, angle);
    w = size.width();
    h = size.height();
}

int YuvWidget::screenSizeClass(double d) const
{
    const QDesktopWidget* desktop = QApplication::desktop();
    const int desktopHeight = desktop ? desktop->height() : 1080;
    const int n = int(desktopHeight * d / 1080);
    if (n <= 8)
        return 1;
    if (n <= 10)
        return 2;
    return 3;
}

QRect YuvWidget::scaleRect(QRect r, float f)
{
    const int dx = int(r.width() * (f - 1) * 0.5);
    const int dy = int(r.height() * (f - 1) * 0.5);
    return r.adjusted(-dx, -dy, dx, dy);
}

// ---------------------------------------------------------------------------------------------
// Rendering

void YuvWidget::initializeGL()
{
    initializeOpenGLFunctions();
    // Runs once per context: a later context starts from nothing, and this one's resources go
    // with it (not left behind in a share group that outlives it).
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &YuvWidget::releaseGL);
    glDisable(GL_DEPTH_TEST);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kVertices);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
    glEnableVertexAttribArray(1);
    initShaders();
    initTextures();
    glClearColor(GLfloat(m_bkColor.redF()), GLfloat(m_bkColor.greenF()), GLfloat(m_bkColor.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void YuvWidget::initShaders()
{
    m_program = std::make_unique<QOpenGLShaderProgram>();
    m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, m_vertexSource);
    m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, m_fragmentSource);
    m_program->bindAttributeLocation("vertexIn", 0);
    m_program->bindAttributeLocation("textureIn", 1);
    m_program->link();
    m_program->bind();
    m_locY = m_program->uniformLocation("textureY");
    m_locU = m_program->uniformLocation("textureU");
    m_locV = m_program->uniformLocation("textureV");
    m_program->setUniformValue("transform", QMatrix4x4());

    m_markProgram = std::make_unique<QOpenGLShaderProgram>();
    m_markProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, m_vertexSource);
    m_markProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, m_markFragmentSource);
    m_markProgram->bindAttributeLocation("vertexIn", 0);
    m_markProgram->bindAttributeLocation("textureIn", 1);
    m_markProgram->link();
    m_markProgram->bind();
}

void YuvWidget::forgetTextureSizes()
{
    for (QSize& size : m_textureSizes)
        size = QSize();
}

void YuvWidget::initTextures()
{
    // New names hold nothing yet: the next paint specifies and fills them.
    forgetTextureSizes();
    m_lumaFilter = GL_LINEAR;
    for (GLuint* texture : {&m_textureY, &m_textureU, &m_textureV}) {
        glGenTextures(1, texture);
        glBindTexture(GL_TEXTURE_2D, *texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // To the edge, not GL_CLAMP: that blends the border colour (0, which as chroma reads as a
        // strong green) into the outer half texel, a green rim when zoomed in and the whole
        // picture of a frame one pixel wide or high.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

void YuvWidget::releaseGL()
{
    makeCurrent();
    deleteTextures();
    m_program.reset();
    m_markProgram.reset();
    doneCurrent();
}

void YuvWidget::deleteTextures()
{
    if (!context() || (!m_textureY && !m_textureU && !m_textureV))
        return;
    // GL names belong to the view's context; make it current unless a paint already did.
    const bool wasCurrent = QOpenGLContext::currentContext() == context();
    if (!wasCurrent)
        makeCurrent();
    GLuint names[] = {m_textureY, m_textureU, m_textureV};
    glDeleteTextures(3, names);
    m_textureY = m_textureU = m_textureV = 0;
    forgetTextureSizes();
    if (!wasCurrent)
        doneCurrent();
}

bool YuvWidget::frameIsDrawable() const
{
    if (m_hideVideo || !m_frame.dataY || m_frame.width < 1 || m_frame.height <= 0)
        return false;
    // Planes of the view's own buffers are drawn only with the size they were made for: a
    // later setFrameSize must not make the upload read past them.
    if (m_front.data && m_frame.dataY == m_front.data.get())
        return m_frame == frameOf(m_front.data.get(), m_front.width, m_front.height);
    if (m_playBuffer && m_frame.dataY == m_playBuffer.get())
        return m_frame == frameOf(m_playBuffer.get(), m_playWidth, m_playHeight);
    return true;
}

QMatrix4x4 YuvWidget::pictureMatrix()
{
    int rw = 0, rh = 0;
    getRotatedWH(rw, rh, m_transform.angle);
    QMatrix4x4 matrix;
    matrix.translate(m_transform.panX, m_transform.panY, 0.0f);
    // Keeps the turned picture's proportions in a view of any shape.
    const float a = livemapping::aspectFactor(size(), QSize(rw, rh));
    matrix.scale(m_transform.ratio * a, m_transform.ratio);
    matrix.rotate(m_transform.angle, 0.0f, 0.0f, 1.0f);
    return matrix;
}

void YuvWidget::uploadPlane(int unit, GLuint texture, int width, int height, uint lineSize, const quint8* data)
{
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(lineSize));
    // Storage is specified only when the plane's size changes; every other frame refills it.
    QSize& specified = m_textureSizes[unit];
    if (specified != QSize(width, height)) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, data);
        specified = QSize(width, height);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, data);
    }
}

void YuvWidget::paintGL()
{
    takePendingFrame();

    const QMatrix4x4 matrix = pictureMatrix();

    // The only clear of the paint: the view keeps its buffer between paints (partial update), so
    // Qt does not clear it first.
    glClearColor(GLfloat(m_bkColor.redF()), GLfloat(m_bkColor.greenF()), GLfloat(m_bkColor.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    if (!frameIsDrawable() || !m_program)
        return;

    const int w = m_frame.width, h = m_frame.height;
    // The view's own buffers are always 4:2:0, whatever the 4:2:2 flag says about supplied planes.
    const bool ownPlanes = (m_front.data && m_frame.dataY == m_front.data.get())
        || (m_playBuffer && m_frame.dataY == m_playBuffer.get());
    // Rounded up, as in the view's own buffers: a frame one pixel wide or high has colour too.
    const int chromaWidth = yuvconvert::chromaStride(w);
    const int chromaHeight = (m_yuyv && !ownPlanes) ? h : yuvconvert::chromaRows(h);

    m_program->bind();
    m_program->setUniformValue("transform", matrix);
    m_program->setUniformValue(m_locY, 0);
    m_program->setUniformValue(m_locU, 1);
    m_program->setUniformValue(m_locV, 2);

    // A paint that no new frame caused (a mark, a pan, a zoom) draws the textures it has. A change
    // of the 4:2:2 flag changes the chroma size, which the size check catches.
    const bool sizesMatch = m_textureSizes[0] == QSize(w, h) && m_textureSizes[1] == QSize(chromaWidth, chromaHeight)
        && m_textureSizes[2] == QSize(chromaWidth, chromaHeight);
    if (m_planesStale || !sizesMatch) {
        // Rows are packed: chroma rows of an odd half width are not 4-byte aligned.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        uploadPlane(0, m_textureY, w, h, m_frame.linesizeY, m_frame.dataY);
        uploadPlane(1, m_textureU, chromaWidth, chromaHeight, m_frame.linesizeU, m_frame.dataU);
        uploadPlane(2, m_textureV, chromaWidth, chromaHeight, m_frame.linesizeV, m_frame.dataV);
        m_planesStale = false;
    } else {
        const GLuint textures[] = {m_textureY, m_textureU, m_textureV};
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
        }
    }

    // Luma texels one to one on the pixels (an upright frame of the view's size, not zoomed): the
    // nearest texel is what blending would give, and it is much cheaper to sample.
    const QSize viewPixels = QSize(qRound(width() * devicePixelRatioF()), qRound(height() * devicePixelRatioF()));
    const GLint lumaFilter = livemapping::texelsOnPixels(matrix, viewPixels, QSize(w, h)) ? GL_NEAREST : GL_LINEAR;
    if (lumaFilter != m_lumaFilter) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_textureY);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, lumaFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, lumaFilter);
        m_lumaFilter = lumaFilter;
    }

    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_program->release();
}

// ---------------------------------------------------------------------------------------------
// The two painters

QOpenGLContext* YuvWidget::context() const
{
    return m_surface ? m_surface->context() : nullptr;
}

void YuvWidget::makeCurrent()
{
    if (m_surface)
        m_surface->makeCurrent();
}

void YuvWidget::doneCurrent()
{
    if (m_surface)
        m_surface->doneCurrent();
}

void YuvWidget::fitSurface()
{
    // A hidden view gets its resize event only when shown; its painter must follow at once.
    if (m_surface && m_surface->geometry() != rect())
        m_surface->setGeometry(rect());
}

void YuvWidget::updatePicture()
{
    fitSurface();
    if (m_surface)
        m_surface->update();
    else
        update();
}

QImage YuvWidget::grabFramebuffer()
{
    fitSurface();
    if (m_surface)
        return m_surface->grabFramebuffer();
    QImage image(size(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    paintRaster(painter);
    return image;
}

void YuvWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (m_surface)
        return;
    QPainter painter(this);
    paintRaster(painter);
    painter.end();
    emit frameSwapped();
}

namespace {

// From the pixels of a picture turned clockwise by turn quarters (rgbconvert) back to the
// pixels of the frame, w x h.
QTransform turnedToFrame(int turn, qreal w, qreal h)
{
    switch (turn & 3) {
    case 1:
        return QTransform(0.0, -1.0, 1.0, 0.0, 0.0, h);
    case 2:
        return QTransform(-1.0, 0.0, 0.0, -1.0, w, h);
    case 3:
        return QTransform(0.0, 1.0, -1.0, 0.0, w, 0.0);
    default:
        return QTransform();
    }
}

// The matrix's turns come out of float sines and cosines: a quarter turn leaves terms of 1e-7
// where 0 is meant, enough for QPainter to take its slow path for turned pictures. Such terms
// become 0, and (with wholeShift) shifts a hair from whole pixels whole.
QTransform snapped(const QTransform& t, bool wholeShift = true)
{
    qreal m[4] = {t.m11(), t.m12(), t.m21(), t.m22()};
    const qreal largest = qMax(qMax(qAbs(m[0]), qAbs(m[1])), qMax(qAbs(m[2]), qAbs(m[3])));
    for (qreal& v : m)
        if (qAbs(v) < largest * 1e-5)
            v = 0.0;
    const auto whole = [](qreal v) { return qAbs(v - qRound(v)) < 1e-3 ? qreal(qRound(v)) : v; };
    if (!wholeShift)
        return QTransform(m[0], m[1], m[2], m[3], t.dx(), t.dy());
    return QTransform(m[0], m[1], m[2], m[3], whole(t.dx()), whole(t.dy()));
}

// The quarter turns that leave only a scale and a shift to draw a frame shown through toView;
// 0 when the view's angle is not a quarter.
int turnToUpright(const QTransform& toView, qreal w, qreal h)
{
    for (int turn = 0; turn < 4; ++turn) {
        const QTransform t = snapped(turnedToFrame(turn, w, h) * toView);
        if (t.m12() == 0.0 && t.m21() == 0.0 && t.m11() > 0.0 && t.m22() > 0.0)
            return turn;
    }
    return 0;
}

} // namespace

// How the frame thread makes the next frame for a picture shown through toDevice (frame pixels
// to device pixels): turned by quarters so that only a scale and a shift are left; at half size
// when shown at half or less; and when shown smaller than the frame (by other than a half), sampled
// straight at the pixels it covers, so that painting it is a plain blit.
YuvWidget::RasterPlan YuvWidget::planFor(const QTransform& toDevice, int w, int h)
{
    RasterPlan plan;
    plan.turn = turnToUpright(toDevice, w, h);
    const qreal xScale = std::hypot(toDevice.m11(), toDevice.m12());
    const qreal yScale = std::hypot(toDevice.m21(), toDevice.m22());
    plan.half = xScale <= 0.5 + 1e-6 && yScale <= 0.5 + 1e-6;
    const QTransform upright = snapped(turnedToFrame(plan.turn, w, h) * toDevice, false);
    const qreal sx = upright.m11(), sy = upright.m22();
    if (upright.m12() != 0.0 || upright.m21() != 0.0 || sx <= 0.0 || sy <= 0.0 || sx >= 1.0 - 1e-6
        || sy >= 1.0 - 1e-6)
        return plan;
    const QTransform whole = snapped(upright, true);
    if (qAbs(sx - 0.5) < 1e-6 && qAbs(sy - 0.5) < 1e-6 && whole.dx() == std::round(whole.dx())
        && whole.dy() == std::round(whole.dy()))
        return plan; // exactly half: the half-size picture is what sampling would give
    // The pixels whose centres the picture covers, as a GL quad covers them.
    const QRectF drawn = upright.mapRect(QRectF(0.0, 0.0, (plan.turn & 1) ? h : w, (plan.turn & 1) ? w : h));
    const int left = int(std::ceil(drawn.left() - 0.5)), right = int(std::floor(drawn.right() - 0.5));
    const int top = int(std::ceil(drawn.top() - 0.5)), bottom = int(std::floor(drawn.bottom() - 0.5));
    if (right < left || bottom < top)
        return plan;
    const int cw = right - left + 1, ch = bottom - top + 1;
    const int uw = (plan.turn & 1) ? ch : cw, uh = (plan.turn & 1) ? cw : ch;
    // From the unturned picture's pixels to the frame's.
    const QTransform toFrame = snapped(
        turnedToFrame(plan.turn, uw, uh).inverted() * QTransform::fromTranslate(left, top) * toDevice.inverted(), false);
    if (toFrame.m12() != 0.0 || toFrame.m21() != 0.0 || toFrame.m11() <= 0.0 || toFrame.m22() <= 0.0)
        return plan;
    plan.scaled = true;
    plan.left = left;
    plan.top = top;
    plan.sampling.width = uw;
    plan.sampling.height = uh;
    plan.sampling.stepX = toFrame.m11();
    plan.sampling.stepY = toFrame.m22();
    plan.sampling.x0 = 0.5 * toFrame.m11() + toFrame.dx() - 0.5;
    plan.sampling.y0 = 0.5 * toFrame.m22() + toFrame.dy() - 0.5;
    return plan;
}

// The raster path draws what paintGL draws: the background, then the picture through the same
// matrix, widened from the quad's -1..1 to the frame's pixels and to the view's pixels.
void YuvWidget::paintRaster(QPainter& painter)
{
    takePendingFrame();
    const QColor background = QColor::fromRgbF(m_bkColor.redF(), m_bkColor.greenF(), m_bkColor.blueF());

    QImage picture;
    int turn = 0;
    bool half = false;
    bool scaled = false;
    rgbconvert::Sampling sampling;
    if (frameIsDrawable()) {
        const int w = m_frame.width, h = m_frame.height;
        if (m_front.data && m_frame.dataY == m_front.data.get()) {
            // Borrowed: the front buffer is the GUI thread's until the next take.
            turn = m_front.turn;
            half = m_front.half;
            scaled = m_front.scaled;
            sampling = m_front.sampling;
            const int uw = scaled ? sampling.width : half ? w / 2 : w;
            const int uh = scaled ? sampling.height : half ? h / 2 : h;
            const int pw = (turn & 1) ? uh : uw, ph = (turn & 1) ? uw : uh;
            picture = QImage(m_front.data.get(), pw, ph, pw * 4, QImage::Format_RGB32);
        } else {
            // Supplied planes or playback, in the GL path's 4:2:0 layout.
            if (m_planesStale || m_planesImage.size() != QSize(w, h)) {
                if (m_planesImage.size() != QSize(w, h))
                    m_planesImage = QImage(w, h, QImage::Format_RGB32);
                const bool ownPlanes = m_playBuffer && m_frame.dataY == m_playBuffer.get();
                rgbconvert::fromPlanes(m_frame.dataY, m_frame.dataU, m_frame.dataV, w, h, int(m_frame.linesizeY),
                                       int(m_frame.linesizeU), int(m_frame.linesizeV), m_yuyv && !ownPlanes,
                                       m_planesImage.bits());
                m_planesStale = false;
            }
            picture = m_planesImage;
        }
    }
    if (picture.isNull()) {
        m_drawn = DrawnPicture();
        painter.fillRect(rect(), background);
        return;
    }

    const QMatrix4x4 matrix = pictureMatrix();
    const qreal w = m_frame.width, h = m_frame.height;
    const QTransform toQuad(2.0 / w, 0.0, 0.0, -2.0 / h, -1.0, 1.0);
    const QTransform toView(width() / 2.0, 0.0, 0.0, -height() / 2.0, width() / 2.0, height() / 2.0);
    const QTransform unturned = toQuad * matrix.toTransform() * toView;
    const qreal dpr = devicePixelRatioF();
    const RasterPlan plan = planFor(unturned * QTransform::fromScale(dpr, dpr), w, h);
    {
        std::lock_guard<std::mutex> lock(m_planLock);
        m_plan = plan;
    }
    // Texels one to one on the pixels: the nearest texel is what smoothing would give, and the
    // plain blit is far cheaper. At half size, a half-size texel on each pixel; sampled for this
    // very transform, a sample on each pixel.
    QTransform toFrame; // from the (unturned) picture's pixels to the frame's
    if (scaled)
        toFrame = QTransform(sampling.stepX, 0.0, 0.0, sampling.stepY, sampling.x0 + 0.5 - 0.5 * sampling.stepX,
                             sampling.y0 + 0.5 - 0.5 * sampling.stepY);
    else if (half)
        toFrame = QTransform::fromScale(2.0, 2.0);
    const int uw = (turn & 1) ? picture.height() : picture.width();
    const int uh = (turn & 1) ? picture.width() : picture.height();
    const QTransform exact = turnedToFrame(turn, uw, uh) * toFrame * unturned;
    const QSize viewPixels = QSize(qRound(width() * dpr), qRound(height() * dpr));
    bool onPixels = false;
    QTransform transform;
    if (scaled && plan.scaled && plan.turn == turn && plan.sampling == sampling) {
        // Made for this transform: each sample on its pixel.
        onPixels = true;
        transform = QTransform(1.0 / dpr, 0.0, 0.0, 1.0 / dpr, plan.left / dpr, plan.top / dpr);
    } else if (half || scaled) {
        const QTransform whole = snapped(exact * QTransform::fromScale(dpr, dpr), true);
        onPixels = whole.type() <= QTransform::TxTranslate && whole.dx() == std::round(whole.dx())
            && whole.dy() == std::round(whole.dy());
        transform = snapped(exact, onPixels);
    } else {
        onPixels = livemapping::texelsOnPixels(matrix, viewPixels, QSize(m_frame.width, m_frame.height));
        transform = snapped(exact, onPixels);
    }
    // QPainter draws a picture only shifted at whole pixels: a shift by part of a pixel must stay
    // a (nearly) general transform to be blended as the GL path blends it.
    if (!onPixels && transform.type() == QTransform::TxTranslate)
        transform = exact;

    // Where the picture, turned by quarters, covers the whole view, nothing shows of the
    // background: filling it first would be a second full-view pass for nothing.
    const bool quarters = (transform.m12() == 0.0 && transform.m21() == 0.0)
        || (transform.m11() == 0.0 && transform.m22() == 0.0);
    if (!quarters) {
        painter.fillRect(rect(), background);
    } else {
        // Only where the picture leaves the view uncovered (whole pixels it covers are left out).
        const QRectF drawn = transform.mapRect(QRectF(picture.rect()));
        const QRect inner(QPoint(int(std::ceil(drawn.left())), int(std::ceil(drawn.top()))),
                          QPoint(int(std::floor(drawn.right())) - 1, int(std::floor(drawn.bottom())) - 1));
        for (const QRect& r : QRegion(rect()).subtracted(QRegion(inner)))
            painter.fillRect(r, background);
    }

    painter.setRenderHint(QPainter::SmoothPixmapTransform, !onPixels);
    painter.setTransform(transform);
    painter.drawImage(QPointF(0.0, 0.0), picture);

    m_drawn.frame = QSize(m_frame.width, m_frame.height);
    m_drawn.view = size();
    m_drawn.matrix = matrix;
    m_drawn.area = transform.mapRect(QRectF(picture.rect())).toAlignedRect().intersected(rect());
}

void YuvWidget::updateFrameArea()
{
    // A new frame of the same size through the same transform changes only the picture's pixels:
    // the background around it (most of the view when the page stands upright) is left alone.
    if (!m_surface && !m_drawn.area.isNull() && m_drawn.frame == QSize(m_frame.width, m_frame.height)
        && m_drawn.view == size() && m_drawn.matrix == pictureMatrix())
        update(m_drawn.area);
    else
        updatePicture();
}
