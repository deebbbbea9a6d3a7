// The camera-frame converter: its byte values, its row and plane layout, and the vector paths
// against the plain one.
#include "views/rgbconvert.h"
#include "views/yuvconvert.h"

#include <QImage>
#include <QTransform>
#include <QtTest>

#include <random>
#include <vector>

using yuvconvert::Isa;

namespace {

// A packed frame, memory rows in order, each pixel given by its three bytes in memory order.
std::vector<quint8> solid(int w, int h, int b0, int b1, int b2)
{
    // One pixel is three bytes, so a w by h frame takes w * h * 3 bytes with no row padding; a 2 x
    // 2 frame is 12 bytes.
    std::vector<quint8> f(size_t(w) * h * 3);
    // Each step of three fills one whole pixel. The size is a multiple of three, so i + 2 never
    // runs past the end.
    for (size_t i = 0; i < f.size(); i += 3) {
        f[i] = quint8(b0);
        f[i + 1] = quint8(b1);
        f[i + 2] = quint8(b2);
    }
    return f;
}

// Addresses a pixel by its row in memory, not by its row in the picture. The converters treat
// memory row 0 as the bottom of the output.
void setPixel(std::vector<quint8>& f, int w, int memoryRow, int col, int b0, int b1, int b2)
{
    // Rows are w pixels apart with no padding. Row 2, column 1 of a 3-wide frame starts at (2 * 3
    // + 1) * 3 = 21.
    const size_t i = (size_t(memoryRow) * w + col) * 3;
    f[i] = quint8(b0);
    f[i + 1] = quint8(b1);
    f[i + 2] = quint8(b2);
}

// Output with guard bytes after the frame's bytes, so a write past the end shows.
constexpr int kGuard = 64;
// Any byte value does the job as long as it matches what guardIntact looks for. The converters
// overwriting it with this same value would hide a stray write.
constexpr quint8 kGuardByte = 0xA5;

// Sized from yuvconvert::frameBytes, so it fits the planar output only. The RGB tests build their
// own buffers from rgbconvert::frameBytes with the same guard tail.
std::vector<quint8> output(int w, int h)
{
    return std::vector<quint8>(size_t(yuvconvert::frameBytes(w, h)) + kGuard, kGuardByte);
}

// Only the tail is checked. A write before the buffer, or a wrong byte inside the frame, is left
// to the value checks.
bool guardIntact(const std::vector<quint8>& out)
{
    // out.size() is at least kGuard for every buffer made here, so the start index cannot wrap.
    for (size_t i = out.size() - kGuard; i < out.size(); ++i)
        if (out[i] != kGuardByte)
            return false;
    return true;
}

// Lists only the paths this processor can run, in the order Scalar, SSE4.1, AVX2. The tests loop
// over it, so on a machine without vector support they check the scalar path alone.
QList<Isa> availableIsas()
{
    QList<Isa> isas;
    // A path is kept only when yuvconvert::supported says so. Scalar is not assumed to be present.
    for (Isa isa : {Isa::Scalar, Isa::Sse41, Isa::Avx2})
        if (yuvconvert::supported(isa))
            isas << isa;
    return isas;
}

} // namespace

// Qt Test runs each private slot as a test function. A slot ending in _data supplies the rows for
// the slot of the same name without it.
class TestYuvConvert : public QObject {
    Q_OBJECT

private slots:
    void solidFrameGivesStatedBytes_data();
    void solidFrameGivesStatedBytes();
    void firstMemoryRowBecomesLastOutputRow();
    void chromaComesFromOddAndEvenRowsAndEvenColumns();
    void oddSizesHaveChromaEverywhere_data();
    void oddSizesHaveChromaEverywhere();
    void lastRowOfOddHeightFeedsBothPlanes();
    void vectorPathsMatchScalar_data();
    void vectorPathsMatchScalar();

    // The raster path's converter: camera bytes straight to RGB32.
    void rgbKeepsColoursAndTurnsRowsUpright_data();
    void rgbKeepsColoursAndTurnsRowsUpright();
    void rgbVectorPathsMatchScalar_data();
    void rgbVectorPathsMatchScalar();
    void rgbTurnedIsTheTurnedPicture_data();
    void rgbTurnedIsTheTurnedPicture();
    void rgbHalfIsTheMeanOfEachBlock_data();
    void rgbHalfIsTheMeanOfEachBlock();
    void rgbScaledIsTheBilinearSample_data();
    void rgbScaledIsTheBilinearSample();
};

