// The timed-capture chooser: its two delays and their limits, the numbers that fill their column,
// and a left press on a number that closes the chooser and starts the main window's countdown.

#include "app/mainwindow.h"
#include "pages/clicklabel.h"
#include "pages/timercapwidget.h"
#include "pages/timerwidget.h"
#include "recordingcommands.h"
#include "testsupport.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

// Holds the text of each message logged while collectLog is installed; init() empties it so each
// test sees only its own messages.
QStringList g_log;
// Keeps only the message text; type and context are ignored because the tests compare the text
// alone.
void collectLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log << message;
}

} // namespace

class TestTimerWidget : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsWithFiveAndTen();
    void delaysStayWithinTheirLimits_data();
    void delaysStayWithinTheirLimits();
    void numbersFillTheirColumn_data();
    void numbersFillTheirColumn();

    void chooserOpensCentred();
    void leftPressOnNumberStartsCountdown_data();
    void leftPressOnNumberStartsCountdown();
    void otherPressesOnlyReachTheLabel_data();
    void otherPressesOnlyReachTheLabel();
    void releaseOnTheWindowClosesChooserNotCountdown();
    void onClickLabelOnlyCloses();
    void pressAsksItsParentForTheCountdown_data();
    void pressAsksItsParentForTheCountdown();
    void pressWithoutParentOnlyCloses();

private:
    // A new main window fixture is made in init() and destroyed in cleanup(), so no state passes
    // from one test to the next.
    std::unique_ptr<WindowFixture> m_fixture;
    MainWindow* window() { return m_fixture->window(); }
    TimerWidget* chooser() { return child<TimerWidget>(window(), "TimerWidget"); }
    TimerCapWidget* countdown() { return child<TimerCapWidget>(window(), "TimerCapWidget"); }
};

void TestTimerWidget::init()
{
    m_fixture.reset(new WindowFixture);
    g_log.clear();
}

void TestTimerWidget::cleanup()
{
    // Puts back the default message handler, so no later test writes into g_log.
    qInstallMessageHandler(nullptr);
    m_fixture.reset();
}

void TestTimerWidget::startsWithFiveAndTen()
{
    // A chooser with no parent starts at 5 and 10, and its four arrow buttons show an icon but no
    // text.
    TimerWidget w;
    QCOMPARE(w.windowTitle(), QString::fromUtf8("定时拍照设置"));
    QCOMPARE(child<QLabel>(&w, "label")->text(), QString::fromUtf8("请选择拍照时间"));
    QCOMPARE(child<clickLabel>(&w, "label_2")->text(), QString("5"));
    QCOMPARE(child<clickLabel>(&w, "label_3")->text(), QString("10"));
    for (const char* name : {"pushButtonUp", "pushButtonDown", "pushButtonUp2", "pushButtonDown2"}) {
        QVERIFY(child<QPushButton>(&w, name)->text().isEmpty());
        QVERIFY2(!child<QPushButton>(&w, name)->icon().isNull(), name);
    }
}

void TestTimerWidget::delaysStayWithinTheirLimits_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Builds a click list that repeats one button name n times.
    const auto times = [](const char* name, int n) {
        QStringList l;
        for (int i = 0; i < n; ++i)
            l << name;
        return l;
    };
    QTest::newRow("first up once") << times("pushButtonUp", 1) << "6" << "10";
    // Eight steps up from 5 would reach 13, but the first delay stops at 9.
    QTest::newRow("first up stops at 9") << times("pushButtonUp", 8) << "9" << "10";
    QTest::newRow("first down stops at 1") << times("pushButtonDown", 8) << "1" << "10";
    // Six steps down from 5 stop at 1 and are not stored as -1, so a single step up gives 2.
    QTest::newRow("first down to 1 then up")
        << times("pushButtonDown", 6) + times("pushButtonUp", 1) << "2" << "10";
    // Twenty-five steps up from 10 stop at 30.
    QTest::newRow("second up stops at 30") << times("pushButtonUp2", 25) << "5" << "30";
    QTest::newRow("second down stops at 5") << times("pushButtonDown2", 8) << "5" << "5";
    // Each click moves the second delay by one: 10 becomes 12 after two.
    QTest::newRow("second up twice") << times("pushButtonUp2", 2) << "5" << "12";
}

