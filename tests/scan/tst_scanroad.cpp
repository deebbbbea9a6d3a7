// The scan from the tool bar to the message label: frames reach the overlay through the main
// window's frame road, are read by the camera library's reader, and the text ends the scan.

#include "app/mainwindow.h"
#include "pages/panelwidget.h"
#include "pages/timerlabel.h"
#include "scan/ean13.h"
#include "scan/videoscanwidget.h"
#include "scancodes.h"
#include "testsupport.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace scancodes;
using namespace testsupport;

namespace {

// Catches what the program opens, for every scheme a code could name.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Non-web schemes are caught too, so a test that expects nothing opened would see a file,
    // script or share line if the program passed it on.
    const QStringList schemes{"http", "https", "file", "javascript", "smb", "ftp", "mailto"};
    QStringList opened;

    // Registers this object's open slot by name for each scheme, so QDesktopServices hands those
    // URLs to the slot instead of the system; the slot must stay a slot with that name.
    UrlCatcher()
    {
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unsets every scheme registered by the constructor, so a later test starts without a handler.
    ~UrlCatcher() override
    {
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

public slots:
    // Stores QUrl::toString, so the expected lists hold that form, such as a lower-cased host.
    void open(const QUrl& url) { opened << url.toString(); }
};

// Delivers frames from another thread, as the camera library does, and waits for it.
void deliver(const QList<QByteArray>& frames, QSize size)
{
    // The frames and size are captured by reference; they stay valid because the thread is joined
    // before the function returns.
    std::thread camera([&] {
        // Frames are handed to the static camera callback in order, each with its byte count.
        for (const QByteArray& frame : frames)
            MainWindow::videoCallback(reinterpret_cast<unsigned char*>(const_cast<char*>(frame.data())),
                                      size.width(), size.height(), frame.size());
    });
    // Once joined, every frame has been delivered; results that reach the GUI thread through
    // events still need the event loop to run.
    camera.join();
}

// Puts the code on a white picture of the frame's size and turns it into a bottom-up BGR frame, as
// cameraFrameFromImage builds it.
QByteArray codeFrame(const QImage& code, QSize size)
{
    return cameraFrameFromImage(onWhite(code, size));
}

// Grey conversions the overlay has made, counted from its log on the frame thread.
std::atomic<int> g_conversions{0};
// Only messages with the overlay's conversion prefix are counted; every other message is dropped,
// not passed on.
void countConversions(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith(QStringLiteral("转换耗时")))
        ++g_conversions;
}

} // namespace

// Each test gets a new window and a new URL catcher from init, and cleanup removes both.
class TestScanRoad : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scanButtonTogglesTheOverlay();
    void overlayIsCentredOnEveryResize_data();
    void overlayIsCentredOnEveryResize();
    void codeEndsTheScan_data();
    void codeEndsTheScan();
    void frameWithoutCodeKeepsScanning();
    void aCodeOfManyLinksOpensThree();
    void longResultLiesOnScreenWrapped_data();
    void longResultLiesOnScreenWrapped();
    void oneResultPerShowing();
    void frozenOrHiddenReadsNothing();
    void mirrorDoesNotReachTheReader();

    void simulatedCameraShowingACode();
    void simulatedCameraWithoutACode();

private:
    // Made again before every test, so lock, mirror and the scan state do not carry over.
    std::unique_ptr<WindowFixture> m_fixture;
    std::unique_ptr<UrlCatcher> m_urls;

    // The fixture makes the window on first use and waits until it covers its screen.
    MainWindow* window() { return m_fixture->window(); }
    // Returns the window's first VideoScanWidget child, or null if it has none.
    VideoScanWidget* overlay(MainWindow* w) { return w->findChild<VideoScanWidget*>(); }
    // The message label that shows the scan result.
    timerLabel* tip(MainWindow* w) { return w->findChild<timerLabel*>(); }
};

void TestScanRoad::init()
{
    m_fixture.reset(new WindowFixture);
    m_urls.reset(new UrlCatcher);
}

void TestScanRoad::cleanup()
{
    // The window goes first, while the URL handlers are still set, so anything opened as it closes
    // is still caught.
    m_fixture.reset();
    m_urls.reset();
}

