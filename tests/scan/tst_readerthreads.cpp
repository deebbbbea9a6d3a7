// The two reader threads: the camera library's reader on queued grey frames, and QZXing on
// queued pictures.

#include "camera/ccamwrap.h"
#include "scan/ean13.h"
#include "scan/grayframe.h"
#include "scan/readbarcodethread.h"
#include "scan/zxingthread.h"
#include "scancodes.h"
#include "testsupport.h"

#include <QPointer>
#include <QZXing.h>
#include <QtTest>

#include <atomic>

#include <memory>

using namespace scancodes;
using namespace testsupport;

namespace {

// Receives the threads' signals on the test's thread (a queued call), so their arguments are
// read where they were stored.
class Results : public QObject {
    Q_OBJECT
public:
    // Each entry is one signal: a single text from sendresult, or flag, text and time from
    // receiveResult.
    QList<QStringList> got;
    int size() const { return got.size(); }
    const QStringList& at(int i) const { return got.at(i); }

public slots:
    void text(QString text) { got << QStringList{text}; }
    // The time is kept as a decimal string and read back with toInt.
    void flagged(QString flag, QString text, int time) { got << QStringList{flag, text, QString::number(time)}; }
};

} // namespace

class TestReaderThreads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void readerStoppedBeforeItRunsReturns();
    void readerReadsQueuedFramesInOrder();
    void readerKeepsTheNewestTenFrames();
    void readerWithoutCameraLibraryReadsNothing();
    void threadsDestroyedWhileWaitingOrHoldingWork();

    void zxingStoppedBeforeItRunsReturns();
    void zxingDecoderMasks_data();
    void zxingDecoderMasks();
    void zxingMaskDecidesWhatIsRead();
    void zxingQueueHoldsTenAndDropsNewOnes();
    void zxingEncodesWhatItDecodes();

private:
    // One camera wrapper serves the whole case: initTestCase loads its barcode library once, and
    // the reader tests lend it to their threads with setCamWrap.
    CCamWrap m_cam;
};

void TestReaderThreads::initTestCase()
{
    // init with an empty string must succeed; every reader test that reads codes relies on the
    // library loaded next.
    QVERIFY(m_cam.init(std::string()));
    QVERIFY(m_cam.loadBarcodeLib());
}

void TestReaderThreads::cleanupTestCase()
{
    m_cam.unload();
}

void TestReaderThreads::readerStoppedBeforeItRunsReturns()
{
    ReadBarcodeThread reader;
    // With stop called before start, run must see the stop and return; wait returns false if the
    // thread is still running after 60 s, which fails the test.
    reader.stop();
    reader.start();
    QVERIFY(reader.wait(60000));
}

void TestReaderThreads::readerReadsQueuedFramesInOrder()
{
    ReadBarcodeThread reader;
    reader.setCamWrap(&m_cam);
    Results results;
    connect(&reader, &ReadBarcodeThread::sendresult, &results, &Results::text);
    // The thread starts before frames are queued, so it takes them as they arrive.
    reader.start();

    // An odd width: the frame rows are packed at 3 bytes a pixel.
    const QSize size(401, 301);
    const QByteArray blank = solidCameraFrame(size.width(), size.height(), Qt::white);
    const QByteArray first = cameraFrameFromImage(onWhite(qrCode("first"), size));
    const QByteArray second = cameraFrameFromImage(onWhite(makeEan13Image("1234567890120"), size));
    // The blank frames hold no code and give no result, so exactly two results are expected, in
    // queue order.
    for (const QByteArray* frame : {&blank, &first, &blank, &second})
        reader.addFrame(reinterpret_cast<const uchar*>(frame->constData()), size.width(), size.height());

    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 60000);
    QCOMPARE(results.at(0).at(0), QString("first"));
    // The EAN-13 picture was made from a code ending in 0 but carries the computed check digit 8,
    // which is what the reader returns.
    QCOMPARE(results.at(1).at(0), QString("1234567890128"));
    reader.stop();
    QVERIFY(reader.wait(60000));
}

