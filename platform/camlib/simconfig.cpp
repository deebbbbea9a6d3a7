#include "simconfig.h"

#include <QImage>

namespace rezerudud {

namespace {

int intFromText(const QString& text, int fallback, int lo, int hi)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= lo && v <= hi ? v : fallback;
}

std::vector<Resolution> parseResolutions(const QString& text)
{
    std::vector<Resolution> list;
    for (const QString& item : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList wh = item.trimmed().split('x', Qt::KeepEmptyParts, Qt::CaseInsensitive);
        if (wh.size() != 2)
            continue;
        bool okW = false, okH = false;
        const int w = wh[0].trimmed().toInt(&okW);
        const int h = wh[1].trimmed().toInt(&okH);
        if (okW && okH && w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide)
            list.push_back({w, h});
    }
    return list;
}

} // namespace

SimConfig readSimConfig(const std::function<QString(const char*)>& value)
{
    SimConfig config;
    config.resolutions = parseResolutions(value("REZERUDUD_RESOLUTIONS"));
    if (config.resolutions.empty())
        config.resolutions = {{1920, 1080}, {1280, 720}, {640, 480}};
    config.fps = intFromText(value("REZERUDUD_FPS"), 30, 1, kMaxFps);
    config.cameras = intFromText(value("REZERUDUD_CAMERAS"), 1, 0, kMaxCameras);
    config.source = value("REZERUDUD_SOURCE");
    return config;
}

SimConfig simConfigFromEnvironment()
{
    return readSimConfig([](const char* name) { return qEnvironmentVariable(name); });
}

std::shared_ptr<const SourceImage> readSource(const QString& path, QString* warning)
{
    const QImage image(path);
    if (image.isNull()) {
        if (warning)
            *warning = QStringLiteral("cannot read %1, showing the test chart").arg(path);
        return nullptr;
    }
    return std::make_shared<const SourceImage>(sourceFromImage(image));
}

} // namespace rezerudud