void TestScanRoad::scanButtonTogglesTheOverlay()
{
    MainWindow* w = window();
    VideoScanWidget* scan = overlay(w);
    QVERIFY(scan);
    QVERIFY(scan->isHidden());
    // showVideoScanWidget toggles the overlay and returns whether it is now shown: true the first
    // time, false the second.
    QVERIFY(w->showVideoScanWidget());
    QVERIFY(scan->isVisible());
    QVERIFY(scan->isScanning());
    QVERIFY(!w->showVideoScanWidget());
    QVERIFY(scan->isHidden());
    QVERIFY(!scan->isScanning());

    // Found by object name; clicking it goes through the same toggle as the direct calls above.
    auto* button = w->panelWidget()->findChild<QPushButton*>("pushButtonScan");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(scan->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(scan->isHidden());
}

void TestScanRoad::overlayIsCentredOnEveryResize_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QRect>("geometry");
    // The overlay is half the window's size, centred: 1920 × 1080 gives 960 × 540 at (480, 270).
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QRect(480, 270, 960, 540);
    // Halves truncate: 1001 / 2 = 500 and (1001 - 500) / 2 = 250, and 701 / 2 = 350 and (701 -
    // 350) / 2 = 175.
    QTest::newRow("1001x701") << QSize(1001, 701) << QRect(250, 175, 500, 350);
}

void TestScanRoad::overlayIsCentredOnEveryResize()
{
    QFETCH(QSize, windowSize);
    QFETCH(QRect, geometry);
    MainWindow* w = window();
    // Without a window manager the full-screen window takes any size it is given.
    w->resize(windowSize);
    // The resize can take effect later, so the size is polled before the overlay is checked.
    QTRY_COMPARE(w->size(), windowSize);
    QCOMPARE(overlay(w)->geometry(), geometry);
}

void TestScanRoad::codeEndsTheScan_data()
{
    QTest::addColumn<QImage>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("plain text opens nothing") << qrCode("ABC") << "ABC" << QStringList();
    // Only the line that starts with a scheme is opened, with scheme and host in lower case; the
    // second line stays text.
    QTest::newRow("a link line is opened as written, the other line is not")
        << qrCode("HTTPS://Quenrow.Example/Lesson/One\nPage 12 of the book")
        << "HTTPS://Quenrow.Example/Lesson/One\nPage 12 of the book"
        << QStringList{"https://quenrow.example/Lesson/One"};
    QTest::newRow("a short link keeps its case") << qrCode("https://Example.COM/Lesson?id=42")
                                                 << "https://Example.COM/Lesson?id=42"
                                                 << QStringList{"https://example.com/Lesson?id=42"};
    QTest::newRow("two links, first line first")
        << qrCode("http://b.example/2\nhttp://a.example/1") << "http://b.example/2\nhttp://a.example/1"
        << QStringList{"http://b.example/2", "http://a.example/1"};
    // The www line gains http, the empty line is skipped, and neither the file line nor the script
    // line is opened, though the script holds "http".
    QTest::newRow("www, empty lines, files and scripts")
        << qrCode("www.Example.org\n\nfile:///etc/passwd\njavascript:alert('http')")
        << "www.Example.org\n\nfile:///etc/passwd\njavascript:alert('http')"
        << QStringList{"http://www.example.org"};
    // The expected text ends in 8, the check digit of the first twelve digits (odd places 26, even
    // places 22 × 3 = 66, total 92, so 8), not the 0 passed in.
    QTest::newRow("an EAN-13 barcode") << makeEan13Image("1234567890120") << "1234567890128" << QStringList();
}

void TestScanRoad::codeEndsTheScan()
{
    QFETCH(QImage, code);
    QFETCH(QString, text);
    QFETCH(QStringList, opened);
    MainWindow* w = window();
    VideoScanWidget* scan = overlay(w);
    QVERIFY(w->showVideoScanWidget());

    // An odd width: camera rows are packed at 3 bytes a pixel.
    const QSize size(641, 481);
    // A single frame is delivered, so this one frame alone must end the scan.
    deliver({codeFrame(code, size)}, size);
    // Reading takes place off the GUI thread, so the hidden overlay is polled with a long timeout.
    QTRY_VERIFY_WITH_TIMEOUT(scan->isHidden(), 20000);
    QVERIFY(!scan->isScanning());
    QCOMPARE(m_urls->opened, opened);
    QVERIFY(tip(w)->isVisible());
    // The label shows its prefix line and then the text as read, with its line breaks.
    QCOMPARE(tip(w)->text(), QStringLiteral("条码识别结果:\n") + text);
}

