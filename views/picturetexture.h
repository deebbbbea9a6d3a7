#pragma once

#include <QByteArray>
#include <QImage>

class QOpenGLTexture;

// Helpers the alternative video views share.

// A texture of the picture with mipmaps: minification linear-mipmap-linear, magnification linear,
// wrap repeat, level-of-detail bias -1. Needs the view's context current.
QOpenGLTexture* makePictureTexture(const QImage& picture);
// An empty texture object with the same filters, made on the GPU but without storage.
QOpenGLTexture* makeEmptyTexture();

// A 24-bit bitmap file in memory of a w x h frame of packed pixels (blue-green-red, rows
// bottom-up, as the camera gives them). Each row is padded to 4 bytes as the format wants; file
// is resized to the file's size, so one buffer serves frames of any size.
void writeBitmapFile(QByteArray& file, const uchar* pixels, int w, int h);

// The bytes of a w x h frame of packed 24-bit pixels wrapped without a copy, or a null picture
// when the buffer (size bytes) is too small for it or the size is not positive.
QImage wrapBgrFrame(const uchar* data, int w, int h, int size);
