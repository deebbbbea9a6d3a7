// The live view: camera frames drawn through the view transform over the background colour,
// the frame road between the camera's thread and the GUI thread, and raw file playback.
#include "views/yuvwidget.h"

#include "platform/camlib/testchart.h"
#include "testsupport.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using testsupport::near;
using testsupport::solidCameraFrame;

namespace {

// Camera red, camera blue and red in grey mode (Y / Cb / Cr 82 / 90 / 240, 41 / 240 / 110,
// 89 / 128 / 128) are drawn in their own colours.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreyOfRed(85, 85, 85);
const QColor kBackground(0, 160, 0);
constexpr int kTol = 16;

constexpr int kViewW = 640;
constexpr int kViewH = 360;

// A camera frame (rows bottom-up) whose upper half is top and lower half bottom.
QByteArray splitCameraFrame(int w, int h, const QColor& top, const QColor& bottom)
{
    return solidCameraFrame(w, h / 2, bottom) + solidCameraFrame(w, h - h / 2, top);
}

quint8* bytes(QByteArray& a)
{
    return reinterpret_cast<quint8*>(a.data());
}

std::unique_ptr<YuvWidget> makeView()
{
    auto view = std::make_unique<YuvWidget>();
    view->resize(kViewW, kViewH);
    view->setBKColor(kBackground);
    return view;
}

// From the start angle 90 to 90 * (1 + turns).
void turn(YuvWidget& view, int turns)
{
    for (int i = 0; i < turns; ++i)
        view.onRotate();
}

// The first pixel of rect farther than tol from colour in some channel, or an empty text.
QString firstPixelOff(const QImage& image, const QRect& rect, const QColor& colour, int tol)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (!near(image.pixelColor(x, y), colour, tol))
                return QString("at (%1, %2): %3, expected %4 within %5")
                    .arg(x)
                    .arg(y)
                    .arg(testsupport::describe(image.pixelColor(x, y)), testsupport::describe(colour))
                    .arg(tol);
    return QString();
}

#define VERIFY_AREA(image, rect, colour, tol)                                                      \
    do {                                                                                           \
        const QString off_ = firstPixelOff(image, rect, colour, tol);                              \
        QVERIFY2(off_.isEmpty(), qPrintable(off_));                                                \
    } while (false)

// The simulated camera's chart as a camera frame, and the live view's picture of the frame as it
// comes (turned to 360 degrees, the chart's page on its side) scaled by two thirds (1920x1080 in
// a 1280x720 view); made once for all rows.
struct ChartShot {
    rezerudud::Picture chart;
    QImage shot;
};

const ChartShot& chartShot()
{
    static const ChartShot shot = [] {
        ChartShot s;
        s.chart = rezerudud::makeTestChart(1920, 1080);
        YuvWidget view;
        view.resize(1280, 720);
        turn(view, 3);
        view.updateVideoData(s.chart.bytes.data(), s.chart.width, s.chart.height);
        s.shot = view.grabFramebuffer();
        return s;
    }();
    return shot;
}

// The colour of a camera frame's pixel, (x, y) counted from the top of the picture.
QColor frameColour(const rezerudud::Picture& p, int x, int y)
{
    const quint8* px = p.bytes.data() + (size_t(p.height - 1 - y) * p.width + x) * 3;
    return QColor(px[2], px[1], px[0]);
}

// Raw 4:2:0 planes of one solid colour given as its Y, first and second chroma bytes.
QByteArray rawFrame(int w, int h, quint8 y, quint8 u, quint8 v)
{
    return QByteArray(w * h, char(y)) + QByteArray(w * h / 4, char(u)) + QByteArray(w * h / 4, char(v));
}

// Counts the repaint requests a window is sent (a widget's update() posts one; the window
// system's exposes, which may come late on a loaded machine, paint without one), and tells when
// an event posted behind them at their low priority has come: every repaint asked for before it
// has been made by then.
class RepaintRequests : public QObject {
public:
    explicit RepaintRequests(QWidget* window) : m_window(window) { window->installEventFilter(this); }
    int count = 0;
    bool settle()
    {
        m_markerSeen = false;
        QCoreApplication::postEvent(m_window, new QEvent(kMarker), Qt::LowEventPriority);
        return QTest::qWaitFor([this] { return m_markerSeen; }, 20000);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::UpdateRequest)
            ++count;
        if (watched == m_window && event->type() == kMarker) {
            m_markerSeen = true;
            return true;
        }
        return false;
    }

private:
    static constexpr QEvent::Type kMarker = QEvent::Type(QEvent::User + 26);
    QWidget* m_window;
    bool m_markerSeen = false;
};

} // namespace

#define VERIFY_COLOUR(image, point, expected) VERIFY_PIXEL(image, point, expected, kTol)

class TestYuvWidget : public QObject {
    Q_OBJECT

private slots:
    void rotatedSize_data();
    void rotatedSize();
    void convertFrameReportsBytesMade();
    void scaleRectGrowsAboutCentre_data();
    void scaleRectGrowsAboutCentre();

