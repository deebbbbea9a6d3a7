#include "testchart.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace rezerudud {

namespace {

// Bands of the chart, top to bottom, in hundredths of the height.
constexpr int kBarsEnd = 40;
constexpr int kRampEnd = 55;
constexpr int kDetailEnd = 85;

int trackTop(int height)
{
    return std::min(height * kDetailEnd / 100, height - 1);
}

void drawColourBars(QPainter& p, int width, int bottom)
{
    static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green,
                                  Qt::magenta, Qt::red, Qt::blue, Qt::black};
    const int n = int(sizeof bars / sizeof bars[0]);
    for (int i = 0; i < n; ++i) {
        const int x0 = width * i / n;
        const int x1 = width * (i + 1) / n;
        p.fillRect(x0, 0, x1 - x0, bottom, bars[i]);
    }
}

void drawGreyRamp(QPainter& p, int width, int top, int bottom)
{
    const int steps = 16;
    for (int i = 0; i < steps; ++i) {
        const int x0 = width * i / steps;
        const int x1 = width * (i + 1) / steps;
        const int g = i * 255 / (steps - 1);
        p.fillRect(x0, top, x1 - x0, bottom - top, QColor(g, g, g));
    }
}

// Line pairs of 1 to 4 pixels on the left half, a one-pixel checkerboard and rings on the right.
void drawFineDetail(QImage& image, int top, int bottom)
{
    const int width = image.width();
    const int half = width / 2;
    for (int y = top; y < bottom; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            bool black;
            if (x < half) {
                const int pitch = 1 + x * 4 / std::max(half, 1);
                black = (x / pitch) % 2 == 0;
            } else {
                black = ((x + y) & 1) == 0;
            }
            const uchar v = black ? 0 : 255;
            std::memset(line + x * 3, v, 3);
        }
    }
    const int h = bottom - top;
    if (h < 8 || width < 8)
        return;
    QPainter p(&image);
    const QPoint centre(half + (width - half) / 2, top + h / 2);
    const int maxRadius = std::min((width - half) / 2, h / 2) - 2;
    const int rings = std::max(1, maxRadius / 6);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = rings; i >= 1; --i) {
        const int r = maxRadius * i / rings;
        p.setPen(Qt::NoPen);
        p.setBrush(i % 2 ? QColor(20, 20, 160) : QColor(240, 240, 240));
        p.drawEllipse(centre, r, r);
    }
}

} // namespace

SourceImage sourceFromImage(const QImage& image)
{
    SourceImage source;
    if (image.isNull())
        return source;
    source.width = image.width();
    source.height = image.height();
    source.pixels.resize(std::size_t(source.width) * source.height);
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
    Picture pic;
    pic.width = width;
    pic.height = height;
    pic.bytes.assign(std::size_t(width) * height * 3, 0);
    if (source.pixels.empty() || width <= 0 || height <= 0)
        return pic;
    // Pixel centres of the frame mapped onto the source.
    const double sx = double(source.width) / width;
    const double sy = double(source.height) / height;
    std::vector<int> x0(width), x1(width);
    std::vector<double> fx(width);
    for (int x = 0; x < width; ++x) {
        const double pos = std::clamp((x + 0.5) * sx - 0.5, 0.0, double(source.width - 1));
        x0[x] = int(pos);
        x1[x] = std::min(x0[x] + 1, source.width - 1);
        fx[x] = pos - x0[x];
    }
    for (int y = 0; y < height; ++y) {
        const double pos = std::clamp((y + 0.5) * sy - 0.5, 0.0, double(source.height - 1));
        const int y0 = int(pos);
        const int y1 = std::min(y0 + 1, source.height - 1);
        const double fy = pos - y0;
        const QRgb* r0 = source.pixels.data() + std::size_t(y0) * source.width;
        const QRgb* r1 = source.pixels.data() + std::size_t(y1) * source.width;
        uint8_t* out = pic.bytes.data() + std::size_t(height - 1 - y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const QRgb a = r0[x0[x]], b = r0[x1[x]], c = r1[x0[x]], d = r1[x1[x]];
            auto mix = [&](int (*channel)(QRgb)) {
                const double top = channel(a) + (channel(b) - channel(a)) * fx[x];
                const double bottom = channel(c) + (channel(d) - channel(c)) * fx[x];
                return uint8_t(top + (bottom - top) * fy + 0.5);
            };
            out[3 * x] = mix(qBlue);
            out[3 * x + 1] = mix(qGreen);
            out[3 * x + 2] = mix(qRed);
        }
    }
    return pic;
}

