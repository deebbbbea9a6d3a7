// Reads one source picture the way the simulated camera does, in a process of its own, and prints
// how much the process's resident memory grew at its peak: "read <KiB>" or "refused <KiB>".
// Usage: sourcepeak <picture> <box width> <box height>

#include "platform/camlib/simconfig.h"
#include "procstatus.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const long before = procstatus::kilobytes("VmRSS:");
    QString warning;
    const auto source = rezerudud::readSource(QFile::decodeName(argv[1]), QSize(std::atoi(argv[2]), std::atoi(argv[3])),
                                              &warning);
    const long peak = procstatus::kilobytes("VmHWM:");
    if (before < 0 || peak < 0)
        return 3;
    std::printf("%s %ld\n", source ? "read" : "refused", peak - before);
    return 0;
}
