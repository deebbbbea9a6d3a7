#include "picturetexture.h"

#include <QOpenGLTexture>

#include <cstring>

namespace {

void setPictureFilters(QOpenGLTexture* texture)
{
    texture->setMinificationFilter(QOpenGLTexture::LinearMipMapLinear);
    texture->setMagnificationFilter(QOpenGLTexture::Linear);
    texture->setWrapMode(QOpenGLTexture::Repeat);
}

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
    const int stride = (rowBytes + 3) & ~3;
    const int imageSize = stride * h;
    file.resize(54 + imageSize);
    uchar* p = reinterpret_cast<uchar*>(file.data());
    std::memset(p, 0, 54);
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, quint32(54 + imageSize));
    put32(p + 10, 54);
    put32(p + 14, 40);
    put32(p + 18, quint32(w));
    put32(p + 22, quint32(h));
    put16(p + 26, 1);
    put16(p + 28, 24);
    put32(p + 34, quint32(imageSize));
    for (int y = 0; y < h; ++y) {
        uchar* row = p + 54 + size_t(stride) * y;
        std::memcpy(row, pixels + size_t(rowBytes) * y, size_t(rowBytes));
        std::memset(row + rowBytes, 0, size_t(stride - rowBytes));
    }
}

QImage wrapBgrFrame(const uchar* data, int w, int h, int size)
{
    if (!data || w <= 0 || h <= 0 || qint64(size) < qint64(w) * h * 3)
        return QImage();
    // The rows are packed: the stride is given, or QImage would assume 4-byte aligned rows.
    return QImage(data, w, h, w * 3, QImage::Format_BGR888);
}
