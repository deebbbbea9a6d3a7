#pragma once

// What the benchmarks of the running program count: frames the camera delivers, paints of the
// live view, and the CPU time of each of the process's threads.

#include "app/mainwindow.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <atomic>
#include <map>

namespace benchcount {

inline std::atomic<quint64> g_delivered{0};

// Registered as the camera's frame callback in place of the window's own, which it calls.
inline void countingCallback(unsigned char* data, int width, int height, int size)
{
    ++g_delivered;
    MainWindow::videoCallback(data, width, height, size);
}

class PaintCounter : public QObject {
public:
    quint64 paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// CPU seconds (user and system) of each thread of this process, by thread name.
inline std::map<QString, double> threadCpu()
{
    std::map<QString, double> result;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/self/task/" + tid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        const QStringList fields = line.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || fields.size() < 13)
            continue;
        result[line.mid(open + 1, close - open - 1)] += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return result;
}

} // namespace benchcount
