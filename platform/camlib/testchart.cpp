/*
 * Makes the simulated camera's pictures: an upright portrait page is built first, either the
 * built-in chart painted into a QImage or a source picture scaled bilinearly into a plain pixel
 * buffer, and frameFromPage then turns it a quarter into packed blue-green-red rows stored
 * bottom-up. The moving marker and the time stamp are written straight into a finished frame's
 * bytes through frameOffset, which uses framePointOfPage, so both stay in page coordinates
 * whatever the frame's size. readStamp samples the same cells drawStamp fills, and makeLut builds
 * the brightness and contrast table that drawMarker can apply to its own colours.
 */
#include "testchart.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rezerudud {

namespace {

// Bands of the chart, top to bottom, in hundredths of the page's height.
constexpr int kBarsEnd = 40;
// The page's bands: colour bars to 40%, grey ramp to 55%, fine detail to 85%, and the marker track
// below.
constexpr int kRampEnd = 55;
constexpr int kDetailEnd = 85;
constexpr int kBars = 8;
constexpr int kGreySteps = 16;

// A 1920-pixel-tall page puts the track at row 1632, leaving it 288 rows.
int trackTop(int pageHeight)
{
    return std::min(pageHeight * kDetailEnd / 100, pageHeight - 1);
}

int cornerSize(int pageWidth, int pageHeight)
{
    // A 1080x1920 page gets 33-pixel corner squares; a tiny page still gets 2.
    return std::max(2, std::min(pageWidth, pageHeight) / 32);
}

// An upright page of frameHeight x frameWidth pixels (rows top-down, pageStride pixels apart)
// turned into the frame as the camera sees it.
Picture frameFromPage(const QRgb* page, int pageStride, int frameWidth, int frameHeight)
{
    // Frame pixel (x, y), counted from the frame's top, shows page column y of page row
    // frameWidth-1-x; frame (0, 0) of a 1920x1080 frame shows page pixel (0, 1919), the page's
    // bottom-left.
    Picture pic;
    pic.width = frameWidth;
    pic.height = frameHeight;
    pic.bytes.resize(std::size_t(frameWidth) * frameHeight * 3);
    // In tiles, so that the page's columns are read while their lines are still cached.
    constexpr int kTile = 64;
    for (int ty = 0; ty < frameHeight; ty += kTile) {
        for (int tx = 0; tx < frameWidth; tx += kTile) {
            for (int y = ty; y < std::min(ty + kTile, frameHeight); ++y) {
                // Frame rows are stored bottom-up, so frame row y lands at stored row
                // frameHeight-1-y.
                uint8_t* out = pic.bytes.data() + std::size_t(frameHeight - 1 - y) * frameWidth * 3;
                for (int x = tx; x < std::min(tx + kTile, frameWidth); ++x) {
                    // The inverse of framePointOfPage.
                    const QRgb px = page[std::size_t(frameWidth - 1 - x) * pageStride + y];
                    // Bytes go blue first, as Picture's layout needs.
                    out[3 * x] = uint8_t(qBlue(px));
                    out[3 * x + 1] = uint8_t(qGreen(px));
                    out[3 * x + 2] = uint8_t(qRed(px));
                }
            }
        }
    }
    return pic;
}

// Line pairs of 1 to 4 pixels on the left half, a one-pixel checkerboard and rings on the right.
void drawFineDetail(QImage& image, int top, int bottom)
{
    // Left half: the stripe width grows from 1 pixel at x = 0 to 4 near the middle; x / pitch
    // alternates black and white.
    const int width = image.width();
    const int half = width / 2;
    for (int y = top; y < bottom; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            bool black;
            if (x < half) {
                const int pitch = 1 + x * 4 / std::max(half, 1);
                black = (x / pitch) % 2 == 0;
            } else {
                black = ((x + y) & 1) == 0;
            }
            line[x] = black ? 0xff000000 : 0xffffffff;
        }
    }
    const int h = bottom - top;
    // A band this small would leave no room for a positive ring radius.
    if (h < 8 || width < 8)
        return;
    QPainter p(&image);
    const QPoint centre(half + (width - half) / 2, top + h / 2);
    // Two pixels short of the right half's or band's half size, so the antialiased edge stays
    // inside.
    const int maxRadius = std::min((width - half) / 2, h / 2) - 2;
    const int rings = std::max(1, maxRadius / 6);
    p.setRenderHint(QPainter::Antialiasing);
    // Light disc, blue rings stroked over it: nested filled discs would paint the middle once
    // for every ring, which made the chart several times slower to make on a tall page.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 240, 240));
    p.drawEllipse(centre, maxRadius, maxRadius);
    p.setBrush(Qt::NoBrush);
    // Ring i covers radii (i-1)/rings to i/rings; only odd i are stroked, with a pen as wide as
    // the band at its middle radius, so blue and light bands alternate and i = 1 fills the centre.
    // With 4 rings, i runs 3 then 1.
    for (int i = rings % 2 ? rings : rings - 1; i >= 1; i -= 2) {
        const double outer = double(maxRadius) * i / rings, inner = double(maxRadius) * (i - 1) / rings;
        p.setPen(QPen(QColor(20, 20, 160), outer - inner));
        p.drawEllipse(QPointF(centre), (outer + inner) / 2, (outer + inner) / 2);
    }
}

} // namespace

