// Where the main window puts its pages, bar and labels on a window of a given size, and which
// view its annotation commands reach: plain arithmetic on plain values.

#include "app/placement.h"

#include <QString>
#include <QtTest>

// QTest::addColumn and QFETCH need PopupPage and ViewTarget registered as metatypes so that they
// can be stored in the rows of the data tables.
Q_DECLARE_METATYPE(PopupPage)
Q_DECLARE_METATYPE(ViewTarget)

class TestPlacement : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs each private slot as a test case. A slot named X_data fills a table, and X then
    // runs once per row, reading that row's columns by name with QFETCH.
    void popupGeometry_data();
    void popupGeometry();
    void pageGrowsToItsMinimum_data();
    void pageGrowsToItsMinimum();
    void compareMarginsClearTheGallery_data();
    void compareMarginsClearTheGallery();
    void galleryStandsOnTheRightEdge_data();
    void galleryStandsOnTheRightEdge();
    void toolBarAndScanOverlay_data();
    void toolBarAndScanOverlay();
    void tipLabelSitsBelowTheMiddle_data();
    void tipLabelSitsBelowTheMiddle();
    void clearLabelFitsItsText_data();
    void clearLabelFitsItsText();
    void chooseView_data();
    void chooseView();
};

void TestPlacement::popupGeometry_data()
{
    QTest::addColumn<PopupPage>("page");
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QRect>("expected");
    // The tool bar of a 1920 x 1080 window starts at y 997; a button's middle at x 1000.
    const QPoint at(1000, 997);
    // The menu is a tenth of the width (192) and 0.3 of the height (324). It sits at x 0 with its
    // bottom on the bar, so its top is 997 - 324 = 673.
    QTest::newRow("menu on top of the bar") << PopupPage::Menu << 1920 << 1080 << at << QRect(0, 673, 192, 324);
    // A page placed above the point is centred on the point's x and ends at its y. Settings is 768
    // x 378, so its left is 1000 - 384 and its top is 997 - 378.
    QTest::newRow("settings above the point") << PopupPage::Settings << 1920 << 1080 << at
                                              << QRect(1000 - 384, 997 - 378, 768, 378);
    // A centred page gets (W - w) / 2 and (H - h) / 2, for example (1920 - 768) / 2 = 576 and
    // (1080 - 432) / 2 = 324.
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
    // The 260 x 110 slider does not scale with these numbers. Centred on x 1000 its left is 870,
    // and its top is 997 - 110 = 887.
    QTest::newRow("slide-to-clear above the point") << PopupPage::Slider << 1920 << 1080 << at
                                                    << QRect(870, 887, 260, 110);
    // 1366 x 768: every division truncates (the bar starts at 768 - 59 = 709).
    const QPoint at2(101, 709);
    QTest::newRow("menu 1366") << PopupPage::Menu << 1366 << 768 << at2 << QRect(0, 709 - 230, 136, 230);
    // 1366 * 0.4 = 546.4 truncates to 546 and 768 * 0.35 = 268.8 truncates to 268. The formula
    // leaves the left at 101 - 273, which is negative.
    QTest::newRow("settings 1366, 268.8 high") << PopupPage::Settings << 1366 << 768 << at2
                                               << QRect(101 - 273, 709 - 268, 546, 268);
    // About is 0.3W x 0.4H: 409.8 truncates to 409 and 307.2 to 307. Centring gives (1366 - 409) /
    // 2 = 478 and (768 - 307) / 2 = 230.
    QTest::newRow("about 1366") << PopupPage::About << 1366 << 768 << at2 << QRect(478, 230, 409, 307);
    QTest::newRow("colour picker 1366") << PopupPage::BBClr << 1366 << 768 << at2
                                        << QRect(101 - 102, 709 - 76, 204, 76);
    // With odd sizes the half size is 682 x 383. Centring gives (1365 - 682) / 2 = 341 and (767 -
    // 383) / 2 = 192.
    QTest::newRow("fault check odd") << PopupPage::FaultDetect << 1365 << 767 << at2 << QRect(341, 192, 682, 383);
}

void TestPlacement::popupGeometry()
{
    QFETCH(PopupPage, page);
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(QPoint, point);
    QFETCH(QRect, expected);
    // The bar top passed in is H - H / 13, the same top that toolBarGeometry gives in its own
    // rows.
    QCOMPARE(::popupGeometry(page, W, H, point, H - H / 13), expected);
}

