// The tool bar's button: its press, hold, release and double-click signals, and what it paints.

#include "pages/iconbutton.h"
#include "testsupport.h"

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

void send(IconButton& button, QEvent::Type type)
{
    const QPoint at(5, 5);
    QMouseEvent event(type, at, button.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &event);
}

// Source-over of a translucent fill on an opaque colour, as the raster engine does it.
QColor over(const QColor& fill, const QColor& below)
{
    const double a = fill.alpha() / 255.0;
    return QColor(int(fill.red() * a + below.red() * (1 - a) + 0.5),
                  int(fill.green() * a + below.green() * (1 - a) + 0.5),
                  int(fill.blue() * a + below.blue() * (1 - a) + 0.5));
}

QString solidPng(const QTemporaryDir& dir, const QString& name, const QColor& colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.path() + "/" + name + ".png";
    image.save(path);
    return path;
}

} // namespace

class TestIconButton : public QObject {
    Q_OBJECT

private slots:
    void holdReportsEverySecondAndReleaseStillClicks_data();
    void holdReportsEverySecondAndReleaseStillClicks();
    void nextPressCountsFromOneAgain();
    void doubleClickGivesClickDoubleClickClick();
    void iconRect_data();
    void iconRect();
    void iconGrowsWithoutAJump();
    void paintsIconInItsRows_data();
    void paintsIconInItsRows();
    void captionAndWidthGrowWithATallerBar();
    void checkedLookPicksTheIcon_data();
    void checkedLookPicksTheIcon();
    void tileFill_data();
    void tileFill();
};

void TestIconButton::holdReportsEverySecondAndReleaseStillClicks_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QList<int>>("reported");
    QTest::newRow("quick click") << 0 << QList<int>();
    // 3.5 s held: three ticks of the one-second timer before the release.
    QTest::newRow("held 3.5 s") << 3 << QList<int>{1, 2, 3};
}

void TestIconButton::holdReportsEverySecondAndReleaseStillClicks()
{
    QFETCH(int, ticks);
    QFETCH(QList<int>, reported);
    IconButton button;
    button.resize(80, 60);
    QSignalSpy longPress(&button, &IconButton::longPress);
    QSignalSpy clicked(&button, &IconButton::clicked);

    send(button, QEvent::MouseButtonPress);
    QVERIFY(button.isHeld());
    QVERIFY(button.holdTimer().isActive());
    QCOMPARE(button.holdTimer().interval(), 1000);
    QVERIFY(!button.holdTimer().isSingleShot());
    for (int i = 0; i < ticks; ++i)
        button.ontimer();
    QCOMPARE(clicked.count(), 0);
    send(button, QEvent::MouseButtonRelease);

    QList<int> seconds;
    for (const QList<QVariant>& args : longPress)
        seconds << args.at(0).toInt();
    QCOMPARE(seconds, reported);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toBool(), true);
    QVERIFY(!button.holdTimer().isActive());
    QVERIFY(!button.isHeld());
    // Our own release handling: QAbstractButton's checked state is untouched.
    QVERIFY(!button.isChecked());
}

void TestIconButton::nextPressCountsFromOneAgain()
{
    IconButton button;
    QSignalSpy longPress(&button, &IconButton::longPress);
    send(button, QEvent::MouseButtonPress);
    button.ontimer();
    button.ontimer();
    send(button, QEvent::MouseButtonRelease);
    send(button, QEvent::MouseButtonPress);
    button.ontimer();
    send(button, QEvent::MouseButtonRelease);
    QCOMPARE(longPress.count(), 3);
    QCOMPARE(longPress.last().at(0).toInt(), 1);
}

void TestIconButton::doubleClickGivesClickDoubleClickClick()
{
    IconButton button;
    button.setText("x");
    QStringList order;
    connect(&button, &IconButton::clicked, [&] { order << "clicked"; });
    connect(&button, &IconButton::dbclick, [&] { order << "dbclick"; });

    // What a double click delivers: press, release, double-click (in place of the second
    // press), release.
    send(button, QEvent::MouseButtonPress);
    send(button, QEvent::MouseButtonRelease);
    QVERIFY(button.checkedLook());
    send(button, QEvent::MouseButtonDblClick);
    QVERIFY(!button.holdTimer().isActive());
    QVERIFY(!button.isHeld());
    send(button, QEvent::MouseButtonRelease);

    QCOMPARE(order, QStringList({"clicked", "dbclick", "clicked"}));
    QVERIFY(!button.checkedLook());
}

