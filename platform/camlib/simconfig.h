#pragma once

// The simulated device's settings, as the environment gives them. A value that cannot be taken
// is not taken silently: each variable that had one gets a line saying what was ignored and
// what is used instead, for the tester who typed it.

#include "camera.h"
#include "testchart.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace rezerudud {

// The program lists the cameras in a settings menu; more than a hub full is a typing error.
constexpr int kMaxCameras = 16;
// Frames are delivered at any rate the receiver keeps up with (the hand-over drops the rest);
// no camera goes faster.
constexpr int kMaxFps = 240;
// The largest frame cameras offer (8K UHD). Width and height are bounded each, rather than the
// pixels, since sensors are landscape and a frame is copied several times on its way: a
// 16384x16384 frame took 2.7 GB at rest and 5 GB while a capture was made.
constexpr int kMaxFrameWidth = 7680;
constexpr int kMaxFrameHeight = 4320;
// What a source picture may take while it is read: Qt 5 has no allocation limit. The pixels are
// those of the program's own picture budget ("1 亿像素"); the bytes count what reading really
// holds at once (readingBytes), beside the copy the camera keeps, which the largest frame bounds.
constexpr qint64 kSourcePixelBudget = 100000000;
constexpr qint64 kSourceByteBudget = qint64(256) << 20;

struct SimConfig {
    int cameras = 1;
    std::vector<Resolution> resolutions;
    int fps = 30;
    // The picture to show; empty for the built-in chart.
    QString source;
    // One line for each variable whose value was not taken, saying what is used instead.
    QStringList warnings;
};

// value: an environment variable's text, empty when it is not set.
SimConfig readSimConfig(const std::function<QString(const char*)>& value);
SimConfig simConfigFromEnvironment();

// The page a source is drawn on at the largest of these frame sizes: no frame needs more of the
// source than fits in it.
QSize sourceBox(const std::vector<Resolution>& resolutions);

// The picture file at path, upright, no larger than box; null with the line to say in warning
// when it is not read: not a regular file (a FIFO would wait for a writer, and the program's
// start with it), not a picture, or over the budget.
std::shared_ptr<const SourceImage> readSource(const QString& path, QSize box, QString* warning);

} // namespace rezerudud
