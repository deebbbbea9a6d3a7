// The main window's commands: page placement, the view the annotation commands reach, the
// hold-to-clear hint and the pop-up hiding, on the real window without a camera.

#include "annotation/drawcanvaswidget.h"
#include "annotation/markwidget.h"
#include "annotation/workthread.h"
#include "app/mainwindow.h"
#include "pages/panelwidget.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSlider>
#include <QtTest>

#include <memory>

using namespace testsupport;

Q_DECLARE_METATYPE(PopupPage)
Q_DECLARE_METATYPE(ViewTarget)

namespace {

QStringList g_log;
void collectLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log << message;
}

} // namespace

class TestMainWindowCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void popupGeometry_data();
    void popupGeometry();
    void toolBarAndScanOverlay_data();
    void toolBarAndScanOverlay();
    void tipLabelSitsBelowTheMiddle_data();
    void tipLabelSitsBelowTheMiddle();
    void chooseView_data();
    void chooseView();

    void startupShowsOnlyLiveViewAndToolBar();
    void resizePlacesViewsAndToolBar();
    void commandsReachTheLiveView();
    void clearLabelKeepsItsTextWhenGivenNone();
    void clearLabelTakesANewText();
    void releaseOnTheWindowHidesPopups();
    void clearAllMarkClearsTheVisibleView();
    void missingPagesDoNothing();
    void blackboardColourReachesTheLiveView();
    void tipTextIsPlacedBelowTheMiddle();
    void paletteShapeReachesTheLiveView();
    void paletteStyleReachesTheLiveViewsMarks();
    void exitStopsTheStrokeThreadAndCloses();
    void closingEndsTheProgramWithSlideToClearOpen();
    void slideToClearSitsAboveThePointOnScreen();
    void resetParentsTakesBackThePalettes();

private:
    std::unique_ptr<WindowFixture> m_fixture;

    MainWindow* window() { return m_fixture->window(); }
};

void TestMainWindowCommands::init()
{
    m_fixture.reset(new WindowFixture);
    g_log.clear();
}

void TestMainWindowCommands::cleanup()
{
    qInstallMessageHandler(nullptr);
    m_fixture.reset();
}

void TestMainWindowCommands::popupGeometry_data()
{
    QTest::addColumn<PopupPage>("page");
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QRect>("expected");
    // The tool bar of a 1920 x 1080 window starts at y 997; a button's middle at x 1000.
    const QPoint at(1000, 997);
    QTest::newRow("menu on top of the bar") << PopupPage::Menu << 1920 << 1080 << at << QRect(0, 673, 192, 324);
    QTest::newRow("settings above the point") << PopupPage::Settings << 1920 << 1080 << at
                                              << QRect(1000 - 384, 997 - 378, 768, 378);
    QTest::newRow("timed capture centred") << PopupPage::DelayCap << 1920 << 1080 << at
                                           << QRect(576, 324, 768, 432);
    QTest::newRow("countdown centred") << PopupPage::TimerCap << 1920 << 1080 << at << QRect(480, 324, 960, 432);
    QTest::newRow("colour picker above the point") << PopupPage::BBClr << 1920 << 1080 << at
                                                   << QRect(1000 - 144, 997 - 108, 288, 108);
    QTest::newRow("about centred") << PopupPage::About << 1920 << 1080 << at << QRect(672, 324, 576, 432);
    QTest::newRow("fault check centred") << PopupPage::FaultDetect << 1920 << 1080 << at
                                         << QRect(480, 270, 960, 540);
    QTest::newRow("palette above the point") << PopupPage::Mark << 1920 << 1080 << at
                                             << QRect(1000 - 288, 997 - 324, 576, 324);
    QTest::newRow("slide-to-clear above the point") << PopupPage::Slider << 1920 << 1080 << at
                                                    << QRect(870, 887, 260, 110);
    // 1366 x 768: every division truncates (the bar starts at 768 - 59 = 709).
    const QPoint at2(101, 709);
    QTest::newRow("menu 1366") << PopupPage::Menu << 1366 << 768 << at2 << QRect(0, 709 - 230, 136, 230);
    QTest::newRow("settings 1366, 268.8 high") << PopupPage::Settings << 1366 << 768 << at2
                                               << QRect(101 - 273, 709 - 268, 546, 268);
    QTest::newRow("about 1366") << PopupPage::About << 1366 << 768 << at2 << QRect(478, 230, 409, 307);
    QTest::newRow("colour picker 1366") << PopupPage::BBClr << 1366 << 768 << at2
                                        << QRect(101 - 102, 709 - 76, 204, 76);
    QTest::newRow("fault check odd") << PopupPage::FaultDetect << 1365 << 767 << at2 << QRect(341, 192, 682, 383);
}