void TestIconButton::iconRect_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QRect>("expected");
    // Short buttons (two thirds of the height 40 or less) give the icon those two thirds, square
    // and 2 rows from the top: the 41-pixel rule would leave a strip 3 rows high at 48.
    QTest::newRow("48 high") << 100 << 48 << QRect(36, 2, 28, 28);
    QTest::newRow("tool bar at 768 lines") << 76 << 59 << QRect(20, 2, 35, 35);
    QTest::newRow("tool bar at 720 lines") << 70 << 55 << QRect(19, 2, 32, 32);
    // The tool bar at 1080 lines is 83 high; odd widths truncate toward zero on both sides.
    QTest::newRow("tool bar") << 83 << 83 << QRect(QPoint(21, 7), QPoint(62, 48));
    QTest::newRow("tool bar, even width") << 100 << 83 << QRect(QPoint(30, 7), QPoint(70, 48));
    QTest::newRow("narrower than the icon") << 30 << 83 << QRect(QPoint(-5, 7), QPoint(35, 48));
    QTest::newRow("90 high") << 100 << 90 << QRect(QPoint(30, 10), QPoint(70, 50));
    QTest::newRow("tool bar at 1440 lines") << 110 << 110 << QRect(QPoint(35, 16), QPoint(75, 57));
    // Taller bars scale the icon from there: 40 x 166 / 110 = 60 at 2160 lines, 80 at twice 110.
    QTest::newRow("one row taller") << 110 << 111 << QRect(QPoint(35, 17), QPoint(75, 57));
    QTest::newRow("tool bar at 2160 lines") << 160 << 166 << QRect(QPoint(50, 25), QPoint(110, 85));
    QTest::newRow("twice 110") << 160 << 220 << QRect(QPoint(40, 33), QPoint(120, 113));
}

void TestIconButton::iconRect()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QRect, expected);
    QCOMPARE(IconButton::iconRect(w, h), expected);
}

void TestIconButton::iconGrowsWithoutAJump()
{
    // From the 62-pixel bar where the 41-pixel icon starts, a bar one row taller changes the
    // icon's height by two rows at most (the rounding of its top and bottom by one each).
    for (int h = 63; h <= 400; ++h) {
        const int before = IconButton::iconRect(100, h - 1).height();
        const int after = IconButton::iconRect(100, h).height();
        QVERIFY2(qAbs(after - before) <= 2,
                 qPrintable(QString("%1 at %2, %3 at %4").arg(before).arg(h - 1).arg(after).arg(h)));
    }
}

void TestIconButton::paintsIconInItsRows_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("icon");
    QTest::newRow("tool bar at 1080 lines") << QSize(100, 83) << QRect(QPoint(30, 7), QPoint(70, 48));
    QTest::newRow("90 high") << QSize(100, 90) << QRect(QPoint(30, 10), QPoint(70, 50));
    QTest::newRow("tool bar at 1440 lines") << QSize(110, 110) << QRect(QPoint(35, 16), QPoint(75, 57));
    QTest::newRow("tool bar at 2160 lines") << QSize(160, 166) << QRect(QPoint(50, 25), QPoint(110, 85));
}

void TestIconButton::paintsIconInItsRows()
{
    QFETCH(QSize, size);
    QFETCH(QRect, icon);
    QTemporaryDir dir;
    IconButton button;
    button.setIconPath(solidPng(dir, "red", Qt::red));
    button.resize(size);
    const QImage shot = button.grab().toImage();

    QCOMPARE(shareNear(shot, icon, Qt::red, 0), 1.0);
    // Nothing red on the row above and below, the column left and right.
    QCOMPARE(shareNear(shot, QRect(icon.left(), icon.top() - 1, icon.width(), 1), Qt::red, 40), 0.0);
    QCOMPARE(shareNear(shot, QRect(icon.left(), icon.bottom() + 1, icon.width(), 1), Qt::red, 40), 0.0);
    QCOMPARE(shareNear(shot, QRect(icon.left() - 1, icon.top(), 1, icon.height()), Qt::red, 40), 0.0);
    QCOMPARE(shareNear(shot, QRect(icon.right() + 1, icon.top(), 1, icon.height()), Qt::red, 40), 0.0);
}

