// The live view's navigation: wheel and button zoom, quarter turns, linked changes, mouse drag
// pan with its clamp, two-finger pinch and twist, and the mapping between view pixels and frame
// coordinates, checked against the rendered picture.
// Mouse moves reach the view through its window, with the button state of the press.
#define QTEST_QPA_MOUSE_HANDLING
#include "geometry/livemapping.h"
#include "views/yuvwidget.h"

#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using testsupport::near;
using testsupport::solidCameraFrame;

namespace {

// Camera red and camera blue are drawn in their own colours.
const QColor kRed(255, 0, 0);
// Blue is kept apart from red and from the green background, so a sampled pixel within kTol of one
// colour cannot match another.
const QColor kBlue(0, 0, 255);
// A green background sets the empty area apart from both halves of the split frame, so a pixel
// outside the picture is never taken for picture.
const QColor kBackground(0, 160, 0);
// The allowed difference for VERIFY_COLOUR, passed to VERIFY_PIXEL for every colour check in this
// file.
constexpr int kTol = 16;

// The view's starting state as the rows below read it: ratio 1 in the first field, angle 90 in the
// third, and no pan in the last two.
const ViewTransform kStart{1.0f, 90.0f, 90.0f, 1.0f, 0.0f, 0.0f};

// A view on the screen; null when it never comes there.
std::unique_ptr<YuvWidget> makeView(QSize size)
{
    // The background colour is set before the view is shown, so the first grabbed frame already
    // uses it.
    auto view = std::make_unique<YuvWidget>();
    view->resize(size);
    view->setBKColor(kBackground);
    // Each test follows this with QVERIFY(view), so a view that never reaches the screen fails the
    // test instead of running on.
    if (!testsupport::showOnScreen(view.get()))
        return nullptr;
    return view;
}

void wheel(YuvWidget& view, int delta)
{
    // Only the vertical angle delta carries the step; no button or modifier is held and there is
    // no scroll phase, so each call is one plain wheel notch.
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
}

void drag(YuvWidget& view, QPoint from, const QVector<QPoint>& moves)
{
    // The press and moves go through QTest, which with QTEST_QPA_MOUSE_HANDLING routes them
    // through the window. No release is sent: callers either release on their own or leave the
    // button held.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& p : moves)
        QTest::mouseMove(&view, p);
}

// A release delivered straight to the view: through the window the platform would first move
// the pointer to the release point, and the release's own pan would not be seen.
void releaseAt(YuvWidget& view, QPoint p)
{
    // The button that changes is left, and no buttons stay held after it, which is how the view
    // can tell this event ends the drag.
    QMouseEvent event(QEvent::MouseButtonRelease, p, view.mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

// One camera frame of 64 x 36 whose upper half is red and lower half blue (rows bottom-up).
QByteArray splitFrame()
{
    // Rows run bottom-up, so the first 18 blue rows are the lower half of the picture and the 18
    // red rows on top are the upper half; frame y above 0 is therefore red.
    return solidCameraFrame(64, 18, Qt::blue) + solidCameraFrame(64, 18, Qt::red);
}

QVariantList args(float x, float y, float angle, float ratio)
{
    // The order follows the valueChanged arguments the spies record: pan x, pan y, angle, ratio
    // factor.
    return {QVariant(x), QVariant(y), QVariant(angle), QVariant(ratio)};
}

bool sameArgs(const QVariantList& got, const QVariantList& expected)
{
    // A signal with any other argument count never matches.
    if (got.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!qFuzzyCompare(1.0f + got[i].toFloat(), 1.0f + expected[i].toFloat()))
            return false;
    return true;
}

QString describe(const QVariantList& l)
{
    QStringList parts;
    for (const QVariant& v : l)
        parts << QString::number(v.toDouble(), 'g', 8);
    return "(" + parts.join(", ") + ")";
}

using Action = std::function<void(YuvWidget&)>;

} // namespace

// Shown windows bring up Qt's accessibility bridge and its D-Bus thread, which hand objects to
// each other through Qt's own locks that ThreadSanitizer cannot see. Accesses made inside the
// uninstrumented Qt libraries are left out; the project's own code stays fully checked.
extern "C" const char* __tsan_default_options()
{
    // The option covers only code outside the project's instrumented build.
    return "ignore_noninstrumented_modules=1";
}

// QTest columns and QFETCH need these metatypes to hold a std::function action and a
// ViewTransform.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(ViewTransform)

#define VERIFY_COLOUR(image, point, expected) VERIFY_PIXEL(image, point, expected, kTol)

class TestYuvNavigation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void zoomSteps_data();
    void zoomSteps();
    void zoomStepArithmetic();
    void quarterTurnsRunTo360ThenWrap();
    void twistIsNotReducedButTheNextTurnIs();
    void linkedChangeAppliesWithoutClampOrEmission();
    void resetReturnsToStart();
    void texelsOnPixels_data();
    void texelsOnPixels();

    void emitsOnlyWhileLinked_data();
    void emitsOnlyWhileLinked();

    void dragPanFollowsMouse();
    void panClampedOnlyOnRelease_data();
    void panClampedOnlyOnRelease();
    void dragInDrawingModeDoesNotPan();
    void movesWithoutButtonDoNothing();

    void pinchZoomsByDistanceRatio();
    void twoFingerTwistTurns();
    void twoFingerGestureForcesPanModeAndRestoresIt();
    void coincidentFingersLeaveZoom();
    void cancelledGestureRestoresMode();
    void fingersLiftedOneByOneKeepMarkType();

    void mappingExample();
    void mappingRoundTrip_data();
    void mappingRoundTrip();
    void viewMappingUsesItsFrame();

    void pictureWhereMappingSays_data();
    void pictureWhereMappingSays();

private:
    // One touch device, made once in initTestCase, carries every touch sequence in the test case.
    QTouchDevice* m_touch = nullptr;
};

void TestYuvNavigation::initTestCase()
{
    m_touch = QTest::createTouchDevice();
}

// ---------------------------------------------------------------------------------------------
// Zoom and turns

void TestYuvNavigation::zoomSteps_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("steps");
    QTest::addColumn<float>("expected");
    // Ten steps of 1.2 each give 1.2^10, rounded step by step to float.
    QTest::newRow("ten up") << 120 << 10 << 6.1917367f;
    QTest::newRow("sixteen up, below the limit") << 120 << 16 << 18.488338f;
    // 1.2^17 is about 22.19, above the limit, so the seventeenth step is clamped to 20.
    QTest::newRow("seventeenth up reaches 20") << 120 << 17 << 20.0f;
    QTest::newRow("stays at 20") << 120 << 25 << 20.0f;
    QTest::newRow("twelve down, above the limit") << -120 << 12 << 0.11215665f;
    // 1.2^-12 is about 0.1122, still above 0.1; the thirteenth step, about 0.0935, is clamped to
    // 0.1.
    QTest::newRow("thirteenth down reaches 0.1") << -120 << 13 << 0.1f;
    QTest::newRow("stays at 0.1") << -120 << 20 << 0.1f;
    // A wheel delta of exactly 0 counts as a step down: 1 / 1.2 = 0.8333333.
    QTest::newRow("delta 0 zooms out") << 0 << 1 << 0.8333333f;
}

