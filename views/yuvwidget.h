#pragma once

#include "annotation/markgesture.h"
#include "annotation/markhost.h"
#include "annotation/workthread.h"
#include "geometry/viewtransform.h"
#include "linkedview.h"
#include "rgbconvert.h"
#include "livepath.h"
#include "yuvframe.h"

#include <QColor>
#include <QFile>
#include <QPoint>
#include <QPointF>
#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QWidget>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>

class AbstractShape;
class CursorWidget;
class DrawCanvasWidget;
class QOpenGLContext;
class QOpenGLWidget;
class QPainter;
class QTouchEvent;

// The live camera view: converts each camera frame into planar YUV 4:2:0 and draws it as one
// textured quad through the view transform, over a plain background colour.
//
// Frames arrive on the camera library's frame thread (updateVideoData) while paintGL runs on
// the GUI thread. Three buffers keep them apart: the frame thread converts into its own back
// buffer without a lock and then swaps it with the pending one under a short lock; the GUI
// thread takes the pending buffer as its front buffer under the same lock and draws from it.
// Only the back buffer is ever reallocated, so a buffer being drawn is never written or freed.
//
// The marks the user draws on the live picture are kept in frame coordinates and painted on a
// transparent canvas child; free-hand strokes are painted by a worker thread. None of this is
// touched by the frame thread.
//
// Two painters, one view. On the GL path a QOpenGLWidget child under the canvas draws the
// planes with the shader. On the raster path (OpenGL done in software, see livepath) the frame
// thread converts straight to RGB32, already turned, and where the picture is shown smaller
// already at the size it is shown (RasterPlan, from the last paint), and paintEvent draws it with
// QPainter through the same transform; no QOpenGLWidget exists then, so Qt never composes the
// window through GL.
// Rejected: two view classes behind one interface (marks, navigation, frame road need one base).
class YuvWidget : public QWidget, protected QOpenGLFunctions, public LinkedView, public MarkHost {
    Q_OBJECT
public:
    // The path the process chose (livepath::chosen).
    explicit YuvWidget(QWidget* parent = nullptr);
    YuvWidget(livepath::Path path, QWidget* parent);
    ~YuvWidget() override;

    livepath::Path path() const { return m_path; }
    // The picture as drawn (without the marks), on either path.
    QImage grabFramebuffer();
    // Repaints the picture (the GL child on the GL path).
    void updatePicture();
    // Repaints what a new frame changes: on the raster path only the picture's area when the
    // frame's size and the transform are those of the last paint.
    void updateFrameArea();
    // The GL child's context; null on the raster path and before the first GL set-up.
    QOpenGLContext* context() const;
    void makeCurrent();
    void doneCurrent();

    const ViewTransform& transform() const { return m_transform; }
    // Zoom steps of the wheel and of the main window's zoom commands.
    void zoomIn();
    void zoomOut();
    // View pixels to frame coordinates and back, through the current transform (GUI thread).
    QPointF mapToFrame(QPoint p) const override;
    QPointF mapToFrame(int x, int y) const;
    QPoint mapFromFrame(QPointF p) const override;
    // Holds the pan within -0.99 to 0.99; true when it changed either.
    bool clampPan();
    bool mouseMode() const { return m_mousemode; }
    // Mark style of the next mark.
    void setMarkType(int type);
    void setFillMode(bool fill);

    // The marks, in drawing order; the view owns them.
    const QList<AbstractShape*>& shapes() const { return m_shapes; }
    const QList<AbstractShape*>& markShapes() const override { return m_shapes; }
    float markRatio() const override { return m_transform.ratio; }
    DrawCanvasWidget* canvas() const { return m_canvas; }
    CursorWidget* cursor() const { return m_cursor; }
    WorkThread& worker() { return m_worker; }
    // The eraser rectangle: S / 2 wide and S high, S from the desktop's height.
    QSize eraserSize() const;
    // Width and height fractions of an eraser size number 0 to 3.
    static QSizeF eraserFractions(int index);