Picture makeTestChart(int width, int height)
{
    QImage chart(width, height, QImage::Format_RGB888);
    const int barsEnd = height * kBarsEnd / 100;
    const int rampEnd = height * kRampEnd / 100;
    const int track = trackTop(height);
    {
        QPainter p(&chart);
        drawColourBars(p, width, barsEnd);
        drawGreyRamp(p, width, barsEnd, rampEnd);
        p.fillRect(0, track, width, height - track, QColor(48, 48, 48));
    }
    drawFineDetail(chart, rampEnd, track);
    Picture pic;
    pic.width = width;
    pic.height = height;
    pic.bytes.resize(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uchar* in = chart.constScanLine(y);
        uint8_t* out = pic.bytes.data() + std::size_t(height - 1 - y) * width * 3;
        for (int x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return pic;
}

Lut makeLut(int brightness, int contrast, int defaultContrast)
{
    Lut lut;
    for (int i = 0; i < 256; ++i) {
        const double v = (i - 128.0) * contrast / std::max(defaultContrast, 1) + 128.0 + brightness;
        lut[i] = uint8_t(std::clamp(int(v + (v < 0 ? -0.5 : 0.5)), 0, 255));
    }
    return lut;
}

void applyLut(const Lut& lut, const uint8_t* src, uint8_t* dst, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = lut[src[i]];
}

MarkerRect markerRect(int width, int height, long long frameIndex)
{
    MarkerRect m;
    const int top = trackTop(height);
    const int trackHeight = height - top;
    m.size = std::clamp(trackHeight * 3 / 4, 1, std::max(width, 1));
    m.y = top + (trackHeight - m.size) / 2;
    const int range = width - m.size;
    if (range <= 0)
        return m;
    // Back and forth across the track, about four seconds a way at 30 frames per second.
    const long long speed = std::max(1, width / 120);
    const long long pos = (frameIndex * speed) % (2LL * range);
    m.x = int(pos <= range ? pos : 2LL * range - pos);
    return m;
}

void drawMarker(uint8_t* frame, int width, int height, const MarkerRect& marker, const Lut* lut)
{
    const int border = std::max(1, marker.size / 16);
    const int inner0 = marker.size / 3;
    const int inner1 = marker.size - marker.size / 3;
    auto put = [lut](uint8_t* px, uint8_t b, uint8_t g, uint8_t r) {
        px[0] = lut ? (*lut)[b] : b;
        px[1] = lut ? (*lut)[g] : g;
        px[2] = lut ? (*lut)[r] : r;
    };
    for (int dy = 0; dy < marker.size; ++dy) {
        const int y = marker.y + dy;
        if (y < 0 || y >= height)
            continue;
        uint8_t* row = frame + std::size_t(height - 1 - y) * width * 3;
        for (int dx = 0; dx < marker.size; ++dx) {
            const int x = marker.x + dx;
            if (x < 0 || x >= width)
                continue;
            uint8_t* px = row + std::size_t(x) * 3;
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

// The stamp's cells span the middle three quarters of the width, clear of the tool bar that covers
// the bottom of the screen when the picture is shown turned by a quarter.
static void stampSpan(int width, int& x0, int& x1)
{
    x0 = width / 8;
    x1 = width - width / 8;
}

void drawStamp(uint8_t* frame, int width, int height, uint32_t value)
{
    const int band = std::max(1, height / 12);
    int x0, x1;
    stampSpan(width, x0, x1);
    for (int y = 0; y < std::min(band, height); ++y) {
        uint8_t* row = frame + std::size_t(height - 1 - y) * width * 3;
        for (int x = x0; x < x1; ++x) {
            const int bit = kStampBits - 1 - int((long long)(x - x0) * kStampBits / (x1 - x0));
            std::memset(row + std::size_t(x) * 3, (value >> bit) & 1u ? 255 : 0, 3);
        }
    }
}

long readStamp(const uint8_t* frame, int width, int height)
{
    const int band = std::max(1, height / 12);
    int x0, x1;
    stampSpan(width, x0, x1);
    const uint8_t* row = frame + std::size_t(height - 1 - band / 2) * width * 3;
    long value = 0;
    for (int bit = 0; bit < kStampBits; ++bit) {
        const int x = x0 + int((2LL * bit + 1) * (x1 - x0) / (2 * kStampBits));
        const int g = row[std::size_t(x) * 3 + 1];
        if (g > 64 && g < 192)
            return -1;
        value = (value << 1) | (g >= 192 ? 1 : 0);
    }
    return value;
}

} // namespace rezerudud

