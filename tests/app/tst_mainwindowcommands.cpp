// The main window's commands: the view the annotation commands reach, the pages they place, the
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
#include <QScreen>
#include <QWindow>
#include <QSlider>
#include <QtTest>

#include <memory>

using namespace testsupport;

class TestMainWindowCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startupShowsOnlyLiveViewAndToolBar();
    void resizePlacesViewsAndToolBar();
    void fullScreenCoversTheScreen();
    void staleResizeEventLeavesTheLayout();
    void commandsReachTheLiveView();
    void clearLabelKeepsItsTextWhenGivenNone();
    void clearLabelTakesANewText();
    void releaseOnTheWindowHidesPopups();
    void clearAllMarkClearsTheVisibleView();
    void missingPagesDoNothing();
    void blackboardColourReachesTheLiveView();
    void tipTextIsPlacedBelowTheMiddle();
    void paletteShapeReachesTheLiveView();
    void paletteFillReachesTheLiveViewsMarks_data();
    void paletteFillReachesTheLiveViewsMarks();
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
}

void TestMainWindowCommands::cleanup()
{
    m_fixture.reset();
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

void TestMainWindowCommands::fullScreenCoversTheScreen()
{
    // No window manager here, so only the window's own check against its screen can make it
    // cover the screen.
    MainWindow* w = m_fixture->fullScreenWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->windowState() & Qt::WindowFullScreen);
    const QRect screen = w->windowHandle()->screen()->geometry();
    QTRY_COMPARE(w->geometry(), screen);
    QCOMPARE(w->panelWidget()->geometry(), toolBarGeometry(screen.width(), screen.height()));
    QCOMPARE(w->liveView()->size(), screen.size());
    QCOMPARE(w->imageWindow()->size(), screen.size());
}

void TestMainWindowCommands::staleResizeEventLeavesTheLayout()
{
    MainWindow* w = window();
    w->resize(1920, 1080);
    QTRY_COMPARE(w->panelWidget()->geometry(), QRect(0, 997, 1920, 83));
    // A resize event that comes after the window has already left the size it carries.
    QResizeEvent stale(QSize(800, 600), QSize(1920, 1080));
    QCoreApplication::sendEvent(w, &stale);
    QCOMPARE(w->panelWidget()->geometry(), QRect(0, 997, 1920, 83));
    QCOMPARE(w->liveView()->size(), QSize(1920, 1080));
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
    w->resize(800, 600);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    YuvWidget* live = w->liveView();
    w->setMarkMode();
    drag(live, QPoint(200, 300), QPoint(600, 300));
    w->setMarkShape(5, true);
    drag(live, QPoint(300, 100), QPoint(400, 200));
    QVERIFY(live->worker().waitForIdle(10000));
    // The curve tapers towards its end: only its thick part is looked at.
    QVERIFY(shareNear(live->canvas()->canvasImage(), QRect(250, 299, 250, 2), Qt::red, 60) > 0.9);
    QVERIFY(shareNear(live->canvas()->canvasImage(), QRect(320, 120, 60, 60), Qt::red, 60) > 0.9);

    // What the slide-to-clear control's signal reaches.
    w->clearAllMark();
    QVERIFY(live->shapes().isEmpty());
    QVERIFY(live->worker().waitForIdle(10000));
    QVERIFY(allTransparent(live->canvas()->canvasImage()));
}

void TestMainWindowCommands::missingPagesDoNothing()
{
    MainWindow* w = window();
    const QRect bar = w->panelWidget()->geometry();
    // Every pop-up page taken away: each command that needs one finds it missing.
    const char* const pages[] = {"MenuWidget", "SettingWidget", "TimerWidget", "TimerCapWidget",
                                 "BBClrWidget", "MarkWidget", "AboutWidget", "FaultDetectWidget",
                                 "QGalleryWidget"};
    for (const char* name : pages) {
        QWidget* page = w->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        QVERIFY2(page, name);
        delete page;
    }
    delete w->clearLabel();
    QCOMPARE(w->clearLabel(), nullptr);
    QCOMPARE(w->galleryWidget(), nullptr);
    QCOMPARE(w->settingWidget(), nullptr);
    const QWidgetList topLevelsBefore = QApplication::topLevelWidgets();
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
    w->showClearLabel(10, 10, "text", true);
    w->showGallery(true);
    w->resizeGallery();
    w->hidePopups();
    w->setDefault();
    QCOMPARE(w->panelWidget()->geometry(), bar);
    QVERIFY(!w->imageWindow()->isVisible());
    // Nothing new came up in place of a missing page.
    for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2(!child->isVisible() || child == w->liveView() || child == w->panelWidget()
                     || child->inherits("timerLabel") || child == w->centralWidget()
                     || child == w->cameraStatusLabel(),
                 child->metaObject()->className());
    QCOMPARE(QApplication::topLevelWidgets().size(), topLevelsBefore.size());
}

void TestMainWindowCommands::blackboardColourReachesTheLiveView()
{
    MainWindow* w = window();
    YuvWidget* live = w->liveView();
    w->resize(200, 200);
    QTRY_COMPARE(live->size(), QSize(200, 200));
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

void TestMainWindowCommands::paletteFillReachesTheLiveViewsMarks_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("filled");
    QTest::newRow("solid rectangle") << "pushButtonSolidRect" << true;
    QTest::newRow("outlined rectangle") << "pushButtonRect" << false;
    QTest::newRow("solid ellipse") << "pushButtonSolidEllipse" << true;
    QTest::newRow("outlined ellipse") << "pushButtonEllipse" << false;
}

void TestMainWindowCommands::paletteFillReachesTheLiveViewsMarks()
{
    QFETCH(QString, shape);
    QFETCH(bool, filled);
    MainWindow* w = window();
    w->resize(800, 600);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* palette = w->findChild<MarkWidget*>();
    palette->findChild<QAbstractButton*>(shape)->click();
    w->setMarkMode();
    YuvWidget* live = w->liveView();
    drag(live, QPoint(200, 150), QPoint(501, 451));
    QVERIFY(live->worker().waitForIdle(10000));
    const QImage marks = live->canvas()->canvasImage();
    // The middle of the shape is the pen's red only when the palette asked for a solid one; the
    // outline is there either way.
    const double inside = shareNear(marks, QRect(300, 250, 100, 100), Qt::red, 60);
    QVERIFY2(filled ? inside > 0.99 : inside < 0.01, qPrintable(QString::number(inside)));
    QVERIFY(shareNear(marks, QRect(196, 296, 9, 9), Qt::red, 60) > 0.3);
    QVERIFY(shareNear(marks, QRect(560, 250, 100, 100), Qt::red, 60) < 0.01);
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
    drag(view, QPoint(200, 300), QPoint(600, 300), 40);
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