void TestPlacement::pageGrowsToItsMinimum_data()
{
    QTest::addColumn<PopupPage>("page");
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("expected");
    // 1366 x 768: the bar's top is 709.
    QTest::newRow("formula already big enough") << PopupPage::Settings << 1920 << 1080 << QPoint(1319, 997)
                                                 << QSize(618, 316) << QRect(935, 619, 768, 378);
    // Each side grows to at least the minimum: 546 x 268 becomes 618 x 316. The page stays centred
    // on x, 1011 - 309 = 702, and its bottom stays on the bar, 709 - 316 = 393.
    QTest::newRow("settings grows up from the bar") << PopupPage::Settings << 1366 << 768 << QPoint(1011, 709)
                                                    << QSize(618, 316) << QRect(702, 393, 618, 316);
    // 1300 - 309 = 991 would end past 1366, so the page is pushed left to 1366 - 618 = 748.
    QTest::newRow("kept inside the right edge") << PopupPage::Settings << 1366 << 768 << QPoint(1300, 709)
                                                << QSize(618, 316) << QRect(748, 393, 618, 316);
    // 100 - 210 would start at -110, so the left is pulled to 0.
    QTest::newRow("kept inside the left edge") << PopupPage::Mark << 1366 << 768 << QPoint(100, 709)
                                               << QSize(420, 346) << QRect(0, 363, 420, 346);
    QTest::newRow("centred page stays centred") << PopupPage::FaultDetect << 1280 << 720 << QPoint()
                                                << QSize(640, 380) << QRect(320, 170, 640, 380);
    // The bar top here is 720 - 55 = 665. The menu's formula height of 216 already exceeds the
    // minimum and is kept, while its width grows from 128 to 150.
    QTest::newRow("menu stands on the bar") << PopupPage::Menu << 1280 << 720 << QPoint()
                                            << QSize(150, 100) << QRect(0, 449, 150, 216);
    // The bar top is 300 - 23 = 277. A 400-high page would start above 0, so its top is set to 0
    // and its height cut to 277.
    QTest::newRow("never above the window") << PopupPage::Settings << 800 << 300 << QPoint(400, 277)
                                            << QSize(600, 400) << QRect(100, 0, 600, 277);
}

void TestPlacement::pageGrowsToItsMinimum()
{
    QFETCH(PopupPage, page);
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(QPoint, point);
    QFETCH(QSize, minimum);
    QFETCH(QRect, expected);
    QCOMPARE(::popupGeometry(page, W, H, point, H - H / 13, minimum), expected);
}

void TestPlacement::compareMarginsClearTheGallery_data()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("galleryWidth");
    QTest::addColumn<int>("expected");
    // The rows fit the larger of W / 10 and galleryWidth + 2: 239 + 2 = 241, but with a 100-wide
    // gallery 102 < 192.
    QTest::newRow("1920, gallery 239") << 1920 << 239 << 241;
    QTest::newRow("1366, gallery 213") << 1366 << 213 << 215;
    QTest::newRow("narrow gallery keeps a tenth") << 1920 << 100 << 192;
}

void TestPlacement::compareMarginsClearTheGallery()
{
    QFETCH(int, W);
    QFETCH(int, galleryWidth);
    QFETCH(int, expected);
    QCOMPARE(compareMarginX(W, galleryWidth), expected);
}

void TestPlacement::galleryStandsOnTheRightEdge_data()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("barY");
    QTest::addColumn<int>("galleryWidth");
    QTest::addColumn<QRect>("expected");
    // The gallery fills from the window's top down to the bar's top, and its left is W -
    // galleryWidth, for example 1920 - 239 = 1681.
    QTest::newRow("1920x1080") << 1920 << 997 << 239 << QRect(1681, 0, 239, 997);
    QTest::newRow("1280x720") << 1280 << 665 << 199 << QRect(1081, 0, 199, 665);
    // A still picture hides the live-only buttons: the right-hand group widens, and the gallery
    // with it, towards the left.
    QTest::newRow("1280x720, still picture") << 1280 << 665 << 239 << QRect(1041, 0, 239, 665);
}

void TestPlacement::galleryStandsOnTheRightEdge()
{
    QFETCH(int, W);
    QFETCH(int, barY);
    QFETCH(int, galleryWidth);
    QFETCH(QRect, expected);
    QCOMPARE(galleryGeometry(W, barY, galleryWidth), expected);
    // QRect::right() is left + width - 1, so this checks that the gallery ends on the window's
    // last column.
    QCOMPARE(galleryGeometry(W, barY, galleryWidth).right(), W - 1);
}

