/*
 * Turns digits into EAN-13 bar patterns and a printable barcode picture. Each digit is mapped
 * through the three pattern tables into a 95-module string. The first digit has no bars of its own
 * and is carried only by which left-hand digits use the even set. makeEan13Image recomputes the
 * check digit, then draws that string as 3-pixel bars with the digits printed below.
 */
#include "ean13.h"

#include <QDebug>
#include <QFont>
#include <QPainter>

namespace {

const char* const kLeftOdd[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                  "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const kLeftEven[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                   "0111001", "0000101", "0010001", "0001001", "0010111"};
const char* const kRight[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                "1001110", "1010000", "1000100", "1001000", "1110100"};
// Which of the six left-hand digits use the even (G) set, by the first digit.
const char* const kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                 "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

int digitAt(const QString& s, int i)
{
    bool ok = false;
    const int d = s.mid(i, 1).toInt(&ok);
    // Out-of-range indexes and non-digit characters give 0, so callers never index the tables
    // outside 0 to 9.
    return ok && d >= 0 && d <= 9 ? d : 0;
}

bool isGuard(int module)
{
    // These are the bars of the start 101 (modules 0 and 2), the centre 01010 (modules 45 to 49,
    // bars at 46 and 48) and the end 101 (92 and 94). The positions follow from 3 + 6 x 7 = 45 and
    // 50 + 6 x 7 = 92.
    return module == 0 || module == 2 || module == 46 || module == 48 || module == 92 || module == 94;
}

} // namespace

QString encodeEan13(QString digits)
{
    while (digits.size() < 13)
        digits.prepend('0');
    const char* parity = kParity[digitAt(digits, 0)];
    QString modules = QStringLiteral("101");
    for (int i = 1; i <= 6; ++i) {
        const int d = digitAt(digits, i);
        modules += QLatin1String(parity[i - 1] == 'G' ? kLeftEven[d] : kLeftOdd[d]);
    }
    modules += QLatin1String("01010");
    for (int i = 7; i <= 12; ++i)
        modules += QLatin1String(kRight[digitAt(digits, i)]);
    modules += QLatin1String("101");
    return modules;
}

int ean13CheckDigit(const QString& code)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digitAt(code, i) * (i % 2 == 0 ? 1 : 3);
    // The outer % 10 turns a 10 into 0: a weighted sum of 3 gives 7, and a sum of 30 gives 0.
    return (10 - sum % 10) % 10;
}

QImage makeEan13Image(QString code)
{
    QImage image(345, 150, QImage::Format_RGB888);
    image.fill(Qt::white);
    if (code.size() != 13)
        return image;

    const int check = ean13CheckDigit(code);
    // The 13th character of code is ignored and replaced by the computed check digit.
    const QString digits = code.left(12) + QString::number(check);
    const QString modules = encodeEan13(digits);
    qDebug() << "makeEan13Image modules = " << modules << " check = " << check;

    QPainter painter(&image);
    // Each module is 3 pixels wide from x = 30; guard bars reach 15 pixels further down.
    for (int i = 0; i < modules.size(); ++i) {
        if (modules.at(i) != QLatin1Char('1'))
            continue;
        const int bottom = isGuard(i) ? 114 : 99;
        painter.fillRect(QRect(QPoint(3 * i + 30, 0), QPoint(3 * i + 32, bottom)), Qt::black);
    }

    QFont font;
    font.setPixelSize(25);
    font.setLetterSpacing(QFont::PercentageSpacing, 130);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The first digit sits left of the bars, in x 0 to 29. The two six-digit halves are
    // right-aligned to x 161 (345 / 2 - 11) and x 304 (345 - 41).
    painter.drawText(QRect(QPoint(0, 0), QPoint(29, 129)), Qt::AlignBottom | Qt::AlignHCenter,
                     digits.left(1));
    painter.drawText(QRect(QPoint(0, 0), QPoint(image.width() / 2 - 11, 129)),
                     Qt::AlignBottom | Qt::AlignRight, digits.mid(1, 6));
    painter.drawText(QRect(QPoint(0, 0), QPoint(image.width() - 41, 129)),
                     Qt::AlignBottom | Qt::AlignRight, digits.mid(7, 6));
    painter.end();
    return image;
}