void TestReaderThreads::readerKeepsTheNewestTenFrames()
{
    ReadBarcodeThread reader;
    reader.setCamWrap(&m_cam);
    Results results;
    connect(&reader, &ReadBarcodeThread::sendresult, &results, &Results::text);
    const QSize size(300, 300);
    // All twelve frames are queued before the thread starts, so none is taken early.
    for (int i = 0; i < 12; ++i) {
        const QByteArray frame = cameraFrameFromImage(onWhite(qrCode(QString::number(i), 200), size));
        reader.addFrame(reinterpret_cast<const uchar*>(frame.constData()), size.width(), size.height());
    }
    QCOMPARE(reader.queued(), ReadBarcodeThread::kMaxQueued);

    reader.start();
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 10, 60000);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(results.at(i).at(0), QString::number(i + 2));
    QCOMPARE(reader.queued(), 0);
    reader.stop();
    QVERIFY(reader.wait(60000));
}

void TestReaderThreads::readerWithoutCameraLibraryReadsNothing()
{
    // Frames are still taken from the queue and freed; no text comes out.
    ReadBarcodeThread reader;
    Results results;
    connect(&reader, &ReadBarcodeThread::sendresult, &results, &Results::text);
    const QSize size(300, 300);
    const QByteArray frame = cameraFrameFromImage(onWhite(qrCode("unread", 200), size));
    for (int i = 0; i < 3; ++i)
        reader.addFrame(reinterpret_cast<const uchar*>(frame.constData()), size.width(), size.height());
    // setCamWrap was never called, so the thread runs without the camera library.
    reader.start();
    QTRY_COMPARE_WITH_TIMEOUT(reader.queued(), 0, 60000);
    reader.stop();
    QVERIFY(reader.wait(60000));
    // Handling pending events delivers any result queued before the thread ended, so the zero
    // count that follows is not premature.
    QCoreApplication::processEvents();
    QCOMPARE(results.size(), 0);
}

void TestReaderThreads::threadsDestroyedWhileWaitingOrHoldingWork()
{
    // Destroying a running QThread aborts the program; the destructors stop and wait, and free
    // what is still queued. Each end is counted on its thread, in an atomic: QThread::wait's own
    // wait is unseen by ThreadSanitizer.
    const QSize size(64, 48);
    const QByteArray frame = solidCameraFrame(size.width(), size.height(), Qt::white);
    std::atomic<int> ended{0};
    const auto countEnd = [&ended](QThread* thread) {
        // The direct connection runs the counter on the ending thread itself, where
        // QThread::finished is emitted.
        connect(thread, &QThread::finished, thread, [&ended] { ++ended; }, Qt::DirectConnection);
    };
    const int framesBefore = GrayFrame::alive();
    {
        auto reader = std::make_unique<ReadBarcodeThread>();
        countEnd(reader.get());
        reader->start();
        // Waiting for isRunning makes the reset destroy a thread that has actually started and is
        // idle.
        QTRY_VERIFY(reader->isRunning());
        reader.reset();
        // ended is already 1 when reset returns, so the destructor waited for run to finish.
        QCOMPARE(ended.load(), 1);
    }
    {
        auto reader = std::make_unique<ReadBarcodeThread>();
        for (int i = 0; i < 3; ++i)
            reader->addFrame(reinterpret_cast<const uchar*>(frame.constData()), size.width(), size.height());
        // GrayFrame::alive counts live grey frames: each addFrame makes one, and destroying the
        // reader, which was never started, must free all three.
        QCOMPARE(GrayFrame::alive(), framesBefore + 3);
        reader.reset();
        QCOMPARE(GrayFrame::alive(), framesBefore);
    }
    {
        auto zxing = std::make_unique<ZXingThread>();
        countEnd(zxing.get());
        // The QPointer turns null once the decoder object is deleted, which shows the decoder goes
        // with the thread.
        const QPointer<QZXing> decoder(zxing->decoder());
        zxing->start();
        QTRY_VERIFY(zxing->isRunning());
        zxing.reset();
        QCOMPARE(ended.load(), 2);
        QVERIFY(decoder.isNull());
    }
    {
        auto zxing = std::make_unique<ZXingThread>();
        QImage picture(20, 20, QImage::Format_RGB888);
        picture.fill(Qt::white);
        zxing->append("queued", picture);
        // The queue holds a share of the picture until the thread goes.
        QVERIFY(!picture.isDetached());
        zxing.reset();
        // After destruction the picture shares its data with nothing, so the queued copy was
        // released.
        QVERIFY(picture.isDetached());
    }
}