    void backgroundOnlyBeforeAnyFrame();
    void solidFrameDrawsItsColour_data();
    void solidFrameDrawsItsColour();
    void chartFieldsDrawnInTheirOwnColours_data();
    void chartFieldsDrawnInTheirOwnColours();
    void flatColoursDrawnTrue_data();
    void flatColoursDrawnTrue();
    void thinFramesDrawnInColour_data();
    void thinFramesDrawnInColour();
    void turnedFrameLeavesBackgroundBars();
    void pixelStripes_data();
    void pixelStripes();
    void frameTwiceTheViewDrawnAtHalf();
    void heldFrameZoomedInKeepsItsDetail();
    void rotationPlacesTopOfPicture_data();
    void rotationPlacesTopOfPicture();
    void pictureEdgesMeetTheBackground_data();
    void pictureEdgesMeetTheBackground();
    void hideVideoDrawsOnlyBackground();
    void repaintWithoutNewFrameDrawsTexturesItHas_data();
    void repaintWithoutNewFrameDrawsTexturesItHas();
    void framesOfChangingSizeDrawnWhole();
    void hiddenFramesDoNotRepaint_data();
    void hiddenFramesDoNotRepaint();
    void suppliedPlanesDrawn_data();
    void suppliedPlanesDrawn();
    void imageNeedsVideoArrival_data();
    void imageNeedsVideoArrival();
    void frameSizeBeyondOwnBufferIsNotDrawn();
    void newContextIsSetUpAgain();

    void sameSizeFrameKeepsBuffer();
    void fastFramesQueueOneRepaint();
    void viewDeletedWithRepaintQueued();
    void framesFromAnotherThreadWhilePainting();

    void playShowsFramesAndFinishes();
    void playRunsOnItsTimer();
    void stopClearsAndFinishes();
    void playRefusesBadInput_data();
    void playRefusesBadInput();
    void playOddSizeReadsRoundedUpPlanes_data();
    void playOddSizeReadsRoundedUpPlanes();
};

// ---------------------------------------------------------------------------------------------
// Arithmetic

void TestYuvWidget::rotatedSize_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<float>("angle");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("1920x1080 at 90") << QSize(1920, 1080) << 90.0f << QSize(1080, 1920);
    QTest::newRow("1920x1080 at 360") << QSize(1920, 1080) << 360.0f << QSize(1920, 1080);
    QTest::newRow("1920x1080 at 180") << QSize(1920, 1080) << 180.0f << QSize(1920, 1080);
    QTest::newRow("no frame at 90") << QSize(0, 0) << 90.0f << QSize(100, 100);
    QTest::newRow("no frame at 45") << QSize(0, 0) << 45.0f << QSize(141, 141);
}

void TestYuvWidget::rotatedSize()
{
    QFETCH(QSize, frame);
    QFETCH(float, angle);
    QFETCH(QSize, expected);
    YuvWidget view;
    view.setFrameSize(frame.width(), frame.height());
    int w = -1, h = -1;
    view.getRotatedWH(w, h, angle);
    QCOMPARE(QSize(w, h), expected);
}

void TestYuvWidget::convertFrameReportsBytesMade()
{
    YuvWidget view;
    QByteArray frame = solidCameraFrame(4, 2, Qt::red);
    QByteArray out(64, char(0x55));
    int size = 40; // cleared first
    QVERIFY(view.convertFrame(bytes(frame), 4, 2, bytes(out), size));
    QCOMPARE(size, 12);
    QCOMPARE(int(quint8(out[0])), 82);
    QCOMPARE(int(quint8(out[8])), 90);
    QCOMPARE(int(quint8(out[10])), 240);
    QCOMPARE(out.mid(12, 28), QByteArray(28, 0));
    QCOMPARE(out.mid(40), QByteArray(24, char(0x55)));
}

void TestYuvWidget::scaleRectGrowsAboutCentre_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<float>("factor");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("grow by half") << QRect(10, 20, 100, 50) << 1.5f << QRect(-15, 8, 150, 74);
    // Truncation towards zero: -12.5 becomes -12.
    QTest::newRow("shrink by half") << QRect(10, 20, 100, 50) << 0.5f << QRect(35, 32, 50, 26);
}

void TestYuvWidget::scaleRectGrowsAboutCentre()
{
    QFETCH(QRect, rect);
    QFETCH(float, factor);
    QFETCH(QRect, expected);
    QCOMPARE(YuvWidget::scaleRect(rect, factor), expected);
}

// ---------------------------------------------------------------------------------------------
// Rendering

void TestYuvWidget::backgroundOnlyBeforeAnyFrame()
{
    auto view = makeView();
    const QImage image = view->grabFramebuffer();
    QCOMPARE(image.size(), QSize(kViewW, kViewH));
    QCOMPARE(testsupport::shareNear(image, image.rect(), kBackground, 4), 1.0);
}

void TestYuvWidget::solidFrameDrawsItsColour_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("gray");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("red") << QColor(Qt::red) << false << kRed;
    QTest::newRow("blue") << QColor(Qt::blue) << false << kBlue;
    QTest::newRow("red in grey mode") << QColor(Qt::red) << true << kGreyOfRed;
}

void TestYuvWidget::solidFrameDrawsItsColour()
{
    QFETCH(QColor, colour);
    QFETCH(bool, gray);
    QFETCH(QColor, expected);
    auto view = makeView();
    view->m_gray = gray;
    QByteArray frame = solidCameraFrame(1920, 1080, colour);
    view->updateVideoData(bytes(frame), 1920, 1080);
    const QImage image = view->grabFramebuffer();
    VERIFY_COLOUR(image, QPoint(kViewW / 2, kViewH / 2), expected);
    QVERIFY(testsupport::shareNear(image, QRect(280, 20, 80, 320), expected, kTol) > 0.99);
}

void TestYuvWidget::chartFieldsDrawnInTheirOwnColours_data()
{
    // Each colour bar, grey step and corner of the chart, by the centre of its field on the page,
    // and how far around it the field reaches in the frame.
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<int>("reach");
    QTest::addColumn<QColor>("nominal");
    const int frameW = 1920, frameH = 1080;
    const std::vector<rezerudud::ChartField> fields = rezerudud::chartFields(frameH, frameW);
    for (const rezerudud::ChartField& f : fields) {
        const rezerudud::FramePoint p = rezerudud::framePointOfPage(frameW, f.x + f.width / 2, f.y + f.height / 2);
        const QColor colour = QColor::fromRgb(f.colour);
        QTest::addRow("%s at page (%d, %d)", qPrintable(colour.name()), f.x, f.y)
            << QPoint(p.x, p.y) << std::min(f.width, f.height) / 2 << colour;
    }
}