// Each row is a solid camera colour with the bytes expected in every Y, first-plane and
// second-plane position. In grey mode both chroma planes are 128.
void TestYuvConvert::solidFrameGivesStatedBytes_data()
{
    QTest::addColumn<int>("b0");
    QTest::addColumn<int>("b1");
    QTest::addColumn<int>("b2");
    QTest::addColumn<bool>("gray");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");

    // BT.601 with the weights on the colours of the camera's byte order (blue, green, red).
    QTest::newRow("byte2 full (camera red)") << 0 << 0 << 255 << false << 82 << 90 << 240;
    // In grey mode the three bytes are averaged first: (0 + 0 + 255) / 3 = 85, and (220 * 85 +
    // 128) >> 8 = 73, plus 16 gives 89.
    QTest::newRow("byte2 full, grey") << 0 << 0 << 255 << true << 89 << 128 << 128;
    // Byte 0 carries the blue weight: (25 * 255 + 128) >> 8 = 25, plus 16 gives 41. Cb is (112 *
    // 255 + 128) >> 8 = 112, plus 128 gives 240.
    QTest::newRow("byte0 full (camera blue)") << 255 << 0 << 0 << false << 41 << 240 << 110;
    // Negative sums: the shift rounds towards minus infinity (-23842 >> 8 is -94, not -93).
    QTest::newRow("byte1 full (camera green)") << 0 << 255 << 0 << false << 144 << 54 << 34;
    // The sums add: Cb is (74 * 255 + 128) >> 8 = 74, plus 128 gives 202. Cr is (94 * 255 + 128)
    // >> 8 = 94, plus 128 gives 222.
    QTest::newRow("magenta") << 255 << 0 << 255 << false << 107 << 202 << 222;
    QTest::newRow("black") << 0 << 0 << 0 << false << 16 << 128 << 128;
    QTest::newRow("white") << 255 << 255 << 255 << false << 235 << 128 << 128;
    // (1 + 2 + 2) / 3 is 1, giving (220 + 128) >> 8 = 1 and Y 17. A rounded mean of 2 would give
    // 18, so this row tells the two apart.
    QTest::newRow("grey mode truncates the mean") << 1 << 2 << 2 << true << 17 << 128 << 128;
}

// Every path in availableIsas must give the same bytes at both sizes. The guard tail must stay
// untouched after each run.
void TestYuvConvert::solidFrameGivesStatedBytes()
{
    QFETCH(int, b0);
    QFETCH(int, b1);
    QFETCH(int, b2);
    QFETCH(bool, gray);
    QFETCH(int, y);
    QFETCH(int, first);
    QFETCH(int, second);

    // 64 x 4 so that the vector paths run too, besides the 2 x 2 frame.
    for (QSize size : {QSize(2, 2), QSize(64, 4)}) {
        const int w = size.width(), h = size.height();
        const std::vector<quint8> frame = solid(w, h, b0, b1, b2);
        for (Isa isa : availableIsas()) {
            std::vector<quint8> out = output(w, h);
            // Each run gets a fresh output buffer, so bytes a path fails to write still hold the
            // guard value and fail the checks.
            yuvconvert::convertWith(isa, frame.data(), w, h, gray, out.data());
            const QByteArray where = QByteArray(yuvconvert::name(isa)) + " " + QByteArray::number(w);
            // The Y plane is the first w * h bytes of the output, one byte per pixel.
            for (int i = 0; i < w * h; ++i)
                QVERIFY2(out[size_t(i)] == y, where);
            // Both chroma planes are reached through the library's own offsets. This test checks
            // their contents, not their placement; oddSizesHaveChromaEverywhere checks the layout.
            const quint8* u = out.data() + yuvconvert::offsetU(w, h);
            const quint8* v = out.data() + yuvconvert::offsetV(w, h);
            for (int i = 0; i < yuvconvert::chromaBytes(w, h); ++i) {
                QVERIFY2(u[i] == first, where + " first " + QByteArray::number(u[i]));
                QVERIFY2(v[i] == second, where + " second " + QByteArray::number(v[i]));
            }
            // A frame with no odd dimensions must not write past frameBytes either.
            QVERIFY(guardIntact(out));
        }
    }
}

