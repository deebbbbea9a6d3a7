// The compare page: cell rectangles, layout modes, pictures added to cells (shown by pixels),
// selection by a press on a picture, linked pan, zoom and turns, and the pool views' lifetime.
#define QTEST_QPA_MOUSE_HANDLING
#include "pages/comparewidget.h"

#include "annotation/canvaswidget.h"
#include "views/openglwidget.h"

#include "testsupport.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include <sys/resource.h>

namespace {

// Writes a 160 x 120 picture of one colour under name in dir and returns its path; a failed save
// stops the whole run with qFatal.
QString writeSolid(const QTemporaryDir& dir, const QString& name, const QColor& colour)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A shown page of 1000 x 600 with margins 100 x 60, in mode 4 with n gallery pictures; null
// when it never comes on the screen or its pictures are never read.
std::unique_ptr<CompareWidget> makePage(const QTemporaryDir& dir, int n)
{
    // Each picture goes into the cell numbered by the current viewCount(), so n pictures fill
    // cells 0 to n-1 in order; n must not exceed the four colours listed below.
    auto page = std::make_unique<CompareWidget>();
    page->resize(1000, 600);
    page->setMarginX(100);
    page->setMarginY(60);
    page->setLayoutMode(4);
    // When the page never comes on the screen, no picture is added and callers get null, which
    // their QVERIFY(page) reports.
    if (!testsupport::showOnScreen(page.get()))
        return nullptr;
    page->relayout();
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < n; ++i)
        page->addItem(uint(page->viewCount()), writeSolid(dir, QString("p%1.png").arg(i), colours[i]));
    // The files are read in the background.
    if (!testsupport::waitForPictures()) {
        qWarning("pictures still being read");
        return nullptr;
    }
    return page;
}

// Null when the view at i is not an OpenGLWidget, so a failed cast shows up in the callers'
// QVERIFY or as a crash on use.
OpenGLWidget* still(CompareWidget& page, int i)
{
    return qobject_cast<OpenGLWidget*>(page.view(i));
}

} // namespace

class TestCompareWidget : public QObject {
    Q_OBJECT
private slots:
    void cellRectOnFullHdPage_data();
    void cellRectOnFullHdPage();
    void layoutModeStoresOnlyKnownValues_data();
    void layoutModeStoresOnlyKnownValues();
    void relayoutAndClearShowOrHideWaitingLabel();
    void addedPicturesShowInTheirCells();
    void relayoutPlacesOnlyViewsInTheirCells();
    void addItemWithoutFreeViewOrPastTableDoesNothing();
    void pressOnPictureSelectsItsCellOnly();
    void linkedZoomReachesOthersNotSender();
    void unlinkedChangesStayInTheirView();
    void rotateRightLinkedAndUnlinked();
    void reusedPoolViewStartsAfresh();
    void freePoolViewsDeletedWithPage();
    void overlayCoversPageAndSyncButtonCentred();
    void cellsSayWhyAPictureCannotBeShown();
};

// The corners lambda builds rectangles from inclusive corners. On 1920 x 1080 with margins 192 x
// 108 the inner area runs from x 192 to 1727 (1536 wide) and y 108 to 972. In mode 2 the two
// 766-wide cells leave a 4-pixel gap (958 to 961). In mode 4 the rows are 430 high with a gap from
// 538 to 541, so the lower row ends at 971, not 972.
void TestCompareWidget::cellRectOnFullHdPage_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QRect>("rect");
    auto corners = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    QTest::newRow("two, left") << 2 << 0 << corners(192, 108, 957, 972);
    QTest::newRow("two, right") << 2 << 1 << corners(962, 108, 1727, 972);
    QTest::newRow("four, lower left") << 4 << 2 << corners(192, 542, 957, 971);
    QTest::newRow("four, upper right") << 4 << 1 << corners(962, 108, 1727, 537);
}

// The page is never shown here, so cellRect is worked out from size, margins and mode alone.
void TestCompareWidget::cellRectOnFullHdPage()
{
    QFETCH(int, mode);
    QFETCH(int, cell);
    QFETCH(QRect, rect);
    CompareWidget page;
    page.resize(1920, 1080);
    page.setMarginX(192);
    page.setMarginY(108);
    page.setLayoutMode(mode);
    QCOMPARE(page.cellRect(cell), rect);
}

