#include "simconfig.h"

#include "platform/regularfile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>

namespace rezerudud {

namespace {

const std::vector<Resolution> kDefaultResolutions = {{1920, 1080}, {1280, 720}, {640, 480}};

// A value as the warning quotes it; a long one is cut short.
QString quoted(const QString& text)
{
    constexpr int kLongest = 40;
    const QString shown = text.size() > kLongest ? text.left(kLongest) + QString::fromUtf8("…") : text;
    return '"' + shown + '"';
}

int intSetting(const QString& text, const char* name, int fallback, int lo, int hi, QStringList* warnings)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    bool ok = false;
    const int v = trimmed.toInt(&ok);
    if (ok && v >= lo && v <= hi)
        return v;
    warnings->append(QStringLiteral("%1 takes %2 to %3; %4 is ignored, %5 is used")
                         .arg(QLatin1String(name))
                         .arg(lo)
                         .arg(hi)
                         .arg(quoted(trimmed))
                         .arg(fallback));
    return fallback;
}

QString sizesText(const std::vector<Resolution>& list)
{
    QStringList parts;
    for (const Resolution& r : list)
        parts << QStringLiteral("%1x%2").arg(r.width).arg(r.height);
    return parts.join(',');
}

std::vector<Resolution> resolutionsSetting(const QString& text, QStringList* warnings)
{
    std::vector<Resolution> list;
    QStringList ignored;
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        const QString item = part.trimmed();
        if (item.isEmpty())
            continue;
        const QStringList wh = item.split('x', Qt::KeepEmptyParts, Qt::CaseInsensitive);
        bool okW = false, okH = false;
        const int w = wh.size() == 2 ? wh[0].trimmed().toInt(&okW) : 0;
        const int h = wh.size() == 2 ? wh[1].trimmed().toInt(&okH) : 0;
        if (okW && okH && w > 0 && h > 0 && w <= kMaxFrameWidth && h <= kMaxFrameHeight)
            list.push_back({w, h});
        else
            ignored << quoted(item);
    }
    if (list.empty())
        list = kDefaultResolutions;
    if (!ignored.isEmpty()) {
        warnings->append(QStringLiteral("REZERUDUD_RESOLUTIONS takes WxH sizes up to %1x%2, an 8K camera's largest; "
                                        "%3 %4 ignored, %5 %6 used")
                             .arg(kMaxFrameWidth)
                             .arg(kMaxFrameHeight)
                             .arg(ignored.join(QLatin1String(", ")), ignored.size() > 1 ? "are" : "is",
                                  sizesText(list), list.size() > 1 ? "are" : "is"));
    }
    return list;
}

QString refusal(const QString& path, const QString& why)
{
    return QStringLiteral("REZERUDUD_SOURCE takes a picture file; %1 %2, the test chart is shown").arg(path, why);
}

// Bits a pixel of a picture the reader declares in format; a format that does not tell counts as 32.
int bitsOf(QImage::Format format)
{
    return format == QImage::Format_Invalid ? 32 : std::max(int(QImage::toPixelFormat(format).bitsPerPixel()), 1);
}

// The bytes Qt's readers hold at once while a picture of declared pixels in format is read at
// target, not counting the copy the camera keeps. fileFormat is the reader's name for the file
// ("png", "jpeg"); interlaced a PNG's interlace flag.
qint64 readingBytes(const QByteArray& fileFormat, QImage::Format format, bool interlaced, QSize declared, QSize target)
{
    const int bits = bitsOf(format);
    const qint64 pixels = qint64(declared.width()) * declared.height();
    const qint64 targetPixels = qint64(target.width()) * target.height();
    const qint64 decoded = (pixels * bits + 7) / 8;
    if (target == declared)
        return decoded;
    // The scaled picture has the decoder's depth, at least 32 bits a pixel.
    const qint64 scaled = targetPixels * std::max(bits / 8, 4);
    // These scale row by row as they decode and never hold the whole picture; the JPEG reader's
    // scaler holds about one more scaled picture meanwhile.
    if (fileFormat == "jpeg")
        return 2 * scaled;
    if (fileFormat == "png" && !interlaced && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32))
        return scaled;
    // Decoded whole, then smooth-scaled: Qt's scaler takes only these as they are and converts
    // every other picture, beside the decoded one, to 32 bits a pixel (64 for 16-bit RGBA).
    const bool scalable = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied
        || format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64_Premultiplied;
    const qint64 converted = scalable ? 0 : pixels * (bits > 32 ? 8 : 4);
    return decoded + converted + scaled;
}

} // namespace

