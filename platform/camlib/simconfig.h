#pragma once

// The simulated device's settings, as the environment gives them.

#include "camera.h"
#include "testchart.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace rezerudud {

constexpr int kMaxCameras = 16;
constexpr int kMaxFps = 240;
constexpr int kMaxSide = 16384;

struct SimConfig {
    int cameras = 1;
    std::vector<Resolution> resolutions;
    int fps = 30;
    // The picture to show; empty for the built-in chart.
    QString source;
};

// value: an environment variable's text, empty when it is not set.
SimConfig readSimConfig(const std::function<QString(const char*)>& value);
SimConfig simConfigFromEnvironment();

// The picture file at path, upright; null with the reason in warning when it is not read.
std::shared_ptr<const SourceImage> readSource(const QString& path, QString* warning);

} // namespace rezerudud
