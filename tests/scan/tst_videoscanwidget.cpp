// The scan overlay on its own: the scan window, the moving scan line, what it paints, and which
// lines of a scanned text count as web links.

#include "scan/scanlinks.h"
#include "scan/videoscanwidget.h"
#include "testsupport.h"

#include <QLabel>
#include <QtTest>

using namespace testsupport;

Q_DECLARE_METATYPE(QList<QUrl>)

class TestVideoScanWidget : public QObject {
    Q_OBJECT

private slots:
    void scanWindowIsCentred_data();
    void scanWindowIsCentred();
    void scanLineStartsBelowTheWindow();
    void scanLineSweeps71Positions();
    void scanLineMovesOnlyWhileShown();
    void paintsCornersDimmedSurroundAndScanLine();
    void lineIsALinkOnlyForTheWeb_data();
    void lineIsALinkOnlyForTheWeb();
    void linksOfAText_data();
    void linksOfAText();
    void receiveImageWithoutDecoderDoesNothing();
};

void TestVideoScanWidget::scanWindowIsCentred_data()
{
    QTest::addColumn<QSize>("overlay");
    QTest::addColumn<QRect>("window"); // left, top, right, bottom edges as x1, y1, x2, y2
    QTest::newRow("800x600") << QSize(800, 600) << QRect(QPoint(220, 120), QPoint(580, 480));
    QTest::newRow("960x540, a 1920x1080 screen") << QSize(960, 540) << QRect(QPoint(300, 90), QPoint(660, 450));
    QTest::newRow("odd sizes truncate") << QSize(801, 601) << QRect(QPoint(220, 120), QPoint(580, 480));
    QTest::newRow("smaller than the window") << QSize(300, 200) << QRect(QPoint(-30, -80), QPoint(330, 280));
}

void TestVideoScanWidget::scanWindowIsCentred()
{
    QFETCH(QSize, overlay);
    QFETCH(QRect, window);
    const ScanWindow w = scanWindowOf(overlay.width(), overlay.height());
    QCOMPARE(QRect(QPoint(w.left, w.top), QPoint(w.right, w.bottom)), window);
}

void TestVideoScanWidget::scanLineStartsBelowTheWindow()
{
    VideoScanWidget overlay;
    QCOMPARE(overlay.size(), QSize(400, 300));
    auto* line = overlay.findChild<QLabel*>("label");
    QVERIFY(line);
    // (L, B) of a 400 x 300 form, 360 x 6.
    QCOMPARE(line->geometry(), QRect(20, 330, 360, 6));
    QCOMPARE(overlay.scanLineOffset(), 5);
}

void TestVideoScanWidget::scanLineSweeps71Positions()
{
    VideoScanWidget overlay;
    overlay.resize(800, 600);
    auto* line = overlay.findChild<QLabel*>("label");
    QList<int> tops;
    for (int tick = 0; tick < 72; ++tick) {
        overlay.scanGradualSlot();
        QCOMPARE(line->x(), 220);
        tops << line->y();
    }
    QCOMPARE(tops.first(), 125);
    QCOMPARE(tops.at(70), 475);
    QCOMPARE(tops.at(71), 125);
    for (int i = 1; i < 71; ++i)
        QCOMPARE(tops.at(i), tops.at(i - 1) + 5);
}

void TestVideoScanWidget::scanLineMovesOnlyWhileShown()
{
    VideoScanWidget overlay;
    overlay.resize(800, 600);
    QVERIFY(!overlay.scanLineTimer().isActive());
    QCOMPARE(overlay.scanLineTimer().interval(), 60);
    overlay.show();
    QVERIFY(overlay.scanLineTimer().isActive());
    QVERIFY(overlay.isScanning());
    // The line really moves on its own.
    QTRY_VERIFY_WITH_TIMEOUT(overlay.scanLineOffset() > 10, 20000);
    overlay.hide();
    QVERIFY(!overlay.scanLineTimer().isActive());
    QVERIFY(!overlay.isScanning());
    // Its place is kept across showings.
    const int offset = overlay.scanLineOffset();
    overlay.show();
    QCOMPARE(overlay.scanLineOffset(), offset);
}

