#pragma once

#include <QString>

// Which painter shows the live picture. OpenGL done in software (Mesa's llvmpipe, softpipe,
// swrast) spends more than two cores composing a full-screen GL view, so there the picture is
// converted to RGB on the frame thread and painted by QPainter instead.
namespace livepath {

enum class Path { Gl, Raster };

struct Choice {
    Path path = Path::Gl;
    QString reason;
    // What a value of the variable that forces nothing is told: it is ignored, and which path
    // is taken instead. Empty when the variable is empty or forces a path.
    QString warning;
};

// The environment variable that forces a path: "gl" or "raster" (anything else is ignored, and
// said so).
constexpr const char* kVariable = "QUENROW_LIVE_VIEW";

// Pure: the path for a GL renderer string (empty when no context could be made) and the value
// of the variable.
Choice choose(const QString& renderer, bool contextMade, const QString& forced);

// The renderer string of a throw-away context; false when no context can be made. GUI thread.
bool probeRenderer(QString* renderer);

// The process's choice, made once (probe, variable, log line); GUI thread.
Path chosen();

const char* name(Path path);

} // namespace livepath