// A 4 x 3 black frame whose memory row 0 is red. Only output row 2 may carry red's Y of 82; rows 0
// and 1 stay black at 16.
void TestYuvConvert::firstMemoryRowBecomesLastOutputRow()
{
    const int w = 4, h = 3;
    std::vector<quint8> frame = solid(w, h, 0, 0, 0);
    // Row 0 in memory, every column, bytes (0, 0, 255): the camera's red.
    for (int c = 0; c < w; ++c)
        setPixel(frame, w, 0, c, 0, 0, 255);
    std::vector<quint8> out = output(w, h);
    // Runs through the library's default path rather than a chosen one, so it checks whatever
    // convert dispatches to.
    yuvconvert::convert(frame.data(), w, h, false, out.data());
    // Output row r is r * w bytes into the Y plane, with no padding.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            QCOMPARE(int(out[size_t(r * w + c)]), r == h - 1 ? 82 : 16);
}

void TestYuvConvert::chromaComesFromOddAndEvenRowsAndEvenColumns()
{
    // Memory row 0 is output row 1 (odd: first plane), memory row 1 is output row 0 (even:
    // second plane). Odd columns are white and must not count: no averaging.
    const int w = 2, h = 2;
    // The frame starts all white, so any wrongly averaged odd column would move the chroma away
    // from the pure colour.
    std::vector<quint8> frame = solid(w, h, 255, 255, 255);
    // Memory row 0, column 0 is red. Memory row 1, column 0 is set to blue on the next line.
    setPixel(frame, w, 0, 0, 0, 0, 255);
    setPixel(frame, w, 1, 0, 255, 0, 0);
    std::vector<quint8> out = output(w, h);
    yuvconvert::convert(frame.data(), w, h, false, out.data());
    QCOMPARE(int(out[0]), 41);  // output row 0, column 0: memory row 1, blue
    QCOMPARE(int(out[1]), 235); // white
    QCOMPARE(int(out[2]), 82);  // output row 1, column 0: memory row 0, red
    // The first plane takes Cb from the odd output row only, so red's 90 stands alone. An average
    // with blue or white would differ.
    QCOMPARE(int(out[size_t(yuvconvert::offsetU(w, h))]), 90);  // Cb of red
    QCOMPARE(int(out[size_t(yuvconvert::offsetV(w, h))]), 110); // Cr of blue
}

// The expected byte count for each size is Y plus two chroma planes, each rounded up to (w + 1) /
// 2 by (h + 1) / 2. For 35 x 17 that is 18 by 9.
void TestYuvConvert::oddSizesHaveChromaEverywhere_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bytes");
    // A single pixel still gets one byte in each chroma plane: 1 + 1 + 1 = 3.
    QTest::newRow("1x1") << 1 << 1 << 3;
    QTest::newRow("1x2") << 1 << 2 << 4;
    QTest::newRow("2x1") << 2 << 1 << 4;
    // 3 x 3 rounds up to 2 x 2 chroma: 9 + 2 * 4 = 17 bytes.
    QTest::newRow("3x3") << 3 << 3 << 9 + 2 * 4;
    QTest::newRow("1x1080") << 1 << 1080 << 1080 + 2 * 540;
    QTest::newRow("1080x1") << 1080 << 1 << 1080 + 2 * 540;
    QTest::newRow("35x17") << 35 << 17 << 35 * 17 + 2 * 18 * 9;
    QTest::newRow("1921x1081") << 1921 << 1081 << 1921 * 1081 + 2 * 961 * 541;
}

void TestYuvConvert::oddSizesHaveChromaEverywhere()
{
    // Chroma planes are rounded up, and every byte of them is written: a frame one pixel wide
    // or high has colour, and nothing of a fresh buffer is left for the upload to read.
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bytes);
    // frameBytes must equal the Y plane plus both rounded-up chroma planes, with no padding.
    QCOMPARE(yuvconvert::frameBytes(width, height), qsizetype(bytes));
    // The first plane spans exactly chromaStride by chromaRows bytes, so the second plane starts
    // right where the first ends.
    QCOMPARE(yuvconvert::offsetV(width, height) - yuvconvert::offsetU(width, height),
             qsizetype(yuvconvert::chromaStride(width)) * yuvconvert::chromaRows(height));
    // Magenta (255, 0, 255) gives chroma 202 and 222. Neither equals the guard byte, so an
    // unwritten chroma byte shows.
    const std::vector<quint8> frame = solid(width, height, 255, 0, 255);
    for (Isa isa : availableIsas()) {
        std::vector<quint8> out = output(width, height);
        yuvconvert::convertWith(isa, frame.data(), width, height, false, out.data());
        const QByteArray where = yuvconvert::name(isa);
        const quint8* u = out.data() + yuvconvert::offsetU(width, height);
        const quint8* v = out.data() + yuvconvert::offsetV(width, height);
        for (qsizetype i = 0; i < yuvconvert::chromaBytes(width, height); ++i) {
            // The index of the first bad byte is reported, which shows which edge column or row
            // went unwritten.
            QVERIFY2(u[i] == 202, where + " first at " + QByteArray::number(i));
            QVERIFY2(v[i] == 222, where + " second at " + QByteArray::number(i));
        }
        QVERIFY(guardIntact(out));
    }
}