void TestVideoScanWidget::paintsCornersDimmedSurroundAndScanLine()
{
    QWidget background;
    background.resize(800, 600);
    background.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    background.setPalette(palette);
    auto* overlay = new VideoScanWidget(&background);
    overlay->setGeometry(0, 0, 800, 600);
    overlay->scanGradualSlot(); // the scan line at (220, 125)

    const QImage shot = background.grab().toImage();
    shot.save(QDir::currentPath() + "/tst_videoscanwidget_overlay.png");
    const QColor white(255, 255, 255);
    // Black at alpha 100 over white: 255 x 155 / 255.
    const QColor dimmed(155, 155, 155);
    VERIFY_PIXEL(shot, QPoint(400, 300), white, 8);     // inside the window
    VERIFY_PIXEL(shot, QPoint(100, 300), dimmed, 8);    // left of it
    VERIFY_PIXEL(shot, QPoint(700, 300), dimmed, 8);    // right of it
    VERIFY_PIXEL(shot, QPoint(400, 60), dimmed, 8);     // above
    VERIFY_PIXEL(shot, QPoint(400, 540), dimmed, 8);    // below
    VERIFY_PIXEL(shot, QPoint(2, 300), white, 8);       // the undimmed strip along the left edge
    VERIFY_PIXEL(shot, QPoint(400, 2), white, 8);       // and along the top
    // Corner marks, inside the window.
    const QColor mark(127, 194, 65);
    VERIFY_PIXEL(shot, QPoint(223, 122), mark, 8);
    VERIFY_PIXEL(shot, QPoint(577, 477), mark, 8);
    // The scan line: its ellipse in the middle; near its ends, where the picture is transparent,
    // the label's own background (the style sheet's grey at alpha 220 over white).
    VERIFY_PIXEL(shot, QPoint(400, 127), QColor(105, 164, 53), 24);
    VERIFY_PIXEL(shot, QPoint(230, 125), QColor(225, 230, 225), 8);
}

void TestVideoScanWidget::lineIsALinkOnlyForTheWeb_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("link");
    QTest::newRow("http") << "http://example.com/a" << "http://example.com/a";
    // Scheme and host are case-insensitive and come out lower-case; the rest is kept as read.
    QTest::newRow("opened as written: path and query keep their case")
        << "https://Example.COM/Lesson?id=42" << "https://example.com/Lesson?id=42";
    QTest::newRow("capital scheme decided lower-cased") << "HTTPS://Example.COM/Some/Path?Q=A"
                                                        << "https://example.com/Some/Path?Q=A";
    QTest::newRow("short link keeps its case") << "http://t.example/AbC9xY" << "http://t.example/AbC9xY";
    QTest::newRow("www gets http") << "www.Example.org/X" << "http://www.example.org/X";
    QTest::newRow("capital WWW") << "WWW.Example.org/Doc" << "http://www.example.org/Doc";
    QTest::newRow("carriage return of a CRLF text") << "http://example.com\r" << "http://example.com";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("file naming http") << "file:///home/http/www" << "";
    QTest::newRow("javascript") << "javascript:alert('http://x')" << "";
    QTest::newRow("smb") << "smb://server/www" << "";
    QTest::newRow("http in the middle of text") << "see http://example.com now" << "";
    QTest::newRow("www in the middle of text") << "visit www.example.com" << "";
    QTest::newRow("http without a host") << "http:" << "";
    QTest::newRow("scheme that starts with http") << "httpx://example.com" << "";
    QTest::newRow("plain text") << "ABC" << "";
    QTest::newRow("empty") << "" << "";
}

void TestVideoScanWidget::lineIsALinkOnlyForTheWeb()
{
    QFETCH(QString, line);
    QFETCH(QString, link);
    QCOMPARE(scanLinkOf(line).toString(), link);
}

void TestVideoScanWidget::linksOfAText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("no link") << "ABC" << QStringList();
    QTest::newRow("two links, in line order") << "https://b.example/2\nhttp://a.example/1"
                                              << QStringList{"https://b.example/2", "http://a.example/1"};
    QTest::newRow("empty lines and other schemes open nothing")
        << "\n\nWWW.Example.org\n\nfile:///x\n" << QStringList{"http://www.example.org"};
}

void TestVideoScanWidget::linksOfAText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QStringList got;
    for (const QUrl& url : scanLinks(text))
        got << url.toString();
    QCOMPARE(got, links);
}

void TestVideoScanWidget::receiveImageWithoutDecoderDoesNothing()
{
    // A scan under way: a result would end it, hiding the overlay.
    VideoScanWidget overlay;
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QVERIFY(overlay.isScanning());
    auto* line = overlay.findChild<QLabel*>("label");
    QVERIFY(line);
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    overlay.receiveImage(picture);
    overlay.receiveResult("text");
    overlay.receiveResult("flag", "text", 3);
    QCoreApplication::processEvents();
    // Neither the picture nor the decoder's result slots end the scan.
    QVERIFY(overlay.isVisible());
    QVERIFY(overlay.isScanning());
    QVERIFY(overlay.scanLineTimer().isActive());
    // The line goes on sweeping: it takes two more places after the slots were called.
    const int lineBefore = line->y();
    QTRY_VERIFY_WITH_TIMEOUT(line->y() != lineBefore, 20000);
    const int lineNext = line->y();
    QTRY_VERIFY_WITH_TIMEOUT(line->y() != lineNext, 20000);
}

QTEST_MAIN(TestVideoScanWidget)
#include "tst_videoscanwidget.moc"