void TestMainWindowCommands::popupGeometry()
{
    QFETCH(PopupPage, page);
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(QPoint, point);
    QFETCH(QRect, expected);
    QCOMPARE(::popupGeometry(page, W, H, point, H - H / 13), expected);
}

void TestMainWindowCommands::toolBarAndScanOverlay_data()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<QRect>("bar");
    QTest::addColumn<QRect>("scan");
    QTest::newRow("1920x1080") << 1920 << 1080 << QRect(0, 997, 1920, 83) << QRect(480, 270, 960, 540);
    QTest::newRow("1366x768") << 1366 << 768 << QRect(0, 709, 1366, 59) << QRect(341, 192, 683, 384);
    QTest::newRow("800x600") << 800 << 600 << QRect(0, 554, 800, 46) << QRect(200, 150, 400, 300);
}

void TestMainWindowCommands::toolBarAndScanOverlay()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(QRect, bar);
    QFETCH(QRect, scan);
    QCOMPARE(toolBarGeometry(W, H), bar);
    QCOMPARE(scanOverlayGeometry(W, H), scan);
}

void TestMainWindowCommands::tipLabelSitsBelowTheMiddle_data()
{
    QTest::addColumn<QSize>("label");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("one line") << QSize(100, 30) << QPoint(910, 755);
    QTest::newRow("two lines") << QSize(100, 50) << QPoint(910, 765);
    QTest::newRow("odd height") << QSize(81, 51) << QPoint(919, 765);
}

void TestMainWindowCommands::tipLabelSitsBelowTheMiddle()
{
    QFETCH(QSize, label);
    QFETCH(QPoint, expected);
    QCOMPARE(tipLabelPosition(1920, 1080, label), expected);
}

void TestMainWindowCommands::chooseView_data()
{
    QTest::addColumn<bool>("compare");
    QTest::addColumn<bool>("still");
    QTest::addColumn<bool>("live");
    QTest::addColumn<ViewTarget>("expected");
    QTest::newRow("compare over everything") << true << true << true << ViewTarget::Compare;
    QTest::newRow("still picture over live") << false << true << true << ViewTarget::Still;
    QTest::newRow("live") << false << false << true << ViewTarget::Live;
    QTest::newRow("nothing") << false << false << false << ViewTarget::None;
    QTest::newRow("compare without live view") << true << false << false << ViewTarget::Compare;
}

void TestMainWindowCommands::chooseView()
{
    QFETCH(bool, compare);
    QFETCH(bool, still);
    QFETCH(bool, live);
    QFETCH(ViewTarget, expected);
    QCOMPARE(::chooseView(compare, still, live), expected);
}

void TestMainWindowCommands::startupShowsOnlyLiveViewAndToolBar()
{
    MainWindow* w = window();
    QWidgetList visible;
    for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            visible << child;
    QVERIFY(visible.contains(w->liveView()));
    QVERIFY(visible.contains(w->panelWidget()));
    QVERIFY(!w->clearLabel()->isVisible());
    QVERIFY(!w->imageWindow()->isVisible());
    // The bar, made last, lies above the live view.
    const QObjectList children = w->children();
    QVERIFY(children.indexOf(w->panelWidget()) > children.indexOf(w->liveView()));
    QCOMPARE(w->visibleView(), ViewTarget::Live);
}

void TestMainWindowCommands::resizePlacesViewsAndToolBar()
{
    MainWindow* w = window();
    w->resize(1920, 1080);
    QTRY_COMPARE(w->panelWidget()->geometry(), QRect(0, 997, 1920, 83));
    QCOMPARE(w->liveView()->size(), QSize(1920, 1080));
    QCOMPARE(w->imageWindow()->size(), QSize(1920, 1080));
    w->resize(1366, 768);
    QTRY_COMPARE(w->panelWidget()->geometry(), QRect(0, 709, 1366, 59));
}

void TestMainWindowCommands::commandsReachTheLiveView()
{
    MainWindow* w = window();
    YuvWidget* live = w->liveView();
    w->rotateRight();
    w->rotateRight();
    QCOMPARE(live->transform().angle, 270.0f);
    w->setVisualizer(true);
    QVERIFY(live->m_hideVideo);
    w->setVisualizer(false);
    QVERIFY(!live->m_hideVideo);
    w->setGray(true);
    QVERIFY(live->m_gray.load());
    // Without a palette, drawing uses free-hand curves.
    QCOMPARE(w->markType(), 1);
}

