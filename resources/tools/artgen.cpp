// artgen: the build-time generator of the resource bundle's artwork and sounds.
//
//   artgen render <in.svg> <out.png> <width> <height> <plain|halo>
//   artgen wav <capture|rec> <out.wav>
//   artgen sheet <out.png> <picture.png>...
//
// "halo" adds a soft dark outline around the glyph, so a light glyph stays readable over
// any camera picture. Sounds are synthesised from a fixed seed, so every build gives the
// same bytes.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const QColor haloColour(18, 24, 28);

int fail(const QString& text)
{
    std::fprintf(stderr, "artgen: %s\n", qPrintable(text));
    return 1;
}

bool ensureFolder(const QString& file)
{
    return QDir().mkpath(QFileInfo(file).absolutePath());
}

// Dark copy of the glyph's shape, spread around it in rings: a cheap round dilation.
QImage withHalo(const QImage& glyph)
{
    const int w = glyph.width();
    const int h = glyph.height();
    const double radius = std::max(1.0, 0.035 * (w + h) / 2.0);

    QImage shape = glyph;
    {
        QPainter p(&shape);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shape.rect(), haloColour);
    }

    QImage halo(w, h, QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    {
        QPainter p(&halo);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (double r : {radius, radius * 2.0 / 3.0, radius / 3.0}) {
            const int steps = std::max(16, int(std::ceil(2.0 * M_PI * r / 0.75)));
            for (int k = 0; k < steps; ++k) {
                const double a = 2.0 * M_PI * k / steps;
                p.drawImage(QPointF(r * std::cos(a), r * std::sin(a)), shape);
            }
        }
    }

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setOpacity(0.85);
    p.drawImage(0, 0, halo);
    p.setOpacity(1.0);
    p.drawImage(0, 0, glyph);
    return out;
}

int render(const QStringList& args)
{
    if (args.size() != 5)
        return fail("render needs <in.svg> <out.png> <width> <height> <plain|halo>");
    const QString in = args.at(0), out = args.at(1), style = args.at(4);
    const int w = args.at(2).toInt(), h = args.at(3).toInt();
    if (w <= 0 || h <= 0 || (style != "plain" && style != "halo"))
        return fail("bad size or style for " + in);

    QSvgRenderer svg(in);
    if (!svg.isValid())
        return fail("cannot read " + in);

    QImage glyph(w, h, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter p(&glyph);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, w, h));
    }
    QImage image = style == "halo" ? withHalo(glyph) : glyph;
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (!ensureFolder(out) || !image.save(out, "PNG"))
        return fail("cannot write " + out);
    return 0;
}

// 16-bit stereo PCM at 22050 Hz.
const int sampleRate = 22050;

QByteArray wavFile(const std::vector<float>& left, const std::vector<float>& right)
{
    const quint32 frames = quint32(left.size());
    const quint32 dataBytes = frames * 4;
    QByteArray bytes;
    auto u32 = [&bytes](quint32 v) { char b[4]; qToLittleEndian(v, b); bytes.append(b, 4); };
    auto u16 = [&bytes](quint16 v) { char b[2]; qToLittleEndian(v, b); bytes.append(b, 2); };
    bytes.append("RIFF");
    u32(36 + dataBytes);
    bytes.append("WAVE");
    bytes.append("fmt ");
    u32(16);
    u16(1); // PCM
    u16(2);
    u32(sampleRate);
    u32(sampleRate * 4);
    u16(4);
    u16(16);
    bytes.append("data");
    u32(dataBytes);
    for (quint32 i = 0; i < frames; ++i) {
        for (float v : {left[i], right[i]}) {
            const float clipped = std::max(-1.0f, std::min(1.0f, v));
            u16(quint16(qint16(std::lround(clipped * 32767.0f))));
        }
    }
    return bytes;
}

