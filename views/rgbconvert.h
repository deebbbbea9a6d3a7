#pragma once

#include "yuvconvert.h"

#include <QtGlobal>

// Conversion of a camera frame (3 bytes a pixel, blue-green-red in memory, rows bottom-up)
// straight into 32-bit pixels laid out as QImage::Format_RGB32 (blue, green, red, 0xff in
// memory), rows top-down: the raster live view paints these as they are. In grey mode each
// pixel becomes (b0 + b1 + b2) / 3 in all three channels, the grey the GL path shows.
namespace rgbconvert {

inline qsizetype frameBytes(int width, int height) { return qsizetype(width) * height * 4; }

// Fills frameBytes(width, height) bytes of destination; reads width * height * 3.
void convert(const quint8* source, int width, int height, bool gray, quint8* destination);
// The same with one instruction set; falls back to scalar when isa is not supported().
void convertWith(yuvconvert::Isa isa, const quint8* source, int width, int height, bool gray, quint8* destination);

// The same, the picture turned by quarter turns clockwise on its way (turn 0 to 3; an odd turn
// makes the destination height x width): a view showing the frame turned then draws it without
// a rotation.
void convertTurned(const quint8* source, int width, int height, bool gray, int turn, quint8* destination);

// The same at half the size, (width / 2) x (height / 2) before the turn: each pixel the mean of
// a 2 x 2 block, what bilinear sampling gives at half scale. For a frame shown at half its size
// or less (a 4K camera on a 1080p screen); an odd last row or column is left out.
void convertHalf(const quint8* source, int width, int height, bool gray, int turn, quint8* destination);

// How a picture shown smaller than its frame samples it: pixel (i, j) of the picture (before its
// turn) is the frame's bilinear sample at (x0 + i * stepX, y0 + j * stepY), in frame pixels whose
// centres lie at whole numbers; samples beyond the frame take its edge, as a texture does.
struct Sampling {
    int width = 0;
    int height = 0;
    double x0 = 0.0;
    double y0 = 0.0;
    double stepX = 1.0;
    double stepY = 1.0;
    bool operator==(const Sampling& o) const
    {
        return width == o.width && height == o.height && x0 == o.x0 && y0 == o.y0 && stepX == o.stepX
            && stepY == o.stepY;
    }
};

// The picture sampled so (sampling.width x sampling.height before the turn), turned as
// convertTurned turns; with half, sampled from the half-size means (for steps of 2 or more, so
// that every pixel of the frame counts). The destination holds sampling.width * sampling.height * 4.
void convertScaled(const quint8* source, int width, int height, bool gray, bool half, const Sampling& sampling,
                   int turn, quint8* destination);

// Planar 4:2:0 (or 4:2:2 rows) limited-range planes, as the GL view's shader reads them, into
// Format_RGB32 pixels; for supplied planes and playback, not the camera road.
void fromPlanes(const quint8* y, const quint8* u, const quint8* v, int width, int height, int lineY, int lineU,
                int lineV, bool fullChromaRows, quint8* destination);

} // namespace rgbconvert