// A null image gives an empty source of size 0x0, which pictureFromSource draws as plain
// background.
SourceImage sourceFromImage(const QImage& image)
{
    SourceImage source;
    if (image.isNull())
        return source;
    source.width = image.width();
    source.height = image.height();
    source.pixels.resize(std::size_t(source.width) * source.height);
    // These formats already hold QRgb words, so each row is copied whole; row by row because
    // QImage rows are bytesPerLine apart; other formats convert through pixel().
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    for (int y = 0; y < source.height; ++y) {
        QRgb* out = source.pixels.data() + std::size_t(y) * source.width;
        if (direct) {
            std::memcpy(out, image.constScanLine(y), std::size_t(source.width) * sizeof(QRgb));
        } else {
            for (int x = 0; x < source.width; ++x)
                out[x] = image.pixel(x, y);
        }
    }
    return source;
}

Picture pictureFromSource(const SourceImage& source, int width, int height)
{
    // A frame with no pixels keeps its size but has no bytes.
    if (width <= 0 || height <= 0)
        return Picture{width, height, {}};
    const int pageWidth = height, pageHeight = width;
    std::vector<QRgb> page(std::size_t(pageWidth) * pageHeight, kBackground);
    if (!source.pixels.empty()) {
        // As large as the page allows, in its own proportions, centred.
        const double scale = std::min(double(pageWidth) / source.width, double(pageHeight) / source.height);
        const int w = std::clamp(int(source.width * scale + 0.5), 1, pageWidth);
        const int h = std::clamp(int(source.height * scale + 0.5), 1, pageHeight);
        const int left = (pageWidth - w) / 2, top = (pageHeight - h) / 2;
        // Pixel centres of the placed picture mapped onto the source.
        const double sx = double(source.width) / w;
        const double sy = double(source.height) / h;
        std::vector<int> x0(w), x1(w);
        std::vector<double> fx(w);
        for (int x = 0; x < w; ++x) {
            // The output pixel's centre in source coordinates, clamped at the edges; with sx 3.7,
            // x = 0 maps to 1.35, so x0 = 1, x1 = 2, fx = 0.35.
            const double pos = std::clamp((x + 0.5) * sx - 0.5, 0.0, double(source.width - 1));
            x0[x] = int(pos);
            x1[x] = std::min(x0[x] + 1, source.width - 1);
            fx[x] = pos - x0[x];
        }
        for (int y = 0; y < h; ++y) {
            const double pos = std::clamp((y + 0.5) * sy - 0.5, 0.0, double(source.height - 1));
            const int y0 = int(pos);
            const int y1 = std::min(y0 + 1, source.height - 1);
            const double fy = pos - y0;
            const QRgb* r0 = source.pixels.data() + std::size_t(y0) * source.width;
            const QRgb* r1 = source.pixels.data() + std::size_t(y1) * source.width;
            QRgb* out = page.data() + std::size_t(top + y) * pageWidth + left;
            for (int x = 0; x < w; ++x) {
                const QRgb a = r0[x0[x]], b = r0[x1[x]], c = r1[x0[x]], d = r1[x1[x]];
                // Blends across along the two source rows, then between them, rounding to the
                // nearest level; qRgb makes the pixel opaque.
                auto mix = [&](int (*channel)(QRgb)) {
                    const double upper = channel(a) + (channel(b) - channel(a)) * fx[x];
                    const double lower = channel(c) + (channel(d) - channel(c)) * fx[x];
                    return int(upper + (lower - upper) * fy + 0.5);
                };
                out[x] = qRgb(mix(qRed), mix(qGreen), mix(qBlue));
            }
        }
    }
    return frameFromPage(page.data(), pageWidth, width, height);
}