void TestIconButton::captionAndWidthGrowWithATallerBar()
{
    IconButton drawn, tall;
    drawn.setText(QString::fromUtf8("延时拍照"));
    tall.setText(QString::fromUtf8("延时拍照"));
    drawn.resize(80, 110);
    tall.resize(80, 220);
    // The drawn size at 1440 lines and below; twice that bar, twice the caption and the width.
    QCOMPARE(drawn.captionFont().pointSizeF(), drawn.font().pointSizeF() + 2);
    QCOMPARE(tall.captionFont().pointSizeF(), 2 * (tall.font().pointSizeF() + 2));
    // The 8 pixels of room beside the caption do not scale.
    QVERIFY2(qAbs(tall.sizeHint().width() - 2 * drawn.sizeHint().width()) <= 8,
             qPrintable(QString("%1 and %2").arg(drawn.sizeHint().width()).arg(tall.sizeHint().width())));
    QVERIFY(tall.minimumSizeHint().width() >= 81 + 8);
    // The caption fits its row below the icon.
    const QFontMetrics fm(tall.captionFont());
    QVERIFY(fm.height() <= IconButton::captionRect(80, 220).height());
}

void TestIconButton::checkedLookPicksTheIcon_data()
{
    QTest::addColumn<bool>("withCheckedIcon");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("at start") << true << 0 << QColor(Qt::red);
    QTest::newRow("after one click") << true << 1 << QColor(Qt::blue);
    QTest::newRow("after two clicks") << true << 2 << QColor(Qt::red);
    QTest::newRow("no checked icon") << false << 1 << QColor(Qt::red);
}

void TestIconButton::checkedLookPicksTheIcon()
{
    QFETCH(bool, withCheckedIcon);
    QFETCH(int, clicks);
    QFETCH(QColor, shown);
    QTemporaryDir dir;
    IconButton button;
    button.setIconPath(solidPng(dir, "red", Qt::red));
    if (withCheckedIcon)
        button.setCheckedIconPath(solidPng(dir, "blue", Qt::blue));
    button.resize(100, 90);
    for (int i = 0; i < clicks; ++i) {
        send(button, QEvent::MouseButtonPress);
        send(button, QEvent::MouseButtonRelease);
    }
    const QImage shot = button.grab().toImage();
    QCOMPARE(shareNear(shot, QRect(QPoint(30, 10), QPoint(70, 50)), shown, 0), 1.0);
}

void TestIconButton::tileFill_data()
{
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("checked");
    QTest::newRow("idle") << false << false;
    QTest::newRow("pressed") << true << false;
    QTest::newRow("checked") << false << true;
    QTest::newRow("pressed and checked") << true << true;
}

void TestIconButton::tileFill()
{
    QFETCH(bool, pressed);
    QFETCH(bool, checked);
    IconButton button;
    button.setCheckable(true);
    button.setChecked(checked);
    button.resize(100, 90);
    if (pressed)
        send(button, QEvent::MouseButtonPress);
    const QImage shot = button.grab().toImage();
    if (pressed)
        send(button, QEvent::MouseButtonRelease);

    // The very corner lies outside the rounded tile: what is below it.
    const QColor below(shot.pixel(0, 0));
    QColor expected = over(pressed ? QColor(120, 126, 120, 190) : QColor(190, 196, 190, 190), below);
    if (checked)
        expected = over(QColor(0, 196, 190, 190), expected);
    const QColor seen(shot.pixel(6, 6));
    QVERIFY2(near(seen, expected, 3), qPrintable(QString("seen %1, expected %2")
                                                     .arg(seen.name(), expected.name())));
    // The tile covers the button up to its last row and column.
    QVERIFY(near(QColor(shot.pixel(50, 89)), expected, 3));
    QVERIFY(near(QColor(shot.pixel(99, 45)), expected, 3));
}

QTEST_MAIN(TestIconButton)
#include "tst_iconbutton.moc"