void TestYuvConvert::lastRowOfOddHeightFeedsBothPlanes()
{
    // 3 columns by 3 rows: output row 1 (odd) feeds the first plane's row 0, output row 0 and 2
    // (even) the second plane's rows 0 and 1; row 2 has no odd row below it, so it gives the
    // first plane's row 1 as well. Column 2 is even and has a slot of its own.
    const int w = 3, h = 3;
    // Each memory row gets a different colour, so each chroma byte shows which output row it came
    // from.
    std::vector<quint8> frame = solid(w, h, 0, 0, 0);
    for (int c = 0; c < w; ++c) {
        setPixel(frame, w, 2, c, 255, 0, 0); // output row 0: blue
        setPixel(frame, w, 1, c, 0, 255, 0); // output row 1: green
        setPixel(frame, w, 0, c, 0, 0, 255); // output row 2: red
    }
    for (Isa isa : availableIsas()) {
        std::vector<quint8> out = output(w, h);
        yuvconvert::convertWith(isa, frame.data(), w, h, false, out.data());
        const quint8* u = out.data() + yuvconvert::offsetU(w, h);
        const quint8* v = out.data() + yuvconvert::offsetV(w, h);
        // With w = 3 each plane is 2 by 2, so four bytes cover the whole of each plane.
        const std::vector<int> first(u, u + 4), second(v, v + 4);
        QCOMPARE(first, (std::vector<int>{54, 54, 90, 90}));
        QCOMPARE(second, (std::vector<int>{110, 110, 240, 240}));
        // Output row 2, column 2 is 2 * 3 + 2 = 8 into the Y plane. Red gives 82 whichever pass
        // wrote it last.
        QCOMPARE(int(out[8]), 82); // the last row's Y, written by both passes
        QVERIFY(guardIntact(out));
    }
}

// Sizes sit on either side of the 16- and 32-pixel vector widths, plus one-pixel strips and common
// screen sizes, so tails and odd edges are covered. Three other tests reuse this table.
void TestYuvConvert::vectorPathsMatchScalar_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Each size becomes a row named like "31x5".
    const QList<QSize> sizes = {{1, 1}, {1, 17}, {17, 1}, {2, 2}, {3, 3}, {15, 7}, {16, 2}, {31, 5}, {32, 2},
                                {33, 3}, {34, 4}, {35, 5}, {63, 9}, {64, 64}, {65, 33}, {66, 2}, {95, 17},
                                {97, 11}, {640, 480}, {1366, 768}, {1920, 1080}, {1921, 1081}};
    for (const QSize& s : sizes)
        QTest::addRow("%dx%d", s.width(), s.height()) << s.width() << s.height();
}

