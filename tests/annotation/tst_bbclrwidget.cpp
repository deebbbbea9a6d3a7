// The blackboard colour picker: three colour buttons; a click hands the colour to the main
// window, whose live view then clears to it.
#include "annotation/bbclrwidget.h"

#include "app/mainwindow.h"
#include "views/yuvwidget.h"
#include "recordingcommands.h"
#include "testsupport.h"

#include <QPushButton>
#include <QtTest>

using testsupport::near;

namespace {

// Builds the exact stylesheet text a colour button carries, spaces included, since
// buttonsShowTheirColours compares the strings for equality.
QString rgbStyle(const QColor& c)
{
    return QStringLiteral("background-color:rgb(%1, %2, %3);").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Collects the messages sent while collectLog is the message handler; the test that uses it clears
// it first.
QStringList g_log;
void collectLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log << message;
}

} // namespace

class TestBBClrWidget : public QObject {
    Q_OBJECT
private slots:
    void buttonsShowTheirColours_data();
    void buttonsShowTheirColours();
    void withoutParentOnlyLogsClick();
    void clickGivesItsColour();
    void clickTurnsLiveViewBackground_data();
    void clickTurnsLiveViewBackground();
};

void TestBBClrWidget::buttonsShowTheirColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    // Each row pairs a button's object name with the colour it should show and hand on.
    QTest::newRow("green board") << "pushButtonClr1" << QColor(9, 96, 57);
    QTest::newRow("black board") << "pushButtonClr2" << QColor(0, 0, 0);
    QTest::newRow("grey board") << "pushButtonClr3" << QColor(160, 160, 160);
}

void TestBBClrWidget::buttonsShowTheirColours()
{
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    BBClrWidget w(nullptr);
    // A picker without a parent still has its fixed name, size and panel style.
    QCOMPARE(w.objectName(), QString("BBClrWidget"));
    QCOMPARE(w.size(), QSize(400, 123));
    QCOMPARE(w.styleSheet(), QString("background:rgba(220,226,220,220);border-radius:4px;"));
    auto* b = w.findChild<QPushButton*>(name);
    QVERIFY(b);
    QVERIFY(b->text().isEmpty());
    QCOMPARE(b->styleSheet(), rgbStyle(colour));

    // What the user sees: a 288 x 108 picker, as the main window sizes it on a 1920 x 1080 screen.
    w.resize(288, 108);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage img = w.grab().toImage();
    testsupport::keepScreenshot(img, "bbclrwidget-" + name);
    // The button's centre, mapped into the picker's grab, must lie within 8 of its colour, so the
    // stylesheet really reaches the screen.
    QVERIFY(near(img.pixelColor(b->mapTo(&w, b->rect().center())), colour, 8));
}

void TestBBClrWidget::withoutParentOnlyLogsClick()
{
    BBClrWidget w(nullptr);
    w.show();
    g_log.clear();
    // The handler is swapped in only around the click and the old one is restored, so the log
    // holds the click's messages alone and later output goes on as usual.
    const auto old = qInstallMessageHandler(collectLog);
    QTest::mouseClick(w.findChild<QPushButton*>("pushButtonClr2"), Qt::LeftButton);
    qInstallMessageHandler(old);
    // With no main window above it, the click only logs its slot name, and the picker stays open.
    QCOMPARE(g_log, QStringList{"BBClrWidget::on_pushButtonClr2_clicked"});
    QVERIFY(w.isVisible());
}

void TestBBClrWidget::clickGivesItsColour()
{
    testsupport::RecordingCommands window;
    auto* picker = new BBClrWidget(&window);
    // Mixed and repeated clicks are each passed on in click order, so the list keeps the second
    // green.
    for (const char* name : {"pushButtonClr3", "pushButtonClr1", "pushButtonClr1", "pushButtonClr2"})
        QTest::mouseClick(picker->findChild<QPushButton*>(name), Qt::LeftButton);
    QCOMPARE(window.calls, QStringList({"setBackColor(160,160,160)", "setBackColor(9,96,57)",
                                        "setBackColor(9,96,57)", "setBackColor(0,0,0)"}));
}

void TestBBClrWidget::clickTurnsLiveViewBackground_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("black") << "pushButtonClr2" << QColor(0, 0, 0);
    QTest::newRow("grey") << "pushButtonClr3" << QColor(160, 160, 160);
    QTest::newRow("green after grey") << "pushButtonClr1" << QColor(9, 96, 57);
}

void TestBBClrWidget::clickTurnsLiveViewBackground()
{
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    testsupport::TempHome home;
    testsupport::ScopedEnv noCamera("REZERUDUD_CAMERAS", "0");
    MainWindow window;
    YuvWidget* live = window.liveView();
    QVERIFY(live);
    auto* picker = new BBClrWidget(&window);
    picker->show();
    // Grey is clicked first, so each row checks the change from grey to its own colour, including
    // back to green.
    QTest::mouseClick(picker->findChild<QPushButton*>("pushButtonClr3"), Qt::LeftButton);
    QTest::mouseClick(picker->findChild<QPushButton*>(name), Qt::LeftButton);
    QVERIFY(picker->isVisible());

    const QImage img = live->grabFramebuffer();
    QVERIFY(!img.isNull());
    const QPoint middle(img.width() / 2, img.height() / 2);
    // The middle and a point near the top-left corner must both match within 4, so the whole view
    // clears and not just a patch; the message names the colour seen.
    QVERIFY2(near(img.pixelColor(middle), colour, 4),
             qPrintable(QString("live view shows %1").arg(img.pixelColor(middle).name())));
    QVERIFY(near(img.pixelColor(2, 2), colour, 4));
}

QTEST_MAIN(TestBBClrWidget)
#include "tst_bbclrwidget.moc"