// Only 0, 2 and 4 come back as given; the values tried outside them, 3 and -1, are stored as 2.
void TestCompareWidget::layoutModeStoresOnlyKnownValues_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("stored");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("4") << 4 << 4;
    QTest::newRow("3") << 3 << 2;
    QTest::newRow("-1") << -1 << 2;
}

void TestCompareWidget::layoutModeStoresOnlyKnownValues()
{
    QFETCH(int, given);
    QFETCH(int, stored);
    CompareWidget page;
    page.setLayoutMode(given);
    QCOMPARE(page.layoutMode(), stored);
}

// A fresh shown page shows the waiting label. Relayout in mode 0 hides it and every cell, mode 2
// shows just cells 0 and 1, and clearViews brings the label back and sets the mode to 0.
void TestCompareWidget::relayoutAndClearShowOrHideWaitingLabel()
{
    CompareWidget page;
    page.resize(1000, 600);
    page.show();
    auto* label = page.findChild<QLabel*>("label");
    QVERIFY(label->isVisible());
    page.relayout(); // mode 0
    QVERIFY(!label->isVisible());
    for (uint i = 0; i < 4; ++i)
        QVERIFY(!page.cell(i)->isVisible());
    page.setLayoutMode(2);
    page.relayout();
    QVERIFY(page.cell(0)->isVisible() && page.cell(1)->isVisible() && !page.cell(2)->isVisible());
    page.clearViews();
    QVERIFY(label->isVisible());
    QCOMPARE(page.layoutMode(), 0);
}

void TestCompareWidget::addedPicturesShowInTheirCells()
{
    QTemporaryDir dir;
    auto page = makePage(dir, 4);
    QVERIFY(page);
    QCOMPARE(page->viewCount(), 4);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        OpenGLWidget* v = still(*page, i);
        QVERIFY(v);
        QCOMPARE(v->parentWidget(), page->cell(uint(i)));
        const QRect r = page->cellRect(i);
        // Each view sits 3 pixels inside its cell on every side, so it is 6 pixels narrower and
        // lower than the cell.
        QCOMPARE(v->geometry(), QRect(3, 3, r.width() - 6, r.height() - 6));
        const QImage img = v->grabFramebuffer();
        VERIFY_PIXEL(img, QPoint(img.width() / 2, img.height() / 2), colours[i], 16);
    }
    // The whole page as a user sees it: each cell's middle has its picture.
    const QImage shot = page->grab().toImage();
    // The whole-page grab blends the view into the page, so its tolerance is wider than the
    // framebuffer check's 16.
    for (int i = 0; i < 4; ++i)
        VERIFY_PIXEL(shot, page->cellRect(i).center(), colours[i], 24);
}

void TestCompareWidget::relayoutPlacesOnlyViewsInTheirCells()
{
    QTemporaryDir dir;
    // Made before the page, so that it outlives it with the view it took.
    QWidget owner;
    auto page = makePage(dir, 2);
    // The owner takes view 1 back to fill a window of its own while the page still lists it, as
    // the main window does while the page closes.
    OpenGLWidget* takenBack = still(*page, 1);
    // Once reparented, the view no longer lives in its cell; the relayout below must leave its 800
    // x 500 geometry untouched while still placing view 0.
    takenBack->setParent(&owner);
    takenBack->setGeometry(0, 0, 800, 500);
    page->setMarginX(150);
    page->relayout();
    QCOMPARE(takenBack->geometry(), QRect(0, 0, 800, 500));
    const QRect r = page->cellRect(0);
    QCOMPARE(still(*page, 0)->geometry(), QRect(3, 3, r.width() - 6, r.height() - 6));
}

void TestCompareWidget::addItemWithoutFreeViewOrPastTableDoesNothing()
{
    QTemporaryDir dir;
    auto page = makePage(dir, 4);
    QVERIFY(page);
    // With all four cells holding pictures no pool view is free, so the next addItem is dropped
    // and the count stays 4.
    QVERIFY(!page->freeView());
    page->addItem(0, writeSolid(dir, "more.png", Qt::white));
    QCOMPARE(page->viewCount(), 4);

    auto other = makePage(dir, 0);
    QVERIFY(other);
    // Index 4 is past the four cells, so nothing is added and pool view 0 is still the free one.
    other->addItem(4, writeSolid(dir, "past.png", Qt::white));
    QCOMPARE(other->viewCount(), 0);
    QVERIFY(other->freeView() == other->poolView(0));
}

