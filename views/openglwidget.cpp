/*
 * Shows one still picture as a textured quad placed by the pan, zoom and turn of its MarkModel,
 * with a centred label that says why no picture is shown. setImage keeps the picture and only
 * marks it changed; paintGL uploads it, so the upload always runs with this view's context
 * current, and a new context uploads the kept picture again. showPicture reads a file
 * asynchronously and drops any result older than the newest request. Mouse and wheel input goes to
 * the model, while two-finger touch turns and zooms the view itself and can report each step
 * through valueChanged.
 */
#include "openglwidget.h"

#include "pictureloader.h"

#include "annotation/drawcanvaswidget.h"
#include "geometry/livemapping.h"

#include <QLabel>
#include <QLineF>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShader>
#include <QOpenGLTexture>
#include <QTouchEvent>
#include <QWheelEvent>

namespace {

// The position's z is dropped and w is set to 1, so the transform alone places the quad.
const char* const kVertexSource = "attribute vec2 vertex;\n"
                                  "attribute vec2 texCoord;\n"
                                  "varying vec2 texc;\n"
                                  "uniform mat4 transform;\n"
                                  "void main(void)\n"
                                  "{\n"
                                  "    gl_Position = transform*vec4(vertex, 0.0, 1.0);\n"
                                  "    texc = texCoord;\n"
                                  "}\n";
const char* const kFragmentSource = "uniform sampler2D texture;\n"
                                    "varying vec2 texc;\n"
                                    "void main(void)\n"
                                    "{\n"
                                    "    gl_FragColor = texture2D(texture,texc);\n"
                                    "}\n";

} // namespace

OpenGLWidget::OpenGLWidget(QWidget* parent) : BaseOpenGLWidget(parent), m_model(this, this)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_MouseTracking);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("labelNotice"));
    // The label lets the mouse through to the view and shows its text as plain text, so a file
    // name in a failure notice is never read as markup.
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("QLabel{color:rgb(255,255,255);background:rgba(0,0,0,160);"
                                           "border-radius:6px;padding:12px;}"));
    QFont font = m_notice->font();
    font.setPixelSize(24);
    m_notice->setFont(font);
    m_notice->hide();
}

OpenGLWidget::~OpenGLWidget()
{
    if (QOpenGLContext* gl = context()) {
        // QOpenGLWidget deletes the context after this part is gone: its signal must not reach
        // releaseGL then.
        disconnect(gl, nullptr, this, nullptr);
        releaseGL();
    }
}

// ---- GL ----

void OpenGLWidget::initializeGL()
{
    initializeOpenGLFunctions();
    // Runs once per context: this context's resources go with it, a later one starts afresh.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &OpenGLWidget::releaseGL);
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    initShaders();
    // The texture of an earlier context is gone: the kept picture goes up again.
    m_imageChanged = true;
}

void OpenGLWidget::initShaders()
{
    // The quad is made once and kept; only the program is made again for each context. Texture row
    // 0 maps to the top edge.
    if (m_vertices.isEmpty()) {
        m_vertices = {{-1.0f, -1.0f, 1.0f}, {1.0f, -1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
        m_texCoords = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    }
    m_program = std::make_unique<QOpenGLShaderProgram>();
    m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexSource);
    m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentSource);
    m_program->bindAttributeLocation("vertex", 0);
    m_program->bindAttributeLocation("texCoord", 1);
    // A program that fails to link or bind closes the widget.
    if (!m_program->link())
        close();
    if (!m_program->bind())
        close();
}

void OpenGLWidget::initTextures()
{
    // Needs the view's context current: paintGL calls it.
    delete m_texture;
    m_texture = nullptr;
    m_imageChanged = false;
    // The flag is cleared first, so a null picture leaves no texture, and paintGL draws only the
    // background until setImage gives another picture.
    if (m_image.isNull())
        return;
    m_texture = new QOpenGLTexture(QOpenGLTexture::Target2D);
    if (m_image.format() == QImage::Format_RGB888) {
        // Uploaded as it is: QOpenGLTexture would first copy a whole RGBA picture (48 MB for a
        // 12-megapixel photo). RGB888 rows are padded to 4 bytes, GL's default unpack alignment.
        m_texture->setSize(m_image.width(), m_image.height());
        m_texture->setFormat(QOpenGLTexture::RGB8_UNorm);
        // Every mip level down to 1x1 is kept: a 4000x3000 picture gets 12 levels, since 4000
        // halves 11 times to reach 1.
        m_texture->setMipLevels(m_texture->maximumMipLevels());
        m_texture->allocateStorage(QOpenGLTexture::RGB, QOpenGLTexture::UInt8);
        m_texture->setData(QOpenGLTexture::RGB, QOpenGLTexture::UInt8, m_image.constBits());
        m_texture->generateMipMaps();
    } else {
        m_texture->setData(m_image, QOpenGLTexture::GenerateMipMaps);
    }
    m_texture->setMinificationFilter(QOpenGLTexture::LinearMipMapLinear);
    m_texture->setMagnificationFilter(QOpenGLTexture::Linear);
    m_texture->setWrapMode(QOpenGLTexture::Repeat);
    // A bias of -1 samples one mip level sharper than the screen size asks for, so a zoomed-out
    // picture keeps more detail.
    m_texture->setLevelofDetailBias(-1.0f);
}