// Compares the whole output of each vector path with the scalar one, byte for byte, guard tail
// included.
void TestYuvConvert::vectorPathsMatchScalar()
{
    QFETCH(int, width);
    QFETCH(int, height);
    const QList<Isa> isas = availableIsas();
    // With fewer than two available paths there is nothing to compare with.
    if (isas.size() < 2)
        QSKIP("this processor has no vector path");

    // The seed depends only on the size, so a failing row repeats the same frame on every run.
    std::mt19937 rng(uint(width * 7919 + height));
    std::vector<quint8> frame(size_t(width) * height * 3);
    for (auto& b : frame)
        b = quint8(rng());
    // Extremes as well, where the sums come closest to the 16-bit limits.
    for (size_t i = 0; i + 2 < frame.size() && i < 96 * 3; i += 3) {
        // The first 96 pixels cycle through four patterns: k = 0 gives (0, 0, 255), 1 gives (255,
        // 0, 255), 2 gives (0, 255, 255) and 3 gives (255, 255, 0). On small frames i + 2 <
        // frame.size() stops the loop early.
        const int k = int(i / 3) % 4;
        // Bit 0 of k sets byte 0, and bit 1 sets byte 1.
        frame[i] = k & 1 ? 255 : 0;
        frame[i + 1] = k & 2 ? 255 : 0;
        frame[i + 2] = k == 3 ? 0 : 255;
    }

    // Grey and colour take different arithmetic, so both are compared.
    for (bool gray : {false, true}) {
        std::vector<quint8> expected = output(width, height);
        yuvconvert::convertWith(Isa::Scalar, frame.data(), width, height, gray, expected.data());
        QVERIFY(guardIntact(expected));
        for (Isa isa : isas) {
            if (isa == Isa::Scalar)
                continue;
            std::vector<quint8> got = output(width, height);
            yuvconvert::convertWith(isa, frame.data(), width, height, gray, got.data());
            QVERIFY(guardIntact(got));
            // Both buffers come from output(width, height), so they are the same size and equal
            // comparison covers the guard tail too.
            if (got != expected) {
                size_t i = 0;
                // The buffers are known to differ, so this scan stops at the first byte that
                // differs before it reaches the end.
                while (got[i] == expected[i])
                    ++i;
                QFAIL(qPrintable(QString("%1 %2: byte %3 is %4, scalar gives %5")
                                     .arg(yuvconvert::name(isa))
                                     .arg(gray ? "grey" : "colour")
                                     .arg(i)
                                     .arg(got[i])
                                     .arg(expected[i])));
            }
        }
    }
}


// ---------------------------------------------------------------------------------------------
// RGB32

void TestYuvConvert::rgbKeepsColoursAndTurnsRowsUpright_data()
{
    // top is the expected colour of image row 0, and bottom that of every other row. The values
    // are QRgb, so red is its own channel whatever the byte order.
    QTest::addColumn<bool>("gray");
    QTest::addColumn<QRgb>("top");
    QTest::addColumn<QRgb>("bottom");
    // Top row (last in memory) camera red (0, 0, 255), the others camera blue (255, 0, 0).
    QTest::newRow("colour") << false << qRgb(255, 0, 0) << qRgb(0, 0, 255);
    // (0 + 0 + 255) / 3 and (255 + 0 + 0) / 3 are both 85, so grey mode makes the two rows the
    // same.
    QTest::newRow("grey: the truncated mean") << true << qRgb(85, 85, 85) << qRgb(85, 85, 85);
}

// Widths 1, 5, 64 and 67 cover sizes below, at and past the vector widths, with odd tails.
void TestYuvConvert::rgbKeepsColoursAndTurnsRowsUpright()
{
    QFETCH(bool, gray);
    QFETCH(QRgb, top);
    QFETCH(QRgb, bottom);
    for (QSize size : {QSize(1, 2), QSize(5, 3), QSize(64, 4), QSize(67, 5)}) {
        const int w = size.width(), h = size.height();
        // Every row starts as camera blue, and the loop below turns the last memory row red. After
        // the flip, only output row 0 is red.
        std::vector<quint8> frame = solid(w, h, 255, 0, 0);
        for (int c = 0; c < w; ++c)
            setPixel(frame, w, h - 1, c, 0, 0, 255);
        for (Isa isa : availableIsas()) {
            // RGB32 output is four bytes per pixel, followed by the same guard tail.
            std::vector<quint8> out(size_t(rgbconvert::frameBytes(w, h)) + kGuard, kGuardByte);
            rgbconvert::convertWith(isa, frame.data(), w, h, gray, out.data());
            // Wraps the buffer with a stride of w * 4, which means the converter's rows must be
            // packed without padding.
            const QImage image(out.data(), w, h, w * 4, QImage::Format_RGB32);
            const QByteArray where = QByteArray(yuvconvert::name(isa)) + " " + QByteArray::number(w);
            for (int x = 0; x < w; ++x) {
                QVERIFY2(image.pixel(x, 0) == top, where);
                for (int y = 1; y < h; ++y)
                    QVERIFY2(image.pixel(x, y) == bottom, where);
            }
            QVERIFY2(guardIntact(out), where);
        }
    }
}

// Reuses the sizes of the planar comparison.
void TestYuvConvert::rgbVectorPathsMatchScalar_data()
{
    // Calling the other _data slot adds its columns and rows to this test's table.
    vectorPathsMatchScalar_data();
}

