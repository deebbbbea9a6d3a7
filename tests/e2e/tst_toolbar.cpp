// The whole program in one process, on the simulated camera, driven through mouse clicks on its
// tool bar as a teacher drives it.

#include "app/mainwindow.h"
#include "pages/panelwidget.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

const QColor kBlackboard(9, 96, 57);

QStringList pictures(const QString& folder)
{
    return QDir(folder).entryList({"*.jpg"}, QDir::Files);
}

} // namespace

class TestToolBar : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void captureWritesAPicture();
    void freezeStopsThePicture();
    void blackboardHidesThePictureAndKeepsMarks();
    void screenshotWithPaletteOpen();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<MainWindow> m_window;

    QPushButton* button(const char* name)
    {
        auto* b = m_window->panelWidget()->findChild<QPushButton*>(name);
        if (!b)
            qFatal("no tool bar button %s", name);
        return b;
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    QImage screen() { return m_window->grab().toImage(); }
    QRect pictureArea() const
    {
        // The middle of the window, above the tool bar, where the turned picture always lies.
        const QRect r = m_window->rect();
        return QRect(r.width() / 2 - 60, r.height() / 3 - 60, 120, 120);
    }
};

void TestToolBar::init()
{
    m_home.reset(new TempHome);
    m_window.reset(new MainWindow);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Full screen as a user sees it, though no window manager runs here.
    QTRY_COMPARE(m_window->geometry(), m_window->windowHandle()->screen()->geometry());
    // The camera's first frames are on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->liveView()->repaintRequests() > 2, 20000);
}

void TestToolBar::cleanup()
{
    m_window.reset();
    m_home.reset();
}

void TestToolBar::captureWritesAPicture()
{
    const QString folder = m_home->documents() + "/Pivotrium";
    click("pushButtonCapture");
    QTRY_COMPARE_WITH_TIMEOUT(pictures(folder).size(), 1, 20000);
    const QImage saved(folder + "/" + pictures(folder).first());
    // The camera's 1920x1080 picture, turned upright as the live view shows it.
    QCOMPARE(saved.size(), QSize(1080, 1920));
}

void TestToolBar::freezeStopsThePicture()
{
    click("pushButtonLock");
    QCOMPARE(button("pushButtonLock")->text(), QString::fromUtf8("解冻"));
    // A frame already past the freeze check when the button was clicked may still arrive, and a
    // view showing its picture reduced takes one more frame at full size; the camera calls back
    // one frame at a time, so once a later frame has begun those are drawn.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->liveView()->wantsFrame(), 20000);
    const quint64 arrived = m_window->framesArrived();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->framesArrived() > arrived, 20000);
    // Its hand-over to the view is posted by then.
    QCoreApplication::processEvents();
    const quint64 frozenAt = m_window->liveView()->repaintRequests();
    const QImage frozen = m_window->liveView()->grabFramebuffer();
    // The camera goes on delivering (its chart has a moving marker), but nothing reaches the view:
    // five more frames have been through the frame callback, each handed to the view at once
    // were it not frozen, and anything they posted has been taken.
    const quint64 later = m_window->framesArrived();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->framesArrived() > later + 5, 20000);
    QCoreApplication::processEvents();
    QCOMPARE(m_window->liveView()->repaintRequests(), frozenAt);
    QCOMPARE(m_window->liveView()->grabFramebuffer(), frozen);

    click("pushButtonLock");
    QCOMPARE(button("pushButtonLock")->text(), QString::fromUtf8("冻结"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->liveView()->repaintRequests() > frozenAt, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->liveView()->grabFramebuffer() != frozen, 20000);
}

void TestToolBar::blackboardHidesThePictureAndKeepsMarks()
{
    QVERIFY(shareNear(screen(), pictureArea(), kBlackboard, 8) < 0.5);
    click("pushButtonVisualizer");
    QCOMPARE(button("pushButtonVisualizer")->text(), QString::fromUtf8("展台"));
    QTRY_VERIFY(shareNear(screen(), pictureArea(), kBlackboard, 8) > 0.99);

    // Draw across the picture area in mark mode: the pen's red stays on the blackboard.
    click("pushButtonMark");
    QWidget* view = m_window->liveView();
    const QRect area = pictureArea();
    const QPoint from = view->mapFrom(m_window.get(), QPoint(area.left(), area.center().y()));
    const QPoint to = view->mapFrom(m_window.get(), QPoint(area.right(), area.center().y()));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 20; ++i) {
        const QPoint p = from + (to - from) * i / 20;
        QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    const QRect stroke(area.left() + 10, area.center().y() - 6, area.width() - 20, 12);
    QTRY_VERIFY(shareNear(screen(), stroke, Qt::red, 60) > 0.3);

    click("pushButtonVisualizer");
    QCOMPARE(button("pushButtonVisualizer")->text(), QString::fromUtf8("黑板"));
    QTRY_VERIFY(shareNear(screen(), pictureArea(), kBlackboard, 8) < 0.5);
}

void TestToolBar::screenshotWithPaletteOpen()
{
    QCOMPARE(m_window->panelWidget()->geometry(), toolBarGeometry(m_window->width(), m_window->height()));
    click("pushButtonMark");
    click("pushButtonMark"); // the second click opens the palette
    QWidget* palette = m_window->findChild<QWidget*>("MarkWidget");
    QTRY_VERIFY(palette && palette->isVisible());
    const QImage shot = screen();
    QVERIFY(!keepScreenshot(shot, "toolbar-palette").isEmpty());
    // The palette lies over the picture, on top of the bar: its colour preview shows the pen's
    // red, and the curve it starts with is bordered in blue.
    QCOMPARE(palette->geometry().bottom(), m_window->panelWidget()->y() - 1);
    auto* preview = palette->findChild<QPushButton*>("pushButtonClr");
    VERIFY_PIXEL(shot, preview->mapTo(m_window.get(), preview->rect().center()), QColor(Qt::red), 8);
    auto* curve = palette->findChild<QPushButton*>("pushButtonCurve");
    VERIFY_PIXEL(shot, curve->mapTo(m_window.get(), QPoint(curve->width() / 2, 0)), QColor(Qt::blue), 40);
}

QTEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