void TestYuvWidget::chartFieldsDrawnInTheirOwnColours()
{
    QFETCH(QPoint, centre);
    QFETCH(int, reach);
    QFETCH(QColor, nominal);
    const ChartShot& s = chartShot();
    const QColor own = frameColour(s.chart, centre.x(), centre.y());
    QCOMPARE(own, nominal); // the row looks at the field it names
    // White paper and black print exactly; every other field within 4 per channel.
    const int tol = (own == QColor(Qt::white) || own == QColor(Qt::black)) ? 0 : 4;
    const QPoint at = centre * 2 / 3;
    // Clear of the field's edges, where the picture's scaling and chroma blend neighbours.
    const int half = std::min(15, reach * 2 / 3 - 3);
    VERIFY_AREA(s.shot, QRect(at - QPoint(half, half), QSize(2 * half + 1, 2 * half + 1)), own, tol);
}

void TestYuvWidget::flatColoursDrawnTrue_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("tol");
    QTest::newRow("white") << QColor(255, 255, 255) << 0;
    QTest::newRow("black") << QColor(0, 0, 0) << 0;
    QTest::newRow("red") << QColor(255, 0, 0) << 4;
    QTest::newRow("green") << QColor(0, 255, 0) << 4;
    QTest::newRow("blue") << QColor(0, 0, 255) << 4;
    QTest::newRow("yellow") << QColor(255, 255, 0) << 4;
    QTest::newRow("orange") << QColor(255, 128, 0) << 4;
    QTest::newRow("magenta") << QColor(255, 0, 255) << 4;
    QTest::newRow("cyan") << QColor(0, 255, 255) << 4;
    QTest::newRow("grey 64") << QColor(64, 64, 64) << 4;
    QTest::newRow("grey 128") << QColor(128, 128, 128) << 4;
    QTest::newRow("grey 192") << QColor(192, 192, 192) << 4;
    QTest::newRow("ink blue") << QColor(20, 20, 160) << 4;
    QTest::newRow("skin") << QColor(224, 172, 105) << 4;
}

void TestYuvWidget::flatColoursDrawnTrue()
{
    QFETCH(QColor, colour);
    QFETCH(int, tol);
    auto view = makeView();
    turn(*view, 3);
    QByteArray frame = solidCameraFrame(64, 36, colour);
    view->updateVideoData(bytes(frame), 64, 36);
    // The whole picture but its outermost pixels.
    VERIFY_AREA(view->grabFramebuffer(), QRect(8, 8, kViewW - 16, kViewH - 16), colour, tol);
}

void TestYuvWidget::thinFramesDrawnInColour_data()
{
    // turns puts a long side across the view, where the picture fills it; area is where the
    // picture lies in the 640x360 view (the aspect is kept).
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("turns");
    QTest::addColumn<QRect>("area");
    QTest::newRow("1x1") << QSize(1, 1) << 3 << QRect(140, 0, 360, 360);
    QTest::newRow("1x2") << QSize(1, 2) << 0 << QRect(0, 0, 640, 360);
    QTest::newRow("2x1") << QSize(2, 1) << 3 << QRect(0, 0, 640, 360);
    QTest::newRow("1x1080") << QSize(1, 1080) << 0 << QRect(0, 0, 640, 360);
    QTest::newRow("1080x1") << QSize(1080, 1) << 3 << QRect(0, 0, 640, 360);
    QTest::newRow("3x3") << QSize(3, 3) << 3 << QRect(140, 0, 360, 360);
    QTest::newRow("33x17") << QSize(33, 17) << 3 << QRect(0, 0, 640, 360);
}

void TestYuvWidget::thinFramesDrawnInColour()
{
    QFETCH(QSize, frame);
    QFETCH(int, turns);
    QFETCH(QRect, area);
    auto view = makeView();
    turn(*view, turns);
    QByteArray data = solidCameraFrame(frame.width(), frame.height(), Qt::magenta);
    view->updateVideoData(bytes(data), frame.width(), frame.height());
    const QImage image = view->grabFramebuffer();
    VERIFY_PIXEL(image, area.center(), QColor(Qt::magenta), 4);
    VERIFY_AREA(image, area.adjusted(2, 2, -2, -2), QColor(Qt::magenta), 4);
}

void TestYuvWidget::turnedFrameLeavesBackgroundBars()
{
    // At 90 degrees a 16:9 frame in a 16:9 view is 0.3164 of the view wide: x 219 to 421.
    auto view = makeView();
    QByteArray frame = solidCameraFrame(1920, 1080, Qt::red);
    view->updateVideoData(bytes(frame), 1920, 1080);
    const QImage image = view->grabFramebuffer();
    QCOMPARE(testsupport::shareNear(image, QRect(0, 0, 210, kViewH), kBackground, 4), 1.0);
    QCOMPARE(testsupport::shareNear(image, QRect(430, 0, 210, kViewH), kBackground, 4), 1.0);
    QVERIFY(testsupport::shareNear(image, QRect(230, 0, 180, kViewH), kRed, kTol) > 0.99);

    // A new background colour shows at the next paint.
    view->setBKColor(Qt::white);
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(100, 180), QColor(Qt::white));
}

