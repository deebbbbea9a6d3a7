// The whole program in one process on the simulated camera's chart, a portrait page the camera
// sees on its side: found on the screen by the four coloured squares in its corners, at start,
// after each quarter turn and after 自适应, and in the picture a capture writes.

#include "app/mainwindow.h"
#include "pages/panelwidget.h"
#include "pages/settingwidget.h"
#include "platform/camlib/testchart.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

const QColor kBlackboard(9, 96, 57);
const int kFrameW = 1920, kFrameH = 1080;
// The page as the chart draws it: the frame's height across, its width down.
const int kPageW = kFrameH, kPageH = kFrameW;
const char* const kCornerNames[4] = {"top left", "top right", "bottom right", "bottom left"};

QStringList pictures(const QString& folder)
{
    return QDir(folder).entryList({"*.jpg"}, QDir::Files);
}

// Where the page shows on a W x H screen at a view angle, worked out from the picture's shape
// alone: the live view keeps the screen's height for the turned frame, so the frame lies across
// the whole screen at 180 and 360 and stands a third of the screen wide at 90 and 270.
struct Placement {
    QRectF picture;
    // The corner of the picture (0 top left, 1 top right, 2 bottom right, 3 bottom left, as seen
    // on the screen) where each corner of the page lands, in the page's order.
    int cornerAt[4];
    // Screen pixels per page pixel.
    double scale;
};

Placement placement(int angle, int W, int H)
{
    if (angle == 90 || angle == 270) {
        const double w = double(H) * kFrameH / kFrameW;
        const double scale = double(H) / kPageH;
        if (angle == 90) // upright
            return {QRectF((W - w) / 2, 0, w, H), {0, 1, 2, 3}, scale};
        return {QRectF((W - w) / 2, 0, w, H), {2, 3, 0, 1}, scale}; // upside down
    }
    const double scale = double(H) / kPageW;
    if (angle == 180) // the page's top to the left
        return {QRectF(0, 0, W, H), {3, 0, 1, 2}, scale};
    return {QRectF(0, 0, W, H), {1, 2, 3, 0}, scale}; // 360: the page's top to the right
}

// What is wrong with the page's corners on the screenshot, or an empty text.
QString cornersWrong(const QImage& shot, int angle)
{
    const Placement p = placement(angle, shot.width(), shot.height());
    QStringList wrong;
    for (int c = 0; c < 4; ++c) {
        const rezerudud::ChartField f = rezerudud::cornerField(kPageW, kPageH, rezerudud::Corner(c));
        const double half = f.width * p.scale / 2;
        const QRectF& r = p.picture;
        const int at = p.cornerAt[c];
        const QPointF centre(at == 0 || at == 3 ? r.left() + half : r.right() - half,
                             at == 0 || at == 1 ? r.top() + half : r.bottom() - half);
        // The middle of the square, clear of its edges, which scaling and chroma blend.
        const int probe = std::max(1, int(half / 2));
        const QRect area(centre.toPoint() - QPoint(probe, probe), QSize(2 * probe, 2 * probe));
        const QColor expected = QColor::fromRgb(f.colour);
        const double share = shareNear(shot, area, expected, 40);
        if (share < 0.9)
            wrong << QString("%1 corner: %2 of (%3, %4) %5x%5 near %6, centre %7")
                         .arg(kCornerNames[c])
                         .arg(share)
                         .arg(area.x())
                         .arg(area.y())
                         .arg(area.width())
                         .arg(describe(expected), describe(shot.pixelColor(centre.toPoint())));
    }
    // Upright or upside down, the page fills the screen's height and the view's own background
    // shows beside it.
    if (angle == 90 || angle == 270) {
        for (int x : {int(p.picture.left()) - 20, int(p.picture.right()) + 20}) {
            const QColor c = shot.pixelColor(x, shot.height() / 2);
            if (!near(c, kBlackboard, 8))
                wrong << QString("beside the page at x %1: %2").arg(x).arg(describe(c));
        }
    }
    return wrong.join("; ");
}

} // namespace

