#pragma once

#include <QtGlobal>

// Conversion of a camera frame (3 bytes a pixel, rows bottom-up) into the planar 4:2:0 layout
// the live view uploads: the Y plane, then the first chroma plane (from odd output rows), then the
// second (from even output rows). Each chroma value is the value of one pixel (even column), no
// averaging. Chroma rows hold width / 2 values and each plane height / 2 rows, so a frame of odd
// width or height keeps the row length the upload uses and stays inside frameBytes().
namespace yuvconvert {

enum class Isa { Scalar, Sse41, Avx2 };

inline qsizetype frameBytes(int width, int height) { return qsizetype(width) * height * 3 / 2; }
inline qsizetype offsetU(int width, int height) { return qsizetype(width) * height; }
inline qsizetype offsetV(int width, int height) { return offsetU(width, height) + qsizetype(width) * height / 4; }
inline int chromaStride(int width) { return width / 2; }
inline int chromaRows(int height) { return height / 2; }

// The per-pixel arithmetic, in 32-bit signed integers with an arithmetic shift.
inline quint8 lumaOf(int b0, int b1, int b2) { return quint8(((66 * b0 + 129 * b1 + 25 * b2 + 128) >> 8) + 16); }
inline quint8 firstChromaOf(int b0, int b1, int b2) { return quint8(((112 * b0 - 94 * b1 - 18 * b2 + 128) >> 8) - 128); }
inline quint8 secondChromaOf(int b0, int b1, int b2) { return quint8(((-38 * b0 - 74 * b1 + 112 * b2 + 128) >> 8) - 128); }

bool supported(Isa isa);
Isa best();
const char* name(Isa isa);

// Writes frameBytes(width, height) bytes at most into destination; reads width * height * 3.
void convert(const quint8* source, int width, int height, bool gray, quint8* destination);
// The same with one instruction set; isa must be supported().
void convertWith(Isa isa, const quint8* source, int width, int height, bool gray, quint8* destination);

} // namespace yuvconvert
