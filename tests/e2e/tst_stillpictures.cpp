// The whole program on the simulated camera, driven by mouse clicks as a teacher drives it:
// capture, open the gallery, show the picture, draw on it, go back to the live picture, compare
// the live picture with the capture, link the cells and zoom one of them.
#include "app/mainwindow.h"
#include "pages/comparewidget.h"
#include "pages/customerqlabel.h"
#include "pages/panelwidget.h"
#include "pages/qgallerywidget.h"
#include "views/openglwidget.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QDir>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace testsupport;

class TestStillPictures : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captureShowDrawCompareAndLink();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<MainWindow> m_window;

    void click(const char* name)
    {
        auto* b = m_window->panelWidget()->findChild<QPushButton*>(name);
        if (!b)
            qFatal("no tool bar button %s", name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QImage screen() { return m_window->grab().toImage(); }
};

void TestStillPictures::init()
{
    m_home.reset(new TempHome);
    m_window.reset(new MainWindow);
    m_window->resize(1280, 720);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->liveView()->repaintRequests() > 2, 20000);
}

void TestStillPictures::cleanup()
{
    m_window.reset();
    m_home.reset();
}

void TestStillPictures::captureShowDrawCompareAndLink()
{
    MainWindow* w = m_window.get();
    QGalleryWidget* gallery = w->galleryWidget();

    click("pushButtonCapture");
    QTRY_COMPARE_WITH_TIMEOUT(gallery->paths().size(), 1, 20000);
    QVERIFY(QFileInfo::exists(gallery->paths().first()));

    click("pushButtonFolder");
    QVERIFY(gallery->isVisible());
    QTest::mouseClick(gallery->labels().first(), Qt::LeftButton);
    QVERIFY(waitForPictures());
    QVERIFY(w->imageWindow()->isVisible());
    OpenGLWidget* still = w->imageWidget();
    // The capture is on screen: the still view shows more than its empty background.
    const QRect middle(still->width() / 2 - 100, still->height() / 2 - 100, 200, 200);
    QTRY_VERIFY(shareNear(still->grabFramebuffer(), middle, QColor(51, 76, 76), 8) < 0.5);

    // Draw a stroke across the picture in mark mode: the pen's red is on the screen.
    click("pushButtonMark");
    const QPoint from(still->width() / 2 - 150, still->height() / 2), to(still->width() / 2 + 150, still->height() / 2);
    QTest::mousePress(still, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 30; ++i) {
        const QPoint p = from + (to - from) * i / 30;
        QMouseEvent move(QEvent::MouseMove, p, still->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(still, &move);
    }
    QTest::mouseRelease(still, Qt::LeftButton, Qt::NoModifier, to);
    const QRect stroke(still->mapTo(w, from) + QPoint(10, -4), QSize(280, 8));
    QTRY_VERIFY(shareNear(screen(), stroke, Qt::red, 60) > 0.3);

    // Back to the live picture with the gallery's return button.
    QTest::mouseClick(gallery->findChild<QPushButton*>("pushButtonVisualizer"), Qt::LeftButton);
    QVERIFY(!w->imageWindow()->isVisible());
    QCOMPARE(w->visibleView(), ViewTarget::Live);

    // Compare: the live picture in the first cell, the capture in the second.
    click("pushButtonCompare");
    CompareWidget* page = w->compareWidget();
    QVERIFY(page->isVisible());
    QCOMPARE(page->view(0), w->liveView());
    QTest::mouseClick(gallery->labels().first(), Qt::LeftButton);
    QVERIFY(waitForPictures());
    QCOMPARE(page->view(1), still);
    QTRY_VERIFY(shareNear(screen(), QRect(page->cellRect(1).center() - QPoint(50, 50), QSize(100, 100)),
                          QColor(6, 6, 6), 8) < 0.5);

    // Link the cells and zoom the capture's: the live picture follows.
    QTest::mouseClick(page->syncButton(), Qt::LeftButton);
    QCOMPARE(page->syncButton()->text(), QString::fromUtf8("联动"));
    const QImage before = still->grabFramebuffer();
    QWheelEvent wheel(QPointF(20, 20), QPointF(still->mapToGlobal(QPoint(20, 20))), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(still, &wheel);
    QCOMPARE(still->model().m_transform.ratio, 1.2f);
    QCOMPARE(w->liveView()->transform().ratio, 1.2f);
    QVERIFY(still->grabFramebuffer() != before);

    click("pushButtonCompare");
    QVERIFY(!page->isVisible());
    QCOMPARE(w->liveView()->parentWidget(), w);
}

QTEST_MAIN(TestStillPictures)
#include "tst_stillpictures.moc"