void TestYuvConvert::rgbVectorPathsMatchScalar()
{
    QFETCH(int, width);
    QFETCH(int, height);
    // The same seeding as the planar comparison, so the same size gets the same bytes.
    std::mt19937 random(quint32(width * 7919 + height));
    // The source ends exactly with the frame: a vector load past its end shows under ASan.
    std::vector<quint8> frame(size_t(width) * height * 3);
    for (quint8& b : frame)
        b = quint8(random());
    for (bool gray : {false, true}) {
        std::vector<quint8> expected(size_t(rgbconvert::frameBytes(width, height)) + kGuard, kGuardByte);
        rgbconvert::convertWith(Isa::Scalar, frame.data(), width, height, gray, expected.data());
        for (Isa isa : availableIsas()) {
            std::vector<quint8> out(expected.size(), kGuardByte);
            rgbconvert::convertWith(isa, frame.data(), width, height, gray, out.data());
            // Both buffers start all guard bytes, so equality also means each path wrote the same
            // bytes past the frame. The Scalar entry compares the scalar path with itself.
            QVERIFY2(out == expected, yuvconvert::name(isa));
        }
    }
}
// The turned output is checked on the same sizes as the vector comparison.
void TestYuvConvert::rgbTurnedIsTheTurnedPicture_data()
{
    vectorPathsMatchScalar_data();
}

void TestYuvConvert::rgbTurnedIsTheTurnedPicture()
{
    QFETCH(int, width);
    QFETCH(int, height);
    std::mt19937 random(quint32(width * 31 + height));
    // The source ends exactly with the frame: a load past its end shows under ASan.
    std::vector<quint8> frame(size_t(width) * height * 3);
    for (quint8& b : frame)
        b = quint8(random());
    for (bool gray : {false, true}) {
        // A QImage of RGB32 has a stride of width * 4. The scalar converter can therefore write
        // straight into bits() as one packed frame.
        QImage upright(width, height, QImage::Format_RGB32);
        rgbconvert::convertWith(Isa::Scalar, frame.data(), width, height, gray, upright.bits());
        for (int turn = 1; turn < 4; ++turn) {
            // Turns 1 to 3 are the quarter turns that QImage::transformed makes for 90, 180 and
            // 270 degrees. convertTurned must match them pixel for pixel.
            const QImage expected = upright.transformed(QTransform().rotate(90 * turn));
            std::vector<quint8> out(size_t(rgbconvert::frameBytes(width, height)) + kGuard, kGuardByte);
            // A quarter turn swaps width and height but keeps the pixel count, so
            // frameBytes(width, height) fits every turn.
            rgbconvert::convertTurned(frame.data(), width, height, gray, turn, out.data());
            // The expected image gives the turned width and height. The buffer is read with the
            // stride of the turned width.
            const QImage turned(out.data(), expected.width(), expected.height(), expected.width() * 4,
                                QImage::Format_RGB32);
            QVERIFY2(turned == expected, qPrintable(QString("turn %1, grey %2").arg(turn).arg(gray)));
            QVERIFY(guardIntact(out));
        }
    }
}

// Every size is even in both directions, so each output pixel has a full 2 by 2 block.
void TestYuvConvert::rgbHalfIsTheMeanOfEachBlock_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Widths and heights around the vector steps and the four-row strips of the turned path.
    for (const QSize& s : QList<QSize>{{2, 2}, {4, 2}, {10, 6}, {16, 4}, {18, 2}, {34, 6}, {66, 14}, {20, 18},
                                      {3840, 2160}})
        QTest::addRow("%dx%d", s.width(), s.height()) << s.width() << s.height();
}