void TestYuvNavigation::zoomSteps()
{
    QFETCH(int, delta);
    QFETCH(int, steps);
    QFETCH(float, expected);
    auto view = makeView(QSize(640, 360));
    QVERIFY(view);
    for (int i = 0; i < steps; ++i)
        wheel(*view, delta);
    // An exact compare: the wheel path must give the same float, rounding included, as the table
    // value.
    QCOMPARE(view->transform().ratio, expected);

    // The zoom commands take the same steps.
    auto other = makeView(QSize(640, 360));
    QVERIFY(other);
    for (int i = 0; i < steps; ++i)
        delta > 0 ? other->zoomIn() : other->zoomOut();
    QCOMPARE(other->transform().ratio, expected);
}

void TestYuvNavigation::zoomStepArithmetic()
{
    // Each step is taken in double and rounded to float: 1.2 to the tenth exactly is 6.1917364.
    float r = 1.0f;
    for (int i = 0; i < 10; ++i)
        r = livemapping::zoomedIn(r);
    // The step-by-step product differs from a single pow in float, so this checks the per-step
    // rounding rather than the plain power.
    QCOMPARE(r, 6.1917367f);
    QVERIFY(r != float(std::pow(1.2, 10)));
    // 19 * 1.2 = 22.8 lies past the upper limit and comes back as 20.
    QCOMPARE(livemapping::zoomedIn(19.0f), 20.0f);
    // 0.11 / 1.2 is about 0.0917, below the lower limit, so it is raised to 0.1.
    QCOMPARE(livemapping::zoomedOut(0.11f), 0.1f);
    QCOMPARE(livemapping::boundRatio(25.0f), 20.0f);
    QCOMPARE(livemapping::boundRatio(0.05f), 0.1f);
}

void TestYuvNavigation::quarterTurnsRunTo360ThenWrap()
{
    auto view = makeView(QSize(640, 360));
    QVERIFY(view);
    QCOMPARE(view->transform().angle, 90.0f);
    // Each turn adds 90; after 360 the next turn gives 90, not 450 or 0, so a turned angle lies in
    // the range above 0 up to 360.
    const QList<float> expected{180.0f, 270.0f, 360.0f, 90.0f, 180.0f};
    for (float angle : expected) {
        view->onRotate();
        QCOMPARE(view->transform().angle, angle);
    }
}

void TestYuvNavigation::twistIsNotReducedButTheNextTurnIs()
{
    auto view = makeView(QSize(640, 360));
    QVERIFY(view);
    // A linked angle is added to the current one: 90 + (-100) = -10, kept as it is.
    view->handleValueChanged(0.0f, 0.0f, -100.0f, 1.0f);
    QCOMPARE(view->transform().angle, -10.0f);
    // The turn adds 90 to -10, giving 80, which is already in range, so nothing is reduced.
    view->onRotate();
    QCOMPARE(view->transform().angle, 80.0f);

    view->handleValueChanged(0.0f, 0.0f, 400.0f, 1.0f);
    QCOMPARE(view->transform().angle, 480.0f);
    // 480 + 90 = 570, reduced by 360 to 210.
    view->onRotate();
    QCOMPARE(view->transform().angle, 210.0f);
}