// A two-pole resonator: rings at the given frequency, driven by noise.
struct Resonator {
    double a1, a2, y1 = 0, y2 = 0;
    Resonator(double freq, double decaySeconds)
    {
        const double r = std::exp(-1.0 / (decaySeconds * sampleRate));
        a1 = 2.0 * r * std::cos(2.0 * M_PI * freq / sampleRate);
        a2 = -r * r;
    }
    double step(double x)
    {
        const double y = x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// One mechanical click of the shutter: a short noise burst ringing in two small resonances,
// over a soft low knock.
void addClick(std::vector<float>& out, double at, double gain, double ring, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Resonator high(ring, 0.006), mid(ring * 0.47, 0.010);
    const int start = int(at * sampleRate);
    const int length = int(0.06 * sampleRate);
    double previous = 0;
    for (int i = 0; i < length && start + i < int(out.size()); ++i) {
        const double t = double(i) / sampleRate;
        const double n = noise(random);
        const double bright = n - previous; // a first difference takes the rumble out
        previous = n;
        const double burst = bright * std::exp(-t / 0.0025);
        const double knock = std::sin(2.0 * M_PI * 190.0 * t) * std::exp(-t / 0.009) * (1.0 - std::exp(-t / 0.0008));
        const double v = 0.35 * burst + 0.05 * high.step(burst) + 0.06 * mid.step(burst) + 0.45 * knock;
        out[start + i] += float(gain * v);
    }
}

std::vector<float> fadeOut(std::vector<float> samples, double seconds)
{
    const int n = int(seconds * sampleRate);
    for (int i = 0; i < n && i < int(samples.size()); ++i)
        samples[samples.size() - 1 - i] *= float(double(i) / n);
    return samples;
}

void normalise(std::vector<float>& left, std::vector<float>& right, float peak)
{
    float most = 1e-6f;
    for (float v : left) most = std::max(most, std::fabs(v));
    for (float v : right) most = std::max(most, std::fabs(v));
    for (float& v : left) v *= peak / most;
    for (float& v : right) v *= peak / most;
}

QByteArray captureSound()
{
    // About 0.23 s: the blade opening, then the slightly softer close.
    const int frames = int(std::lround(0.23 * sampleRate));
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    addClick(left, 0.004, 1.0, 3300, 11);
    addClick(right, 0.004, 0.9, 3200, 12);
    addClick(left, 0.082, 0.75, 2700, 21);
    addClick(right, 0.083, 0.8, 2800, 22);
    normalise(left, right, 0.7f);
    return wavFile(fadeOut(left, 0.02), fadeOut(right, 0.02));
}

QByteArray recordSound()
{
    // Two short rising beeps with soft edges.
    const int frames = int(std::lround(0.3 * sampleRate));
    std::vector<float> mono(frames, 0.0f);
    auto beep = [&mono](double at, double length, double freq) {
        const int start = int(at * sampleRate), n = int(length * sampleRate);
        for (int i = 0; i < n && start + i < int(mono.size()); ++i) {
            const double t = double(i) / sampleRate;
            const double edge = std::min({1.0, t / 0.008, (length - t) / 0.02});
            mono[start + i] += float(0.35 * edge * std::sin(2.0 * M_PI * freq * t));
        }
    };
    beep(0.0, 0.1, 660.0);
    beep(0.14, 0.14, 880.0);
    return wavFile(mono, mono);
}

int wav(const QStringList& args)
{
    if (args.size() != 2)
        return fail("wav needs <capture|rec> <out.wav>");
    QByteArray bytes;
    if (args.at(0) == "capture")
        bytes = captureSound();
    else if (args.at(0) == "rec")
        bytes = recordSound();
    else
        return fail("unknown sound " + args.at(0));
    QFile file(args.at(1));
    if (!ensureFolder(args.at(1)) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return fail("cannot write " + args.at(1));
    return 0;
}

// A busy, photo-like picture: a desk with a printed page, colour blobs and grain.
QImage busyBackground(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient desk(0, 0, size.width(), size.height());
    desk.setColorAt(0, QColor(120, 84, 52));
    desk.setColorAt(1, QColor(200, 160, 110));
    p.fillRect(image.rect(), desk);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 40; ++i) {
        const QPointF c(u(random) * size.width(), u(random) * size.height());
        const double r = 20 + u(random) * 80;
        QRadialGradient blob(c, r);
        const QColor colour = QColor::fromHsvF(u(random), 0.4 + 0.6 * u(random), 0.3 + 0.7 * u(random));
        blob.setColorAt(0, colour);
        blob.setColorAt(1, Qt::transparent);
        p.fillRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), blob);
    }
    // A page of text lines across part of the picture, as under a document camera.
    for (int x = 40; x < size.width(); x += 420) {
        const QRectF page(x, 8, 260, size.height() - 16);
        p.fillRect(page, QColor(248, 248, 240));
        p.setPen(QPen(QColor(30, 30, 30), 2));
        for (double y = page.top() + 10; y < page.bottom() - 6; y += 9)
            p.drawLine(QPointF(page.left() + 12, y), QPointF(page.right() - 12 - 60 * u(random), y));
    }
    for (int y = 0; y < size.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int g = int(u(random) * 30) - 15;
            const QColor c(row[x]);
            row[x] = qRgb(qBound(0, c.red() + g, 255), qBound(0, c.green() + g, 255), qBound(0, c.blue() + g, 255));
        }
    }
    return image;
}