void TestYuvWidget::pixelStripes_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("turns");
    QTest::addColumn<float>("shiftPixels");
    QTest::addColumn<bool>("sharp");
    // Stripes one pixel wide: drawn one texel on one pixel they stay black and white; half a
    // pixel over, each pixel blends two stripes to grey.
    QTest::newRow("upright, one to one") << QSize(kViewW, kViewH) << 3 << 0.0f << true;
    QTest::newRow("turned a quarter, one to one") << QSize(kViewH, kViewW) << 0 << 0.0f << true;
    QTest::newRow("upright, whole pixel over") << QSize(kViewW, kViewH) << 3 << 1.0f << true;
    QTest::newRow("upright, half a pixel over") << QSize(kViewW, kViewH) << 3 << 0.5f << false;
    QTest::newRow("turned a quarter, half a pixel over") << QSize(kViewH, kViewW) << 0 << 0.5f << false;
}

void TestYuvWidget::pixelStripes()
{
    QFETCH(QSize, frame);
    QFETCH(int, turns);
    QFETCH(float, shiftPixels);
    QFETCH(bool, sharp);
    QImage stripes(frame, QImage::Format_RGB32);
    for (int x = 0; x < frame.width(); ++x)
        for (int y = 0; y < frame.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QByteArray bytesOf = testsupport::cameraFrameFromImage(stripes);
    auto view = makeView();
    turn(*view, turns);
    // A linked change adds to the pan, in device units: two of them across the view. A shift
    // across the stripes: along x upright, along y when they lie across the view.
    const float shift = 2.0f * shiftPixels;
    if (turns == 0)
        view->handleValueChanged(0.0f, shift / kViewH, 0.0f, 1.0f);
    else
        view->handleValueChanged(shift / kViewW, 0.0f, 0.0f, 1.0f);
    view->updateVideoData(bytes(bytesOf), frame.width(), frame.height());
    const QImage image = view->grabFramebuffer();
    const QRect middle(8, 8, kViewW - 16, kViewH - 16);
    const double black = testsupport::shareNear(image, middle, Qt::black, 6);
    const double white = testsupport::shareNear(image, middle, Qt::white, 6);
    if (sharp) {
        QVERIFY2(black + white > 0.999, qPrintable(QString("black %1, white %2").arg(black).arg(white)));
        QVERIFY(std::abs(black - white) < 0.02);
    } else {
        QVERIFY2(testsupport::shareNear(image, middle, QColor(128, 128, 128), 12) > 0.999,
                 qPrintable(testsupport::describe(image.pixelColor(middle.center()))));
    }
}

// A frame of twice the view's size (a 4K camera on a 1080p screen): one-pixel stripes blend to
// grey as half-scale sampling blends them, and the picture keeps its way up.
void TestYuvWidget::frameTwiceTheViewDrawnAtHalf()
{
    QImage picture(2 * kViewW, 2 * kViewH, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, y >= kViewH ? qRgb(0, 0, 255) : x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QByteArray frame = testsupport::cameraFrameFromImage(picture);
    auto view = makeView();
    turn(*view, 3);
    // The first paint tells the frame thread the scale; later frames come made for it.
    QImage image;
    for (int i = 0; i < 3; ++i) {
        view->updateVideoData(bytes(frame), picture.width(), picture.height());
        image = view->grabFramebuffer();
    }
    const QRect top(8, 8, kViewW - 16, kViewH / 2 - 16);
    QVERIFY2(testsupport::shareNear(image, top, QColor(128, 128, 128), 12) > 0.999,
             qPrintable(testsupport::describe(image.pixelColor(top.center()))));
    VERIFY_AREA(image, QRect(8, kViewH / 2 + 8, kViewW - 16, kViewH / 2 - 16), kBlue, 4);
}

// Frozen while shown at half size: the view asks for one more frame and keeps it whole, so
// zooming into the frozen picture shows its finest detail (the one-pixel stripes), as the GL
// texture does. The frame road feeds a held view only while it asks.
void TestYuvWidget::heldFrameZoomedInKeepsItsDetail()
{
    QImage picture(2 * kViewW, 2 * kViewH, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QByteArray frame = testsupport::cameraFrameFromImage(picture);
    auto view = makeView();
    turn(*view, 3);
    for (int i = 0; i < 3; ++i) {
        view->updateVideoData(bytes(frame), picture.width(), picture.height());
        view->grabFramebuffer();
    }
    view->setHeld(true);
    int fed = 0;
    for (; view->wantsFrame() && fed < 3; ++fed)
        view->updateVideoData(bytes(frame), picture.width(), picture.height());
    QCOMPARE(fed, view->path() == livepath::Path::Raster ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        view->zoomIn(); // 2.07: a stripe about a pixel wide
    const QImage image = view->grabFramebuffer();
    const QRect middle(8, 8, kViewW - 16, kViewH - 16);
    const double black = testsupport::shareNear(image, middle, Qt::black, 64);
    const double white = testsupport::shareNear(image, middle, Qt::white, 64);
    QVERIFY2(black > 0.25 && white > 0.25, qPrintable(QString("black %1, white %2").arg(black).arg(white)));
}

void TestYuvWidget::rotationPlacesTopOfPicture_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("turns");
    QTest::addColumn<QPoint>("redAt");
    QTest::addColumn<QPoint>("blueAt");
    // The quad turns anticlockwise on screen: at 90 degrees the top of the picture is at the left.
    QTest::newRow("90") << QSize(64, 36) << 0 << QPoint(260, 180) << QPoint(380, 180);
    QTest::newRow("180") << QSize(64, 36) << 1 << QPoint(320, 300) << QPoint(320, 60);
    QTest::newRow("270") << QSize(64, 36) << 2 << QPoint(380, 180) << QPoint(260, 180);
    QTest::newRow("360") << QSize(64, 36) << 3 << QPoint(320, 60) << QPoint(320, 300);
    // Odd sizes: rows of an odd half width must not shear the picture.
    QTest::newRow("360 odd, left") << QSize(33, 17) << 3 << QPoint(30, 60) << QPoint(30, 320);
    QTest::newRow("360 odd, right") << QSize(33, 17) << 3 << QPoint(610, 60) << QPoint(610, 320);
    QTest::newRow("360 odd width") << QSize(1365, 768) << 3 << QPoint(630, 40) << QPoint(10, 320);
    // Shown at half size or less: the raster painter's later frames come half size, turned.
    QTest::newRow("90 large") << QSize(1280, 720) << 0 << QPoint(260, 180) << QPoint(380, 180);
    QTest::newRow("180 large") << QSize(1280, 720) << 1 << QPoint(320, 300) << QPoint(320, 60);
    QTest::newRow("270 large") << QSize(1280, 720) << 2 << QPoint(380, 180) << QPoint(260, 180);
    QTest::newRow("360 large") << QSize(1280, 720) << 3 << QPoint(320, 60) << QPoint(320, 300);
    // Between half and full size: sampled straight at the view's pixels.
    QTest::newRow("90 between") << QSize(1000, 562) << 0 << QPoint(260, 180) << QPoint(380, 180);
    QTest::newRow("360 between") << QSize(1000, 562) << 3 << QPoint(320, 60) << QPoint(320, 300);
}

void TestYuvWidget::rotationPlacesTopOfPicture()
{
    QFETCH(QSize, frame);
    QFETCH(int, turns);
    QFETCH(QPoint, redAt);
    QFETCH(QPoint, blueAt);
    auto view = makeView();
    turn(*view, turns);
    QByteArray data = splitCameraFrame(frame.width(), frame.height(), Qt::red, Qt::blue);
    // The first paint tells the frame thread how the picture lies; the second frame is made so.
    for (int i = 0; i < 2; ++i) {
        view->updateVideoData(bytes(data), frame.width(), frame.height());
        const QImage image = view->grabFramebuffer();
        VERIFY_COLOUR(image, redAt, kRed);
        VERIFY_COLOUR(image, blueAt, kBlue);
    }
}

void TestYuvWidget::pictureEdgesMeetTheBackground_data()
{
    // A 4:3 frame zoomed out to 0.75 in the 640x360 view: 360x270 about the centre, or turned on
    // its side 202.5x270 (x 218.75 to 421.25). area: the pixels whose centres the picture covers.
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("turns");
    QTest::addColumn<QRect>("area");
    const QRect across(QPoint(140, 45), QPoint(499, 314));
    const QRect onItsSide(QPoint(219, 45), QPoint(420, 314));
    // Shown at under half its size (sampled from the half-size means), and between half and full.
    for (const QSize frame : {QSize(800, 600), QSize(400, 300)}) {
        for (int turns = 0; turns < 4; ++turns)
            QTest::addRow("%dx%d at %d", frame.width(), frame.height(), 90 * (turns + 1))
                << frame << turns << (turns % 2 ? across : onItsSide);
    }
}

// The picture's outermost columns and rows are picture, and the pixels just beyond them are
// background: a picture made one pixel short or long for its place shows at its edges only.
void TestYuvWidget::pictureEdgesMeetTheBackground()
{
    QFETCH(QSize, frame);
    QFETCH(int, turns);
    QFETCH(QRect, area);
    auto view = makeView();
    turn(*view, turns);
    view->handleValueChanged(0.0f, 0.0f, 0.0f, 0.75f);
    QByteArray data = solidCameraFrame(frame.width(), frame.height(), Qt::red);
    // The first paint tells the frame thread where the picture lies; the later frames are made
    // for that place.
    for (int i = 0; i < 3; ++i) {
        view->updateVideoData(bytes(data), frame.width(), frame.height());
        const QImage image = view->grabFramebuffer();
        VERIFY_AREA(image, QRect(area.left(), area.top(), 1, area.height()), kRed, kTol);
        VERIFY_AREA(image, QRect(area.right(), area.top(), 1, area.height()), kRed, kTol);
        VERIFY_AREA(image, QRect(area.left(), area.top(), area.width(), 1), kRed, kTol);
        VERIFY_AREA(image, QRect(area.left(), area.bottom(), area.width(), 1), kRed, kTol);
        VERIFY_AREA(image, QRect(area.left() - 1, area.top(), 1, area.height()), kBackground, 4);
        VERIFY_AREA(image, QRect(area.right() + 1, area.top(), 1, area.height()), kBackground, 4);
        VERIFY_AREA(image, QRect(area.left(), area.top() - 1, area.width(), 1), kBackground, 4);
        VERIFY_AREA(image, QRect(area.left(), area.bottom() + 1, area.width(), 1), kBackground, 4);
    }
}

void TestYuvWidget::hideVideoDrawsOnlyBackground()
{
    auto view = makeView();
    turn(*view, 3);
    QByteArray frame = solidCameraFrame(64, 36, Qt::red);
    view->updateVideoData(bytes(frame), 64, 36);
    view->m_hideVideo = true;
    QImage image = view->grabFramebuffer();
    QCOMPARE(testsupport::shareNear(image, image.rect(), kBackground, 4), 1.0);
    view->m_hideVideo = false;
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kRed);
}

void TestYuvWidget::repaintWithoutNewFrameDrawsTexturesItHas_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("plain repaint") << "repaint";
    QTest::newRow("zoom") << "zoom";
    QTest::newRow("pan") << "pan";
    QTest::newRow("blackboard off again") << "hide";
}

void TestYuvWidget::repaintWithoutNewFrameDrawsTexturesItHas()
{
    // Supplied planes of camera red, changed to camera blue in place without telling the view:
    // a repaint that no new frame caused still shows the picture, and shows what was uploaded
    // (red), so it did not upload the planes again. Telling the view then shows blue.
    QFETCH(QString, cause);
    const int w = 16, h = 8, cw = w / 2, ch = h / 2;
    QByteArray y(w * h, char(82)), u(cw * ch, char(90)), v(cw * ch, char(240));
    auto view = makeView();
    turn(*view, 3);
    view->updateFrame(w, h, bytes(y), bytes(u), bytes(v), w, cw, cw);
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kRed);

    y.fill(char(41));
    u.fill(char(240));
    v.fill(char(110));
    if (cause == "zoom") {
        view->zoomIn();
    } else if (cause == "pan") {
        view->handleValueChanged(0.2f, 0.0f, 0.0f, 1.0f);
    } else if (cause == "hide") {
        view->m_hideVideo = true;
        QCOMPARE(testsupport::shareNear(view->grabFramebuffer(), QRect(0, 0, kViewW, kViewH), kBackground, 4), 1.0);
        view->m_hideVideo = false;
    }
    const QImage kept = view->grabFramebuffer();
    VERIFY_COLOUR(kept, QPoint(320, 180), kRed);
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kRed);

    view->updateTextures(bytes(y), bytes(u), bytes(v), w, cw, cw);
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kBlue);
}