void TestCompareWidget::pressOnPictureSelectsItsCellOnly()
{
    QTemporaryDir dir;
    auto page = makePage(dir, 2);
    QVERIFY(page);
    // The click goes to the page at the cell's centre; with the platform mouse handling defined at
    // the top of the file it reaches the view under that point, as a real press would.
    QTest::mouseClick(page.get(), Qt::LeftButton, Qt::NoModifier, page->cellRect(1).center());
    QVERIFY(page->cell(1)->isSelected());
    QVERIFY(!page->cell(0)->isSelected());
    // A selected cell gets a 3-pixel border, an unselected one the same rule with 0 pixels.
    QCOMPARE(page->cell(1)->styleSheet(), QString("border:  3px solid rgba(207, 209, 208, 170);"));
    QCOMPARE(page->cell(0)->styleSheet(), QString("border:  0px solid rgba(207, 209, 208, 170);"));
    // A cell without a picture changes nothing.
    QTest::mouseClick(page.get(), Qt::LeftButton, Qt::NoModifier, page->cellRect(3).center());
    QVERIFY(page->cell(1)->isSelected());
    QVERIFY(!page->cell(3)->isSelected());
}

void TestCompareWidget::linkedZoomReachesOthersNotSender()
{
    QTemporaryDir dir;
    auto page = makePage(dir, 3);
    QVERIFY(page);
    // The press on the sync button turns linking on, which the button's new text shows.
    QTest::mouseClick(page->syncButton(), Qt::LeftButton);
    QVERIFY(page->isLinked());
    QCOMPARE(page->syncButton()->text(), QString("联动"));
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // One wheel notch (angle delta 120) zooms by 1.2. The sender applies it itself and the others
    // receive it, so a second application to the sender would give 1.44.
    QApplication::sendEvent(still(*page, 1), &wheel);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(still(*page, i)->model().m_transform.ratio, 1.2f); // the sender once, not twice
    // A drag in one cell moves the others by the same amount.
    const QPoint c = page->cellRect(0).center();
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseMove(page.get(), c + QPoint(40, 0));
    // A 40-pixel drag to the right in cell 0 gives a positive panX there, copied exactly to cell
    // 2.
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, c + QPoint(40, 0));
    const float pan = still(*page, 0)->model().m_transform.panX;
    QVERIFY(pan > 0.1f);
    QCOMPARE(still(*page, 2)->model().m_transform.panX, pan);
}

void TestCompareWidget::unlinkedChangesStayInTheirView()
{
    QTemporaryDir dir;
    auto page = makePage(dir, 2);
    QVERIFY(page);
    // The button's starting text belongs to the unlinked state, so the zoom below reaches only the
    // view it was sent to.
    QCOMPARE(page->syncButton()->text(), QString("不联动"));
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(still(*page, 0), &wheel);
    QCOMPARE(still(*page, 0)->model().m_transform.ratio, 1.2f);
    QCOMPARE(still(*page, 1)->model().m_transform.ratio, 1.0f);
}

void TestCompareWidget::rotateRightLinkedAndUnlinked()
{
    QTemporaryDir dir;
    auto page = makePage(dir, 3);
    QVERIFY(page);
    // Without a selected cell and without linking, a turn changes no view.
    page->rotateRight(); // nothing selected, not linked
    for (int i = 0; i < 3; ++i)
        QCOMPARE(still(*page, i)->model().m_transform.angle, 0.0f);
    page->cell2press();
    // After cell2press only view 1 turns, to 90 degrees.
    page->rotateRight();
    QCOMPARE(still(*page, 0)->model().m_transform.angle, 0.0f);
    QCOMPARE(still(*page, 1)->model().m_transform.angle, 90.0f);
    page->onSynBtn(false);
    // After onSynBtn(false) a turn reaches every view, each gaining 90 degrees: view 1 goes from
    // 90 to 180, views 0 and 2 from 0 to 90.
    page->rotateRight();
    QCOMPARE(still(*page, 0)->model().m_transform.angle, 90.0f);
    QCOMPARE(still(*page, 1)->model().m_transform.angle, 180.0f);
    QCOMPARE(still(*page, 2)->model().m_transform.angle, 90.0f);
}

