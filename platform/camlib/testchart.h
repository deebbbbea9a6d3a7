#pragma once

// Pictures in the camera's memory layout and the drawing the frame thread needs.

#include <QRgb>

#include <array>
#include <cstdint>
#include <vector>

class QImage;

namespace rezerudud {

// Packed blue-green-red pixels, rows bottom-up, width*3 bytes a row with no gap.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
};

using Lut = std::array<uint8_t, 256>;

// A picture file's pixels, upright, read once so that the frame thread needs no more of QImage
// than its pixels (QImage's own scaling and conversion run on Qt's thread pool).
struct SourceImage {
    int width = 0;
    int height = 0;
    std::vector<QRgb> pixels;
};
SourceImage sourceFromImage(const QImage& image);

// The source scaled to width x height (bilinear) in the camera's layout.
Picture pictureFromSource(const SourceImage& source, int width, int height);

// The built-in chart without its moving marker: colour fields, a grey ramp and fine detail.
Picture makeTestChart(int width, int height);

// Brightness is an offset in grey levels; contrast scales around mid-grey, defaultContrast
// being a factor of one.
Lut makeLut(int brightness, int contrast, int defaultContrast);
void applyLut(const Lut& lut, const uint8_t* src, uint8_t* dst, std::size_t count);

// Where the marker of the given frame sits, in upright picture coordinates.
struct MarkerRect {
    int x = 0;
    int y = 0;
    int size = 0;
};
MarkerRect markerRect(int width, int height, long long frameIndex);
// Draws the marker into a frame in the camera's layout; lut may be null.
void drawMarker(uint8_t* frame, int width, int height, const MarkerRect& marker, const Lut* lut);

// A time stamp for latency measurements: kStampBits cells across the middle three quarters of the
// picture's top band (height / 12), white for a one and black for a zero, most significant bit left.
constexpr int kStampBits = 24;
void drawStamp(uint8_t* frame, int width, int height, uint32_t value);
// Reads a stamp back from an upright picture in the camera's layout; -1 when a cell is neither
// clearly black nor clearly white.
long readStamp(const uint8_t* frame, int width, int height);

} // namespace rezerudud