void TestMainWindowCommands::clearLabelKeepsItsTextWhenGivenNone()
{
    MainWindow* w = window();
    QLabel* hint = w->clearLabel();
    QCOMPARE(hint->text(), QString("长按清空"));
    QCOMPARE(hint->size(), QSize(140, 38));
    QCOMPARE(hint->font().pixelSize(), 30);

    w->showClearLabel(500, 997, QString(), true);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QString("长按清空"));
    QCOMPARE(hint->geometry(), QRect(500 - 70, 997 - 37 - 6, 140, 38));

    w->showClearLabel(0, 0, "ignored", false);
    QVERIFY(!hint->isVisible());
    QCOMPARE(hint->text(), QString("长按清空"));
}

void TestMainWindowCommands::clearLabelTakesANewText()
{
    MainWindow* w = window();
    QLabel* hint = w->clearLabel();
    w->showClearLabel(301, 500, "松开吧", true);
    QCOMPARE(hint->text(), QString("松开吧"));
    QCOMPARE(hint->geometry(), QRect(301 - 55, 500 - 37 - 6, 110, 38));
}

void TestMainWindowCommands::releaseOnTheWindowHidesPopups()
{
    MainWindow* w = window();
    w->showClearLabel(500, 500, QString(), true);
    w->showMarkWidget(500, 500);
    w->showBBClrWidget(500, 500);
    w->showSliderButton(500, 500);
    w->showTipText("kept");
    QWidgetList popups = {w->clearLabel(), w->findChild<QWidget*>("MarkWidget"),
                          w->findChild<QWidget*>("BBClrWidget")};
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("SliderButton"))
            popups << top;
    QCOMPARE(popups.size(), 4);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    for (QWidget* popup : popups)
        QVERIFY2(popup && popup->isVisible(), popup ? popup->metaObject()->className() : "missing");
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    for (QWidget* popup : popups)
        QVERIFY2(!popup->isVisible(), popup->metaObject()->className());
    // The message label hides itself later: the window's release leaves it.
    bool tipShown = false;
    for (QLabel* label : w->findChildren<QLabel*>())
        tipShown |= label->text() == "kept" && label->isVisible();
    QVERIFY(tipShown);
    // The tool bar is no pop-up.
    QVERIFY(w->panelWidget()->isVisible());
}

void TestMainWindowCommands::clearAllMarkClearsTheVisibleView()
{
    MainWindow* w = window();
    qInstallMessageHandler(collectLog);
    w->clearAllMark();
    QVERIFY(g_log.contains("MainWindow::clearMark()"));
}

void TestMainWindowCommands::missingPagesDoNothing()
{
    MainWindow* w = window();
    const QRect bar = w->panelWidget()->geometry();
    QVERIFY(!w->showVideoScanWidget());
    w->showMenuWidget();
    w->showSettingWidget(10, 10);
    w->showDelayCapWidget();
    w->showTimerCapWidget(3);
    w->showBBClrWidget(10, 10);
    w->showMarkWidget(10, 10);
    w->showSliderButton(10, 10);
    w->showAboutWidget();
    w->showFaultDetectWidget();
    w->showTipText("text");
    // No still picture is up: leaving it changes nothing.
    w->closeGallery();
    QCOMPARE(w->visibleView(), ViewTarget::Live);
    QCOMPARE(w->panelWidget()->geometry(), bar);
    QVERIFY(!w->imageWindow()->isVisible());
}

void TestMainWindowCommands::blackboardColourReachesTheLiveView()
{
    MainWindow* w = window();
    YuvWidget* live = w->liveView();
    live->resize(200, 200);
    w->setVisualizer(true);
    w->setBackColor(QColor(160, 160, 160));
    live->update();
    QTRY_VERIFY(shareNear(live->grabFramebuffer(), QRect(0, 0, 200, 200), QColor(160, 160, 160), 6) > 0.99);
}

void TestMainWindowCommands::tipTextIsPlacedBelowTheMiddle()
{
    MainWindow* w = window();
    w->resize(1920, 1080);
    QTRY_COMPARE(w->width(), 1920);
    w->showTipText("ab\ncdef");
    QLabel* tip = nullptr;
    for (QLabel* label : w->findChildren<QLabel*>())
        if (label->text() == "ab\ncdef")
            tip = label;
    QVERIFY(tip);
    QVERIFY(tip->isVisible());
    QCOMPARE(tip->size(), QSize(100, 50));
    QCOMPARE(tip->pos(), QPoint(910, (1080 + 50) / 2 + 200));
}

