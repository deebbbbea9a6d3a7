#pragma once

// Pictures in the camera's memory layout and the drawing the frame thread needs.
//
// The simulated camera looks down on a portrait page as a document camera does: the page lies
// along the landscape sensor, so it arrives turned a quarter in the frame, and the program's start
// angle turns it back upright. A frame of width x height holds an upright page of height x width
// ("page coordinates": x to the right, y downwards, as a reader sees the page).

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

// Where a point of the upright page lies in the frame: the frame pixel (x, y counted from the
// frame's top) that shows the page pixel (pageX, pageY). The page's top runs along the frame's
// right edge.
struct FramePoint {
    int x = 0;
    int y = 0;
};
inline FramePoint framePointOfPage(int frameWidth, int pageX, int pageY)
{
    return {frameWidth - 1 - pageY, pageX};
}

// A picture file's pixels, upright, read once so that the frame thread needs no more of QImage
// than its pixels (QImage's own scaling and conversion run on Qt's thread pool).
struct SourceImage {
    int width = 0;
    int height = 0;
    std::vector<QRgb> pixels;
};
SourceImage sourceFromImage(const QImage& image);

// What the camera sees around a source picture that does not fill the page.
constexpr QRgb kBackground = 0xff303030;

// The source, upright, scaled (bilinear, keeping its proportions) to fill as much of the page as
// it can, centred on a plain background, and turned into a width x height frame.
Picture pictureFromSource(const SourceImage& source, int width, int height);

// The fields of the built-in chart in page coordinates: eight colour bars, sixteen grey steps and
// a square of its own colour in each corner. The chart's fine detail and marker track lie below.
struct ChartField {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    QRgb colour = 0;
};
std::vector<ChartField> chartFields(int pageWidth, int pageHeight);
enum Corner { TopLeft, TopRight, BottomRight, BottomLeft };
// Orange, violet, teal and pink: colours no other field has, so that each corner tells which way
// the page lies.
constexpr QRgb kCornerColours[4] = {0xffff8000, 0xff8000ff, 0xff00a0a0, 0xffffa0c8};
ChartField cornerField(int pageWidth, int pageHeight, Corner corner);

// The built-in chart, a portrait page, without its moving marker, turned into a width x height frame.
Picture makeTestChart(int width, int height);

// Brightness is an offset in grey levels; contrast scales around mid-grey, defaultContrast
// being a factor of one.
Lut makeLut(int brightness, int contrast, int defaultContrast);
void applyLut(const Lut& lut, const uint8_t* src, uint8_t* dst, std::size_t count);

// Where the marker of the given frame sits, in page coordinates of a width x height frame's page.
struct MarkerRect {
    int x = 0;
    int y = 0;
    int size = 0;
};
MarkerRect markerRect(int width, int height, long long frameIndex);
// Draws the marker into a width x height frame in the camera's layout; lut may be null.
void drawMarker(uint8_t* frame, int width, int height, const MarkerRect& marker, const Lut* lut);

// A time stamp for latency measurements: kStampBits cells across the middle three quarters of the
// page's top band (a twelfth of the page's height), white for a one and black for a zero, most
// significant bit left as the page is read.
constexpr int kStampBits = 24;
void drawStamp(uint8_t* frame, int width, int height, uint32_t value);
// Reads a stamp back from a width x height frame in the camera's layout; -1 when a cell is
// neither clearly black nor clearly white.
long readStamp(const uint8_t* frame, int width, int height);

} // namespace rezerudud