class TestPageUpright : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pageUprightAtStartAndTurnedByEachRotation();
    void fitViewBringsThePageUprightAgain();
    void captureAtStartIsAnUprightPortraitPage();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<MainWindow> m_window;

    void click(QWidget* parent, const char* name)
    {
        auto* b = parent->findChild<QPushButton*>(name);
        if (!b)
            qFatal("no button %s", name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The screen as X shows it, with the tool bar put aside: it covers the bottom of the picture.
    // Null when no frame is drawn after the tool bar went: the screen would show the old one.
    QImage screenshot()
    {
        m_window->panelWidget()->hide();
        m_window->liveView()->update();
        const quint64 requests = m_window->liveView()->repaintRequests();
        const bool drawn =
            QTest::qWaitFor([&] { return m_window->liveView()->repaintRequests() > requests + 1; }, 10000);
        QCoreApplication::processEvents();
        const QImage shot = drawn ? m_window->windowHandle()->screen()->grabWindow(0).toImage() : QImage();
        m_window->panelWidget()->show();
        return shot.convertToFormat(QImage::Format_RGB32);
    }
    // Waits until the page's corners sit where angle puts them, and keeps the screenshot.
    void verifyCorners(int angle, const QString& name)
    {
        QImage shot;
        QString wrong;
        QDeadlineTimer deadline(20000);
        do {
            shot = screenshot();
            if (shot.isNull())
                QFAIL("no new frame on the screen");
            wrong = cornersWrong(shot, angle);
        } while (!wrong.isEmpty() && !deadline.hasExpired());
        keepScreenshot(shot, name);
        QVERIFY2(wrong.isEmpty(), qPrintable(QString("at %1 degrees: %2").arg(angle).arg(wrong)));
    }
};

void TestPageUpright::init()
{
    m_home.reset(new TempHome);
    m_window.reset(new MainWindow);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Full screen as a user sees it, though no window manager runs here.
    QTRY_COMPARE(m_window->geometry(), m_window->windowHandle()->screen()->geometry());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->liveView()->repaintRequests() > 2, 20000);
}

void TestPageUpright::cleanup()
{
    m_window.reset();
    m_home.reset();
}

void TestPageUpright::pageUprightAtStartAndTurnedByEachRotation()
{
    QCOMPARE(m_window->liveView()->transform().angle, 90.0f);
    verifyCorners(90, "pageupright-start");
    if (QTest::currentTestFailed())
        return;
    for (int angle : {180, 270, 360, 90}) {
        click(m_window->panelWidget(), "pushButtonRotateRight");
        QCOMPARE(m_window->liveView()->transform().angle, float(angle));
        verifyCorners(angle, QString("pageupright-rotated-%1").arg(angle));
        if (QTest::currentTestFailed())
            return;
    }
}

void TestPageUpright::fitViewBringsThePageUprightAgain()
{
    click(m_window->panelWidget(), "pushButtonRotateRight");
    verifyCorners(180, "pageupright-before-fit");
    if (QTest::currentTestFailed())
        return;
    click(m_window->settingWidget(), "pushButtonFit");
    QCOMPARE(m_window->liveView()->transform().angle, 90.0f);
    verifyCorners(90, "pageupright-after-fit");
}

void TestPageUpright::captureAtStartIsAnUprightPortraitPage()
{
    const QString folder = m_home->documents() + "/Pivotrium";
    click(m_window->panelWidget(), "pushButtonCapture");
    QTRY_COMPARE_WITH_TIMEOUT(pictures(folder).size(), 1, 20000);
    const QImage saved = QImage(folder + "/" + pictures(folder).first()).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(saved.size(), QSize(kPageW, kPageH));
    // Every field of the page where the page has it: bars, grey steps and corners upright.
    for (const rezerudud::ChartField& f : rezerudud::chartFields(kPageW, kPageH)) {
        const QRect inner = QRect(f.x, f.y, f.width, f.height).adjusted(4, 4, -4, -4);
        const QColor expected = QColor::fromRgb(f.colour);
        QVERIFY2(shareNear(saved, inner, expected, 40) > 0.95,
                 qPrintable(QString("field at (%1, %2) %3x%4: centre %5, expected %6")
                                .arg(f.x)
                                .arg(f.y)
                                .arg(f.width)
                                .arg(f.height)
                                .arg(describe(saved.pixelColor(inner.center())), describe(expected))));
    }
}

QTEST_MAIN(TestPageUpright)
#include "tst_pageupright.moc"