// Within one of the exact mean (the vector path averages pairs of pairs), turned as the full-size
// conversion turns.
void TestYuvConvert::rgbHalfIsTheMeanOfEachBlock()
{
    QFETCH(int, width);
    QFETCH(int, height);
    // Seeded only from the size, so a failure repeats.
    std::mt19937 random(quint32(width + height));
    std::vector<quint8> frame(size_t(width) * height * 3);
    for (quint8& b : frame)
        b = quint8(random());
    // Integer halves: an odd last column or row would have no block, and the reference skips it.
    const int hw = width / 2, hh = height / 2;
    for (bool gray : {false, true}) {
        QImage mean(hw, hh, QImage::Format_RGB32);
        for (int y = 0; y < hh; ++y) {
            for (int x = 0; x < hw; ++x) {
                // Sums one channel per camera byte over the block.
                int m[3] = {0, 0, 0};
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        for (int k = 0; k < 3; ++k)
                            m[k] += frame[(size_t(height - 1 - (2 * y + dy)) * width + 2 * x + dx) * 3 + k];
                // Rounds the block sum to nearest: a sum of 6 gives (6 + 2) / 4 = 2.
                for (int& v : m)
                    v = (v + 2) / 4;
                // Grey averages the three rounded channel means, truncating, like the full-size
                // grey path.
                if (gray)
                    m[0] = m[1] = m[2] = (m[0] + m[1] + m[2]) / 3;
                // Byte 0 is blue and byte 2 red, so they go into qRgb in reverse order.
                mean.setPixel(x, y, qRgb(m[2], m[1], m[0]));
            }
        }
        // Turn 0 is included here, so the upright half-size output is checked as well.
        for (int turn = 0; turn < 4; ++turn) {
            const QImage expected = mean.transformed(QTransform().rotate(90 * turn));
            // The half-size output is hw * hh pixels of four bytes for every turn.
            std::vector<quint8> out(size_t(hw) * hh * 4 + kGuard, kGuardByte);
            rgbconvert::convertHalf(frame.data(), width, height, gray, turn, out.data());
            QVERIFY(guardIntact(out));
            const QImage half(out.data(), expected.width(), expected.height(), expected.width() * 4,
                              QImage::Format_RGB32);
            for (int y = 0; y < half.height(); ++y) {
                for (int x = 0; x < half.width(); ++x) {
                    const QRgb got = half.pixel(x, y), want = expected.pixel(x, y);
                    // The largest channel difference must be at most one, and alpha must be
                    // opaque.
                    const int diff = qMax(qMax(qAbs(qBlue(got) - qBlue(want)), qAbs(qGreen(got) - qGreen(want))),
                                          qAbs(qRed(got) - qRed(want)));
                    QVERIFY2(diff <= 1 && qAlpha(got) == 255,
                             qPrintable(QString("turn %1, grey %2, at %3, %4").arg(turn).arg(gray).arg(x).arg(y)));
                }
            }
        }
    }
}

// Each row gives the source frame and whether to sample its half-size picture. It also gives the
// output size and the first sample position and step along each axis, in full-frame pixels.
void TestYuvConvert::rgbScaledIsTheBilinearSample_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<bool>("half");
    QTest::addColumn<QSize>("out");
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("step");
    // A 16:9 frame turned a quarter to fit a 16:9 screen's height, as the program starts.
    QTest::newRow("as started") << QSize(192, 108) << false << QSize(108, 61) << QPointF(0.38, 0.38)
                                << QPointF(1.777, 1.777);
    // The same screen from a frame twice the size: a first sample of 1.27 and a step of 3.555 map
    // to (1.27 - 0.5) / 2 = 0.385 and 1.7775 in the half-size picture.
    QTest::newRow("from half size") << QSize(384, 216) << true << QSize(108, 61) << QPointF(1.27, 1.27)
                                    << QPointF(3.555, 3.555);
    // Samples past the edges take the edge; steps differ per axis; a first sample off the frame.
    QTest::newRow("edges") << QSize(40, 30) << false << QSize(37, 29) << QPointF(-0.6, -0.2) << QPointF(1.08, 1.05);
    // 75 x 33 halves to 37 x 16, so the last full-frame column and row have no half-size pixel.
    QTest::newRow("odd, from half") << QSize(75, 33) << true << QSize(13, 7) << QPointF(0.5, 1.0) << QPointF(5.5, 4.5);
    // A one-column frame forces the right neighbour back onto column 0.
    QTest::newRow("one column") << QSize(1, 20) << false << QSize(1, 9) << QPointF(0.0, 0.3) << QPointF(1.0, 2.2);
    QTest::newRow("wide") << QSize(1920, 12) << false << QSize(1080, 7) << QPointF(0.39, 0.1) << QPointF(1.7777, 1.6);
}