void TestCompareWidget::reusedPoolViewStartsAfresh()
{
    QTemporaryDir dir;
    auto page = makePage(dir, 1);
    QVERIFY(page);
    OpenGLWidget* v = still(*page, 0);
    v->onRotate();
    v->handleValueChanged(0.3f, 0.0f, 0.0f, 2.0f);
    // clearViews hands the turned, changed view back to the pool; the addItem below gets the same
    // object back, and its angle, ratio and pan must be back at 0, 1 and 0.
    page->clearViews();
    page->setLayoutMode(2);
    page->relayout();
    page->addItem(0, writeSolid(dir, "again.png", Qt::cyan));
    QCOMPARE(still(*page, 0), v);
    QCOMPARE(v->model().m_transform.angle, 0.0f);
    QCOMPARE(v->model().m_transform.ratio, 1.0f);
    QCOMPARE(v->model().m_transform.panX, 0.0f);
}

void TestCompareWidget::freePoolViewsDeletedWithPage()
{
    QTemporaryDir dir;
    auto page = makePage(dir, 1);
    QVERIFY(page);
    // A QPointer becomes null once its object is destroyed, so both a placed view and the unused
    // pool view 3 must go with the page.
    QPointer<OpenGLWidget> placed = page->poolView(0), spare = page->poolView(3);
    page.reset();
    QVERIFY(placed.isNull());
    QVERIFY(spare.isNull());
}

void TestCompareWidget::overlayCoversPageAndSyncButtonCentred()
{
    CompareWidget page;
    page.resize(1000, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.overlay()->geometry(), QRect(0, 0, 1000, 600));
    // The 100 x 80 button is centred: (1000 - 100) / 2 = 450 and (600 - 80) / 2 = 260.
    QCOMPARE(page.syncButton()->geometry(), QRect(450, 260, 100, 80));
    // The overlay covers the whole page, so it must let presses through to the cells beneath.
    QVERIFY(page.overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestCompareWidget::cellsSayWhyAPictureCannotBeShown()
{
    // Three hostile files side by side: each cell says why, and memory stays where it was.
    QTemporaryDir dir;
    auto page = makePage(dir, 0);
    QVERIFY(page);
    // ru_maxrss is the process's peak resident size, in kilobytes on Linux; it is sampled before
    // the three files are added.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    // The first file's header declares 65000 x 65000, the second is a PNG 20000 pixels square, and
    // the third path has no file at all.
    page->addItem(0, testsupport::writeFile(dir.filePath("a.jpg"), testsupport::jpegDeclaring(QSize(65000, 65000))));
    page->addItem(1, testsupport::writeFile(dir.filePath("b.png"), testsupport::hugePng(20000)));
    page->addItem(2, dir.filePath("deleted.png"));
    QVERIFY(testsupport::waitForPictures());
    QVERIFY(still(*page, 0)->notice().startsWith(QString::fromUtf8("图片太大：65000×65000 像素")));
    QVERIFY(still(*page, 1)->notice().startsWith(QString::fromUtf8("图片太大：20000×20000 像素")));
    QVERIFY(still(*page, 2)->notice().startsWith(QString::fromUtf8("无法读取图片")));
    for (int i = 0; i < 3; ++i) {
        auto* notice = still(*page, i)->findChild<QLabel*>("labelNotice");
        QVERIFY(notice->isVisible());
        // Each notice must be shown and lie inside its own cell, not elsewhere on the page.
        QVERIFY(page->cellRect(i).contains(notice->mapTo(page.get(), notice->rect().center())));
    }
    getrusage(RUSAGE_SELF, &usage);
    // 64 * 1024 kilobytes is 64 MB of peak growth; dividing by 1024 reports the growth in MB when
    // the check fails.
    QVERIFY2(usage.ru_maxrss - before < 64 * 1024, qPrintable(QString("peak grew by %1 MB").arg((usage.ru_maxrss - before) / 1024)));
}

QTEST_MAIN(TestCompareWidget)
#include "tst_comparewidget.moc"
