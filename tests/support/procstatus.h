#pragma once

// The kernel's memory counts of this process, for the tests and their helper programs (header
// only: a helper program does not link the test support).

#include <QByteArray>
#include <QFile>

namespace procstatus {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 where it cannot be read.
inline long kilobytes(const QByteArray& field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// How far the process's memory rises from now on over what it holds now. The kernel's peak is
// set back to the present first: the lifetime peak would hide a test's behind earlier ones'.
class PeakGrowth {
public:
    PeakGrowth()
    {
        QFile clear("/proc/self/clear_refs");
        m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        m_start = kilobytes("VmRSS:");
    }
    bool reset() const { return m_reset && m_start >= 0; }
    long grownKilobytes() const { return kilobytes("VmHWM:") - m_start; }

private:
    bool m_reset = false;
    long m_start = -1;
};

} // namespace procstatus