void TestReaderThreads::zxingStoppedBeforeItRunsReturns()
{
    ZXingThread zxing;
    zxing.stop();
    zxing.start();
    QVERIFY(zxing.wait(60000));
}

void TestReaderThreads::zxingDecoderMasks_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<uint>("mask");
    // Every value from 2 up gives the same mask as 2.
    QTest::newRow("0: QR code only") << 0 << 0x1000u;
    QTest::newRow("1: common codes") << 1 << 0x11BCu;
    QTest::newRow("2: everything") << 2 << 0x7FFFEu;
    QTest::newRow("7: everything") << 7 << 0x7FFFEu;
    QTest::newRow("255: everything") << 255 << 0x7FFFEu;
}

void TestReaderThreads::zxingDecoderMasks()
{
    QFETCH(int, value);
    QFETCH(uint, mask);
    ZXingThread zxing;
    // Before setDecoder, the mask equals the one for value 0.
    QCOMPARE(zxing.decoder()->getEnabledFormats(), 0x1000u);
    zxing.setDecoder(uchar(value));
    QCOMPARE(zxing.decoder()->getEnabledFormats(), mask);
}

void TestReaderThreads::zxingMaskDecidesWhatIsRead()
{
    ZXingThread zxing;
    const QImage ean = onWhite(makeEan13Image("9780306406157"), QSize(445, 250));
    const QImage qr = onWhite(qrCode("qr text"), QSize(300, 300));
    // decodeImage runs on the calling thread without start, so a new mask takes effect at once.
    QCOMPARE(zxing.decodeImage(qr), QString("qr text"));
    // With the default mask the EAN-13 picture reads as empty.
    QCOMPARE(zxing.decodeImage(ean), QString());
    zxing.setDecoder(1);
    QCOMPARE(zxing.decodeImage(ean), QString("9780306406157"));
    QCOMPARE(zxing.decodeImage(qr), QString("qr text"));
}

void TestReaderThreads::zxingQueueHoldsTenAndDropsNewOnes()
{
    ZXingThread zxing;
    Results results;
    connect(&zxing, &ZXingThread::receiveResult, &results, &Results::flagged);
    // Eleven pictures are queued before start; unlike the camera reader, this queue keeps the
    // first ten and refuses the eleventh.
    for (int i = 0; i < 11; ++i)
        zxing.append(QString("flag %1").arg(i), onWhite(qrCode(QString("text %1").arg(i), 200), QSize(260, 260)));
    QCOMPARE(zxing.queued(), ZXingThread::kMaxQueued);

    zxing.start();
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 10, 60000);
    for (int i = 0; i < 10; ++i) {
        // Flags 0 to 9 arrive in order, so "flag 10" was the one dropped.
        QCOMPARE(results.at(i).at(0), QString("flag %1").arg(i));
        QCOMPARE(results.at(i).at(1), QString("text %1").arg(i));
        // The time is only required to be non-negative.
        QVERIFY(results.at(i).at(2).toInt() >= 0);
    }
    // Room again once the thread has taken pictures.
    zxing.append("late", onWhite(qrCode("late text", 200), QSize(260, 260)));
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 11, 60000);
    QCOMPARE(results.at(10).at(0), QString("late"));
    QCOMPARE(results.at(10).at(1), QString("late text"));

    // A picture without a code gives no signal.
    QImage blank(200, 200, QImage::Format_RGB888);
    blank.fill(Qt::white);
    // The blank picture gives no signal, so the twelfth result must come from "after".
    zxing.append("blank", blank);
    zxing.append("after", onWhite(qrCode("after text", 200), QSize(260, 260)));
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 12, 60000);
    QCOMPARE(results.at(11).at(0), QString("after"));
}

void TestReaderThreads::zxingEncodesWhatItDecodes()
{
    ZXingThread zxing;
    // Round trip: the thread's own encoder output, set on white, must decode back to the same
    // text.
    const QImage code = zxing.encodeData("https://example.com/Path", QSize(240, 240));
    QVERIFY(!code.isNull());
    QCOMPARE(zxing.decodeImage(onWhite(code, QSize(300, 300))), QString("https://example.com/Path"));
}

QTEST_MAIN(TestReaderThreads)
#include "tst_readerthreads.moc"