// Each bar's edges are i*W/kBars, so the bars meet without gaps and together span the whole page
// width.
std::vector<ChartField> chartFields(int pageWidth, int pageHeight)
{
    static const QRgb bars[kBars] = {0xffffffff, 0xffffff00, 0xff00ffff, 0xff00ff00,
                                     0xffff00ff, 0xffff0000, 0xff0000ff, 0xff000000};
    std::vector<ChartField> fields;
    const int barsEnd = pageHeight * kBarsEnd / 100;
    const int rampEnd = pageHeight * kRampEnd / 100;
    for (int i = 0; i < kBars; ++i) {
        const int x0 = pageWidth * i / kBars, x1 = pageWidth * (i + 1) / kBars;
        fields.push_back({x0, 0, x1 - x0, barsEnd, bars[i]});
    }
    for (int i = 0; i < kGreySteps; ++i) {
        const int x0 = pageWidth * i / kGreySteps, x1 = pageWidth * (i + 1) / kGreySteps;
        // Steps of 17 levels, 0 to 255.
        const int g = i * 255 / (kGreySteps - 1);
        fields.push_back({x0, barsEnd, x1 - x0, rampEnd - barsEnd, qRgb(g, g, g)});
    }
    // Added last, so painting the fields in order puts the corner squares over the bars and the
    // track.
    for (Corner c : {TopLeft, TopRight, BottomRight, BottomLeft})
        fields.push_back(cornerField(pageWidth, pageHeight, c));
    return fields;
}

ChartField cornerField(int pageWidth, int pageHeight, Corner corner)
{
    const int s = cornerSize(pageWidth, pageHeight);
    const bool right = corner == TopRight || corner == BottomRight;
    const bool bottom = corner == BottomRight || corner == BottomLeft;
    return {right ? pageWidth - s : 0, bottom ? pageHeight - s : 0, s, s, kCornerColours[corner]};
}

// The page's width is the frame's height; every row of the unfilled QImage gets painted: fine
// detail, then the track, then the fields over the top 55%.
Picture makeTestChart(int width, int height)
{
    const int pageWidth = height, pageHeight = width;
    QImage chart(pageWidth, pageHeight, QImage::Format_RGB32);
    const int rampEnd = pageHeight * kRampEnd / 100;
    const int track = trackTop(pageHeight);
    drawFineDetail(chart, rampEnd, track);
    {
        // The painter ends at the close of this block, before the image's bits are read.
        QPainter p(&chart);
        p.fillRect(0, track, pageWidth, pageHeight - track, QColor(48, 48, 48));
        for (const ChartField& f : chartFields(pageWidth, pageHeight))
            p.fillRect(f.x, f.y, f.width, f.height, QColor(f.colour));
    }
    // bytesPerLine / 4 turns QImage's row spacing into a stride in pixels.
    return frameFromPage(reinterpret_cast<const QRgb*>(chart.constBits()), chart.bytesPerLine() / 4, width, height);
}

Lut makeLut(int brightness, int contrast, int defaultContrast)
{
    Lut lut;
    for (int i = 0; i < 256; ++i) {
        // With brightness 0 and twice the default contrast, level 0 gives -128 and level 200 gives
        // 272, clamped to 0 and 255; a default contrast under 1 counts as 1, so the division never
        // is by zero.
        const double v = (i - 128.0) * contrast / std::max(defaultContrast, 1) + 128.0 + brightness;
        lut[i] = uint8_t(std::clamp(int(v + (v < 0 ? -0.5 : 0.5)), 0, 255));
    }
    return lut;
}

void applyLut(const Lut& lut, const uint8_t* src, uint8_t* dst, std::size_t count)
{
    // Each output byte depends only on its own input byte, so src and dst may be the same buffer.
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = lut[src[i]];
}

// For a 1920x1080 frame the marker is 216 pixels square at page row 1668, and moves 9 pixels a
// frame over a range of 798 starting 33 pixels in.
MarkerRect markerRect(int width, int height, long long frameIndex)
{
    const int pageWidth = height, pageHeight = width;
    MarkerRect m;
    const int top = trackTop(pageHeight);
    const int trackHeight = pageHeight - top;
    m.size = std::clamp(trackHeight * 3 / 4, 1, std::max(pageWidth, 1));
    m.y = top + (trackHeight - m.size) / 2;
    // Clear of the corner squares, which must stay in sight.
    const int margin = cornerSize(pageWidth, pageHeight);
    const int range = pageWidth - m.size - 2 * margin;
    // A page too narrow for the marker and both margins leaves it at x = 0.
    if (range <= 0)
        return m;
    // Back and forth across the track, about four seconds a way at 30 frames per second.
    const long long speed = std::max(1, pageWidth / 120);
    const long long pos = (frameIndex * speed) % (2LL * range);
    // pos counts out over one way and back over the other, a triangle wave from margin to margin +
    // range.
    m.x = margin + int(pos <= range ? pos : 2LL * range - pos);
    return m;
}