void OpenGLWidget::releaseGL()
{
    makeCurrent();
    delete m_texture;
    m_texture = nullptr;
    m_program.reset();
    doneCurrent();
    // This is set after the delete so the next paintGL, in whatever context it runs, uploads the
    // kept picture again.
    m_imageChanged = true;
}

void OpenGLWidget::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    m_model.resizeCanvas(w, h);
}

void OpenGLWidget::resizeEvent(QResizeEvent* event)
{
    BaseOpenGLWidget::resizeEvent(event);
    // resizeGL runs only once GL is set up; the surface and the marks follow the size before.
    m_model.resizeCanvas(width(), height());
    m_model.redrawMarks();
    if (!m_notice->isHidden())
        placeNotice();
}

void OpenGLWidget::paintGL()
{
    if (m_imageChanged)
        initTextures();
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a program, as between contexts, only the clear is drawn.
    if (!m_program)
        return;

    m_program->bind();
    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);
    m_program->setAttributeArray(0, m_vertices.constData());
    m_program->setAttributeArray(1, m_texCoords.constData());
    m_program->setUniformValue("texture", 0);
    if (m_texture && m_texture->isCreated())
        m_texture->bind(0);

    // Each corner is transformed right to left: turned by the angle, scaled (x also by k), then
    // panned. k comes from livemapping::aspectFactor of the widget size and the picture size that
    // rotatedSize gives for the angle, and it scales x alone.
    const ViewTransform& t = m_model.m_transform;
    int rw = 0, rh = 0;
    MarkModel::rotatedSize(&rw, &rh, m_model.m_pictureSize.width(), m_model.m_pictureSize.height(), t.angle);
    QMatrix4x4 matrix;
    matrix.translate(t.panX, t.panY, 0.0f);
    const float k = livemapping::aspectFactor(size(), QSize(rw, rh));
    matrix.scale(t.ratio * k, t.ratio);
    matrix.rotate(t.angle, 0.0f, 0.0f, 1.0f);
    m_program->setUniformValue("transform", matrix);
    // Without a picture nothing is drawn but the background.
    if (m_texture)
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (m_texture)
        m_texture->release(0);
    m_program->release();
}

void OpenGLWidget::setImage(QImage image)
{
    // A picture given directly replaces any file still being read.
    ++m_request;
    setNotice(QString());
    m_image = image;
    if (!image.isNull())
        m_model.m_pictureSize = image.size();
    m_imageChanged = true;
    update();
}

void OpenGLWidget::showPicture(const QString& path)
{
    // The old picture goes at once: the view must not show it under the new one's name.
    setImage(QImage());
    // This is taken after setImage has raised the count, and any later setImage or showPicture
    // raises it again. For example, request 5 is made, then another file is asked for as 6: the
    // first read's callback sees 5 against 6 and returns.
    const quint64 request = m_request;
    setNotice(QString::fromUtf8("正在读取图片…"));
    pictureloader::readAsync(path, QSize(pictureloader::kMaxSide, pictureloader::kMaxSide), pictureloader::Use::View,
                             this, [this, request](const pictureloader::Picture& picture) {
                                 if (request != m_request)
                                     return;
                                 if (picture.status == pictureloader::Picture::Read) {
                                     setImage(picture.image);
                                     return;
                                 }
                                 // setImage clears the notice, so the failure text must be set
                                 // after it.
                                 setImage(QImage());
                                 setNotice(pictureloader::failureText(picture, false));
                             });
}

QString OpenGLWidget::notice() const
{
    // The label's text is read back only while it is visible; a hidden label reads as empty.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

void OpenGLWidget::setNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    placeNotice();
    m_notice->raise();
}

void OpenGLWidget::placeNotice()
{
    // The width is the view less 20 pixels, at most 640 and at least 1: a 300-wide view gives 280,
    // a 1000-wide view gives 640. The height is what the wrapped text needs at that width, capped
    // at the view's height, and the label is then centred.
    const int w = qMax(1, qMin(width() - 20, 640));
    m_notice->setFixedWidth(w);
    const int h = qMin(height(), m_notice->heightForWidth(w));
    m_notice->setFixedHeight(qMax(1, h));
    m_notice->move((width() - w) / 2, (height() - m_notice->height()) / 2);
}

// ---- commands ----

void OpenGLWidget::setMouseMode(bool b)
{
    // Stored as 1 or 0; a two-finger press sets 1 directly.
    m_model.m_mousemode = b ? 1 : 0;
}

void OpenGLWidget::setShapeType(int type)
{
    m_model.setShapeType(type);
}

void OpenGLWidget::setFillMode(bool fill)
{
    m_model.m_fill = fill;
}

void OpenGLWidget::setPenWidth(int width)
{
    m_model.setPenWidth(width);
}

void OpenGLWidget::setMarkColor(float r, float g, float b)
{
    m_model.setMarkColor(r, g, b);
}

