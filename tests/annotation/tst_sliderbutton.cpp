// The slide-to-clear control: the knob follows the drag, a release past four fifths of the
// travel clears, an earlier one slides the knob back with a growing step.
#include "annotation/sliderbutton.h"

#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

using testsupport::near;

namespace {

// Hint shown at rest and while the knob is short of the threshold.
const QString kSlide = QStringLiteral("滑动以清除笔迹");
// Hint shown once the knob is past the threshold.
const QString kRelease = QStringLiteral("松开以清除笔迹");
// The knob's top-left at rest, (27, 22), plus its radius of 25.
const QPoint kKnobCentre(52, 47);

void moveTo(SliderButton& w, QPoint pos)
{
    // The left button is set in the buttons mask so the widget reads the move as a drag, also on a
    // widget that is never shown.
    QMouseEvent move(QEvent::MouseMove, pos, w.mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

// Presses on the knob's centre and moves the pointer dx pixels to the right, without releasing.
void grabAndDrag(SliderButton& w, int dx)
{
    // The centre comes from the knob's current position, so this also grabs a knob that has moved
    // away from rest.
    const QPoint centre(w.knobX() + w.knobRadius(), w.knobY() + w.knobRadius());
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, centre);
    moveTo(w, centre + QPoint(dx, 0));
}

void release(SliderButton& w, QPoint pos)
{
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, pos);
}

// A one-pixel antialiased line on a whole coordinate x shades the pixels either side of it.
bool darkLineAt(const QImage& img, int x, int y)
{
    // Either pixel darker than gray 180 counts, since antialiasing may split the line's shade
    // between the two.
    return qMin(qGray(img.pixel(x - 1, y)), qGray(img.pixel(x, y))) < 180;
}

// Ticks the slide back until it stops; returns the number of ticks (or -1 past a bound).
int ticksToRest(SliderButton& w, QVector<int>* positions = nullptr)
{
    // The bound of 200 ticks makes a slide-back that never stops fail instead of hanging.
    for (int ticks = 1; ticks <= 200; ++ticks) {
        w.OnTimer();
        if (positions)
            positions->append(w.knobX());
        if (!w.isReturning())
            return ticks;
    }
    return -1;
}

} // namespace

class TestSliderButton : public QObject {
    Q_OBJECT
private slots:
    void startsAtRestWithHint();
    void thresholdIsMoreThanFourFifthsOfTravel();
    void releaseDecidesByKnobPosition_data();
    void releaseDecidesByKnobPosition();
    void pressStartsDragOnlyStrictlyInsideKnob_data();
    void pressStartsDragOnlyStrictlyInsideKnob();
    void slidesBackWithGrowingStep();
    void movingBackBelowThresholdRestoresHintAndKeepsMarks();
    void motionBeyondEndsIsForgotten();
    void pressDuringSlideBackKeepsTimerPulling();
    void showsRestingStateAfterClearing();
    void rendersTrackKnobAndGrip();
};

void TestSliderButton::startsAtRestWithHint()
{
    SliderButton w(nullptr);
    // The knob travels along x from 27 to 179, 152 pixels.
    QCOMPARE(w.knobX(), 27);
    QCOMPARE(w.knobY(), 22);
    QCOMPARE(w.startX(), 27);
    QCOMPARE(w.endX(), 179);
    QVERIFY(!w.isDragging());
    QVERIFY(!w.isReturning());
    QCOMPARE(w.hintText(), kSlide);
    // With no parent it is a frameless top-level window kept on top.
    QVERIFY(w.isWindow());
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    auto* label = w.findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->pos(), QPoint(72, 82));
}

void TestSliderButton::thresholdIsMoreThanFourFifthsOfTravel()
{
    // Travel is 152, four fifths of it 121.6; 148 is 121 past the start, not beyond, and 149 is
    // 122, beyond.
    QVERIFY(!SliderButton::beyondThreshold(148, 27, 179));
    QVERIFY(SliderButton::beyondThreshold(149, 27, 179));
    QVERIFY(!SliderButton::beyondThreshold(27, 27, 179));
    QVERIFY(SliderButton::beyondThreshold(179, 27, 179));
}

void TestSliderButton::releaseDecidesByKnobPosition_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("knobX");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("clears");
    // knobX is 27 plus dx, held within 27 to 179; the hint switches at 149.
    QTest::newRow("no motion") << 0 << 27 << kSlide << false;
    QTest::newRow("halfway") << 76 << 103 << kSlide << false;
    QTest::newRow("148, travel 121") << 121 << 148 << kSlide << false;
    QTest::newRow("149, travel 122") << 122 << 149 << kRelease << true;
    QTest::newRow("right end") << 152 << 179 << kRelease << true;
    QTest::newRow("past right end is held at 179") << 400 << 179 << kRelease << true;
    QTest::newRow("left of start is held at 27") << -40 << 27 << kSlide << false;
}