    // Draws the marks straight into the GL picture; needs the view's context current.
    void renderMarksGL();
    void drawAllItems(bool stencilPass);
    void glPolygon(const QList<QPointF>& points, QPointF centre, bool fill);
    void glEllipse(float cx, float cy, float rx, float ry, int segments, bool fill);
    // Points of quadratic and cubic Bezier curves, appended to out.
    static void linePoints(QPointF p0, QPointF p1, QList<QPointF>& out);
    static void quadBezierPoints(QPointF p0, QPointF p1, QPointF p2, QList<QPointF>& out);
    static void cubicBezierPoints(QPointF p0, QPointF p1, QPointF p2, QPointF p3, QList<QPointF>& out);
    // A smooth outline through points, in cubic pieces over groups of four points.
    static QList<QPointF> smoothedOutline(const QList<QPointF>& points);
    // Rebuilds the current curve's outline from its model points.
    void smoothCurve();

    // Colour of new marks, components 0 to 1; the main window writes it directly.
    struct PenColor {
        float r = 1.0f;
        float g = 0.0f;
        float b = 0.0f;
        float a = 1.0f;
    } m_penColor;
    int markType() const { return m_marktype; }
    int penWidth() const { return m_penwidth; }
    bool fillMode() const { return m_fill; }
    // What paintGL draws (GUI thread).
    const YuvFrame& frame() const { return m_frame; }

    // Converts a camera frame into destination; size: in, bytes to clear first; out, bytes made.
    bool convertFrame(const quint8* source, int width, int height, quint8* destination, int& size) const;

    void setBKColor(const QColor& color);
    // Any thread: the camera library reports video arrival from its own thread.
    void setVideoArrival(bool arrival);

    void resetFrame();
    void deleteTextures();
    int screenSizeClass(double d) const;
    static QRect scaleRect(QRect r, float f);

    // Frame-road counters: buffers allocated so far and the size of the latest allocation;
    // whether a repaint request is on its way to the GUI thread and how many were posted.
    int bufferAllocations() const { return m_allocations.load(); }
    qsizetype bufferBytes() const { return m_allocatedBytes.load(); }
    bool repaintPending() const { return m_repaintPending.load(); }
    quint64 repaintRequests() const { return m_repaintRequests.load(); }

    // Written by the main window on the GUI thread, read by the converter on the frame thread.
    std::atomic<bool> m_gray{false};
    // While set only the background is drawn (the blackboard).
    bool m_hideVideo = false;

    // GUI thread: the picture is frozen. A picture shown reduced (half size, or sampled at the
    // pixels it covered) is then redone at full size from one more frame, since a frozen page is
    // zoomed into; the frame road asks wantsFrame.
    void setHeld(bool held);
    // Any thread: held, and one more frame is wanted.
    bool wantsFrame() const { return m_detailWanted.load(); }

    // GUI thread: another page lies over the whole view. New frames are still converted but not
    // drawn; uncovering draws the newest one at once.
    void setCovered(bool covered);
    bool isCovered() const { return m_covered; }

signals:
    // Carries a change (a delta), never absolute values; same meaning as handleValueChanged.
    void valueChanged(float x, float y, float angle, float ratio);
    // A picture reached the screen (either path).
    void frameSwapped();
    void playFinsh();
    void mousemove(QPoint pt);
    void dodraw();

public slots:
    void setYuyv(bool yuyv);
    void clear();
    void setFrameSize(int width, int height);
    void updateTextures(quint8* dataY, quint8* dataU, quint8* dataV, uint linesizeY, uint linesizeU, uint linesizeV);
    void updateFrame(int width, int height, quint8* dataY, quint8* dataU, quint8* dataV, uint linesizeY, uint linesizeU,
                     uint linesizeV);
    void updateImage(QImage image);
    // Frame thread: one camera frame (3 bytes a pixel, rows bottom-up), valid during the call.
    void updateVideoData(quint8* data, int w, int h);
    void getRotatedWH(int& w, int& h, float angle);
    void read();
    void play(QString fileName, int frameRate);
    void stop();
    // Back to no pan, no zoom and the start angle; deletes every mark.
    void reset();
    void getAllShapePoints();
    void clearShapes();
    void undoShape();
    void drawNew();
    void onOpcityChange(float opacity);
    void setPenWidth(int w);
    void onCurve();
    void onEraser();
    void onTriangle();
    void onMousePress(QPoint pt);
    void onMouseMove(QPoint pt);
    void onMouseRelease(QPoint pt);
    void onRotate() override;
    void handleValueChanged(float x, float y, float angle, float ratio) override;
    void onSwitchMode(bool b);
    // true: the mouse pans; false: the mouse draws.
    void setMouseMode(bool b);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The GL child's three steps, run with its context current.
    void initializeGL();
    void resizeGL(int w, int h);
    void paintGL();
    // The raster path's picture: the background and the frame through the view transform.
    void paintRaster(QPainter& painter);
    // Draws the picture quad, and the GL marks, through the view transform: T(pan) S(zoom, aspect) R(angle).
    QMatrix4x4 pictureMatrix();

