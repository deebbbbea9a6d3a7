#include "recordingcommands.h"

namespace testsupport {

// A call matches only when its text starts with the name followed by "(", so asking for "setMark"
// does not return "setMarkShape(2,true)"; the calls keep the order in which they were made.
QStringList RecordingCommands::callsOf(const QString& name) const
{
    QStringList out;
    for (const QString& call : calls)
        if (call.startsWith(name + "("))
            out << call;
    return out;
}

// Booleans are written as true or false and every other value through QVariant::toString, joined
// by commas, so note("setMarkShape", {2, true}) adds "setMarkShape(2,true)".
void RecordingCommands::note(const char* name, const QVariantList& args)
{
    QStringList parts;
    for (const QVariant& a : args)
        parts << (a.type() == QVariant::Bool ? (a.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                             : a.toString());
    calls << QString::fromLatin1(name) + "(" + parts.join(",") + ")";
}

} // namespace testsupport