void TestYuvWidget::framesOfChangingSizeDrawnWhole()
{
    // Each size change gives the textures new storage; each frame of a known size refills it.
    // Every frame fills the view edge to edge after the turn to 360 (16:9 frames in a 16:9 view).
    auto view = makeView();
    turn(*view, 3);
    const struct {
        int w, h;
        QColor colour;
    } frames[] = {{64, 36, Qt::red}, {64, 36, Qt::blue}, {192, 108, Qt::red}, {32, 18, Qt::blue}, {32, 18, Qt::red}};
    for (const auto& f : frames) {
        QByteArray frame = solidCameraFrame(f.w, f.h, f.colour);
        view->updateVideoData(bytes(frame), f.w, f.h);
        const QImage image = view->grabFramebuffer();
        VERIFY_AREA(image, QRect(8, 8, kViewW - 16, kViewH - 16), f.colour, kTol);
    }
}

void TestYuvWidget::hiddenFramesDoNotRepaint_data()
{
    QTest::addColumn<QString>("hiddenBy");
    QTest::newRow("live picture") << QString();
    QTest::newRow("blackboard") << QString("blackboard");
    QTest::newRow("page over the view") << QString("page");
}

void TestYuvWidget::hiddenFramesDoNotRepaint()
{
    // Frames under the blackboard or under a page over the whole view change nothing on screen,
    // so they put nothing on screen: no repaint is asked for them. The newest is shown once the
    // view is seen again, without waiting for another frame.
    QFETCH(QString, hiddenBy);
    auto view = makeView();
    turn(*view, 3);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->m_hideVideo = hiddenBy == "blackboard";
    view->setCovered(hiddenBy == "page");
    RepaintRequests requests(view.get());
    QSignalSpy swapped(view.get(), &YuvWidget::frameSwapped);
    view->update();
    QVERIFY(swapped.wait(10000));
    QVERIFY(requests.settle());
    requests.count = 0;
    swapped.clear();

    QByteArray red = solidCameraFrame(64, 36, Qt::red);
    QByteArray blue = solidCameraFrame(64, 36, Qt::blue);
    view->updateVideoData(bytes(red), 64, 36);
    view->updateVideoData(bytes(blue), 64, 36);
    // The hand-over to the view has run (on this thread), and whatever repaint it asked for has
    // come by the time the marker behind it does.
    QTRY_VERIFY(!view->repaintPending());
    QVERIFY(requests.settle());
    if (hiddenBy == "blackboard") {
        QCOMPARE(requests.count, 0);
        view->m_hideVideo = false;
        view->update();
        QVERIFY(swapped.wait(10000));
    } else if (hiddenBy == "page") {
        QCOMPARE(requests.count, 0);
        view->setCovered(false);
        QVERIFY(swapped.wait(10000));
    } else {
        // The same frames on a picture in sight ask for their repaint and get it.
        QVERIFY(requests.count >= 1);
        QTRY_VERIFY(swapped.count() >= 1);
    }
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kBlue);
}