void TestScanRoad::frameWithoutCodeKeepsScanning()
{
    MainWindow* w = window();
    VideoScanWidget* scan = overlay(w);
    QVERIFY(w->showVideoScanWidget());
    const QSize size(640, 480);
    // A black square holds no code, like the all-white frame delivered with it.
    QImage square(200, 200, QImage::Format_RGB888);
    square.fill(Qt::black);
    deliver({solidCameraFrame(640, 480, Qt::white), codeFrame(square, size)}, size);
    // Any result of those frames is queued by now: let it arrive.
    QCoreApplication::processEvents();
    // A second pass also handles any events posted while the first pass ran.
    QCoreApplication::processEvents();
    QVERIFY(scan->isVisible());
    QVERIFY(scan->isScanning());
    // No result means no message either.
    QVERIFY(!tip(w)->isVisible());

    // Still reading: a code now ends the scan.
    deliver({codeFrame(qrCode("later"), size)}, size);
    // The same overlay is still reading, with no need to show it again.
    QTRY_VERIFY_WITH_TIMEOUT(scan->isHidden(), 20000);
    QCOMPARE(tip(w)->text(), QStringLiteral("条码识别结果:\nlater"));
}

void TestScanRoad::aCodeOfManyLinksOpensThree()
{
    QStringList lines;
    // Sixty links: three are opened, and the message counts 60 - 3 = 57 left unopened.
    for (int i = 1; i <= 60; ++i)
        lines << QString("http://l.example/%1").arg(i);
    const QString text = lines.join('\n');
    MainWindow* w = window();
    QVERIFY(w->showVideoScanWidget());
    const QSize size(900, 900);
    deliver({codeFrame(qrCode(text, 800), size)}, size);
    QTRY_VERIFY_WITH_TIMEOUT(overlay(w)->isHidden(), 20000);
    // Lets any open posted after the overlay hid arrive, so a fourth link would show in the
    // comparison.
    QCoreApplication::processEvents();
    QCOMPARE(m_urls->opened, (QStringList{"http://l.example/1", "http://l.example/2", "http://l.example/3"}));
    // The message says so before the text, which is cut at its end when it is long.
    QVERIFY2(tip(w)->text().startsWith(QStringLiteral("条码识别结果:\n只打开了前 3 个链接，另有 57 个未打开\n"
                                                      "http://l.example/1\n")),
             qPrintable(tip(w)->text().left(200)));
}

void TestScanRoad::longResultLiesOnScreenWrapped_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    QString code;
    // The 36-character alphabet is repeated until it reaches at least 2105 characters (59 × 36 =
    // 2124), then cut to exactly 2105.
    while (code.size() < 2105)
        code += QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    code.truncate(2105);
    QStringList lines;
    for (int i = 1; i <= 61; ++i)
        lines << QString("Line %1 of the exercise").arg(i);
    const QString many = lines.join('\n');
    // Each window size gets both rows: one long line and many short lines.
    for (const QSize& s : {QSize(1920, 1080), QSize(1280, 720)}) {
        const QString at = QString("%1x%2").arg(s.width()).arg(s.height());
        // 42,000 px of text in one line: wrapped, it fits whole.
        QTest::newRow(qPrintable("2105 characters at " + at)) << s << code << false;
        // Sixty-one lines do not fit the label's height, so the text is expected to end cut.
        QTest::newRow(qPrintable("61 lines at " + at)) << s << many << true;
    }
}