void TestTimerWidget::delaysStayWithinTheirLimits()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, first);
    QFETCH(QString, second);
    TimerWidget w;
    w.resize(768, 432);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Clicks the buttons one after another, in the order they appear in the list.
    for (const QString& name : clicks)
        QTest::mouseClick(child<QPushButton>(&w, qPrintable(name)), Qt::LeftButton);
    QCOMPARE(child<clickLabel>(&w, "label_2")->text(), first);
    QCOMPARE(child<clickLabel>(&w, "label_3")->text(), second);
    // The chooser's values match the numbers it shows.
    QCOMPARE(w.seconds1(), first.toInt());
    QCOMPARE(w.seconds2(), second.toInt());
}

void TestTimerWidget::numbersFillTheirColumn_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080 window") << QSize(768, 432);
    QTest::newRow("1280x720 window") << QSize(512, 288);
    QTest::newRow("designed size") << QSize(584, 394);
    // widget_2 is then 180 px high or less: no room, the numbers keep what they had.
    QTest::newRow("too low for numbers") << QSize(584, 200);
}

void TestTimerWidget::numbersFillTheirColumn()
{
    QFETCH(QSize, size);
    // A child, as in the main window: a top-level chooser would not shrink below its numbers.
    QWidget host;
    host.resize(1000, 800);
    // The host owns the chooser and deletes it when the test ends.
    TimerWidget& w = *new TimerWidget(&host);
    w.resize(584, 394);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto* number = child<clickLabel>(&w, "label_2");
    auto* column = child<QWidget>(&w, "widget_2");
    const int before = number->font().pixelSize();
    // At the designed size the number's pixel size is the column height minus 180.
    QCOMPARE(before, column->height() - 180);

    w.resize(size);
    // As a child widget, the chooser takes exactly the size it is given.
    QCOMPARE(w.size(), size);
    // Above 180 px of column height the font follows the column; at 180 or less the old size
    // stays.
    const int expected = column->height() > 180 ? column->height() - 180 : before;
    QCOMPARE(number->font().pixelSize(), expected);
    QCOMPARE(child<clickLabel>(&w, "label_3")->font().pixelSize(), expected);
    // The caption keeps its own size.
    QCOMPARE(child<QLabel>(&w, "label")->font().pointSize(), 16);
}

void TestTimerWidget::chooserOpensCentred()
{
    MainWindow* w = window();
    w->resize(1920, 1080);
    // Waits until the window has really taken the new size, because the chooser's place is
    // computed from it.
    QTRY_COMPARE(w->size(), QSize(1920, 1080));
    QVERIFY(!chooser()->isVisible());
    w->show();
    w->showDelayCapWidget();
    QVERIFY(chooser()->isVisible());
    // Four tenths of 1920 by 1080 is 768 by 432, centred at (1920-768)/2 = 576 and (1080-432)/2 =
    // 324.
    QCOMPARE(chooser()->geometry(), QRect(576, 324, 768, 432));
}

void TestTimerWidget::leftPressOnNumberStartsCountdown_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("upButton");
    QTest::addColumn<int>("ups");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("logLine");
    // The logged line holds the label name and the number, padded so that "5" and "12" take up the
    // same width.
    QTest::newRow("first at 5") << "label_2" << "pushButtonUp" << 0 << 5 << "点击了label_2      5";
    QTest::newRow("first at 7") << "label_2" << "pushButtonUp" << 2 << 7 << "点击了label_2      7";
    QTest::newRow("second at 12") << "label_3" << "pushButtonUp2" << 2 << 12 << "点击了label_3     12";
}

void TestTimerWidget::leftPressOnNumberStartsCountdown()
{
    QFETCH(QString, label);
    QFETCH(QString, upButton);
    QFETCH(int, ups);
    QFETCH(int, seconds);
    QFETCH(QString, logLine);
    MainWindow* w = window();
    w->resize(1920, 1080);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The countdown has no timer until its first run.
    QVERIFY(!countdown()->timer());
    w->showDelayCapWidget();
    // Up clicks before the press change the number the press starts the countdown with.
    for (int i = 0; i < ups; ++i)
        QTest::mouseClick(child<QPushButton>(chooser(), qPrintable(upButton)), Qt::LeftButton);

    auto* number = child<clickLabel>(chooser(), qPrintable(label));
    QSignalSpy labelSaw(number, &clickLabel::clicked);
    // The handler is installed only around the press, so g_log holds just the messages that the
    // press causes.
    qInstallMessageHandler(collectLog);
    QTest::mousePress(number, Qt::LeftButton, Qt::NoModifier, number->rect().center());
    qInstallMessageHandler(nullptr);

    QVERIFY(!chooser()->isVisible());
    QVERIFY(countdown()->isVisible());
    QCOMPARE(countdown()->count(), seconds);
    // The countdown timer exists, is running, and fires every 1000 ms again and again.
    QVERIFY(countdown()->timer() && countdown()->timer()->isActive());
    QCOMPARE(countdown()->timer()->interval(), 1000);
    QVERIFY(!countdown()->timer()->isSingleShot());
    // Half the window's width, four tenths of its height, centred.
    QCOMPARE(countdown()->geometry(), QRect(480, 324, 960, 432));
    // The chooser takes the press: the label never sees it.
    QCOMPARE(labelSaw.count(), 0);
    QVERIFY(!g_log.contains("clickLabel::mousePressEvent"));
    // If the line is missing, the failure message prints the whole log, joined with bars.
    QVERIFY2(g_log.contains(logLine), qPrintable(g_log.join(" | ")));
}