    ViewTransform m_transform{1.0f, 90.0f, 90.0f, 1.0f, 0.0f, 0.0f};

private slots:
    // Queued from the frame thread: shows the newest converted frame.
    void presentPendingFrame();

private:
    friend class YuvGlSurface;
    // One converted frame: the 4:2:0 layout of yuvconvert (GL path) or RGB32 (raster path).
    struct YuvBuffer {
        std::unique_ptr<quint8[]> data;
        int width = 0;
        int height = 0;
        // Raster path: quarter turns clockwise the pixels were turned by (rgbconvert), and
        // whether they are at half size.
        int turn = 0;
        bool half = false;
        // Sampled for one transform (rgbconvert::convertScaled): sampling.width x height
        // before the turn; half then says it was sampled from the half-size means.
        bool scaled = false;
        rgbconvert::Sampling sampling;
        // Bytes data holds.
        qsizetype capacity = 0;
        bool reduced() const { return half || scaled; }
    };
    // Raster path: how the frame thread makes the next frame, from the view's last paint.
    struct RasterPlan {
        int turn = 0;
        bool half = false;
        bool scaled = false;
        rgbconvert::Sampling sampling;
        // Where a scaled picture's first pixel goes, in device pixels.
        int left = 0;
        int top = 0;
    };
    static RasterPlan planFor(const QTransform& toDevice, int w, int h);

    void initAll();
    // Sizes the GL painter to the view.
    void fitSurface();
    void initShaders();
    void initTextures();
    // Deletes the textures and programs of the current context; it is about to go.
    void releaseGL();
    void pushFrame(const quint8* data, int w, int h);
    bool takePendingFrame();
    void releasePlayback();
    bool frameIsDrawable() const;
    static YuvFrame frameOf(quint8* data, int w, int h);
    // Replaces what paintGL draws; the next paint uploads it.
    void setFrame(const YuvFrame& frame);
    void forgetTextureSizes();
    // Binds texture to unit and fills it with one plane, specifying its storage only on a size change.
    void uploadPlane(int unit, GLuint texture, int width, int height, uint lineSize, const quint8* data);
    void handleTouch(QTouchEvent* event);
    void endTwoFingerGesture();
    void applyPan(QPoint p);

    // Marks (yuvannotation.cpp).
    // Re-projects the marks, repaints the canvas from them and shows it.
    void refreshMarks();
    void updateCanvas();
    void clearCanvas();
    void setCanvasMouseMode(int mode);
    void hideCursors();
    void hideEraserCursor(QPoint at);
    void showEraserCursor(QPoint at);
    void eraserStep(QPoint at);
    // What the drawing gesture of marks works on.
    MarkDesk markDesk();
    void drawMove(QPoint pt);
    void drawRelease(QPoint pt);
    // Sizes the canvas to the view; true when its size changed.
    bool fitCanvas();
    QColor penColour() const;
    // Deletes a shape once the stroke painter has nothing left of it to paint.
    void deleteShape(AbstractShape* shape);
    // Deletes every shape without touching the canvas; the painter has ended.
    void releaseShapes();

