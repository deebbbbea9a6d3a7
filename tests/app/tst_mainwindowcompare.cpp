// The main window with the compare page: the live or still picture in the first cell, gallery
// pictures in the next cells up to four, linked zoom across the cells, the annotation commands on
// the overlay, save-screen of the whole page, and the views given back when the page closes.
#include "annotation/canvaswidget.h"
#include "app/mainwindow.h"
#include "pages/comparewidget.h"
#include "pages/customerqlabel.h"
#include "pages/panelwidget.h"
#include "pages/qgallerywidget.h"
#include "views/openglwidget.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QDir>
#include <QScreen>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

// Writes a 160 by 120 picture of one colour under the given name and returns its path. If the save
// fails, the run stops at once instead of a later step waiting on a file that was never written.
QString writeSolid(const QString& folder, const QString& name, const QColor& colour)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder + "/" + name;
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void wheelUp(QWidget* w)
{
    // One wheel notch upward, an angle delta of 120, at (10, 10), sent straight to the widget
    // without going through the event loop. The zoom tests below expect one notch to multiply a
    // view's ratio by 1.2.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

} // namespace

// Each test starts from a fresh window and an empty temporary folder made in init, so gallery
// entries, pages and views never carry over between tests.
class TestMainWindowCompare : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openingPutsLiveViewInFirstCell();
    void openingWithStillPictureUsesStillView();
    void galleryClicksFillCellsUpToFour();
    void linkedZoomReachesTheOtherCells();
    void commandsReachOverlayWhileOpen();
    void closingGivesViewsBack();
    void reopenedStillViewPassesChangesOnOnce();
    void saveScreenSavesWholePage();
    void liveViewCoveredOnlyWhenNotInACell();

private:
    void click(const QString& path);
    std::unique_ptr<WindowFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    MainWindow* window() { return m_fixture->window(); }
    CompareWidget* page() { return window()->compareWidget(); }
};

void TestMainWindowCompare::init()
{
    m_fixture.reset(new WindowFixture);
    m_dir.reset(new QTemporaryDir);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // The window goes on to cover the screen a moment later; a picture saved in the meantime
    // would have the earlier size.
    QTRY_COMPARE_WITH_TIMEOUT(window()->geometry(), window()->screen()->geometry(), 20000);
}

void TestMainWindowCompare::cleanup()
{
    m_fixture.reset();
    m_dir.reset();
}

// Adds the file to the gallery and opens its thumbnail, the newest label, with a left button
// release alone. It then waits until the background read has finished.
void TestMainWindowCompare::click(const QString& path)
{
    QGalleryWidget* gallery = window()->galleryWidget();
    gallery->addImage(path);
    QTest::mouseRelease(gallery->labels().last(), Qt::LeftButton);
    // The file is read in the background.
    QVERIFY(testsupport::waitForPictures());
}

// With no still picture showing, opening the page puts the live view into cell 0 in layout mode 2,
// inset 3 px on every side: a cell of 400 by 300 gives (3, 3, 394, 294). The live view is flagged
// m_sync while it is in a cell, and the capture button is hidden.
void TestMainWindowCompare::openingPutsLiveViewInFirstCell()
{
    MainWindow* w = window();
    w->showCompareWidget(true);
    QVERIFY(page()->isVisible());
    QCOMPARE(w->visibleView(), ViewTarget::Compare);
    QCOMPARE(page()->layoutMode(), 2);
    YuvWidget* live = w->liveView();
    QCOMPARE(live->parentWidget(), page()->cell(0));
    QCOMPARE(page()->view(0), live);
    const QRect r = page()->cellRect(0);
    QCOMPARE(live->geometry(), QRect(3, 3, r.width() - 6, r.height() - 6));
    QVERIFY(live->isVisible());
    QVERIFY(live->m_sync);
    QVERIFY(!w->panelWidget()->findChild<QWidget*>("pushButtonCapture")->isVisible());
}