void TestYuvWidget::suppliedPlanesDrawn_data()
{
    QTest::addColumn<bool>("yuyv");
    QTest::newRow("4:2:0") << false;
    QTest::newRow("4:2:2 rows") << true;
}

void TestYuvWidget::suppliedPlanesDrawn()
{
    // Upper half red, lower half blue; the chroma planes have half or full height.
    QFETCH(bool, yuyv);
    const int w = 16, h = 8, cw = w / 2, ch = yuyv ? h : h / 2;
    QByteArray y = QByteArray(w * h / 2, char(82)) + QByteArray(w * h / 2, char(41));
    QByteArray u = QByteArray(cw * ch / 2, char(90)) + QByteArray(cw * ch / 2, char(240));
    QByteArray v = QByteArray(cw * ch / 2, char(240)) + QByteArray(cw * ch / 2, char(110));
    auto view = makeView();
    turn(*view, 3);
    view->setYuyv(yuyv);
    view->updateFrame(w, h, bytes(y), bytes(u), bytes(v), w, cw, cw);
    // Away from the top and bottom edges, where the clamp blends in the border colour.
    const QImage image = view->grabFramebuffer();
    VERIFY_COLOUR(image, QPoint(320, 80), kRed);
    VERIFY_COLOUR(image, QPoint(320, 280), kBlue);

    view->clear();
    QCOMPARE(testsupport::shareNear(view->grabFramebuffer(), QRect(0, 0, kViewW, kViewH), kBackground, 4), 1.0);
}

