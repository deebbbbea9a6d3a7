// The speech-bubble pop-up: its arrow for each side, its layout, its colour, and the tool bar's
// hidden one.

#include "app/mainwindow.h"
#include "pages/qwidgetbubble.h"
#include "testsupport.h"
#include "views/yuvwidget.h"

#include <QtTest>

using namespace testsupport;

class TestQWidgetBubble : public QObject {
    Q_OBJECT

private slots:
    void arrowTriangle_data();
    void arrowTriangle();
    void toolBarBubbleDrawsAnUpwardArrowAboveItsContent();
    void newDirectionMovesTheStrip();
    void colourReachesContentAndArrow();
    void toolBarMakesItHiddenOverTheLiveView();
};

void TestQWidgetBubble::arrowTriangle_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("width");
    QTest::addColumn<QPoint>("strip");
    QTest::addColumn<QPolygon>("expected");
    // Position 24, height 12.
    QTest::newRow("left") << 0 << 24 << QPoint(0, 0) << QPolygon({{12, 24}, {12, 48}, {0, 36}});
    QTest::newRow("right") << 1 << 24 << QPoint(188, 0) << QPolygon({{188, 24}, {188, 48}, {200, 36}});
    QTest::newRow("top") << 2 << 24 << QPoint(0, 0) << QPolygon({{24, 12}, {48, 12}, {36, 0}});
    QTest::newRow("bottom") << 3 << 24 << QPoint(0, 88) << QPolygon({{24, 88}, {48, 88}, {36, 100}});
    QTest::newRow("odd width") << 2 << 25 << QPoint(0, 0) << QPolygon({{24, 12}, {49, 12}, {36, 0}});
    QTest::newRow("no side") << 7 << 24 << QPoint(0, 0) << QPolygon();
}

void TestQWidgetBubble::arrowTriangle()
{
    QFETCH(int, direction);
    QFETCH(int, width);
    QFETCH(QPoint, strip);
    QFETCH(QPolygon, expected);
    QCOMPARE(QWidgetBubble::arrowTriangle(direction, 24, width, 12, strip), expected);
}

void TestQWidgetBubble::toolBarBubbleDrawsAnUpwardArrowAboveItsContent()
{
    QWidgetBubble bubble(nullptr, 2, 24, 24, 12);
    bubble.resize(200, 100);
    const QImage image = bubble.grab().toImage();
    QCOMPARE(bubble.contentWidget()->geometry(), QRect(0, 12, 200, 88));
    QCOMPARE(bubble.arrowStrip()->geometry(), QRect(0, 0, 200, 12));

    const QColor yellow("#FFE144");
    // Near the tip and along the base, in the bubble's colour; beside the arrow, see-through.
    VERIFY_PIXEL(image, QPoint(36, 3), yellow, 40);
    VERIFY_PIXEL(image, QPoint(27, 11), yellow, 40);
    VERIFY_PIXEL(image, QPoint(45, 11), yellow, 40);
    QCOMPARE(qAlpha(image.pixel(20, 6)), 0);
    QCOMPARE(qAlpha(image.pixel(52, 6)), 0);
    QCOMPARE(qAlpha(image.pixel(100, 2)), 0);
    // The content area joins the arrow.
    VERIFY_PIXEL(image, QPoint(36, 14), yellow, 10);
    VERIFY_PIXEL(image, QPoint(100, 50), yellow, 10);
}

void TestQWidgetBubble::newDirectionMovesTheStrip()
{
    QWidgetBubble bubble(nullptr, 2, 24, 24, 12);
    bubble.resize(200, 100);
    bubble.grab();
    QCOMPARE(bubble.arrowStrip()->maximumHeight(), 12);
    bubble.setDirection(1);
    bubble.grab();
    // A fixed width of 12 on the content's right, as high as the bubble.
    QCOMPARE(bubble.arrowStrip()->minimumWidth(), 12);
    QCOMPARE(bubble.arrowStrip()->maximumWidth(), 12);
    QCOMPARE(bubble.arrowStrip()->minimumHeight(), 0);
    QCOMPARE(bubble.arrowStrip()->geometry(), QRect(188, 0, 12, 100));
    QCOMPARE(bubble.contentWidget()->geometry(), QRect(0, 0, 188, 100));
    const QImage image = bubble.grab().toImage();
    // The arrow points right from the strip's left edge at 24..48.
    VERIFY_PIXEL(image, QPoint(190, 36), QColor("#FFE144"), 40);
    QCOMPARE(qAlpha(image.pixel(194, 10)), 0);

    // A larger arrow keeps the side and takes the new thickness.
    bubble.setArrowSize(30, 20);
    bubble.grab();
    QCOMPARE(bubble.arrowStrip()->geometry(), QRect(180, 0, 20, 100));
}

void TestQWidgetBubble::colourReachesContentAndArrow()
{
    QWidgetBubble bubble(nullptr, 3, 24, 24, 12);
    bubble.resize(200, 100);
    bubble.setColor("#3050C0");
    const QImage image = bubble.grab().toImage();
    // Arrow at the bottom, under the content.
    VERIFY_PIXEL(image, QPoint(36, 90), QColor("#3050C0"), 40);
    VERIFY_PIXEL(image, QPoint(100, 40), QColor("#3050C0"), 10);
    QCOMPARE(qAlpha(image.pixel(100, 95)), 0);
}

void TestQWidgetBubble::toolBarMakesItHiddenOverTheLiveView()
{
    WindowFixture fixture;
    const QList<QWidgetBubble*> bubbles = fixture.window()->liveView()->findChildren<QWidgetBubble*>();
    QCOMPARE(bubbles.size(), 1);
    QVERIFY(bubbles[0]->isHidden());
    QCOMPARE(bubbles[0]->direction(), 2);
}

QTEST_MAIN(TestQWidgetBubble)
#include "tst_qwidgetbubble.moc"
