// Reads one source picture the way the simulated camera does, in a process of its own, and prints
// how much the process's resident memory grew at its peak: "read <KiB>" or "refused <KiB>".
// Usage: sourcepeak <picture> <box width> <box height>

#include "platform/camlib/simconfig.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

// A field of /proc/self/status in KiB, -1 when it is not there.
long statusKiB(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const long before = statusKiB("VmRSS:");
    QString warning;
    const auto source = rezerudud::readSource(QFile::decodeName(argv[1]), QSize(std::atoi(argv[2]), std::atoi(argv[3])),
                                              &warning);
    const long peak = statusKiB("VmHWM:");
    if (before < 0 || peak < 0)
        return 3;
    std::printf("%s %ld\n", source ? "read" : "refused", peak - before);
    return 0;
}
