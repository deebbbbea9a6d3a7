#pragma once

#include <QImage>
#include <QString>

// The 95 modules of an EAN-13 symbol as "0" (space) and "1" (bar), module 0 first. Shorter
// strings are padded with leading zeros; only the first 13 characters count, and a character
// that is not a digit counts as 0.
QString encodeEan13(QString digits);

// The check digit of the first 12 characters of code (weights 1 and 3).
int ean13CheckDigit(const QString& code);

// A printable 345 x 150 picture of the EAN-13 code whose first 12 digits are taken from code,
// with its computed check digit. Plain white unless code has exactly 13 characters.
QImage makeEan13Image(QString code);