void TestPlacement::toolBarAndScanOverlay_data()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<QRect>("bar");
    QTest::addColumn<QRect>("scan");
    // The bar height is H / 13, which truncates (1080 / 13 = 83, 768 / 13 = 59), and its top is H
    // minus that. The scan overlay is half the window, centred, so it is inset by a quarter on
    // each side.
    QTest::newRow("1920x1080") << 1920 << 1080 << QRect(0, 997, 1920, 83) << QRect(480, 270, 960, 540);
    QTest::newRow("1366x768") << 1366 << 768 << QRect(0, 709, 1366, 59) << QRect(341, 192, 683, 384);
    QTest::newRow("800x600") << 800 << 600 << QRect(0, 554, 800, 46) << QRect(200, 150, 400, 300);
}

void TestPlacement::toolBarAndScanOverlay()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(QRect, bar);
    QFETCH(QRect, scan);
    QCOMPARE(toolBarGeometry(W, H), bar);
    QCOMPARE(scanOverlayGeometry(W, H), scan);
}

void TestPlacement::tipLabelSitsBelowTheMiddle_data()
{
    QTest::addColumn<QSize>("label");
    QTest::addColumn<QPoint>("expected");
    // x is (1920 - w) / 2. Heights 30 and 50 give tops 755 and 765, so each 2 px of height lowers
    // the top by 1 px, and a height of 51 truncates the same as 50.
    QTest::newRow("one line") << QSize(100, 30) << QPoint(910, 755);
    QTest::newRow("two lines") << QSize(100, 50) << QPoint(910, 765);
    QTest::newRow("odd height") << QSize(81, 51) << QPoint(919, 765);
    // Kept inside the window, 20 px from its edges and above the tool bar (top at 997).
    QTest::newRow("tall, moved up") << QSize(400, 900) << QPoint(760, 77);
    // 977 - 1250 is below the 20 px top margin, so the top edge takes priority and the label sits
    // at 20.
    QTest::newRow("taller than the room, at the top") << QSize(480, 1250) << QPoint(720, 20);
    QTest::newRow("wider than the window, at the left") << QSize(42120, 50) << QPoint(20, 765);
}

void TestPlacement::tipLabelSitsBelowTheMiddle()
{
    QFETCH(QSize, label);
    QFETCH(QPoint, expected);
    QCOMPARE(tipLabelPosition(1920, 1080, label), expected);
}

void TestPlacement::chooseView_data()
{
    QTest::addColumn<bool>("compare");
    QTest::addColumn<bool>("still");
    QTest::addColumn<bool>("live");
    QTest::addColumn<ViewTarget>("expected");
    // The rows check a fixed priority: compare first, then the still picture, then the live view,
    // and None only when all three are false.
    QTest::newRow("compare over everything") << true << true << true << ViewTarget::Compare;
    QTest::newRow("still picture over live") << false << true << true << ViewTarget::Still;
    QTest::newRow("live") << false << false << true << ViewTarget::Live;
    QTest::newRow("nothing") << false << false << false << ViewTarget::None;
    QTest::newRow("compare without live view") << true << false << false << ViewTarget::Compare;
}

void TestPlacement::chooseView()
{
    QFETCH(bool, compare);
    QFETCH(bool, still);
    QFETCH(bool, live);
    QFETCH(ViewTarget, expected);
    QCOMPARE(::chooseView(compare, still, live), expected);
}

void TestPlacement::clearLabelFitsItsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRect>("expected");
    // Centred on x, its bottom row 6 pixels above y.
    QTest::newRow("the hint on a 1080 bar") << "长按清空" << QPoint(500, 997) << QRect(430, 954, 140, 38);
    QTest::newRow("three characters, odd x") << "松开吧" << QPoint(301, 500) << QRect(246, 457, 110, 38);
    // An empty text still gives a 20 x 38 label. Its left is 10 - 10 = 0 and its top is 50 - 43 =
    // 7.
    QTest::newRow("empty text") << "" << QPoint(10, 50) << QRect(0, 7, 20, 38);
}

void TestPlacement::clearLabelFitsItsText()
{
    QFETCH(QString, text);
    QFETCH(QPoint, at);
    QFETCH(QRect, expected);
    const QSize size = clearLabelSize(text);
    // The size is fed back into the position call, so a wrong size also moves the expected left
    // and top.
    QCOMPARE(QRect(clearLabelPosition(at.x(), at.y(), size), size), expected);
}

// QTEST_MAIN supplies main(): it creates the application object and runs every test slot of
// TestPlacement.
QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
