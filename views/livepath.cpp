#include "livepath.h"

#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace livepath {

namespace {

// The variable's value as "gl" or "raster"; empty when it forces nothing.
QString forcedPath(const QString& forced)
{
    const QString f = forced.trimmed().toLower();
    return f == QLatin1String("gl") || f == QLatin1String("raster") ? f : QString();
}

// The path the renderer asks for.
Choice probed(const QString& renderer, bool contextMade)
{
    if (!contextMade)
        return {Path::Raster, QStringLiteral("no OpenGL context"), {}};
    const QString r = renderer.toLower();
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (r.contains(QLatin1String(software)))
            return {Path::Raster, QStringLiteral("OpenGL renderer \"%1\" is software").arg(renderer), {}};
    return {Path::Gl, QStringLiteral("OpenGL renderer \"%1\"").arg(renderer), {}};
}

} // namespace

Choice choose(const QString& renderer, bool contextMade, const QString& forced)
{
    const QString f = forcedPath(forced);
    if (!f.isEmpty())
        return {f == QLatin1String("gl") ? Path::Gl : Path::Raster, QStringLiteral("%1=%2").arg(kVariable, f), {}};
    Choice choice = probed(renderer, contextMade);
    const QString typed = forced.trimmed();
    if (!typed.isEmpty()) {
        // Cut short: the line is for a mistyped word, not for whatever the variable holds.
        constexpr int kLongest = 40;
        const QString shown = typed.size() > kLongest ? typed.left(kLongest) + QString::fromUtf8("…") : typed;
        choice.warning = QStringLiteral("%1 takes gl or raster; \"%2\" is ignored, %3 is used")
                             .arg(kVariable, shown, name(choice.path));
    }
    return choice;
}

bool probeRenderer(QString* renderer)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return false;
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    if (renderer)
        *renderer = QString::fromLatin1(text ? text : "");
    context.doneCurrent();
    return true;
}

Path chosen()
{
    static const Path path = [] {
        const QString forced = qEnvironmentVariable(kVariable);
        QString renderer;
        // A forced path needs no probe: the variable is also for a driver that hangs or lies.
        const bool made = !forcedPath(forced).isEmpty() || probeRenderer(&renderer);
        const Choice choice = choose(renderer, made, forced);
        if (!choice.warning.isEmpty())
            qWarning().noquote() << choice.warning;
        qDebug().noquote() << "live view:" << name(choice.path) << "(" + choice.reason + ")";
        return choice.path;
    }();
    return path;
}

const char* name(Path path)
{
    return path == Path::Raster ? "raster" : "gl";
}

} // namespace livepath