namespace {

// Where in a frame's bytes the pixel under a page pixel lies, or -1 outside the frame.
long long frameOffset(int width, int height, int pageX, int pageY)
{
    const FramePoint p = framePointOfPage(width, pageX, pageY);
    if (p.x < 0 || p.x >= width || p.y < 0 || p.y >= height)
        return -1;
    // Three bytes a pixel with rows stored bottom-up, so frame row p.y lies height-1-p.y rows from
    // the start.
    return (static_cast<long long>(height - 1 - p.y) * width + p.x) * 3;
}

// The stamp's cells span the middle three quarters of the page's width, clear of the tool bar that
// covers the bottom of the screen whichever way the page is shown.
void stampSpan(int pageWidth, int& x0, int& x1)
{
    // A 1080-pixel-wide page gets cells from 135 to 945.
    x0 = pageWidth / 8;
    x1 = pageWidth - pageWidth / 8;
}

} // namespace

void drawMarker(uint8_t* frame, int width, int height, const MarkerRect& marker, const Lut* lut)
{
    // A black border a sixteenth of the size, a red middle third and white between; the lut
    // matches these colours to the frame's adjusted ones.
    const int border = std::max(1, marker.size / 16);
    const int inner0 = marker.size / 3;
    const int inner1 = marker.size - marker.size / 3;
    auto put = [lut](uint8_t* px, uint8_t b, uint8_t g, uint8_t r) {
        px[0] = lut ? (*lut)[b] : b;
        px[1] = lut ? (*lut)[g] : g;
        px[2] = lut ? (*lut)[r] : r;
    };
    for (int dy = 0; dy < marker.size; ++dy) {
        for (int dx = 0; dx < marker.size; ++dx) {
            const long long at = frameOffset(width, height, marker.x + dx, marker.y + dy);
            if (at < 0)
                continue;
            uint8_t* px = frame + at;
            const bool edge = dx < border || dy < border || dx >= marker.size - border || dy >= marker.size - border;
            const bool centre = dx >= inner0 && dx < inner1 && dy >= inner0 && dy < inner1;
            if (edge)
                put(px, 0, 0, 0);
            else if (centre)
                put(px, 0, 0, 255);
            else
                put(px, 255, 255, 255);
        }
    }
}

void drawStamp(uint8_t* frame, int width, int height, uint32_t value)
{
    const int pageWidth = height, pageHeight = width;
    const int band = std::max(1, pageHeight / 12);
    int x0, x1;
    stampSpan(pageWidth, x0, x1);
    // Drawn just before the frame is handed on, so its cost counts in the latency it measures:
    // each page column of the band is one run along a frame row, written at once.
    for (int x = x0; x < x1; ++x) {
        // The leftmost cell holds bit 23; over an 810-pixel span each cell is 33 or 34 columns
        // wide.
        const int bit = kStampBits - 1 - int((long long)(x - x0) * kStampBits / (x1 - x0));
        const uint8_t level = (value >> bit) & 1u ? 255 : 0;
        const long long first = frameOffset(width, height, x, 0);
        const long long last = frameOffset(width, height, x, band - 1);
        // A page column becomes a run along one frame row; when both ends fall in the frame
        // exactly band-1 pixels apart, the whole run is set at once, from its lower offset, with 3
        // more bytes for its last pixel.
        if (first >= 0 && last >= 0 && std::abs(first - last) == 3LL * (band - 1)) {
            std::memset(frame + std::min(first, last), level, std::size_t(std::abs(first - last)) + 3);
            continue;
        }
        for (int y = 0; y < band; ++y) {
            const long long at = frameOffset(width, height, x, y);
            if (at >= 0)
                std::memset(frame + at, level, 3);
        }
    }
}

long readStamp(const uint8_t* frame, int width, int height)
{
    const int pageWidth = height, pageHeight = width;
    const int band = std::max(1, pageHeight / 12);
    int x0, x1;
    stampSpan(pageWidth, x0, x1);
    long value = 0;
    for (int bit = 0; bit < kStampBits; ++bit) {
        // Samples each cell's middle column on the band's middle row, away from cell edges.
        const int x = x0 + int((2LL * bit + 1) * (x1 - x0) / (2 * kStampBits));
        const long long at = frameOffset(width, height, x, band / 2);
        if (at < 0)
            return -1;
        // The stamp writes all three channels alike, so green alone tells the level; one between
        // 65 and 191 makes the whole reading -1.
        const int g = frame[at + 1];
        if (g > 64 && g < 192)
            return -1;
        // The leftmost cell is read first and ends as the most significant bit, as drawStamp wrote
        // it.
        value = (value << 1) | (g >= 192 ? 1 : 0);
    }
    return value;
}

} // namespace rezerudud
