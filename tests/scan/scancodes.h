#pragma once

// Pictures of real codes for the scan tests: QR codes made by QZXing, set on white.

#include <QZXing.h>

#include <QImage>
#include <QPainter>

namespace scancodes {

// A QR code of text, side pixels square, without a quiet zone.
inline QImage qrCode(const QString& text, int side = 240)
{
    return QZXing::encodeData(text, QZXing::EncoderFormat_QR_CODE, QSize(side, side),
                              QZXing::EncodeErrorCorrectionLevel_L, false, false);
}

// code in the middle of a white picture of size.
inline QImage onWhite(const QImage& code, QSize size)
{
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage((size.width() - code.width()) / 2, (size.height() - code.height()) / 2, code);
    return picture;
}

} // namespace scancodes