void TestTimerWidget::otherPressesOnlyReachTheLabel_data()
{
    QTest::addColumn<int>("button");
    // Buttons other than the left one.
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestTimerWidget::otherPressesOnlyReachTheLabel()
{
    QFETCH(int, button);
    MainWindow* w = window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->showDelayCapWidget();
    auto* number = child<clickLabel>(chooser(), "label_3");
    qInstallMessageHandler(collectLog);
    QTest::mousePress(number, Qt::MouseButton(button), Qt::NoModifier, number->rect().center());
    qInstallMessageHandler(nullptr);
    // After a right or middle press the chooser stays open, no countdown is created, and only the
    // label's own press handler logs.
    QVERIFY(chooser()->isVisible());
    QVERIFY(!countdown()->isVisible());
    QVERIFY(!countdown()->timer());
    QCOMPARE(g_log, QStringList{"clickLabel::mousePressEvent"});
}

void TestTimerWidget::releaseOnTheWindowClosesChooserNotCountdown()
{
    MainWindow* w = window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // A countdown is already running at 9 before the chooser is opened over it.
    w->showTimerCapWidget(9);
    w->showDelayCapWidget();
    // A left release on the main window at (5, 5) closes the chooser, but leaves the countdown
    // visible and still at 9.
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(!chooser()->isVisible());
    QVERIFY(countdown()->isVisible());
    QCOMPARE(countdown()->count(), 9);
}

void TestTimerWidget::onClickLabelOnlyCloses()
{
    MainWindow* w = window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->showDelayCapWidget();
    qInstallMessageHandler(collectLog);
    // Called directly, the slot logs the chosen seconds and closes the chooser, but no countdown
    // is started.
    chooser()->onClickLabel(7);
    qInstallMessageHandler(nullptr);
    QVERIFY(!chooser()->isVisible());
    QVERIFY(!countdown()->isVisible());
    QCOMPARE(g_log, QStringList{QString::fromUtf8("您选择了7秒后拍照!")});
}

void TestTimerWidget::pressAsksItsParentForTheCountdown_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("calls");
    // A left press asks the parent once for a 12-second countdown; a right press asks nothing.
    QTest::newRow("left") << int(Qt::LeftButton) << QStringList{"showTimerCapWidget(12)"};
    QTest::newRow("right") << int(Qt::RightButton) << QStringList{};
}

void TestTimerWidget::pressAsksItsParentForTheCountdown()
{
    QFETCH(int, button);
    QFETCH(QStringList, calls);
    RecordingCommands commands;
    // The recording parent stands where the main window would be, so the chooser's request shows
    // up in its call list.
    auto* w = new TimerWidget(&commands);
    commands.resize(1000, 600);
    w->setGeometry(100, 100, 768, 432);
    commands.show();
    QVERIFY(QTest::qWaitForWindowExposed(&commands));
    // Two steps up take the second delay from 10 to 12.
    QTest::mouseClick(child<QPushButton>(w, "pushButtonUp2"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(w, "pushButtonUp2"), Qt::LeftButton);
    auto* number = child<clickLabel>(w, "label_3");
    QTest::mousePress(number, Qt::MouseButton(button), Qt::NoModifier, number->rect().center());
    QCOMPARE(commands.calls, calls);
    // The chooser closes only when a request went to the parent.
    QCOMPARE(w->isVisible(), calls.isEmpty());
}

void TestTimerWidget::pressWithoutParentOnlyCloses()
{
    // With no parent to ask, a left press on a number still hides the chooser.
    TimerWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* number = child<clickLabel>(&w, "label_2");
    QTest::mousePress(number, Qt::LeftButton, Qt::NoModifier, number->rect().center());
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestTimerWidget)
#include "tst_timerwidget.moc"