// Within two levels of a bilinear sample worked out in floating point from the (half-size)
// picture, turned as the full-size conversion turns.
void TestYuvConvert::rgbScaledIsTheBilinearSample()
{
    QFETCH(QSize, frame);
    QFETCH(bool, half);
    QFETCH(QSize, out);
    QFETCH(QPointF, first);
    QFETCH(QPointF, step);
    const int width = frame.width(), height = frame.height();
    std::mt19937 random(quint32(width * 13 + height));
    std::vector<quint8> bytes(size_t(width) * height * 3);
    for (quint8& b : bytes)
        b = quint8(random());
    // Only the output size, first sample and step are set. The same sampling is used for every
    // turn, while the reference below turns its result separately.
    rgbconvert::Sampling sampling;
    sampling.width = out.width();
    sampling.height = out.height();
    sampling.x0 = first.x();
    sampling.y0 = first.y();
    sampling.stepX = step.x();
    sampling.stepY = step.y();
    for (bool gray : {false, true}) {
        // The picture sampled: the frame upright, or its half-size means.
        QImage picture(width, height, QImage::Format_RGB32);
        rgbconvert::convertWith(Isa::Scalar, bytes.data(), width, height, gray, picture.bits());
        double x0 = first.x(), y0 = first.y(), sx = step.x(), sy = step.y();
        // A half-size pixel i covers full-frame pixels 2i and 2i + 1, centred at 2i + 0.5. A
        // full-frame coordinate x therefore maps to (x - 0.5) / 2, and the step halves.
        if (half) {
            picture = QImage(width / 2, height / 2, QImage::Format_RGB32);
            rgbconvert::convertHalf(bytes.data(), width, height, gray, 0, picture.bits());
            // Here the half-size picture has just replaced the upright one, so samples come from
            // block means.
            x0 = (x0 - 0.5) / 2.0;
            y0 = (y0 - 0.5) / 2.0;
            sx /= 2.0;
            sy /= 2.0;
        }
        QImage expected(out, QImage::Format_RGB32);
        for (int j = 0; j < out.height(); ++j) {
            for (int i = 0; i < out.width(); ++i) {
                // A sample off the picture takes the edge. In the "edges" row, x0 = -0.6 clamps to
                // column 0.
                const double x = qBound(0.0, x0 + i * sx, picture.width() - 1.0);
                const double y = qBound(0.0, y0 + j * sy, picture.height() - 1.0);
                const int xl = int(x), yt = int(y);
                // At the last column or row the neighbour is the pixel itself, so fx or fy has no
                // effect there.
                const int xr = qMin(xl + 1, picture.width() - 1), yb = qMin(yt + 1, picture.height() - 1);
                const double fx = x - xl, fy = y - yt;
                int c[3];
                for (int k = 0; k < 3; ++k) {
                    // Shifting by 8 * k takes blue for k = 0, green for 1 and red for 2 from the
                    // QRgb.
                    const auto at = [&](int px, int py) { return (picture.pixel(px, py) >> (8 * k)) & 0xff; };
                    const double topRow = at(xl, yt) * (1 - fx) + at(xr, yt) * fx;
                    const double bottomRow = at(xl, yb) * (1 - fx) + at(xr, yb) * fx;
                    // Mixes the two rows by fy and rounds to the nearest level.
                    c[k] = int(std::lround(topRow * (1 - fy) + bottomRow * fy));
                }
                // c[2] holds red and c[0] blue, so they go into qRgb in reverse order.
                expected.setPixel(i, j, qRgb(c[2], c[1], c[0]));
            }
        }
        // convertScaled is given the unturned sampling and the turn. Its result must equal the
        // reference turned afterwards.
        for (int turn = 0; turn < 4; ++turn) {
            const QImage turned = expected.transformed(QTransform().rotate(90 * turn));
            // The output is out.width() by out.height() pixels for every turn, followed by the
            // guard tail.
            std::vector<quint8> made(size_t(out.width()) * out.height() * 4 + kGuard, kGuardByte);
            rgbconvert::convertScaled(bytes.data(), width, height, gray, half, sampling, turn, made.data());
            QVERIFY(guardIntact(made));
            const QImage got(made.data(), turned.width(), turned.height(), turned.width() * 4, QImage::Format_RGB32);
            for (int y = 0; y < got.height(); ++y) {
                for (int x = 0; x < got.width(); ++x) {
                    const QRgb g = got.pixel(x, y), e = turned.pixel(x, y);
                    const int diff = qMax(qMax(qAbs(qBlue(g) - qBlue(e)), qAbs(qGreen(g) - qGreen(e))),
                                          qAbs(qRed(g) - qRed(e)));
                    // The allowed difference is two levels per channel, and alpha must be opaque.
                    // Both colours are printed in hex when a check fails.
                    QVERIFY2(diff <= 2 && qAlpha(g) == 255,
                             qPrintable(QString("turn %1, grey %2, at %3, %4: %5 against %6")
                                            .arg(turn)
                                            .arg(gray)
                                            .arg(x)
                                            .arg(y)
                                            .arg(g, 8, 16)
                                            .arg(e, 8, 16)));
                }
            }
        }
    }
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestYuvConvert)
#include "tst_yuvconvert.moc"
