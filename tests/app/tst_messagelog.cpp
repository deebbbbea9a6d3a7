/*
 * Tests a message handler that must write each Qt message to customMessageLog.txt in the working
 * directory. LoggingInTempDir runs each test in a fresh temporary folder with the handler
 * installed, and reads the file back as lines. The tests expect each line to be "stamp:Label:
 * text", an empty line for info messages, and new lines added after any existing content. The
 * fatal case runs this same binary as a child process, through main's "--log-fatal" mode, because
 * qFatal ends the process.
 */
#include "app/messagelog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

// Lets QtMsgType serve as a QTest data column read by QFETCH.
Q_DECLARE_METATYPE(QtMsgType)

namespace {

const char* const logName = "customMessageLog.txt";
// Matches the stamp that the first regex group captures, down to milliseconds, so the stamp can be
// parsed and compared with the clock.
const char* const timeFormat = "yyyy-MM-dd hh:mm:ss zzz";

// Runs one test with the working directory in a fresh temporary folder and the
// file handler installed; restores both when it goes.
class LoggingInTempDir {
public:
    LoggingInTempDir()
        : m_oldDir(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
        m_oldHandler = qInstallMessageHandler(customMessageHandler);
    }
    // The handler goes back before the directory does; m_dir is destroyed after this body, once
    // the working directory has left it.
    ~LoggingInTempDir()
    {
        restoreHandler();
        QDir::setCurrent(m_oldDir);
    }
    // Can be called more than once; m_installed makes later calls, including the destructor's, do
    // nothing.
    void restoreHandler()
    {
        if (m_installed)
            qInstallMessageHandler(m_oldHandler);
        m_installed = false;
    }
    QString logPath() const { return m_dir.filePath(logName); }
    // Returns an empty list when the file is missing, so a count check reports 0 rather than
    // failing on open.
    QStringList lines() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QStringList result = QString::fromUtf8(file.readAll()).split('\n');
        // The file ends with a newline: the last split part is not a line.
        if (!result.isEmpty() && result.last().isEmpty())
            result.removeLast();
        return result;
    }

private:
    QTemporaryDir m_dir;
    QString m_oldDir;
    QtMessageHandler m_oldHandler = nullptr;
    bool m_installed = true;
};

} // namespace

class TestMessageLog : public QObject {
    Q_OBJECT

private slots:
    void eachTypeWritesItsLine_data();
    void eachTypeWritesItsLine();
    void linesAreAppended();
    void fatalAbortsWithoutWriting();
};

void TestMessageLog::eachTypeWritesItsLine_data()
{
    QTest::addColumn<QtMsgType>("type");
    QTest::addColumn<QString>("label");

    QTest::newRow("debug") << QtDebugMsg << "Debug";
    QTest::newRow("warning") << QtWarningMsg << "Warning";
    QTest::newRow("critical") << QtCriticalMsg << "Critical";
    // An empty label means info messages must leave an empty line.
    QTest::newRow("info") << QtInfoMsg << QString();
}

void TestMessageLog::eachTypeWritesItsLine()
{
    QFETCH(QtMsgType, type);
    QFETCH(QString, label);

    LoggingInTempDir log;
    // Capture 3 must equal this text exactly, so the "%1" must pass through unchanged.
    const QString text = "camera 0 opened: 1920x1080 %1 ok";
    // start and end bracket the logging call, so a correct stamp must lie between them.
    const QDateTime start = QDateTime::currentDateTime();
    switch (type) {
    case QtDebugMsg: qDebug().noquote() << text; break;
    case QtWarningMsg: qWarning().noquote() << text; break;
    case QtCriticalMsg: qCritical().noquote() << text; break;
    case QtInfoMsg: qInfo().noquote() << text; break;
    default: QFAIL("unexpected type");
    }
    const QDateTime end = QDateTime::currentDateTime();
    // Restoring the handler first keeps later test output out of the file being checked.
    log.restoreHandler();

    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    if (label.isEmpty()) {
        QCOMPARE(lines.first(), QString());
        return;
    }

    static const QRegularExpression pattern(
        "^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\d{3}):(\\w+): (.*)$");
    const QRegularExpressionMatch match = pattern.match(lines.first());
    QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
    QCOMPARE(match.captured(2), label);
    QCOMPARE(match.captured(3), text);
    const QDateTime stamp = QDateTime::fromString(match.captured(1), timeFormat);
    QVERIFY2(stamp.isValid(), qPrintable(match.captured(1)));
    QVERIFY2(stamp >= start && stamp <= end,
             qPrintable(QString("%1 not within %2 .. %3")
                            .arg(stamp.toString(timeFormat), start.toString(timeFormat), end.toString(timeFormat))));
}

void TestMessageLog::linesAreAppended()
{
    LoggingInTempDir log;
    {
        QFile earlier(log.logPath());
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier content\n");
    }

    qDebug("first");
    qInfo("between");
    qWarning("second");
    log.restoreHandler();
    // After the handler is gone nothing more reaches the file.
    qDebug("not in the file");

    const QStringList lines = log.lines();
    // The pre-written line, then debug, the empty info line and warning; the last qDebug is
    // missing because the handler was removed.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QString("earlier content"));
    QVERIFY2(lines.at(1).endsWith(":Debug: first"), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QString());
    QVERIFY2(lines.at(3).endsWith(":Warning: second"), qPrintable(lines.at(3)));
}

void TestMessageLog::fatalAbortsWithoutWriting()
{
    QTemporaryDir dir;
    QProcess child;
    child.setWorkingDirectory(dir.path());
    child.start(QCoreApplication::applicationFilePath(), {"--log-fatal"});
    QVERIFY(child.waitForFinished(60000));
    // qFatal aborts the child, which QProcess reports as a crash.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QFile file(dir.filePath(logName));
    // A missing file also fails, because the debug line must have been written before the abort.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray content = file.readAll();
        // The debug line before the fatal one is there; the fatal one is not.
        QVERIFY2(content.contains(":Debug: before"), content.constData());
        QVERIFY2(!content.contains("Fatal"), content.constData());
    } else {
        QFAIL("the debug line before the fatal message was not written");
    }
}

int main(int argc, char** argv)
{
    // Child mode for the fatal test: log to the working directory, then die.
    if (argc > 1 && std::strcmp(argv[1], "--log-fatal") == 0) {
        // There is no QCoreApplication here; the handler must work without one.
        qInstallMessageHandler(customMessageHandler);
        qDebug("before");
        qFatal("the end");
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestMessageLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_messagelog.moc"