void TestYuvWidget::imageNeedsVideoArrival_data()
{
    QTest::addColumn<bool>("arrival");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("no video yet") << false << int(QImage::Format_BGR888) << 16 << kBackground;
    QTest::newRow("packed rows") << true << int(QImage::Format_BGR888) << 16 << kRed;
    // 6 pixels make 18 bytes, stored in 20-byte lines.
    QTest::newRow("padded rows") << true << int(QImage::Format_BGR888) << 6 << kRed;
    QTest::newRow("not 3 bytes a pixel") << true << int(QImage::Format_RGB32) << 16 << kBackground;
}

void TestYuvWidget::imageNeedsVideoArrival()
{
    QFETCH(bool, arrival);
    QFETCH(int, format);
    QFETCH(int, width);
    QFETCH(QColor, expected);
    auto view = makeView();
    turn(*view, 3);
    view->setVideoArrival(arrival);
    QImage image(width, 4, QImage::Format(format));
    image.fill(Qt::red); // blue-green-red in memory for BGR888: the camera's red
    view->updateImage(image);
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), expected);
}

void TestYuvWidget::frameSizeBeyondOwnBufferIsNotDrawn()
{
    // The converted planes are 64 x 36; claiming more must not make the upload read past them.
    auto view = makeView();
    turn(*view, 3);
    QByteArray frame = solidCameraFrame(64, 36, Qt::red);
    view->updateVideoData(bytes(frame), 64, 36);
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kRed);
    view->setFrameSize(1920, 1080);
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kBackground);
}

void TestYuvWidget::newContextIsSetUpAgain()
{
    // Grabbed while hidden, then shown: Qt makes the view a new context that shares with its
    // window's and runs initializeGL again; the picture must still be drawn in it.
    auto view = makeView();
    turn(*view, 3);
    QByteArray frame = solidCameraFrame(64, 36, Qt::red);
    view->updateVideoData(bytes(frame), 64, 36);
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kRed);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kRed);

    // Moved into another window: a third context.
    QWidget window;
    window.resize(kViewW, kViewH);
    view->setParent(&window);
    view->show();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kRed);
    view.reset();
}

// ---------------------------------------------------------------------------------------------
// Frame road

void TestYuvWidget::sameSizeFrameKeepsBuffer()
{
    auto view = makeView();
    QByteArray frame = solidCameraFrame(1920, 1080, Qt::red);
    // The three buffers of the road each get their size once.
    for (int i = 0; i < 4; ++i) {
        view->updateVideoData(bytes(frame), 1920, 1080);
        QTRY_VERIFY(!view->repaintPending());
    }
    // 4:2:0 planes for the GL painter, 32-bit pixels for the raster one.
    QCOMPARE(view->bufferBytes(), qsizetype(view->path() == livepath::Path::Gl ? 3110400 : 1920 * 1080 * 4));
    const int allocations = view->bufferAllocations();
    QVERIFY(allocations >= 1 && allocations <= 3);
    for (int i = 0; i < 10; ++i) {
        view->updateVideoData(bytes(frame), 1920, 1080);
        QTRY_VERIFY(!view->repaintPending());
    }
    QCOMPARE(view->bufferAllocations(), allocations);
    QCOMPARE(view->frame().width, 1920);
    QCOMPARE(view->frame().height, 1080);
    QCOMPARE(view->frame().linesizeY, 1920u);
    QCOMPARE(view->frame().linesizeU, 960u);
    QCOMPARE(int(view->frame().dataU - view->frame().dataY), 1920 * 1080);
    QCOMPARE(int(view->frame().dataV - view->frame().dataU), 1920 * 1080 / 4);

    QByteArray small = solidCameraFrame(1280, 720, Qt::blue);
    view->updateVideoData(bytes(small), 1280, 720);
    QCOMPARE(view->bufferAllocations(), allocations + 1);
    QCOMPARE(view->bufferBytes(), qsizetype(view->path() == livepath::Path::Gl ? 1280 * 720 * 3 / 2 : 1280 * 720 * 4));
}

void TestYuvWidget::fastFramesQueueOneRepaint()
{
    auto view = makeView();
    turn(*view, 3);
    QByteArray red = solidCameraFrame(64, 36, Qt::red);
    QByteArray blue = solidCameraFrame(64, 36, Qt::blue);
    const quint64 before = view->repaintRequests();

    // Ten frames while the GUI thread paints nothing: one request, and the newest frame wins.
    std::thread producer([&] {
        for (int i = 0; i < 10; ++i)
            view->updateVideoData(bytes(i % 2 ? blue : red), 64, 36);
    });
    producer.join();
    QCOMPARE(view->repaintRequests(), before + 1);
    QVERIFY(view->repaintPending());

    QTRY_VERIFY(!view->repaintPending());
    QCOMPARE(view->frame().width, 64);
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kBlue);

    // Once the request has been served the next frame asks again.
    view->updateVideoData(bytes(red), 64, 36);
    QCOMPARE(view->repaintRequests(), before + 2);
    QTRY_VERIFY(!view->repaintPending());
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kRed);
}