void TestYuvNavigation::linkedChangeAppliesWithoutClampOrEmission()
{
    auto view = makeView(QSize(640, 360));
    QVERIFY(view);
    // The view is linked, yet a change that comes from a linked view must still not be sent back
    // out.
    view->m_sync = true;
    QSignalSpy spy(view.get(), &YuvWidget::valueChanged);
    // The pan goes in as given, with 1.5 and -2 beyond the limit a release would apply. The ratio
    // is multiplied: 1 * 2 = 2.
    view->handleValueChanged(1.5f, -2.0f, 0.0f, 2.0f);
    QCOMPARE(view->transform().panX, 1.5f);
    QCOMPARE(view->transform().panY, -2.0f);
    QCOMPARE(view->transform().ratio, 2.0f);
    // Factors 1 and 0 leave the zoom alone; others are held within the limits.
    view->handleValueChanged(0.0f, 0.0f, 0.0f, 0.0f);
    view->handleValueChanged(0.0f, 0.0f, 0.0f, 1.0f);
    QCOMPARE(view->transform().ratio, 2.0f);
    // 2 * 50 = 100 is clamped to 20.
    view->handleValueChanged(0.0f, 0.0f, 0.0f, 50.0f);
    QCOMPARE(view->transform().ratio, 20.0f);
    // 20 * 0.001 = 0.02 is raised to 0.1.
    view->handleValueChanged(0.0f, 0.0f, 0.0f, 0.001f);
    QCOMPARE(view->transform().ratio, 0.1f);
    QCOMPARE(spy.count(), 0);
}

void TestYuvNavigation::texelsOnPixels_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<float>("angle");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<float>("panX");
    QTest::addColumn<bool>("onPixels");
    // The cases share one rule: only a quarter-turn angle, ratio 1, a frame that fills the view's
    // pixels one to one after turning, and a whole-pixel offset put texels on pixels.
    QTest::newRow("frame of the view's size, upright") << QSize(1920, 1080) << QSize(1920, 1080) << 360.0f << 1.0f << 0.0f << true;
    QTest::newRow("upside down") << QSize(1920, 1080) << QSize(1920, 1080) << 180.0f << 1.0f << 0.0f << true;
    QTest::newRow("portrait frame a quarter turned") << QSize(1920, 1080) << QSize(1080, 1920) << 90.0f << 1.0f << 0.0f << true;
    // Turned, the landscape frame becomes 1080 x 1920 and is squeezed into the view's height, so
    // texels no longer meet pixels one to one.
    QTest::newRow("landscape frame a quarter turned") << QSize(1920, 1080) << QSize(1920, 1080) << 90.0f << 1.0f << 0.0f << false;
    QTest::newRow("4K frame in a 1080p view") << QSize(1920, 1080) << QSize(3840, 2160) << 360.0f << 1.0f << 0.0f << false;
    QTest::newRow("zoomed in a step") << QSize(1920, 1080) << QSize(1920, 1080) << 360.0f << 1.2f << 0.0f << false;
    // The view spans 2 units over 1920 pixels, so a pan of 2/1920 is exactly one pixel.
    QTest::newRow("moved a whole pixel") << QSize(1920, 1080) << QSize(1920, 1080) << 360.0f << 1.0f << 2.0f / 1920 << true;
    QTest::newRow("moved half a pixel") << QSize(1920, 1080) << QSize(1920, 1080) << 360.0f << 1.0f << 1.0f / 1920 << false;
    QTest::newRow("square frame centred") << QSize(1920, 1080) << QSize(1080, 1080) << 360.0f << 1.0f << 0.0f << true;
    // With a 1921-wide view the square frame's edge sits at (1921 - 1080) / 2 = 420.5, half a
    // pixel off the grid.
    QTest::newRow("square frame between pixels") << QSize(1921, 1080) << QSize(1080, 1080) << 360.0f << 1.0f << 0.0f << false;
    QTest::newRow("twisted a little") << QSize(1920, 1080) << QSize(1920, 1080) << 361.0f << 1.0f << 0.0f << false;
    // An empty frame size never counts as texels on pixels.
    QTest::newRow("no frame") << QSize(1920, 1080) << QSize() << 360.0f << 1.0f << 0.0f << false;
}

void TestYuvNavigation::texelsOnPixels()
{
    QFETCH(QSize, view);
    QFETCH(QSize, frame);
    QFETCH(float, angle);
    QFETCH(float, ratio);
    QFETCH(float, panX);
    QFETCH(bool, onPixels);
    // The live view's picture matrix.
    QMatrix4x4 m;
    // The steps are listed in the order the live view uses, pan first; QMatrix4x4 applies them to
    // points in the reverse order, so the picture is turned, then scaled, then moved.
    m.translate(panX, 0.0f, 0.0f);
    const QSize turned = livemapping::rotatedSize(frame.width(), frame.height(), angle);
    // Only x gets the aspect factor, which is taken from the turned frame size, so a quarter turn
    // swaps which side is squeezed.
    m.scale(ratio * livemapping::aspectFactor(view, turned), ratio);
    m.rotate(angle, 0.0f, 0.0f, 1.0f);
    QCOMPARE(livemapping::texelsOnPixels(m, view, frame), onPixels);
}