// When a still picture is on screen, opening the page hides the still window and moves the still
// view itself into cell 0. The red centre shows the picture came along with it.
void TestMainWindowCompare::openingWithStillPictureUsesStillView()
{
    MainWindow* w = window();
    click(writeSolid(m_dir->path(), "a.png", Qt::red));
    QVERIFY(w->imageWindow()->isVisible());
    w->showCompareWidget(true);
    QVERIFY(!w->imageWindow()->isVisible());
    QCOMPARE(page()->view(0), w->imageWidget());
    QCOMPARE(w->imageWidget()->parentWidget(), page()->cell(0));
    const QImage img = w->imageWidget()->grabFramebuffer();
    VERIFY_PIXEL(img, QPoint(img.width() / 2, img.height() / 2), QColor(Qt::red), 16);
}

// The first click fills cell 1 with the still view and keeps layout 2. The second turns to layout
// 4 with pool view 0 in cell 2, and the third puts pool view 1 in cell 3. The fourth leaves four
// views, with cells 1 to 3 still red, green and blue.
void TestMainWindowCompare::galleryClicksFillCellsUpToFour()
{
    MainWindow* w = window();
    w->showCompareWidget(true);
    click(writeSolid(m_dir->path(), "a.png", Qt::red));
    QCOMPARE(page()->view(1), w->imageWidget());
    QCOMPARE(page()->layoutMode(), 2);
    click(writeSolid(m_dir->path(), "b.png", Qt::green));
    QCOMPARE(page()->layoutMode(), 4);
    QCOMPARE(page()->view(2), page()->poolView(0));
    click(writeSolid(m_dir->path(), "c.png", Qt::blue));
    QCOMPARE(page()->view(3), page()->poolView(1));
    click(writeSolid(m_dir->path(), "d.png", Qt::yellow));
    QCOMPARE(page()->viewCount(), 4);
    QVERIFY(!w->imageWindow()->isVisible());
    const QImage shot = page()->grab().toImage();
    VERIFY_PIXEL(shot, page()->cellRect(1).center(), QColor(Qt::red), 24);
    VERIFY_PIXEL(shot, page()->cellRect(2).center(), QColor(Qt::green), 24);
    VERIFY_PIXEL(shot, page()->cellRect(3).center(), QColor(Qt::blue), 24);
}

// After onSynBtn(false), one notch on the still view sets 1.2 in the still view, the live view and
// pool view 0. A second notch on the live view compounds to 1.2 × 1.2 = 1.44 in both, so the link
// works from either side.
void TestMainWindowCompare::linkedZoomReachesTheOtherCells()
{
    MainWindow* w = window();
    w->showCompareWidget(true);
    click(writeSolid(m_dir->path(), "a.png", Qt::red));
    click(writeSolid(m_dir->path(), "b.png", Qt::green));
    page()->onSynBtn(false);
    wheelUp(w->imageWidget());
    QCOMPARE(w->imageWidget()->model().m_transform.ratio, 1.2f);
    QCOMPARE(w->liveView()->transform().ratio, 1.2f);
    QCOMPARE(page()->poolView(0)->model().m_transform.ratio, 1.2f);
    wheelUp(w->liveView());
    QCOMPARE(w->liveView()->transform().ratio, 1.44f);
    QCOMPARE(w->imageWidget()->model().m_transform.ratio, 1.44f);
}