void TestMainWindowCommands::paletteShapeReachesTheLiveView()
{
    MainWindow* w = window();
    auto* palette = w->findChild<MarkWidget*>();
    QVERIFY(palette);
    palette->findChild<QAbstractButton*>("pushButtonSolidRect")->click();
    QCOMPARE(w->markType(), 5);
    QCOMPARE(w->liveView()->markType(), 5);
    w->setMouseMode();
    QVERIFY(w->liveView()->mouseMode());
    // Drawing mode takes the palette's shape again.
    w->setMarkShape(2, false);
    w->setMarkMode();
    QVERIFY(!w->liveView()->mouseMode());
    QCOMPARE(w->liveView()->markType(), 5);
    w->setEraserMode();
    QCOMPARE(w->liveView()->markType(), 10);
}

void TestMainWindowCommands::paletteStyleReachesTheLiveViewsMarks()
{
    // Nothing but the live view is showing, so the palette's colour, width and opacity go there,
    // and mark mode entered without ever opening the palette draws curves with them.
    MainWindow* w = window();
    w->resize(800, 600);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* palette = w->findChild<MarkWidget*>();
    QVERIFY(palette);
    palette->findChild<QAbstractButton*>("pushButtonClr3")->click();
    palette->findChild<QAbstractButton*>("pushButtonLine3")->click();
    palette->findChild<QSlider*>("horizontalSlider")->setValue(255);
    YuvWidget* view = w->liveView();
    QCOMPARE(view->m_penColor.r, 0.0f);
    QCOMPARE(view->m_penColor.g, 0.0f);
    QCOMPARE(view->m_penColor.b, 1.0f);
    QCOMPARE(view->m_penColor.a, 1.0f);

    w->setMarkMode();
    QVERIFY(!view->mouseMode());
    QCOMPARE(view->markType(), 1);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
    for (int x = 210; x <= 600; x += 10) {
        QMouseEvent move(QEvent::MouseMove, QPoint(x, 300), view->mapToGlobal(QPoint(x, 300)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(600, 300));
    const QImage marks = view->canvas()->canvasImage();
    QVERIFY(shareNear(marks, QRect(250, 297, 300, 6), Qt::blue, 40) > 0.9);
    // Width 20: the curve is thick, not the default 8.
    QVERIFY(shareNear(marks, QRect(300, 292, 200, 16), Qt::blue, 40) > 0.6);
}

void TestMainWindowCommands::exitStopsTheStrokeThreadAndCloses()
{
    MainWindow* w = window();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(w->liveView()->worker().isPainterRunning());
    QVERIFY(w->exitApp());
    QVERIFY(!w->isVisible());
    QVERIFY(w->liveView()->worker().wait(10000));
}

void TestMainWindowCommands::closingEndsTheProgramWithSlideToClearOpen()
{
    // The slide-to-clear control is a window of its own; open, it must not keep the program
    // running once the main window is closed.
    MainWindow* w = window();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->showSliderButton(500, 500);
    QWidget* slider = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("SliderButton"))
            slider = top;
    QVERIFY(slider && slider->isVisible());

    QTimer::singleShot(0, w, [w] { w->exitApp(); });
    // Only a bound for a broken build: a working one leaves the loop as soon as the window closes.
    bool stuck = false;
    QTimer::singleShot(20000, qApp, [&stuck] {
        stuck = true;
        QCoreApplication::exit(1);
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!stuck);
}

void TestMainWindowCommands::slideToClearSitsAboveThePointOnScreen()
{
    // The control is a top-level window: the point the tool bar gives is in the main window, so
    // the control follows the window wherever the window lies on the screen.
    MainWindow* w = window();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->move(200, 100);
    QTRY_COMPARE(w->mapToGlobal(QPoint(0, 0)), QPoint(200, 100));
    w->showSliderButton(500, 500);
    QWidget* slider = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("SliderButton"))
            slider = top;
    QVERIFY(slider && slider->isVisible());
    QCOMPARE(slider->geometry(), QRect(200 + 500 - 130, 100 + 500 - 110, 260, 110));
}

void TestMainWindowCommands::resetParentsTakesBackThePalettes()
{
    MainWindow* w = window();
    QWidget elsewhere;
    QWidgetList pages = {w->liveView(), w->findChild<QWidget*>("BBClrWidget"), w->findChild<QWidget*>("MarkWidget"),
                         w->panelWidget()};
    for (QWidget* page : pages) {
        QVERIFY(page);
        page->setParent(&elsewhere);
    }
    w->resetParents();
    QStringList astray;
    for (QWidget* page : pages) {
        if (page->parentWidget() != w) {
            astray << page->metaObject()->className();
            page->setParent(w); // so that the window, not this test, deletes it
        }
    }
    QVERIFY2(astray.isEmpty(), qPrintable(astray.join(", ")));
}

QTEST_MAIN(TestMainWindowCommands)
#include "tst_mainwindowcommands.moc"