void TestYuvNavigation::resetReturnsToStart()
{
    auto view = makeView(QSize(640, 360));
    QVERIFY(view);
    view->m_sync = true;
    view->zoomIn();
    view->onRotate();
    view->handleValueChanged(0.4f, 0.3f, 0.0f, 1.0f);
    // The spy is attached only after the setup, so only reset's own emissions are counted, and
    // there must be none even though the view is linked.
    QSignalSpy spy(view.get(), &YuvWidget::valueChanged);
    view->reset();
    QCOMPARE(view->transform().ratio, 1.0f);
    QCOMPARE(view->transform().angle, 90.0f);
    QCOMPARE(view->transform().panX, 0.0f);
    QCOMPARE(view->transform().panY, 0.0f);
    QCOMPARE(spy.count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Linked views hear of a change only while the view is linked

void TestYuvNavigation::emitsOnlyWhileLinked_data()
{
    QTest::addColumn<Action>("action");
    // An empty list marks an action that must never emit, linked or not.
    QTest::addColumn<QVariantList>("expected"); // empty: never emits

    // The ratio argument is the step's factor, 1.2, not the resulting ratio.
    QTest::newRow("wheel up") << Action([](YuvWidget& v) { wheel(v, 120); }) << args(0, 0, 0, 1.2f);
    QTest::newRow("wheel down") << Action([](YuvWidget& v) { wheel(v, -120); }) << args(0, 0, 0, 0.8333333f);
    QTest::newRow("zoom in") << Action([](YuvWidget& v) { v.zoomIn(); }) << args(0, 0, 0, 1.2f);
    QTest::newRow("zoom out") << Action([](YuvWidget& v) { v.zoomOut(); }) << args(0, 0, 0, 0.8333333f);
    // 96 pixels right and 54 up in a 1920 x 1080 view: 0.1 of the view's half width and height.
    QTest::newRow("drag") << Action([](YuvWidget& v) { drag(v, QPoint(100, 100), {QPoint(196, 46)}); })
                          << args(0.1f, 0.1f, 0, 1.0f);
    // Quarter turns, linked changes and reset never reach linked views.
    QTest::newRow("quarter turn") << Action([](YuvWidget& v) { v.onRotate(); }) << QVariantList();
    QTest::newRow("linked change")
        << Action([](YuvWidget& v) { v.handleValueChanged(0.1f, 0.1f, 10.0f, 2.0f); }) << QVariantList();
    QTest::newRow("reset") << Action([](YuvWidget& v) { v.reset(); }) << QVariantList();
}

void TestYuvNavigation::emitsOnlyWhileLinked()
{
    QFETCH(Action, action);
    QFETCH(QVariantList, expected);
    // Each action runs on a fresh view twice, unlinked and then linked; only the linked run may
    // emit, and then exactly once.
    for (bool linked : {false, true}) {
        auto view = makeView(QSize(1920, 1080));
        QVERIFY(view);
        view->m_sync = linked;
        QSignalSpy spy(view.get(), &YuvWidget::valueChanged);
        action(*view);
        // The expected count is 1 only when the view is linked and the row lists arguments.
        const int count = (linked && !expected.isEmpty()) ? 1 : 0;
        QCOMPARE(spy.count(), count);
        if (count)
            QVERIFY2(sameArgs(spy.first(), expected), qPrintable(describe(spy.first())));
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse drag pan

void TestYuvNavigation::dragPanFollowsMouse()
{
    auto view = makeView(QSize(1920, 1080));
    QVERIFY(view);
    view->m_sync = true;
    QSignalSpy spy(view.get(), &YuvWidget::valueChanged);
    // 96 pixels right in a 1920-wide view is 96 / 960 = 0.1 of the half width.
    drag(*view, QPoint(100, 100), {QPoint(196, 100)});
    QCOMPARE(view->transform().panX, 0.1f);
    QCOMPARE(view->transform().panY, 0.0f);
    // Each pan move emits once, with the pan of that step.
    QCOMPARE(spy.count(), 1);
    QVERIFY2(sameArgs(spy.first(), args(0.1f, 0.0f, 0.0f, 1.0f)), qPrintable(describe(spy.first())));

    // Down by 108 pixels lowers the picture by 0.2.
    QTest::mouseMove(view.get(), QPoint(196, 208));
    QCOMPARE(view->transform().panY, -0.2f);
    QCOMPARE(spy.count(), 2);

    // The release elsewhere pans once more but tells no linked view.
    releaseAt(*view, QPoint(292, 208));
    // The release's 96 pixels add one more 0.1.
    QCOMPARE(view->transform().panX, 0.2f);
    QCOMPARE(spy.count(), 2);
}

void TestYuvNavigation::panClampedOnlyOnRelease_data()
{
    QTest::addColumn<QVector<QPoint>>("moves");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QPointF>("duringDrag");
    QTest::addColumn<QPointF>("afterRelease");
    // From (100, 540): 1440 pixels right is a pan of 1.5.
    QTest::newRow("right to 1.5, release in place")
        << QVector<QPoint>{QPoint(1000, 540), QPoint(1540, 540)} << QPoint(1540, 540) << QPointF(1.5, 0)
        << QPointF(0.99, 0);
    QTest::newRow("left and up, release further")
        << QVector<QPoint>{QPoint(-1500, 100)} << QPoint(-1600, 0) << QPointF(-1.666667, 0.814815)
        << QPointF(-0.99, 0.99);
    QTest::newRow("within the limits") << QVector<QPoint>{QPoint(292, 540)} << QPoint(292, 540)
                                       << QPointF(0.2, 0) << QPointF(0.2, 0);
}

void TestYuvNavigation::panClampedOnlyOnRelease()
{
    QFETCH(QVector<QPoint>, moves);
    QFETCH(QPoint, release);
    QFETCH(QPointF, duringDrag);
    QFETCH(QPointF, afterRelease);
    auto view = makeView(QSize(1920, 1080));
    QVERIFY(view);
    drag(*view, QPoint(100, 540), moves);
    // A tolerance is used here because the drag values come from pixel divisions, while after the
    // release the clamped values are compared exactly.
    QVERIFY(qAbs(view->transform().panX - duringDrag.x()) < 1e-5);
    QVERIFY(qAbs(view->transform().panY - duringDrag.y()) < 1e-5);
    releaseAt(*view, release);
    QCOMPARE(view->transform().panX, float(afterRelease.x()));
    QCOMPARE(view->transform().panY, float(afterRelease.y()));

    // After the release, moves no longer pan.
    QTest::mouseMove(view.get(), QPoint(700, 700));
    QCOMPARE(view->transform().panX, float(afterRelease.x()));
}

void TestYuvNavigation::dragInDrawingModeDoesNotPan()
{
    auto view = makeView(QSize(1920, 1080));
    QVERIFY(view);
    // false leaves pan mode for drawing mode, as the test name and the cancelled-gesture test read
    // it.
    view->setMouseMode(false);
    view->setMarkType(7); // no mark of this kind: the drag does nothing at all
    view->m_sync = true;
    QSignalSpy spy(view.get(), &YuvWidget::valueChanged);
    drag(*view, QPoint(100, 100), {QPoint(400, 300)});
    // This release goes through QTest and the window, unlike releaseAt, since here it is checked
    // only for not panning.
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 300));
    QCOMPARE(view->transform().panX, 0.0f);
    QCOMPARE(view->transform().panY, 0.0f);
    QCOMPARE(spy.count(), 0);
}

void TestYuvNavigation::movesWithoutButtonDoNothing()
{
    // Mouse tracking delivers moves without a button; they must not pan.
    auto view = makeView(QSize(1920, 1080));
    QVERIFY(view);
    // No press comes before these moves, so no button is held while they happen.
    QTest::mouseMove(view.get(), QPoint(100, 100));
    QTest::mouseMove(view.get(), QPoint(900, 700));
    QCOMPARE(view->transform().panX, 0.0f);
    QCOMPARE(view->transform().panY, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Two fingers

void TestYuvNavigation::pinchZoomsByDistanceRatio()
{
    auto view = makeView(QSize(800, 600));
    QVERIFY(view);
    view->m_sync = true;
    QSignalSpy spy(view.get(), &YuvWidget::valueChanged);

    // The fingers start 100 pixels apart; a press alone leaves the zoom as it is.
    QTest::touchEvent(view.get(), m_touch).press(0, QPoint(350, 300), view.get()).press(1, QPoint(450, 300), view.get());
    QCOMPARE(view->transform().ratio, 1.0f);
    // Apart by 200, twice the distance at the start: ratio 2 and pinch scale 2.
    QTest::touchEvent(view.get(), m_touch).move(0, QPoint(300, 300), view.get()).move(1, QPoint(500, 300), view.get());
    QCOMPARE(view->transform().ratio, 2.0f);
    QCOMPARE(view->transform().pinchScale, 2.0f);
    QTest::touchEvent(view.get(), m_touch).move(0, QPoint(250, 300), view.get()).move(1, QPoint(550, 300), view.get());
    // At 300 apart the ratio is 3, and horizontal fingers leave the angle at 90.
    QCOMPARE(view->transform().ratio, 3.0f);
    QCOMPARE(view->transform().angle, 90.0f);

    QCOMPARE(spy.count(), 2);
    // Each emission carries the factor since the last move: 200 / 100 = 2, then 300 / 200 = 1.5.
    QVERIFY2(sameArgs(spy.at(0), args(0, 0, 0, 2.0f)), qPrintable(describe(spy.at(0))));
    QVERIFY2(sameArgs(spy.at(1), args(0, 0, 0, 1.5f)), qPrintable(describe(spy.at(1))));

    QTest::touchEvent(view.get(), m_touch).release(0, QPoint(250, 300), view.get()).release(1, QPoint(550, 300), view.get());
    // Lifting both fingers resets the pinch scale to 1 but keeps the zoom already reached.
    QCOMPARE(view->transform().pinchScale, 1.0f);
    QCOMPARE(view->transform().ratio, 3.0f);
}

void TestYuvNavigation::twoFingerTwistTurns()
{
    // Ten twists of 10 degrees clockwise on screen turn the picture from 90 to -10; the next
    // quarter turn reduces nothing and gives 80.
    auto view = makeView(QSize(800, 600));
    QVERIFY(view);
    const QPointF centre(400, 300);
    const double radius = 250;
    // Returns the screen point of one finger on a circle of radius 250 around the centre; side 1
    // adds half a turn, so the two fingers stay opposite each other.
    auto at = [&](double degrees, int side) {
        const double phi = qDegreesToRadians(degrees) + (side ? M_PI : 0.0);
        return (centre + radius * QPointF(std::cos(phi), std::sin(phi))).toPoint();
    };
    QTest::touchEvent(view.get(), m_touch).press(0, at(0, 0), view.get()).press(1, at(0, 1), view.get());
    // Screen y grows downwards, so rising degrees turn the fingers clockwise on screen; ten steps
    // of 10 degrees take 100 off 90.
    for (int k = 1; k <= 10; ++k)
        QTest::touchEvent(view.get(), m_touch).move(0, at(10 * k, 0), view.get()).move(1, at(10 * k, 1), view.get());
    QTest::touchEvent(view.get(), m_touch).release(0, at(100, 0), view.get()).release(1, at(100, 1), view.get());
    // Whole-pixel finger positions make each twist a little off 10 degrees.
    QVERIFY2(qAbs(view->transform().angle - -10.0f) < 1.0f, qPrintable(QString::number(view->transform().angle)));
    // The fingers keep their distance, so the zoom stays at about 1.
    QVERIFY(qAbs(view->transform().ratio - 1.0f) < 0.01f);
    const float twisted = view->transform().angle;
    view->onRotate();
    // The twisted angle, about -10, is in range after one turn, so the turn only adds 90.
    QCOMPARE(view->transform().angle, twisted + 90.0f);
}

void TestYuvNavigation::twoFingerGestureForcesPanModeAndRestoresIt()
{
    auto view = makeView(QSize(800, 600));
    QVERIFY(view);
    view->setMouseMode(false);
    // Two fingers switch the view to pan mode while they are down.
    QTest::touchEvent(view.get(), m_touch).press(0, QPoint(300, 300), view.get()).press(1, QPoint(500, 300), view.get());
    QVERIFY(view->mouseMode());
    QTest::touchEvent(view.get(), m_touch).release(0, QPoint(300, 300), view.get()).release(1, QPoint(500, 300), view.get());
    QVERIFY(!view->mouseMode());

    // One finger keeps and restores the mode and the mark type around its touch.
    view->setMarkType(4);
    // The press saves drawing mode and mark type 4; the changes made while the finger is down are
    // undone by its release.
    QTest::touchEvent(view.get(), m_touch).press(0, QPoint(300, 300), view.get());
    view->setMouseMode(true);
    view->setMarkType(2);
    QTest::touchEvent(view.get(), m_touch).move(0, QPoint(320, 300), view.get());
    QTest::touchEvent(view.get(), m_touch).release(0, QPoint(320, 300), view.get());
    QVERIFY(!view->mouseMode());
    QCOMPARE(view->markType(), 4);
}

void TestYuvNavigation::coincidentFingersLeaveZoom()
{
    auto view = makeView(QSize(800, 600));
    QVERIFY(view);
    // Both fingers land on the same point, so the starting distance is 0 and no distance ratio
    // exists.
    QTest::touchEvent(view.get(), m_touch).press(0, QPoint(400, 300), view.get()).press(1, QPoint(400, 300), view.get());
    QTest::touchEvent(view.get(), m_touch).move(0, QPoint(300, 300), view.get()).move(1, QPoint(500, 300), view.get());
    // Spreading the fingers from zero distance must not change the zoom.
    QCOMPARE(view->transform().ratio, 1.0f);
    QTest::touchEvent(view.get(), m_touch).release(0, QPoint(300, 300), view.get()).release(1, QPoint(500, 300), view.get());
    QCOMPARE(view->transform().pinchScale, 1.0f);
}

void TestYuvNavigation::cancelledGestureRestoresMode()
{
    // The system may cancel a touch sequence instead of ending it: the gesture still ends, or
    // the view would stay in pan mode and every later drawing drag would pan.
    auto view = makeView(QSize(800, 600));
    QVERIFY(view);
    view->setMouseMode(false);
    QTest::touchEvent(view.get(), m_touch).press(0, QPoint(300, 300), view.get()).press(1, QPoint(500, 300), view.get());
    QTest::touchEvent(view.get(), m_touch).move(0, QPoint(250, 300), view.get()).move(1, QPoint(550, 300), view.get());
    QVERIFY(view->mouseMode());
    // A cancel event with no touch points, sent straight to the view.
    QTouchEvent cancel(QEvent::TouchCancel, m_touch);
    QApplication::sendEvent(view.get(), &cancel);
    QVERIFY(!view->mouseMode());
    QCOMPARE(view->transform().pinchScale, 1.0f);
    // The ratio the gesture reached is kept, so that the drag below can be checked for not zooming
    // as well.
    const float ratio = view->transform().ratio;

    // A drawing-mode drag after it draws instead of panning.
    view->setMarkType(2);
    drag(*view, QPoint(100, 100), {QPoint(200, 150)});
    releaseAt(*view, QPoint(200, 150));
    QCOMPARE(view->transform().panX, 0.0f);
    QCOMPARE(view->transform().panY, 0.0f);
    QCOMPARE(view->transform().ratio, ratio);
}

void TestYuvNavigation::fingersLiftedOneByOneKeepMarkType()
{
    // Two fingers that land together and lift one after the other: the last finger's release
    // restores what the gesture's press saved, not what an earlier one-finger touch did.
    auto view = makeView(QSize(800, 600));
    QVERIFY(view);
    view->setMarkType(2);
    // An earlier one-finger touch made with mark type 2 saves and restores its own state; the
    // gesture below must not fall back to it.
    QTest::touchEvent(view.get(), m_touch).press(0, QPoint(300, 300), view.get());
    QTest::touchEvent(view.get(), m_touch).release(0, QPoint(300, 300), view.get());
    view->setMouseMode(false);
    view->setMarkType(10);

    QTest::touchEvent(view.get(), m_touch).press(0, QPoint(300, 300), view.get()).press(1, QPoint(500, 300), view.get());
    QTest::touchEvent(view.get(), m_touch).move(0, QPoint(280, 300), view.get()).move(1, QPoint(520, 300), view.get());
    // Finger 1 stays down unmoved while finger 0 lifts, so the gesture ends only with the next
    // event.
    QTest::touchEvent(view.get(), m_touch).release(0, QPoint(280, 300), view.get()).stationary(1);
    QTest::touchEvent(view.get(), m_touch).release(1, QPoint(520, 300), view.get());
    QVERIFY(!view->mouseMode());
    QCOMPARE(view->markType(), 10);
}

// ---------------------------------------------------------------------------------------------
// Mapping

void TestYuvNavigation::mappingExample()
{
    const QSize view(1920, 1080), frame(1920, 1080);
    QCOMPARE(livemapping::rotatedSize(1920, 1080, 90.0f), QSize(1080, 1920));
    // The factor is the turned frame's width-to-height over the view's: (1080 / 1920) / (1920 /
    // 1080) = 0.5625 * 0.5625.
    QCOMPARE(livemapping::aspectFactor(view, QSize(1080, 1920)), 0.31640625f);
    // The view's centre pixel maps to frame (0, 0).
    const QPointF centre = livemapping::mapToFrame(960, 540, view, frame, kStart);
    QVERIFY(qAbs(centre.x()) < 1e-6 && qAbs(centre.y()) < 1e-6);
    QCOMPARE(livemapping::mapFromFrame(QPointF(0, 0), view, frame, kStart), QPoint(960, 540));
    // Turned a quarter anticlockwise, the picture's top right corner is at the top of the
    // strip's left edge: (1 - 0.31640625) * 960 = 656.25.
    QCOMPARE(livemapping::mapFromFrame(QPointF(1, 1), view, frame, kStart), QPoint(656, 0));
    // 960 + 0.31640625 * 960 = 1263.75 comes back as 1263, and 656.25 above as 656: the fraction
    // is dropped, not rounded.
    QCOMPARE(livemapping::mapFromFrame(QPointF(-1, -1), view, frame, kStart), QPoint(1263, 1080));
    // Unturned, the corners are the view's corners.
    const ViewTransform upright{1.0f, 90.0f, 360.0f, 1.0f, 0.0f, 0.0f};
    // At 360 the frame has the view's aspect, so the factor is 1 and frame (1, 1) lands on the top
    // right corner.
    QCOMPARE(livemapping::mapFromFrame(QPointF(1, 1), view, frame, upright), QPoint(1920, 0));
    QCOMPARE(livemapping::mapFromFrame(QPointF(-1, -1), view, frame, upright), QPoint(0, 1080));
    const QPointF corner = livemapping::mapToFrame(1920, 0, view, frame, upright);
    QVERIFY(qAbs(corner.x() - 1) < 1e-5 && qAbs(corner.y() - 1) < 1e-5);
}

void TestYuvNavigation::mappingRoundTrip_data()
{
    QTest::addColumn<ViewTransform>("t");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("frame");
    QTest::newRow("start") << kStart << QSize(1920, 1080) << QSize(1920, 1080);
    // Angle 360 is upright; 2.0736 is 1.2 to the fourth.
    QTest::newRow("upright, zoomed, panned") << ViewTransform{2.0736f, 90, 360, 1, 0.3f, -0.2f} << QSize(1920, 1080)
                                             << QSize(1280, 720);
    QTest::newRow("180, zoomed out") << ViewTransform{0.5f, 90, 180, 1, -0.5f, 0.9f} << QSize(800, 600)
                                     << QSize(640, 480);
    QTest::newRow("twisted -10") << ViewTransform{1.44f, 90, -10, 1, 0.1f, 0.1f} << QSize(1024, 768)
                                 << QSize(1920, 1080);
    // A 0 x 0 frame: the mapping must still map to frame and back.
    QTest::newRow("270, no frame yet") << ViewTransform{3.0f, 90, 270, 1, 0, 0} << QSize(640, 360) << QSize(0, 0);
}

void TestYuvNavigation::mappingRoundTrip()
{
    QFETCH(ViewTransform, t);
    QFETCH(QSize, view);
    QFETCH(QSize, frame);
    // The corners, the centre and points near each edge, with view sizes taken from the row.
    for (const QPoint p : {QPoint(0, 0), QPoint(17, 400), QPoint(view.width() / 2, view.height() / 2),
                           QPoint(view.width() - 3, 5), QPoint(333, view.height() - 1)}) {
        const QPoint back = livemapping::mapFromFrame(livemapping::mapToFrame(p.x(), p.y(), view, frame, t), view,
                                                      frame, t);
        // Pixel positions are whole numbers, and mapFromFrame drops fractions, so one pixel of
        // drift either way is allowed.
        QVERIFY2(qAbs(back.x() - p.x()) <= 1 && qAbs(back.y() - p.y()) <= 1,
                 qPrintable(QString("(%1, %2) came back as (%3, %4)").arg(p.x()).arg(p.y()).arg(back.x()).arg(back.y())));
    }
}

void TestYuvNavigation::viewMappingUsesItsFrame()
{
    auto view = makeView(QSize(1920, 1080));
    QVERIFY(view);
    // No frame yet: the frame counts as square.
    QCOMPARE(view->mapFromFrame(QPointF(1, 1)), QPoint(960 - 540, 0));
    QByteArray frame = solidCameraFrame(1920, 1080, Qt::red);
    view->updateVideoData(reinterpret_cast<quint8*>(frame.data()), 1920, 1080);
    // A grab renders the view once, after which its mapping is checked against the uploaded 1920 x
    // 1080 frame.
    view->grabFramebuffer();
    QCOMPARE(view->mapFromFrame(QPointF(1, 1)), QPoint(656, 0));
    const QPointF centre = view->mapToFrame(QPoint(960, 540));
    QVERIFY(qAbs(centre.x()) < 1e-6 && qAbs(centre.y()) < 1e-6);
    // The view's mapping must equal the free function's for its own size, the frame's size and the
    // starting transform.
    QCOMPARE(view->mapToFrame(700, 200), livemapping::mapToFrame(700, 200, QSize(1920, 1080), QSize(1920, 1080), kStart));
}

// ---------------------------------------------------------------------------------------------
// The drawn picture sits where the mapping says

void TestYuvNavigation::pictureWhereMappingSays_data()
{
    QTest::addColumn<Action>("action");
    // A negative x means no point is checked; otherwise the point must show background before the
    // action and picture after it.
    QTest::addColumn<QPoint>("outsideBefore"); // background before the action, picture after
    QTest::newRow("start") << Action([](YuvWidget&) {}) << QPoint(-1, -1);
    // At 90 degrees the picture spans x 219 to 421; zoomed by 1.44, 174 to 466.
    QTest::newRow("zoom in twice") << Action([](YuvWidget& v) {
        v.zoomIn();
        v.zoomIn();
    }) << QPoint(190, 180);
    QTest::newRow("zoom out") << Action([](YuvWidget& v) { v.zoomOut(); }) << QPoint(-1, -1);
    QTest::newRow("drag right and down") << Action([](YuvWidget& v) {
        // 100 pixels right and 40 down in a 640 x 360 view moves the picture right, onto (500,
        // 180).
        drag(v, QPoint(320, 180), {QPoint(420, 220)});
        QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(420, 220));
    }) << QPoint(500, 180);
    QTest::newRow("wheel and turn") << Action([](YuvWidget& v) {
        wheel(v, -120);
        v.onRotate();
    }) << QPoint(160, 120);
    // Pan, angle and ratio factor arrive as from a linked view: angle 90 - 100 = -10, ratio 1.2.
    QTest::newRow("linked twist") << Action([](YuvWidget& v) { v.handleValueChanged(-0.2f, 0.1f, -100.0f, 1.2f); })
                                  << QPoint(-1, -1);
}

void TestYuvNavigation::pictureWhereMappingSays()
{
    QFETCH(Action, action);
    QFETCH(QPoint, outsideBefore);
    auto view = makeView(QSize(640, 360));
    QVERIFY(view);
    QByteArray frame = splitFrame();
    // The frame is 64 x 36, so at the starting quarter turn the picture is a tall strip in the
    // middle of the view.
    view->updateVideoData(reinterpret_cast<quint8*>(frame.data()), 64, 36);
    QImage before = view->grabFramebuffer();
    if (outsideBefore.x() >= 0)
        VERIFY_COLOUR(before, outsideBefore, kBackground);

    action(*view);
    const QImage image = view->grabFramebuffer();
    if (outsideBefore.x() >= 0)
        QVERIFY(near(image.pixelColor(outsideBefore), kRed, kTol) || near(image.pixelColor(outsideBefore), kBlue, kTol));

    // The upper half of the picture is red, the lower half blue, and beyond its edges the
    // background shows, wherever the transform has put it.
    const QRect inView = image.rect().adjusted(2, 2, -2, -2);
    int checked = 0;
    // Frame points with y above 0 are in the red upper half.
    for (const QPointF& f : {QPointF(0, 0.5), QPointF(0.6, 0.3), QPointF(-0.6, 0.8)}) {
        const QPoint p = view->mapFromFrame(f);
        if (inView.contains(p)) {
            VERIFY_COLOUR(image, p, kRed);
            ++checked;
        }
    }
    for (const QPointF& f : {QPointF(0, -0.5), QPointF(0.6, -0.3), QPointF(-0.6, -0.8)}) {
        const QPoint p = view->mapFromFrame(f);
        if (inView.contains(p)) {
            VERIFY_COLOUR(image, p, kBlue);
            ++checked;
        }
    }
    // Points 0.15 beyond the frame's edges lie outside the picture, wherever the transform puts
    // them.
    for (const QPointF& f : {QPointF(1.15, 0), QPointF(-1.15, 0.4), QPointF(0, 1.15), QPointF(0.3, -1.15)}) {
        const QPoint p = view->mapFromFrame(f);
        if (inView.contains(p)) {
            VERIFY_COLOUR(image, p, kBackground);
            ++checked;
        }
    }
    // Points outside the view are skipped, so this floor keeps a transform that throws most points
    // off screen from passing with few checks.
    QVERIFY2(checked >= 6, "too few of the frame points lie inside the view");
}

QTEST_MAIN(TestYuvNavigation)
#include "tst_yuvnavigation.moc"