void TestYuvWidget::viewDeletedWithRepaintQueued()
{
    auto view = makeView();
    QByteArray frame = solidCameraFrame(64, 36, Qt::red);
    std::thread producer([&] { view->updateVideoData(bytes(frame), 64, 36); });
    producer.join();
    QVERIFY(view->repaintPending());
    view.reset();
    // The queued call went with the view.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

void TestYuvWidget::framesFromAnotherThreadWhilePainting()
{
    // Whole frames only: every paint shows one frame, never parts of two. Sizes alternate
    // (same shape), so the frame thread reallocates its buffer while the GUI thread draws.
    auto view = makeView();
    turn(*view, 3);
    QByteArray red = solidCameraFrame(640, 360, Qt::red);
    QByteArray blue = solidCameraFrame(480, 270, Qt::blue);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread producer([&] {
        for (int i = 0; !stop.load(); ++i) {
            if (i % 2)
                view->updateVideoData(bytes(blue), 480, 270);
            else
                view->updateVideoData(bytes(red), 640, 360);
            frames.fetch_add(1);
        }
    });
    // Joined on every way out, a failed check included.
    const std::unique_ptr<void, std::function<void(void*)>> joiner(&stop, [&](void*) {
        stop = true;
        producer.join();
    });

    // A fast painter could otherwise be done before the thread's first frame.
    QTRY_VERIFY(frames.load() > 0);
    const QList<QPoint> points = {{20, 20}, {620, 20}, {320, 180}, {20, 340}, {620, 340}};
    int shown = 0;
    for (int paint = 0; paint < 40; ++paint) {
        const QImage image = view->grabFramebuffer();
        QCoreApplication::processEvents();
        const QColor first = image.pixelColor(points.first());
        if (near(first, kBackground, 4))
            continue; // before the first frame
        ++shown;
        const QColor expected = near(first, kRed, kTol) ? kRed : kBlue;
        for (const QPoint& p : points)
            VERIFY_COLOUR(image, p, expected);
    }
    QVERIFY(shown > 0);
    QVERIFY(frames.load() > 0);
}

// ---------------------------------------------------------------------------------------------
// Playback

void TestYuvWidget::playShowsFramesAndFinishes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("two.yuv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(rawFrame(16, 8, 82, 90, 240) + rawFrame(16, 8, 41, 240, 110));
    file.close();

    auto view = makeView();
    turn(*view, 3);
    QSignalSpy finished(view.get(), &YuvWidget::playFinsh);
    view->setFrameSize(16, 8);
    // One frame a second: the ticks are stepped by hand here, the event loop never runs.
    view->play(path, 1);
    view->read();
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kRed);
    view->read();
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kBlue);
    QCOMPARE(finished.count(), 0);
    view->read();
    QCOMPARE(finished.count(), 1);
    // The last frame stays.
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kBlue);
}

void TestYuvWidget::playRunsOnItsTimer()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("three.yuv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(rawFrame(16, 8, 41, 240, 110) + rawFrame(16, 8, 41, 240, 110) + rawFrame(16, 8, 82, 90, 240));
    file.close();

    auto view = makeView();
    turn(*view, 3);
    QSignalSpy finished(view.get(), &YuvWidget::playFinsh);
    view->setFrameSize(16, 8);
    view->play(path, 100);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.count(), 1);
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kRed);

    // Playing again starts from the beginning with fresh planes.
    view->play(path, 1);
    view->read();
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kBlue);
}

void TestYuvWidget::stopClearsAndFinishes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("one.yuv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(rawFrame(16, 8, 82, 90, 240));
    file.close();

    auto view = makeView();
    turn(*view, 3);
    QSignalSpy finished(view.get(), &YuvWidget::playFinsh);
    view->setFrameSize(16, 8);
    view->play(path, 1);
    view->read();
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kRed);
    view->stop();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!view->frame().dataY);
    QCOMPARE(view->frame().width, 0);
    VERIFY_COLOUR(view->grabFramebuffer(), QPoint(320, 180), kBackground);
    // Ticks after the stop read nothing.
    view->read();
    QCOMPARE(finished.count(), 1);
}

void TestYuvWidget::playRefusesBadInput_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("frameRate");
    QTest::newRow("missing file") << false << QSize(16, 8) << 10;
    QTest::newRow("frame rate 0") << true << QSize(16, 8) << 0;
    QTest::newRow("no frame size") << true << QSize(0, 0) << 10;
}

void TestYuvWidget::playRefusesBadInput()
{
    QFETCH(bool, fileExists);
    QFETCH(QSize, size);
    QFETCH(int, frameRate);
    QTemporaryDir dir;
    const QString path = dir.filePath("frames.yuv");
    if (fileExists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(rawFrame(16, 8, 82, 90, 240));
    }
    auto view = makeView();
    QSignalSpy finished(view.get(), &YuvWidget::playFinsh);
    view->setFrameSize(size.width(), size.height());
    view->play(path, frameRate);
    QVERIFY(!view->frame().dataY);
    view->read();
    QCOMPARE(finished.count(), 0);
    QCOMPARE(testsupport::shareNear(view->grabFramebuffer(), QRect(0, 0, kViewW, kViewH), kBackground, 4), 1.0);
}

void TestYuvWidget::playOddSizeReadsRoundedUpPlanes_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::newRow("1x1") << QSize(1, 1);
    QTest::newRow("3x3") << QSize(3, 3);
    QTest::newRow("33x17") << QSize(33, 17);
}

void TestYuvWidget::playOddSizeReadsRoundedUpPlanes()
{
    // A raw 4:2:0 file of an odd size holds chroma planes rounded up: a magenta frame followed by
    // a blue one is read frame by frame, each in its colour.
    QFETCH(QSize, frame);
    const int w = frame.width(), h = frame.height();
    const int luma = w * h, chroma = ((w + 1) / 2) * ((h + 1) / 2);
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.yuv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(luma, char(107)) + QByteArray(chroma, char(202)) + QByteArray(chroma, char(222)));
    file.write(QByteArray(luma, char(41)) + QByteArray(chroma, char(240)) + QByteArray(chroma, char(110)));
    file.close();

    auto view = makeView();
    turn(*view, 3);
    view->setFrameSize(w, h);
    view->play(path, 1);
    view->read();
    VERIFY_PIXEL(view->grabFramebuffer(), QPoint(320, 180), QColor(Qt::magenta), 4);
    view->read();
    VERIFY_PIXEL(view->grabFramebuffer(), QPoint(320, 180), QColor(Qt::blue), 4);
}

QTEST_MAIN(TestYuvWidget)
#include "tst_yuvwidget.moc"
