// The grey copy of a camera frame that the barcode reader takes.

#include "scan/grayframe.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A frame of exactly width x height x 3 bytes on the heap, so a read past its end is caught
// under ASan. Pixel (x, row) of memory row `row` (0 = first in memory, the picture's bottom).
struct Frame {
    Frame(int w, int h) : width(w), height(h), bytes(new unsigned char[size_t(w) * h * 3]) {}
    void set(int x, int row, int b, int g, int r)
    {
        unsigned char* p = bytes.get() + (size_t(row) * width + x) * 3;
        p[0] = uchar(b);
        p[1] = uchar(g);
        p[2] = uchar(r);
    }
    int width, height;
    std::unique_ptr<unsigned char[]> bytes;
};

} // namespace

class TestGrayFrame : public QObject {
    Q_OBJECT

private slots:
    void emptyUntilFilled();
    void greyOfOnePixel_data();
    void greyOfOnePixel();
    void rowsAreTurnedUprightAndPacked_data();
    void rowsAreTurnedUprightAndPacked();
    void secondFillChangesNothing();
    void emptyFrameIsIgnored();
};

void TestGrayFrame::emptyUntilFilled()
{
    GrayFrame grey;
    QVERIFY(!grey.data());
    QCOMPARE(grey.width(), 0);
    QCOMPARE(grey.height(), 0);

    Frame frame(640, 480);
    std::fill_n(frame.bytes.get(), 640 * 480 * 3, 0);
    grey.fromBgr(frame.bytes.get(), 640, 480);
    QVERIFY(grey.data());
    QCOMPARE(grey.width(), 640);
    QCOMPARE(grey.height(), 480);
}

void TestGrayFrame::greyOfOnePixel_data()
{
    QTest::addColumn<int>("blue");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("grey");
    // 0.114 x 255 = 29.07, truncated.
    QTest::newRow("pure blue") << 255 << 0 << 0 << 29;
    QTest::newRow("pure red") << 0 << 0 << 255 << 76;
    QTest::newRow("pure green") << 0 << 255 << 0 << 149;
    QTest::newRow("black") << 0 << 0 << 0 << 0;
    QTest::newRow("mixed") << 10 << 200 << 100 << 148; // 29.9 + 117.4 + 1.14 = 148.44
}

void TestGrayFrame::greyOfOnePixel()
{
    QFETCH(int, blue);
    QFETCH(int, green);
    QFETCH(int, red);
    QFETCH(int, grey);
    Frame frame(1, 1);
    frame.set(0, 0, blue, green, red);
    GrayFrame g;
    g.fromBgr(frame.bytes.get(), 1, 1);
    QCOMPARE(int(g.data()[0]), grey);
}

void TestGrayFrame::rowsAreTurnedUprightAndPacked_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Widths whose rows (3 bytes a pixel) are not a multiple of 4 bytes: rows are packed.
    QTest::newRow("2x2") << 2 << 2;
    QTest::newRow("5x3") << 5 << 3;
    QTest::newRow("1x7") << 1 << 7;
    QTest::newRow("7x1") << 7 << 1;
    QTest::newRow("4x4") << 4 << 4;
    QTest::newRow("641x479") << 641 << 479;
}

void TestGrayFrame::rowsAreTurnedUprightAndPacked()
{
    QFETCH(int, width);
    QFETCH(int, height);
    // Every pixel gets its own blue value from its place, so a wrong row or stride shows.
    Frame frame(width, height);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            frame.set(x, row, (row * 31 + x * 7) % 256, 0, 0);
    GrayFrame grey;
    grey.fromBgr(frame.bytes.get(), width, height);
    QCOMPARE(grey.width(), width);
    QCOMPARE(grey.height(), height);
    for (int r = 0; r < height; ++r) {
        const int memoryRow = height - 1 - r;
        for (int x = 0; x < width; ++x) {
            const int expected = grayOf(uchar((memoryRow * 31 + x * 7) % 256), 0, 0);
            if (grey.data()[r * width + x] != expected)
                QFAIL(qPrintable(QString("grey (%1, %2) is %3, expected %4")
                                     .arg(x).arg(r).arg(grey.data()[r * width + x]).arg(expected)));
        }
    }
    if (width == 2 && height == 2) {
        // The first pixel of the second row in memory (byte 6) is the grey frame's first byte;
        // the pixel at byte 0 is its third.
        QCOMPARE(int(grey.data()[0]), int(grayOf(frame.bytes[6], 0, 0)));
        QCOMPARE(int(grey.data()[2]), int(grayOf(frame.bytes[0], 0, 0)));
    }
}

void TestGrayFrame::secondFillChangesNothing()
{
    Frame red(3, 2);
    for (int i = 0; i < 6; ++i)
        red.set(i % 3, i / 3, 0, 0, 255);
    Frame green(5, 5);
    for (int i = 0; i < 25; ++i)
        green.set(i % 5, i / 5, 0, 255, 0);

    GrayFrame grey;
    grey.fromBgr(red.bytes.get(), 3, 2);
    const unsigned char* buffer = grey.data();
    grey.fromBgr(green.bytes.get(), 5, 5);
    QCOMPARE(grey.data(), buffer);
    QCOMPARE(grey.width(), 3);
    QCOMPARE(grey.height(), 2);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(int(grey.data()[i]), 76);
}

void TestGrayFrame::emptyFrameIsIgnored()
{
    GrayFrame grey;
    grey.fromBgr(nullptr, 10, 10);
    QVERIFY(!grey.data());
    unsigned char pixel[3] = {1, 2, 3};
    grey.fromBgr(pixel, 0, 1);
    grey.fromBgr(pixel, 1, -1);
    QVERIFY(!grey.data());
    QCOMPARE(grey.width(), 0);
    // Still fillable afterwards.
    grey.fromBgr(pixel, 1, 1);
    QVERIFY(grey.data());
}

QTEST_APPLESS_MAIN(TestGrayFrame)
#include "tst_grayframe.moc"