void TestSliderButton::releaseDecidesByKnobPosition()
{
    QFETCH(int, dx);
    QFETCH(int, knobX);
    QFETCH(QString, hint);
    QFETCH(bool, clears);

    SliderButton w(nullptr);
    // Shown so that a clearing release can be seen to hide the window.
    w.resize(260, 110);
    w.show();
    QSignalSpy spy(&w, &SliderButton::clearMark);
    grabAndDrag(w, dx);
    QVERIFY(w.isDragging());
    QCOMPARE(w.knobX(), knobX);
    QCOMPARE(w.hintText(), hint);

    // A clearing release emits clearMark once, hides the window and puts the knob at 27; any
    // release from a drag starts the slide-back with a step of 2.
    release(w, kKnobCentre + QPoint(dx, 0));
    QCOMPARE(spy.count(), clears ? 1 : 0);
    QCOMPARE(w.isVisible(), !clears);
    QVERIFY(!w.isDragging());
    QCOMPARE(w.hintText(), kSlide);
    QVERIFY(w.isReturning());
    QCOMPARE(w.returnStep(), 2);
    if (clears)
        QCOMPARE(w.knobX(), 27);
    else
        QCOMPARE(w.knobX(), knobX);
}

void TestSliderButton::pressStartsDragOnlyStrictlyInsideKnob_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("drags");
    QTest::newRow("centre") << kKnobCentre << true;
    // Only points closer than 25 to the centre start a drag: 24 is inside, 25 is not, and (-15,
    // 20) is exactly 25 away.
    QTest::newRow("one inside the right rim") << kKnobCentre + QPoint(24, 0) << true;
    QTest::newRow("on the right rim") << kKnobCentre + QPoint(25, 0) << false;
    QTest::newRow("on the top rim") << kKnobCentre + QPoint(0, -25) << false;
    QTest::newRow("on the rim at 15, 20") << kKnobCentre + QPoint(-15, 20) << false;
    // (28, 23) lies in the knob's bounding square but about 34 from the centre, so it is rejected.
    QTest::newRow("bounding square corner") << QPoint(28, 23) << false;
    QTest::newRow("on the track") << QPoint(150, 47) << false;
}

void TestSliderButton::pressStartsDragOnlyStrictlyInsideKnob()
{
    QFETCH(QPoint, press);
    QFETCH(bool, drags);

    SliderButton w(nullptr);
    w.resize(260, 110);
    w.show();
    QSignalSpy spy(&w, &SliderButton::clearMark);
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, press);
    QCOMPARE(w.isDragging(), drags);
    // This move would carry a dragged knob past the right end; without a drag the knob stays at
    // rest.
    moveTo(w, press + QPoint(160, 0));
    QCOMPARE(w.knobX(), drags ? 179 : 27);
    release(w, press + QPoint(160, 0));
    QVERIFY(!w.isDragging());
    QCOMPARE(spy.count(), drags ? 1 : 0);
    // A press that missed the knob starts no slide back either.
    if (!drags) {
        QVERIFY(!w.isReturning());
        QVERIFY(w.isVisible());
    }
}

void TestSliderButton::slidesBackWithGrowingStep()
{
    SliderButton w(nullptr);
    grabAndDrag(w, 121);
    release(w, kKnobCentre + QPoint(121, 0));
    QCOMPARE(w.knobX(), 148);
    QVERIFY(w.isReturning());

    QVector<int> positions;
    // From 148 the knob comes to rest after 15 ticks.
    QCOMPARE(ticksToRest(w, &positions), 15);
    // Steps of 2, 3, 4, ... pixels, the last one landing on the start.
    const QVector<int> expected{146, 143, 139, 134, 128, 121, 113, 104, 94, 83, 71, 58, 44, 29, 27};
    // From 29 the next step of 16 would go below 27, so the last tick stops at the start.
    QCOMPARE(positions, expected);
    QCOMPARE(w.hintText(), kSlide);
    QVERIFY(!w.isReturning());
}

void TestSliderButton::movingBackBelowThresholdRestoresHintAndKeepsMarks()
{
    SliderButton w(nullptr);
    QSignalSpy spy(&w, &SliderButton::clearMark);
    grabAndDrag(w, 140);
    QCOMPARE(w.hintText(), kRelease);
    // Moving back to knobX 127 falls below the threshold, so the hint reverts and the release does
    // not clear.
    moveTo(w, kKnobCentre + QPoint(100, 0));
    QCOMPARE(w.knobX(), 127);
    QCOMPARE(w.hintText(), kSlide);
    release(w, kKnobCentre + QPoint(100, 0));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(w.knobX(), 127);
}

