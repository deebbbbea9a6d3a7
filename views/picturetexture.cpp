/*
 * Turns packed blue-green-red camera frames into mipmapped textures, in-memory 24-bit bitmap files
 * or wrapped images; the two texture makers share one filter setup.
 */
#include "picturetexture.h"

#include <QOpenGLTexture>


namespace {

void setPictureFilters(QOpenGLTexture* texture)
{
    texture->setMinificationFilter(QOpenGLTexture::LinearMipMapLinear);
    texture->setMagnificationFilter(QOpenGLTexture::Linear);
    texture->setWrapMode(QOpenGLTexture::Repeat);
}

// Little-endian, as bitmap header fields are stored: put16(p, 0x1234) writes 0x34, then 0x12.
void put16(uchar* p, quint16 v)
{
    p[0] = uchar(v & 0xff);
    p[1] = uchar(v >> 8);
}

void put32(uchar* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uchar((v >> (8 * i)) & 0xff);
}

} // namespace

QOpenGLTexture* makePictureTexture(const QImage& picture)
{
    auto* texture = new QOpenGLTexture(picture, QOpenGLTexture::GenerateMipMaps);
    setPictureFilters(texture);
    // A negative bias picks a finer mipmap level, so a shrunk picture stays sharper.
    texture->setLevelofDetailBias(-1.0f);
    return texture;
}

QOpenGLTexture* makeEmptyTexture()
{
    auto* texture = new QOpenGLTexture(QOpenGLTexture::Target2D);
    texture->create();
    setPictureFilters(texture);
    return texture;
}

void writeBitmapFile(QByteArray& file, const uchar* pixels, int w, int h)
{
    const int rowBytes = w * 3;
    // Rounded up to a multiple of 4: a frame 5 pixels wide has 15 bytes a row, stored as 16.
    const int stride = (rowBytes + 3) & ~3;
    const int imageSize = stride * h;
    uchar header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, quint32(54 + imageSize));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, quint32(w));
    // A positive height means rows run bottom-up, so the camera's rows are copied in their own
    // order.
    put32(header + 22, quint32(h));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, quint32(imageSize));

    file.resize(54 + imageSize);
    file.replace(0, 54, reinterpret_cast<const char*>(header), 54);
    const QByteArray padding(stride - rowBytes, '\0');
    for (int y = 0; y < h; ++y) {
        const int at = 54 + stride * y;
        file.replace(at, rowBytes, reinterpret_cast<const char*>(pixels) + size_t(rowBytes) * y, rowBytes);
        // Zeroed on every row, since a reused buffer still holds an earlier frame's bytes there.
        file.replace(at + rowBytes, padding.size(), padding);
    }
}

QImage wrapBgrFrame(const uchar* data, int w, int h, int size)
{
    // Compared in 64 bits, so a large w * h * 3 cannot wrap.
    if (!data || w <= 0 || h <= 0 || qint64(size) < qint64(w) * h * 3)
        return QImage();
    // The rows are packed: the stride is given, or QImage would assume 4-byte aligned rows.
    return QImage(data, w, h, w * 3, QImage::Format_BGR888);
}