    const livepath::Path m_path;
    // The GL path's painter; null on the raster path.
    QOpenGLWidget* m_surface = nullptr;
    // Raster path: supplied planes (playback, updateFrame) converted for painting.
    QImage m_planesImage;
    // Raster path: the quarter turns, size and sampling the frame thread gives new frames, so
    // that the view draws them unturned and, where it can, unscaled (scaling or turning a picture
    // is several times dearer than a blit). Written by the GUI thread as it paints; a frame made
    // for an older plan is still drawn right, only more slowly.
    std::mutex m_planLock;
    RasterPlan m_plan;
    // Raster path: what the last paint drew the picture for, and where (GUI thread).
    struct DrawnPicture {
        QSize frame;
        QSize view;
        QMatrix4x4 matrix;
        QRect area;
    } m_drawn;
    // The picture is frozen (setHeld); while set, frames are converted at full size.
    std::atomic<bool> m_held{false};
    // Held with a half-size picture on show: the next frame is wanted at full size.
    std::atomic<bool> m_detailWanted{false};

    bool m_yuyv = false;
    YuvFrame m_frame;
    QString m_vertexSource;
    QString m_fragmentSource;
    QString m_markVertexSource;
    QString m_markFragmentSource;
    // Made anew by each initializeGL: Qt gives the view a new context when it changes window
    // (or is shown after a grab while hidden), and a program cannot move to another context.
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::unique_ptr<QOpenGLShaderProgram> m_markProgram;
    QOpenGLShaderProgram m_spareProgram;
    GLuint m_textureY = 0;
    GLuint m_textureU = 0;
    GLuint m_textureV = 0;
    // Sizes the three textures were specified with (Y, U, V); empty until the first upload.
    QSize m_textureSizes[3];
    // m_frame's planes differ from what the textures hold.
    bool m_planesStale = true;
    bool m_covered = false;
    // The luma texture's filter as last set (GL_LINEAR or GL_NEAREST).
    int m_lumaFilter = 0;
    int m_locY = 0;
    int m_locU = 0;
    int m_locV = 0;
    std::atomic<bool> m_videoArrival{false};
    QColor m_bkColor;

    // Pointer state; all of it GUI thread only, like the transform.
    bool m_buttonDown = false;
    // A two-finger gesture is under way: a held-button drag pans even in drawing mode.
    bool m_touchPan = false;
    QPoint m_lastPoint;
    bool m_mousemode = true;
    // Mode and mark type a touch gesture restores at its end.
    bool m_savedMode = true;
    int m_savedType = 1;
    int m_marktype = 1;
    AbstractShape* m_current = nullptr;

    // Marks; GUI thread only, except what the stroke painter shares through the shapes' strokes.
    DrawCanvasWidget* m_canvas = nullptr;
    CursorWidget* m_cursor = nullptr;
    QList<AbstractShape*> m_shapes;
    bool m_fill = false;
    int m_penwidth = 8;
    int m_eraserSizeIndex = 0;
    WorkThread m_worker;

    // Frame road. m_back belongs to the producer (m_produceLock serialises producers);
    // m_pending and m_pendingNew are guarded by m_swapLock; m_front is GUI-thread only.
    std::mutex m_produceLock;
    std::mutex m_swapLock;
    YuvBuffer m_back;
    YuvBuffer m_pending;
    bool m_pendingNew = false;
    YuvBuffer m_front;
    std::atomic<bool> m_repaintPending{false};
    std::atomic<quint64> m_repaintRequests{0};
    std::atomic<int> m_allocations{0};
    std::atomic<qsizetype> m_allocatedBytes{0};

    // Playback of a raw 4:2:0 file; the planes belong to the view.
    QFile m_playFile;
    QTimer m_playTimer;
    std::unique_ptr<quint8[]> m_playBuffer;
    int m_playWidth = 0;
    int m_playHeight = 0;
};
