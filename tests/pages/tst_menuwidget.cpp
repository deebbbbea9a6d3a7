// The menu and the about box on the real main window: each entry's page, its placement, and
// leaving the program.

#include "annotation/workthread.h"
#include "app/mainwindow.h"
#include "pages/aboutwidget.h"
#include "pages/faultdetectwidget.h"
#include "pages/menuwidget.h"
#include "pages/panelwidget.h"
#include "testsupport.h"
#include "views/yuvwidget.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace testsupport;

// Each test gets its own main window from WindowFixture. init builds it and cleanup destroys it,
// so pages shown or reparented by one test never reach the next.
class TestMenuWidget : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuSitsOnTheToolBarAtTheLeft();
    void entriesOpenTheirPage_data();
    void entriesOpenTheirPage();
    void aboutBoxTexts();
    void withoutParentTheEntriesDoNothing();
    void exitEndsTheProgram();
    void hidePopupsAndResetParentsKnowThePages();

private:
    MainWindow* window() { return m_fixture->window(); }
    // Looked up among the window's children on every call. The menu already exists before it is
    // first shown, so this is not null while it is hidden.
    MenuWidget* menu() { return window()->findChild<MenuWidget*>(); }
    // Finds an entry by object name inside the menu. A wrong name gives null.
    QPushButton* entry(const char* name) { return menu()->findChild<QPushButton*>(name); }

    std::unique_ptr<WindowFixture> m_fixture;
};

void TestMenuWidget::init()
{
    m_fixture.reset(new WindowFixture);
    // The pixel geometries below assume this size. The tool bar is 83 high, so its top lands at
    // 1080 − 83 = 997.
    window()->resize(1920, 1080);
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // Polls until the resize has been laid out. Comparing geometries earlier would still see the
    // old window size.
    QTRY_COMPARE(window()->panelWidget()->y(), 997);
}

void TestMenuWidget::cleanup()
{
    m_fixture.reset();
}

void TestMenuWidget::menuSitsOnTheToolBarAtTheLeft()
{
    QVERIFY(!menu()->isVisible());
    // The tool bar's menu button.
    QTest::mouseClick(window()->panelWidget()->findChild<QPushButton*>("pushButtonMenu"), Qt::LeftButton);
    QVERIFY(menu()->isVisible());
    // The menu's bottom row is 673 + 324 − 1 = 996, right above the bar's top at 997, and it
    // starts at the left edge.
    QCOMPARE(menu()->geometry(), QRect(0, 673, 192, 324));
    const QStringList captions = {entry("pushButtonAbout")->text(), entry("pushButtonCheck")->text(),
                                  entry("pushButtonExit")->text()};
    QCOMPARE(captions, QStringList({"关于我们", "故障检查", "退出"}));
    // Top to bottom, each at least 60 high.
    QVERIFY(entry("pushButtonAbout")->y() < entry("pushButtonCheck")->y());
    QVERIFY(entry("pushButtonCheck")->y() < entry("pushButtonExit")->y());
    QVERIFY(entry("pushButtonExit")->height() >= 60);
}

void TestMenuWidget::entriesOpenTheirPage_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QRect>("geometry");
    // Both pages are centred on the 1920 x 1080 window: 672 + 576 / 2 = 960 and 324 + 432 / 2 =
    // 540. For the fault page, 480 + 960 / 2 = 960 and 270 + 540 / 2 = 540.
    QTest::newRow("about") << "pushButtonAbout" << "AboutWidget" << QRect(672, 324, 576, 432);
    QTest::newRow("fault check") << "pushButtonCheck" << "FaultDetectWidget" << QRect(480, 270, 960, 540);
}

void TestMenuWidget::entriesOpenTheirPage()
{
    QFETCH(QString, entry);
    QFETCH(QString, page);
    QFETCH(QRect, geometry);
    // Opens the menu first so the entry is shown and can take the click.
    window()->showMenuWidget();
    // this-> is needed because the fetched QString named entry hides the helper of the same name.
    QTest::mouseClick(this->entry(qPrintable(entry)), Qt::LeftButton);
    // The page is found by its object name, which is the class name given in the data row.
    QWidget* shown = window()->findChild<QWidget*>(page);
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->geometry(), geometry);
    // Exactly one pop-up is left on screen.
    QVERIFY(!menu()->isVisible());
}

