#pragma once

#include <QtGlobal>

// Conversion of a camera frame (3 bytes a pixel, blue-green-red in memory, rows bottom-up) into
// the planar 4:2:0 layout the live view uploads: the Y plane, then the first chroma plane (Cb,
// from odd output rows), then the second (Cr, from even output rows). BT.601 limited range: Y
// 16-235, chroma 16-240. Each chroma value is the value of one pixel (even column), no averaging.
// Chroma planes are rounded up, (width + 1) / 2 by (height + 1) / 2, so a frame one pixel wide or
// high still has colour; the last row of an odd height feeds both planes, having no odd row below.
namespace yuvconvert {

enum class Isa { Scalar, Sse41, Avx2 };

inline int chromaStride(int width) { return (width + 1) / 2; }
inline int chromaRows(int height) { return (height + 1) / 2; }
inline qsizetype chromaBytes(int width, int height) { return qsizetype(chromaStride(width)) * chromaRows(height); }
inline qsizetype offsetU(int width, int height) { return qsizetype(width) * height; }
inline qsizetype offsetV(int width, int height) { return offsetU(width, height) + chromaBytes(width, height); }
inline qsizetype frameBytes(int width, int height) { return offsetV(width, height) + chromaBytes(width, height); }

// The per-pixel arithmetic, in 32-bit signed integers with an arithmetic shift. The weights
// follow the camera's byte order: b0 is blue, b1 green, b2 red.
inline quint8 lumaOf(int b0, int b1, int b2) { return quint8(((25 * b0 + 129 * b1 + 66 * b2 + 128) >> 8) + 16); }
inline quint8 firstChromaOf(int b0, int b1, int b2) { return quint8(((112 * b0 - 74 * b1 - 38 * b2 + 128) >> 8) - 128); }
inline quint8 secondChromaOf(int b0, int b1, int b2) { return quint8(((-18 * b0 - 94 * b1 + 112 * b2 + 128) >> 8) - 128); }

bool supported(Isa isa);
Isa best();
const char* name(Isa isa);

// Fills frameBytes(width, height) bytes of destination; reads width * height * 3.
void convert(const quint8* source, int width, int height, bool gray, quint8* destination);
// The same with one instruction set; isa must be supported().
void convertWith(Isa isa, const quint8* source, int width, int height, bool gray, quint8* destination);

} // namespace yuvconvert
