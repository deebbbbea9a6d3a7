// The EAN-13 barcode picture maker: modules, check digit, and a picture a reader decodes.

#define ZX_USE_UTF8
#include "scan/ean13.h"

#include <ZXing/ReadBarcode.h>

#include <QtTest>

namespace {

// What zxing-cpp reads from the picture (the singular reader: the plural one of this zxing-cpp
// aborts on EAN-13 codes).
QString decode(const QImage& picture)
{
    // Converting to 8-bit grey lets the bytes pass as one luminance byte per pixel. bytesPerLine
    // goes in as the row stride because Qt rows may be padded past the width.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    // Only EAN-13 is searched for, so no other symbology in the picture can be returned.
    hints.setFormats(ZXing::BarcodeFormat::EAN13);
    const ZXing::Result result = ZXing::ReadBarcode(
        {grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, int(grey.bytesPerLine())}, hints);
    // An unreadable picture yields an empty string, which then fails the comparison with the
    // expected digits.
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// True only if every pixel is exactly pure white; any other colour fails.
bool allWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

} // namespace

class TestEan13 : public QObject {
    Q_OBJECT

private slots:
    void checkDigit_data();
    void checkDigit();
    void modulesFollowTheStandard_data();
    void modulesFollowTheStandard();
    void shortCodesArePaddedWithZeros();
    void wrongLengthGivesAWhitePicture_data();
    void wrongLengthGivesAWhitePicture();
    void pictureDecodesBackToItsDigits_data();
    void pictureDecodesBackToItsDigits();
    void barsAreThreePixelsAndGuardsReachLower();
};

void TestEan13::checkDigit_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("check");
    // 26 + 3 x 22 = 92.
    QTest::newRow("1 to 9, 0, 1, 2") << "1234567890125" << 8;
    // The thirteenth character is left out of the sum, so even a letter there gives the same 8.
    QTest::newRow("thirteenth ignored") << "123456789012X" << 8;
    QTest::newRow("zeros") << "0000000000000" << 0;
    // Odd places 9+8+3+6+0+1 = 27 and even places 7+0+0+4+6+5 = 22, so 27 + 66 = 93 and the check
    // digit is 7.
    QTest::newRow("a book") << "9780306406157" << 7;
    // Odd places 4+0+3+1+3+9 = 20 and even places 0+6+8+3+3+3 = 23, so 20 + 69 = 89 and the check
    // digit is 1.
    QTest::newRow("sum a multiple of 10") << "4006381333931" << 1;
    // Only twelve characters, with every other one 0: the letter adds nothing, so the sum and the
    // check digit are 0.
    QTest::newRow("letters count as 0") << "A00000000000" << 0;
}

void TestEan13::checkDigit()
{
    QFETCH(QString, code);
    QFETCH(int, check);
    QCOMPARE(ean13CheckDigit(code), check);
}

void TestEan13::modulesFollowTheStandard_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    // The left half's parity sets follow the first digit: 0 all L, 1 L L G L G G.
    QTest::newRow("zeros") << "0000000000000"
                           << "000110100011010001101000110100011010001101"
                           << "111001011100101110010111001011100101110010";
    QTest::newRow("1234567890128") << "1234567890128"
                                   << "001001101111010011101011000100001010010001"
                                   << "100100011101001110010110011011011001001000";
}

void TestEan13::modulesFollowTheStandard()
{
    QFETCH(QString, digits);
    QFETCH(QString, left);
    QFETCH(QString, right);
    const QString modules = encodeEan13(digits);
    // The 95 modules are a 3-module start guard, six left digits of 7 modules (42), a 5-module
    // centre guard at 45, six right digits (42) at 50, and a 3-module end guard at 92.
    QCOMPARE(modules.size(), 95);
    QVERIFY(modules.startsWith("101"));
    QCOMPARE(modules.mid(45, 5), QString("01010"));
    QVERIFY(modules.endsWith("101"));
    QCOMPARE(modules.mid(3, 42), left);
    QCOMPARE(modules.mid(50, 42), right);
}

void TestEan13::shortCodesArePaddedWithZeros()
{
    // encodeEan13 pads short codes on the left, unlike makeEan13Image, which rejects any length
    // but 13 with a white picture.
    QCOMPARE(encodeEan13("12345"), encodeEan13("0000000012345"));
    QCOMPARE(encodeEan13(""), encodeEan13("0000000000000"));
    // Only the first 13 count.
    QCOMPARE(encodeEan13("12345678901289999"), encodeEan13("1234567890128"));
}

void TestEan13::wrongLengthGivesAWhitePicture_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("12") << "123456789012";
    QTest::newRow("14") << "12345678901234";
    QTest::newRow("empty") << "";
}

void TestEan13::wrongLengthGivesAWhitePicture()
{
    QFETCH(QString, code);
    const QImage picture = makeEan13Image(code);
    // The size is fixed even for a rejected code: 95 modules of 3 pixels make 285, plus 30 pixels
    // on each side, giving 345.
    QCOMPARE(picture.size(), QSize(345, 150));
    QCOMPARE(picture.format(), QImage::Format_RGB888);
    QVERIFY(allWhite(picture));
}

void TestEan13::pictureDecodesBackToItsDigits_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("read");
    // The given thirteenth digit is discarded, and the picture carries the computed check digit, 8
    // for these twelve digits.
    QTest::newRow("1 to 9, 0, 1, 2") << "1234567890120" << "1234567890128";
    QTest::newRow("a book") << "9780306406157" << "9780306406157";
    // The 0 is replaced by the computed 1 (a sum of 89).
    QTest::newRow("wrong check digit is replaced") << "4006381333930" << "4006381333931";
    QTest::newRow("zeros") << "0000000000000" << "0000000000000";
    QTest::newRow("every first digit") << "5901234123457" << "5901234123457";
}

void TestEan13::pictureDecodesBackToItsDigits()
{
    QFETCH(QString, code);
    QFETCH(QString, read);
    const QImage picture = makeEan13Image(code);
    QCOMPARE(picture.size(), QSize(345, 150));
    QCOMPARE(decode(picture), read);
}

void TestEan13::barsAreThreePixelsAndGuardsReachLower()
{
    const QImage picture = makeEan13Image("0000000000000");
    const QString modules = encodeEan13("0000000000000");
    // A pixel counts as black when its grey value is below 64.
    const auto black = [&](int x, int y) { return qGray(picture.pixel(x, y)) < 64; };
    // Row 50 crosses every bar: each module is 3 pixels from x = 30.
    for (int i = 0; i < 95; ++i)
        for (int dx = 0; dx < 3; ++dx)
            QCOMPARE(black(30 + 3 * i + dx, 50), modules.at(i) == '1');
    // The start guard reaches row 114, a data bar ends at row 99.
    QVERIFY(black(30, 114));
    // Guard bars run 15 rows below the data bars, which end at row 99.
    QVERIFY(!black(30, 115));
    // Searching from index 3 skips the start guard, so this finds the first dark module of the
    // left digits.
    const int dataBar = modules.indexOf('1', 3);
    QVERIFY(black(30 + 3 * dataBar, 99));
    QVERIFY(!black(30 + 3 * dataBar, 100));
    // The digits sit in the band under the data bars.
    bool inked = false;
    // The search stops at the first dark pixel, within rows 101 to 149 and x 40 to 159, under the
    // left half of the code.
    for (int y = 101; y < 150 && !inked; ++y)
        for (int x = 40; x < 160 && !inked; ++x)
            inked = black(x, y);
    QVERIFY(inked);
}

QTEST_MAIN(TestEan13)
#include "tst_ean13.moc"