void TestSliderButton::motionBeyondEndsIsForgotten()
{
    SliderButton w(nullptr);
    grabAndDrag(w, 300);
    QCOMPARE(w.knobX(), 179);
    // The knob follows the pointer's moves, not its offset from the press: 10 pixels left moves it
    // from 179 to 169.
    moveTo(w, kKnobCentre + QPoint(290, 0));
    QCOMPARE(w.knobX(), 169);

    // The same at the left end: held at 27, then 5 to the right gives 32.
    moveTo(w, kKnobCentre + QPoint(-200, 0));
    QCOMPARE(w.knobX(), 27);
    moveTo(w, kKnobCentre + QPoint(-195, 0));
    QCOMPARE(w.knobX(), 32);
}

void TestSliderButton::pressDuringSlideBackKeepsTimerPulling()
{
    SliderButton w(nullptr);
    grabAndDrag(w, 100);
    release(w, kKnobCentre + QPoint(100, 0));
    QCOMPARE(w.knobX(), 127);
    // The first tick moves it 2, from 127 to 125.
    w.OnTimer();
    QCOMPARE(w.knobX(), 125);

    const QPoint centre(125 + 25, 47);
    // A press on the moving knob starts a drag and does not stop the slide-back.
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(w.isDragging());
    QVERIFY(w.isReturning());
    // The timer keeps pulling with its grown step of 3, from 125 to 122, while the drag is held.
    w.OnTimer();
    QCOMPARE(w.knobX(), 122);
    // The drag still moves the knob by the pointer's offsets.
    moveTo(w, centre + QPoint(5, 0));
    // 122 plus the pointer's 5 gives 127.
    QCOMPARE(w.knobX(), 127);
    QVERIFY(ticksToRest(w) > 0);
    QCOMPARE(w.knobX(), 27);
}

void TestSliderButton::showsRestingStateAfterClearing()
{
    SliderButton w(nullptr);
    w.resize(260, 110);
    w.show();
    grabAndDrag(w, 200);
    release(w, kKnobCentre + QPoint(200, 0));
    QVERIFY(!w.isVisible());
    // The first tick after a clearing release only stops the timer.
    w.OnTimer();
    QVERIFY(!w.isReturning());
    // Shown again, it has the knob at rest and the resting hint.
    w.show();
    QCOMPARE(w.knobX(), 27);
    QCOMPARE(w.hintText(), kSlide);
}

void TestSliderButton::rendersTrackKnobAndGrip()
{
    SliderButton w(nullptr);
    w.resize(260, 110);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QColor background = w.palette().color(QPalette::Window);
    // Expected colours: light gray for the track and white for the knob.
    const QColor track(192, 192, 192);
    const QColor knob(255, 255, 255);

    QImage img = w.grab().toImage();
    testsupport::keepScreenshot(img, "sliderbutton");
    // (40, 35) and (66, 55) lie within about 17 pixels of the knob centre (52, 47), inside the
    // knob.
    QVERIFY(near(img.pixelColor(40, 35), knob, 8));
    QVERIFY(near(img.pixelColor(66, 55), knob, 8));
    QVERIFY(near(img.pixelColor(120, 30), track, 8));
    QVERIFY(near(img.pixelColor(225, 47), track, 8));
    // The gap between the knob and the track's edge.
    QVERIFY(near(img.pixelColor(52, 21), track, 12));
    // Outside the track's ends: the window's own background.
    QVERIFY(near(img.pixelColor(240, 47), background, 8));
    QVERIFY(near(img.pixelColor(20, 47), background, 8));
    QVERIFY(near(img.pixelColor(120, 12), background, 8));
    // The grip: dark lines across the white knob at its centre and 10 px to either side.
    QVERIFY(darkLineAt(img, 52, 47));
    QVERIFY(darkLineAt(img, 62, 47));
    QVERIFY(darkLineAt(img, 42, 47));
    // (52, 60) shows the centre line runs down the knob; white at (62, 62) shows the line at x 62
    // stops above y 62.
    QVERIFY(darkLineAt(img, 52, 60));
    QVERIFY(near(img.pixelColor(62, 62), knob, 8));

    // A drag of 122 puts the knob at 149, centre 174: its old spot shows track and the grip moves
    // with it.
    grabAndDrag(w, 122);
    img = w.grab().toImage();
    testsupport::keepScreenshot(img, "sliderbutton-dragged");
    QVERIFY(near(img.pixelColor(40, 35), track, 8));
    QVERIFY(near(img.pixelColor(162, 35), knob, 8));
    QVERIFY(darkLineAt(img, 174, 47));
    // This release is past the threshold, so it clears and hides the window.
    release(w, QPoint(174, 47));
}

QTEST_MAIN(TestSliderButton)
#include "tst_sliderbutton.moc"