void TestScanRoad::longResultLiesOnScreenWrapped()
{
    QFETCH(QSize, windowSize);
    QFETCH(QString, text);
    QFETCH(bool, cut);
    MainWindow* w = window();
    w->resize(windowSize);
    // The window must have its new size before the scan, so the label is laid out for it.
    QTRY_COMPARE(w->size(), windowSize);
    QVERIFY(w->showVideoScanWidget());
    const QSize size(1200, 1200);
    deliver({codeFrame(qrCode(text, 1100), size)}, size);
    QTRY_VERIFY_WITH_TIMEOUT(overlay(w)->isHidden(), 20000);

    timerLabel* label = tip(w);
    QVERIFY(label->isVisible());
    // On screen, and clear of the tool bar.
    QVERIFY2(w->rect().contains(label->geometry()), qPrintable(QString("label at %1,%2 %3x%4")
                                                                   .arg(label->x()).arg(label->y())
                                                                   .arg(label->width()).arg(label->height())));
    // The label's bottom edge lies above the tool bar's top edge.
    QVERIFY(label->geometry().bottom() < w->panelWidget()->y());
    // Wrapped: every line fits the label's width, and the lines fit its height.
    const QFontMetrics metrics(label->font());
    const QStringList shown = label->text().split('\n');
    for (const QString& line : shown)
        QVERIFY2(metrics.horizontalAdvance(line) <= label->width(), qPrintable(line));
    // The shown lines, times the font's line spacing, fit within the label's height.
    QVERIFY(shown.size() * metrics.lineSpacing() <= label->height());
    // More than five lines shows that the one long line really was wrapped.
    QVERIFY(shown.size() > 5);
    // As much as fits, from the start, and a sign that there is more.
    QString full = QStringLiteral("条码识别结果:\n") + text;
    QString visible = label->text();
    // A cut text ends in the horizontal ellipsis character, and a text that was not cut does not.
    QCOMPARE(visible.endsWith(QChar(0x2026)), cut);
    if (cut)
        visible.chop(1);
    // Wrapping adds line breaks that the text lacks, so both sides drop all line breaks and
    // compare only the characters.
    full.remove('\n');
    visible.remove('\n');
    if (cut)
        QVERIFY(full.startsWith(visible) && visible.size() > 200);
    else
        QCOMPARE(visible, full);
    // The screenshot is named by text length and window width, such as
    // tst_scanroad_long_2105_1920; an empty path would mean it was not written.
    QVERIFY(testsupport::keepScreenshot(w->grab().toImage(), QString("tst_scanroad_long_%1_%2")
                                            .arg(text.size()).arg(windowSize.width())).size() > 0);
}

void TestScanRoad::oneResultPerShowing()
{
    MainWindow* w = window();
    VideoScanWidget* scan = overlay(w);
    const QSize size(400, 400);
    QVERIFY(w->showVideoScanWidget());
    // Both frames come before the GUI thread has handled the first result.
    deliver({codeFrame(qrCode("http://one.example"), size), codeFrame(qrCode("http://two.example"), size)}, size);
    QTRY_VERIFY_WITH_TIMEOUT(scan->isHidden(), 20000);
    QCoreApplication::processEvents();
    // Only the first result counts: the second, queued before the scan ended, opens nothing.
    QCOMPARE(m_urls->opened, QStringList{"http://one.example"});
    // The message shows the first result, not the second.
    QCOMPARE(tip(w)->text(), QStringLiteral("条码识别结果:\nhttp://one.example"));

    // Shown again, it reads again.
    QVERIFY(w->showVideoScanWidget());
    deliver({codeFrame(qrCode("http://two.example"), size)}, size);
    QTRY_VERIFY_WITH_TIMEOUT(scan->isHidden(), 20000);
    // The second code is now opened, after the first.
    QCOMPARE(m_urls->opened, (QStringList{"http://one.example", "http://two.example"}));
}

void TestScanRoad::frozenOrHiddenReadsNothing()
{
    MainWindow* w = window();
    VideoScanWidget* scan = overlay(w);
    const QSize size(400, 400);
    // The same frame is delivered three times: hidden, frozen and then live.
    const QByteArray frame = codeFrame(qrCode("http://frozen.example"), size);

    // Hidden: nothing is read.
    deliver({frame}, size);
    // Any result would be queued by now, so one pass of the event loop is enough to show it.
    QCoreApplication::processEvents();
    QVERIFY(!tip(w)->isVisible());

    // Frozen: nothing is read while the overlay waits.
    QVERIFY(w->showVideoScanWidget());
    // setLock(true) freezes the picture while the overlay stays shown.
    w->setLock(true);
    deliver({frame}, size);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Still shown, since no result ended the scan.
    QVERIFY(scan->isVisible());
    QVERIFY(m_urls->opened.isEmpty());

    // After unfreezing, the same frame is read and ends the scan.
    w->setLock(false);
    deliver({frame}, size);
    QTRY_VERIFY_WITH_TIMEOUT(scan->isHidden(), 20000);
    QCOMPARE(m_urls->opened, QStringList{"http://frozen.example"});
}