SimConfig readSimConfig(const std::function<QString(const char*)>& value)
{
    SimConfig config;
    config.resolutions = resolutionsSetting(value("REZERUDUD_RESOLUTIONS"), &config.warnings);
    config.fps = intSetting(value("REZERUDUD_FPS"), "REZERUDUD_FPS", 30, 1, kMaxFps, &config.warnings);
    config.cameras = intSetting(value("REZERUDUD_CAMERAS"), "REZERUDUD_CAMERAS", 1, 0, kMaxCameras, &config.warnings);
    config.source = value("REZERUDUD_SOURCE");
    return config;
}

SimConfig simConfigFromEnvironment()
{
    return readSimConfig([](const char* name) { return qEnvironmentVariable(name); });
}

QSize sourceBox(const std::vector<Resolution>& resolutions)
{
    // The page lies turned in the frame: its width is the frame's height.
    QSize box;
    for (const Resolution& r : resolutions)
        box = box.expandedTo(QSize(r.height, r.width));
    return box;
}

std::shared_ptr<const SourceImage> readSource(const QString& path, QSize box, QString* warning)
{
    auto refuse = [&](const QString& reason) -> std::shared_ptr<const SourceImage> {
        if (warning)
            *warning = refusal(path, reason);
        return nullptr;
    };
    QFile file;
    QString why;
    if (!regularfile::open(file, path, &why))
        return refuse(why);
    // An interlaced PNG (the flag closes its header) cannot be scaled row by row.
    const QByteArray head = file.peek(29);
    const bool interlaced = head.size() == 29 && head.startsWith("\x89PNG") && head.at(28) != 0;
    QImageReader reader(&file);
    const QSize declared = reader.size();
    // A format that cannot tell its size before decoding is not read: nothing would bound it.
    if (!declared.isValid() || declared.isEmpty())
        return refuse(QStringLiteral("is not a picture that can be read"));
    const QImage::Format format = reader.imageFormat();
    const int bits = bitsOf(format);
    const qint64 pixels = qint64(declared.width()) * declared.height();
    // Never more than the largest frame shows: the picture is kept for the whole run.
    QSize target = declared;
    if (box.isValid() && (declared.width() > box.width() || declared.height() > box.height()))
        target = declared.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const qint64 bytes = readingBytes(reader.format(), format, interlaced, declared, target);
    if (pixels > kSourcePixelBudget || bytes > kSourceByteBudget) {
        if (warning)
            *warning = QStringLiteral("REZERUDUD_SOURCE takes pictures up to %1 million pixels and %2 MB while "
                                      "reading; %3 is %4x%5 at %6 bits a pixel, %7 MB to read, the test chart is shown")
                           .arg(kSourcePixelBudget / 1000000)
                           .arg(kSourceByteBudget >> 20)
                           .arg(path)
                           .arg(declared.width())
                           .arg(declared.height())
                           .arg(bits)
                           .arg((bytes + (1 << 20) - 1) >> 20);
        return nullptr;
    }
    if (target != declared)
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image))
        return refuse(QStringLiteral("cannot be read (%1)").arg(reader.errorString()));
    return std::make_shared<const SourceImage>(sourceFromImage(image));
}

} // namespace rezerudud
