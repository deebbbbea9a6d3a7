// Timed capture in the whole program on the simulated camera, driven by mouse clicks: the tool
// bar's button opens the chooser, a press on a number starts the countdown, and at zero the
// camera's picture lands in the save folder.

#include "app/mainwindow.h"
#include "pages/clicklabel.h"
#include "pages/panelwidget.h"
#include "pages/timercapwidget.h"
#include "pages/timerwidget.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace testsupport;

class TestTimedCapture : public QObject {
    Q_OBJECT
private slots:
    void pressOnNumberTakesPictureAtZero();
};

void TestTimedCapture::pressOnNumberTakesPictureAtZero()
{
    TempHome home;
    MainWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Full screen as a user sees it, though no window manager runs here.
    QTRY_COMPARE(window.geometry(), window.windowHandle()->screen()->geometry());
    QTRY_VERIFY_WITH_TIMEOUT(window.liveView()->repaintRequests() > 2, 20000);
    const QString folder = home.documents() + "/Pivotrium";

    auto* chooser = window.findChild<TimerWidget*>();
    auto* countdown = window.findChild<TimerCapWidget*>();
    QVERIFY(chooser && countdown);
    QVERIFY(!chooser->isVisible() && !countdown->isVisible());

    QTest::mouseClick(window.panelWidget()->findChild<QPushButton*>("pushButtonDelayCap"), Qt::LeftButton);
    QVERIFY(chooser->isVisible());
    // Down to one second, the shortest delay.
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(chooser->findChild<QPushButton*>("pushButtonDown"), Qt::LeftButton);
    auto* number = chooser->findChild<clickLabel*>("label_2");
    QCOMPARE(number->text(), QString("1"));

    QTest::mouseClick(number, Qt::LeftButton, Qt::NoModifier, number->rect().center());
    QVERIFY(!chooser->isVisible());
    QVERIFY(countdown->isVisible());
    QCOMPARE(QDir(folder).entryList({"*.jpg"}, QDir::Files), QStringList());

    QTRY_VERIFY_WITH_TIMEOUT(!countdown->isVisible(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList({"*.jpg"}, QDir::Files).size(), 1, 20000);
    const QStringList taken = QDir(folder).entryList({"*.jpg"}, QDir::Files);
    // The camera's 1920x1080 picture, turned upright as the live view shows it.
    QCOMPARE(QImage(folder + "/" + taken.first()).size(), QSize(1080, 1920));
    QVERIFY(!countdown->timer()->isActive());
}

QTEST_MAIN(TestTimedCapture)
#include "tst_timedcapture.moc"