void TestScanRoad::mirrorDoesNotReachTheReader()
{
    // A mirrored EAN-13 reads as nothing or as other digits: the reader gets the frame as the
    // camera delivered it.
    MainWindow* w = window();
    // Mirroring is turned on before the scan, so it must not affect what the reader gets.
    w->setMirror(true);
    QVERIFY(w->showVideoScanWidget());
    // Both sides are odd, so the packed rows carry no padding.
    const QSize size(501, 301);
    deliver({codeFrame(makeEan13Image("9780306406157"), size)}, size);
    QTRY_VERIFY_WITH_TIMEOUT(overlay(w)->isHidden(), 20000);
    // The reader gives the digits as printed, which only the unmirrored frame can yield.
    QCOMPARE(tip(w)->text(), QStringLiteral("条码识别结果:\n9780306406157"));
}

// The fixture is dropped, which restores the camera count it set, so this window uses the
// simulated camera.
void TestScanRoad::simulatedCameraShowingACode()
{
    // The whole program on the simulated camera, which shows a picture holding a QR code.
    m_fixture.reset();
    // The folder and the picture are removed when the test ends.
    QTemporaryDir pictures;
    const QString path = pictures.filePath("code.png");
    const QString text = QStringLiteral("HTTP://Quenrow.Example/Scan?Lesson=3\n第三课 Lesson 3");
    QVERIFY(onWhite(qrCode(text, 600), QSize(1920, 1080)).save(path));
    // The variable points at the picture while the window lives, and is restored after it.
    ScopedEnv source("REZERUDUD_SOURCE", path.toLocal8Bit());
    // Settings go to a temporary home, so the user's own settings are neither read nor changed.
    TempHome home;
    // Declared after the environment objects, so it is destroyed before they restore the
    // variables.
    MainWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    VideoScanWidget* scan = overlay(&w);

    QTest::mouseClick(w.panelWidget()->findChild<QPushButton*>("pushButtonScan"), Qt::LeftButton);
    QVERIFY(scan->isVisible());
    // Frames come from the simulated camera at its own pace, hence the longer timeout.
    QTRY_VERIFY_WITH_TIMEOUT(scan->isHidden(), 30000);
    // Only the link line is opened, with scheme and host in lower case and the path and query kept
    // as read.
    QCOMPARE(m_urls->opened, QStringList{"http://quenrow.example/Scan?Lesson=3"});
    QVERIFY(tip(&w)->isVisible());
    QCOMPARE(tip(&w)->text(), QStringLiteral("条码识别结果:\n") + text);
}

void TestScanRoad::simulatedCameraWithoutACode()
{
    // The simulated camera's own test chart holds no code: the overlay keeps reading frame after
    // frame and stays open.
    m_fixture.reset();
    TempHome home;
    MainWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    VideoScanWidget* scan = overlay(&w);
    // The counter is reset before the handler is installed, so only this window's conversions are
    // counted.
    g_conversions = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countConversions);
    QVERIFY(w.showVideoScanWidget());
    // Ten conversions mean at least ten frames were read without ending the scan.
    QTRY_VERIFY_WITH_TIMEOUT(g_conversions.load() >= 10, 60000);
    // Any result queued after the last counted frame arrives before the checks.
    QCoreApplication::processEvents();
    // The previous handler is back before the checks, so a failure is logged as usual.
    qInstallMessageHandler(previous);
    QVERIFY(scan->isVisible());
    QVERIFY(!tip(&w)->isVisible());
    QVERIFY(m_urls->opened.isEmpty());
}

// Creates the application object and runs every test slot in declaration order.
QTEST_MAIN(TestScanRoad)
#include "tst_scanroad.moc"