// While the page is open, colour, width and mark mode go to the overlay's model, and the live view
// keeps a green of 0. Mark mode lets the overlay take the mouse; mouse mode makes it transparent
// again, so events reach the views beneath.
void TestMainWindowCompare::commandsReachOverlayWhileOpen()
{
    MainWindow* w = window();
    w->showCompareWidget(true);
    w->setMarkColor(0.0f, 1.0f, 0.0f);
    w->setPenWidth(17);
    w->setMarkMode();
    MarkModel& overlay = page()->overlay()->model();
    QCOMPARE(overlay.m_penColor.g, 1.0f);
    QCOMPARE(overlay.m_penwidth, 17);
    QCOMPARE(overlay.m_mousemode, (unsigned char)0);
    QVERIFY(!page()->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(w->liveView()->m_penColor.g, 0.0f);
    w->setMouseMode();
    QVERIFY(page()->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Once the page is closed, the same command reaches the live view and the overlay keeps its
    // earlier colour.
    w->showCompareWidget(false);
    w->setMarkColor(0.0f, 0.0f, 1.0f);
    QCOMPARE(w->liveView()->m_penColor.b, 1.0f);
    QCOMPARE(overlay.m_penColor.b, 0.0f);
}

void TestMainWindowCompare::closingGivesViewsBack()
{
    MainWindow* w = window();
    w->showCompareWidget(true);
    click(writeSolid(m_dir->path(), "a.png", Qt::red));
    click(writeSolid(m_dir->path(), "b.png", Qt::green));
    // Closing empties every cell and gives the live view back to the window at full size with
    // m_sync cleared. It also returns the still view to the hidden still window and shows the
    // capture button again.
    w->showCompareWidget(false);
    QVERIFY(!page()->isVisible());
    QCOMPARE(page()->viewCount(), 0);
    YuvWidget* live = w->liveView();
    QCOMPARE(live->parentWidget(), w);
    QCOMPARE(live->geometry(), QRect(QPoint(0, 0), w->size()));
    QVERIFY(live->isVisible());
    QVERIFY(!live->m_sync);
    QCOMPARE(w->imageWidget()->parentWidget(), w->imageWindow());
    QVERIFY(!w->imageWindow()->isVisible());
    QCOMPARE(w->visibleView(), ViewTarget::Live);
    QVERIFY(w->panelWidget()->findChild<QWidget*>("pushButtonCapture")->isVisible());
    // The live view sits under the pages again: a still picture shows over it.
    click(writeSolid(m_dir->path(), "c.png", Qt::blue));
    QCOMPARE(w->visibleView(), ViewTarget::Still);
}

void TestMainWindowCompare::reopenedStillViewPassesChangesOnOnce()
{
    MainWindow* w = window();
    for (int round = 0; round < 2; ++round) {
        w->showCompareWidget(true);
        click(writeSolid(m_dir->path(), "a.png", Qt::red));
        QCOMPARE(page()->view(1), w->imageWidget());
        if (round == 0)
            w->showCompareWidget(false);
    }
    page()->onSynBtn(false);
    const float before = w->liveView()->transform().ratio;
    wheelUp(w->imageWidget());
    QCOMPARE(w->liveView()->transform().ratio, float(double(before) * 1.2));
}

// The gallery ends with two paths, the clicked png and the new save, and the folder holds one jpg.
// The saved picture has the page's size and red at cell 1's centre, so it takes in the cells and
// not one view.
void TestMainWindowCompare::saveScreenSavesWholePage()
{
    MainWindow* w = window();
    w->showCompareWidget(true);
    click(writeSolid(m_dir->path(), "a.png", Qt::red));
    w->saveScreen();
    QTRY_COMPARE_WITH_TIMEOUT(w->galleryWidget()->paths().size(), 2, 20000);
    const QStringList files = QDir(m_fixture->pictureFolder()).entryList({"*.jpg"});
    QCOMPARE(files.size(), 1);
    const QImage saved(m_fixture->pictureFolder() + "/" + files.first());
    QCOMPARE(saved.size(), page()->size());
    VERIFY_PIXEL(saved, page()->cellRect(1).center(), QColor(Qt::red), 24);
}

void TestMainWindowCompare::liveViewCoveredOnlyWhenNotInACell()
{
    // The live view draws its frames while any of it can be seen: on its own or in a cell of the
    // compare page; not while the still picture or a page without it lies over it.
    MainWindow* w = window();
    YuvWidget* live = w->liveView();
    QVERIFY(!live->isCovered());
    w->showCompareWidget(true);
    QVERIFY(live->isVisible());
    QVERIFY(!live->isCovered());
    w->showCompareWidget(false);
    QVERIFY(!live->isCovered());

    // Once a still picture is shown, the live view is covered. Opening the page puts the still
    // view, not the live view, into cell 0, so the live view stays covered until closing leads
    // back to it.
    click(writeSolid(m_dir->path(), "a.png", Qt::red));
    QVERIFY(w->imageWindow()->isVisible());
    QVERIFY(live->isCovered());
    w->showCompareWidget(true);
    QCOMPARE(page()->view(0), w->imageWidget());
    QVERIFY(live->isCovered());
    w->showCompareWidget(false);
    QCOMPARE(w->visibleView(), ViewTarget::Live);
    QVERIFY(!live->isCovered());
}

QTEST_MAIN(TestMainWindowCompare)
#include "tst_mainwindowcompare.moc"
