/*
 * Formats each Qt message as a time-stamped line tagged with its severity, then appends it to the
 * log file under a lock. The file is opened and closed for every message, so each line is flushed
 * before the call returns.
 */
#include "messagelog.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

#include <cstdlib>

namespace {
// Messages may come from any thread; one writer at a time keeps lines whole.
QMutex logMutex;
}

void customMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context);

    // The time is read before the lock is taken, so lines from different threads can land in the
    // file slightly out of time order.
    const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss zzz");
    QString line;
    switch (type) {
    case QtDebugMsg:
        line = QString("%1:Debug: %2").arg(now).arg(message);
        break;
    case QtWarningMsg:
        line = QString("%1:Warning: %2").arg(now).arg(message);
        break;
    case QtCriticalMsg:
        line = QString("%1:Critical: %2").arg(now).arg(message);
        break;
    case QtFatalMsg:
        line = QString("%1:Fatal: %2").arg(now).arg(message);
        abort();
    default:
        break;
    }

    QMutexLocker lock(&logMutex);
    QFile file("customMessageLog.txt");
    // A message whose file cannot be opened is dropped silently.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QTextStream stream(&file);
    stream << line << Qt::endl;
    file.close();
}