// A contact sheet of the given pictures: each band shows every picture 60 px high over one
// background; the last band draws them as the tool bar's buttons do (a light translucent
// tile over the camera picture, icon stretched to 41 x 42 in the upper two thirds).
int sheet(const QStringList& args)
{
    if (args.size() < 2)
        return fail("sheet needs <out.png> <picture.png>...");
    const QStringList files = args.mid(1);
    const int perRow = 14, cell = 84, band = 80, gap = 18;
    const int rows = (int(files.size()) + perRow - 1) / perRow;
    const int bands = 4;
    const QSize size(perRow * cell, rows * (bands * band + gap));
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    const QImage busy = busyBackground(QSize(size.width(), band));
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < files.size(); ++i) {
        const QImage icon(files.at(i));
        if (icon.isNull())
            return fail("cannot read " + files.at(i));
        const int col = i % perRow, row = i / perRow;
        const int x0 = col * cell, y0 = row * (bands * band + gap);
        const QSize scaled = icon.size().scaled(cell - 8, 60, Qt::KeepAspectRatio);
        for (int b = 0; b < bands; ++b) {
            const QRect area(x0, y0 + b * band, cell, band);
            if (b == 0)
                p.fillRect(area, QColor(128, 128, 128));
            else if (b == 1 || b == 3)
                p.drawImage(area.topLeft(), busy, QRect(x0, 0, cell, band));
            else
                p.fillRect(area, QColor(220, 226, 220));
            if (b == 3) {
                // The tool bar's tile, 80 x 80 here, as its buttons paint it.
                QPainterPath tile;
                tile.addRoundedRect(QRectF(area.adjusted(2, 2, -2, -2)), 4, 4);
                p.fillPath(tile, QColor(190, 196, 190, 190));
                const int w = area.width() - 4, h = area.height() - 4, t = 2 * h / 3;
                const int left = (w - 40) / 2, right = w + (40 - w) / 2;
                const int top = t > 40 ? (t - 40) / 2 : 20, bottom = t > 40 ? t + (40 - t) / 2 : t - 10;
                p.drawImage(QRect(area.left() + 2 + left, area.top() + 2 + top, right - left + 1, bottom - top + 1), icon);
                continue;
            }
            p.drawImage(QRect(QPoint(area.left() + (cell - scaled.width()) / 2, area.top() + (band - scaled.height()) / 2),
                              scaled),
                        icon);
        }
    }
    p.end();
    if (!ensureFolder(args.at(0)) || !out.save(args.at(0)))
        return fail("cannot write " + args.at(0));
    return 0;
}

} // namespace

// Build output shows only what went wrong with the artwork, not Qt's chatter about the
// missing session folder of a build machine.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith("QStandardPaths:"))
        return;
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "artgen: %s\n", qPrintable(message));
}

int main(int argc, char** argv)
{
    // A build step: no display, no window system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return fail("usage: artgen render|wav|sheet ...");
    const QString mode = args.takeFirst();
    if (mode == "render")
        return render(args);
    if (mode == "wav")
        return wav(args);
    if (mode == "sheet")
        return sheet(args);
    return fail("unknown mode " + mode);
}