void TestMenuWidget::aboutBoxTexts()
{
    window()->showAboutWidget();
    auto* about = window()->findChild<AboutWidget*>();
    QCOMPARE(about->findChild<QLabel*>("label")->text(), QString("高拍仪展台软件"));
    QCOMPARE(about->findChild<QLabel*>("label")->alignment(), Qt::AlignCenter);
    QVERIFY(!about->findChild<QLabel*>("label_3")->text().isEmpty());
    // The three lines sit at the top of the box.
    QVERIFY(about->findChild<QLabel*>("label_3")->geometry().bottom() < about->height() / 2);
}

void TestMenuWidget::withoutParentTheEntriesDoNothing()
{
    // With no main window above it, no entry has anything to act on, so even Exit must leave the
    // menu open.
    MenuWidget alone;
    alone.show();
    QVERIFY(QTest::qWaitForWindowExposed(&alone));
    for (const char* name : {"pushButtonAbout", "pushButtonCheck", "pushButtonExit"}) {
        QTest::mouseClick(alone.findChild<QPushButton*>(name), Qt::LeftButton);
        QVERIFY2(alone.isVisible(), name);
    }
}

void TestMenuWidget::exitEndsTheProgram()
{
    // A stroke thread besides the live view's, as a still view's mark model has.
    WorkThread other;
    other.start();
    // Both stroke threads, this one and the live view's, must be running before Exit. The test
    // then shows that Exit stops them all.
    QTRY_VERIFY(other.isPainterRunning());
    QTRY_VERIFY(window()->liveView()->worker().isPainterRunning());
    window()->showMenuWidget();
    // Posted with zero delay so the click runs inside the event loop that exec() starts. Closing
    // the window then ends that loop with code 0.
    QTimer::singleShot(0, this, [this] { QTest::mouseClick(entry("pushButtonExit"), Qt::LeftButton); });
    // Only a bound for a broken build: a working one leaves the loop as soon as the window closes.
    bool stuck = false;
    QTimer::singleShot(20000, qApp, [&stuck] {
        stuck = true;
        QCoreApplication::exit(1);
    });
    // 0 comes from the normal quit path. Only the guard timer returns 1.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!stuck);
    QVERIFY(!window()->isVisible());
    // Each wait gives up after ten seconds and returns false, so a thread that Exit did not stop
    // fails the test.
    QVERIFY(other.wait(10000));
    QVERIFY(window()->liveView()->worker().wait(10000));
}

void TestMenuWidget::hidePopupsAndResetParentsKnowThePages()
{
    // Gathered before anything is shown: all three pages already exist as children of the window.
    QWidgetList pages = {menu(), window()->findChild<AboutWidget*>(), window()->findChild<FaultDetectWidget*>()};
    window()->showMenuWidget();
    window()->showAboutWidget();
    window()->showFaultDetectWidget();
    for (QWidget* page : pages)
        QVERIFY(page->isVisible());
    window()->hidePopups();
    for (QWidget* page : pages)
        QVERIFY2(!page->isVisible(), page->metaObject()->className());

    // A stack widget destroys its children when it goes out of scope.
    QWidget elsewhere;
    for (QWidget* page : pages)
        page->setParent(&elsewhere);
    window()->resetParents();
    QStringList astray;
    for (QWidget* page : pages) {
        if (page->parentWidget() != window()) {
            astray << page->metaObject()->className();
            // Moves any page resetParents missed back under the window. Otherwise it would be
            // deleted along with elsewhere when the test returns, and the failure names it
            // instead.
            page->setParent(window());
        }
    }
    QVERIFY2(astray.isEmpty(), qPrintable(astray.join(", ")));
}

QTEST_MAIN(TestMenuWidget)
#include "tst_menuwidget.moc"