void OpenGLWidget::setMarkOpacity(float a)
{
    m_model.m_penColor.a = a;
}

void OpenGLWidget::undoMark()
{
    m_model.undo();
}

void OpenGLWidget::clearMarks()
{
    m_model.clear();
}

void OpenGLWidget::resetView()
{
    m_model.clear();
    const ViewTransform start;
    m_model.m_transform = start;
    m_model.redrawMarks();
    update();
}

void OpenGLWidget::rotate()
{
    m_model.m_transform.angle += 90.0f;
    update();
}

void OpenGLWidget::onRotate()
{
    m_model.m_transform.angle += 90.0f;
    // The marks are redrawn for the new angle as well.
    m_model.redrawMarks();
    update();
}

void OpenGLWidget::handleValueChanged(float x, float y, float angle, float ratio)
{
    m_model.setTransform(x, y, angle, ratio);
    update();
}

// ---- pointer ----

void OpenGLWidget::mousePressEvent(QMouseEvent* event)
{
    m_model.mousePress(event->pos().x(), event->pos().y());
    // Left unaccepted: a compare cell beneath selects itself on the same press.
    QWidget::mousePressEvent(event);
}

void OpenGLWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_model.mouseRelease(event->pos().x(), event->pos().y());
    QWidget::mouseReleaseEvent(event);
}

void OpenGLWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Unlike press and release, a move is not passed on to QWidget.
    m_model.mouseMove(event->pos().x(), event->pos().y());
}

void OpenGLWidget::wheelEvent(QWheelEvent* event)
{
    // The dominant direction of the wheel, as QWheelEvent::delta() reports it.
    const QPoint d = event->angleDelta();
    // (0,120) gives 120; (-240,30) gives -240, because the horizontal part is larger.
    m_model.wheel(qAbs(d.x()) > qAbs(d.y()) ? d.x() : d.y());
    update();
}

// ---- touch ----

bool OpenGLWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // Touch events are handled here and reported as taken, so the base class never sees them.
        handleTouch(static_cast<QTouchEvent*>(event));
        return true;
    case QEvent::TouchCancel:
        // The system ended the sequence without a release: it ends like one, or the view would
        // stay in pointer mode.
        endTwoFingerGesture();
        return true;
    default:
        return BaseOpenGLWidget::event(event);
    }
}

void OpenGLWidget::handleTouch(QTouchEvent* event)
{
    const QList<QTouchEvent::TouchPoint> points = event->touchPoints();
    const Qt::TouchPointStates states = event->touchPointStates();
    ViewTransform& t = m_model.m_transform;

    // One finger only saves the mode on press and restores it on release; its moves do nothing
    // here.
    if (points.size() == 1) {
        if (states & Qt::TouchPointPressed)
            m_model.saveMode();
        else if (states & Qt::TouchPointMoved) {
        } else if (states & Qt::TouchPointReleased)
            m_model.restoreMode();
        return;
    }
    // Three or more fingers are ignored.
    if (points.size() != 2)
        return;

    const QTouchEvent::TouchPoint& first = points.first();
    const QTouchEvent::TouchPoint& last = points.last();
    const double span = QLineF(first.pos(), last.pos()).length();
    const double startSpan = QLineF(first.startPos(), last.startPos()).length();
    // Fingers that started on one spot give no scale to measure against: the zoom stays.
    const double s = startSpan > 0.0 ? span / startSpan : double(t.pinchScale);

    if (states & Qt::TouchPointPressed) {
        m_model.saveMode();
        m_model.m_mousemode = 1;
    }
    if (states & Qt::TouchPointMoved) {
        const QLineF before(first.lastScenePos(), last.lastScenePos());
        const QLineF now(first.scenePos(), last.scenePos());
        // angleTo gives the counter-clockwise angle, in degrees from 0 to 360, from the finger
        // line now to the line before. The view's angle is lessened by it.
        const qreal a = now.angleTo(before);
        t.angle -= float(a);
        // pinchScale holds the span ratio of the last move, so f is the step since then. For
        // example, with a start span of 100, a last span of 120 (pinchScale 1.2) and a span now of
        // 150, s = 1.5 and f = 1.25, so the zoom grows by a quarter.
        const double f = s / double(t.pinchScale);
        if (m_sync)
            emit valueChanged(0.0f, 0.0f, float(-a), float(f));
        const float ratio = float(double(t.ratio) * f);
        // Only a changed ratio repaints and redraws the marks, after boundRatio limits it.
        if (ratio != t.ratio) {
            t.ratio = livemapping::boundRatio(ratio);
            update();
            m_model.redrawMarks();
        }
        // This is kept unbounded, so the next step is measured from this span even when the ratio
        // hit its limit.
        t.pinchScale = float(s);
    }
    if (states & Qt::TouchPointReleased)
        endTwoFingerGesture();
}

void OpenGLWidget::endTwoFingerGesture()
{
    // Reset to 1 so the next gesture, whose span ratio starts near 1, is measured from there.
    m_model.m_transform.pinchScale = 1.0f;
    m_model.restoreMode();
}
