#pragma once

#include <QString>
#include <QtGlobal>

// A Qt message handler that appends each message as one time-stamped line to
// "customMessageLog.txt" in the current working directory. Information messages
// leave an empty line; a fatal message aborts the process without writing.
// Install it with qInstallMessageHandler(customMessageHandler).
void customMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
