// The program ended from outside (a session logging out, a kill from a script, Ctrl+C) while a
// large capture is still being written, or while it records the screen: it closes as its exit
// entry does, and the picture is whole, the recording playable.

#include "app/mainwindow.h"
#include "app/mp4contents.h"
#include "pages/panelwidget.h"
#include "testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <csignal>

using namespace testsupport;

namespace {

const QSize kFrame(7680, 4320);

// Where a tool bar button lies on the screen: the same window built in this process, on the
// same display, shows it at the place the program will.
QPoint buttonOnScreen(const char* name)
{
    TempHome home;
    ScopedEnv noCamera("REZERUDUD_CAMERAS", "0");
    MainWindow window;
    if (!QTest::qWaitForWindowExposed(&window))
        return QPoint();
    // The window covers the screen a moment after it shows, as the program's will.
    if (!QTest::qWaitFor([&] { return window.geometry() == window.windowHandle()->screen()->geometry(); }, 10000))
        return QPoint();
    auto* button = window.panelWidget()->findChild<QPushButton*>(name);
    QCoreApplication::processEvents();
    return button ? button->mapToGlobal(button->rect().center()) : QPoint();
}

void click(const QPoint& p)
{
    QProcess::execute("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

// The program, started as a user starts it, with a private home.
class Program {
public:
    explicit Program(const QMap<QString, QString>& camera)
    {
        QDir(m_home.path()).mkpath(".config");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.path() + "/.config");
        for (auto it = camera.begin(); it != camera.end(); ++it)
            env.insert(it.key(), it.value());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QCoreApplication::applicationDirPath() + "/quenrow", QStringList());
    }
    QProcess& process() { return m_process; }
    QString saveFolder() const { return m_home.path() + "/Documents/Pivotrium"; }
    const QByteArray& log() const { return m_log; }

    // Reads the program's log until it holds line, the program ends or the time is up.
    bool waitForLog(const QByteArray& line, int ms = 30000)
    {
        QDeadlineTimer deadline(ms);
        while (!m_log.contains(line) && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
            m_log += m_process.readAll();
        }
        return m_log.contains(line);
    }
    // Clicks at p until the program logs line: a window just shown may not cover the screen yet,
    // and a click beside it does nothing.
    bool clickUntilLogged(const QPoint& p, const QByteArray& line)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            click(p);
            if (waitForLog(line, 5000))
                return true;
        }
        return false;
    }
    bool waitForFinished()
    {
        const bool finished = m_process.waitForFinished(30000);
        m_log += m_process.readAll();
        return finished;
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_log;
};

// The processes whose parent is pid.
QList<pid_t> childrenOf(pid_t pid)
{
    QList<pid_t> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t candidate = pid_t(entry.toInt(&number));
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == pid)
            children << candidate;
    }
    return children;
}

// Whether pid still runs: a zombie that nobody reaps has ended.
bool running(pid_t pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 2).startsWith('Z');
}

// Starts the program, clicks 录像 and returns the recording's path once ffmpeg has made the
// file; empty when something failed (the failure is already reported).
QString startRecording(Program& program)
{
    const QPoint button = buttonOnScreen("pushButtonRecord");
    if (button.isNull()) {
        QTest::qFail("no record button on screen", __FILE__, __LINE__);
        return QString();
    }
    if (!program.process().waitForStarted(10000) || !program.waitForLog("MainWindow::setVideoArrival aar =  true")
        || !program.clickUntilLogged(button, "command = ")) {
        QTest::qFail(program.log().constData(), __FILE__, __LINE__);
        return QString();
    }
    const QDir videos(program.saveFolder() + "/video");
    QDeadlineTimer deadline(30000);
    while (videos.entryList({"*.mp4"}, QDir::Files).isEmpty() && !deadline.hasExpired())
        QTest::qWait(50);
    const QStringList files = videos.entryList({"*.mp4"}, QDir::Files);
    if (files.size() != 1) {
        QTest::qFail("no single recording file appeared", __FILE__, __LINE__);
        return QString();
    }
    return videos.filePath(files.first());
}

QStringList everything(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestExitSignals : public QObject {
    Q_OBJECT

private slots:
    void signalDuringACaptureFinishesItAndExitsCleanly_data();
    void signalDuringACaptureFinishesItAndExitsCleanly();
    void sigtermWhileRecordingLeavesAPlayableFile();
    void sigkillWhileRecordingEndsFfmpeg();
};

void TestExitSignals::signalDuringACaptureFinishesItAndExitsCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestExitSignals::signalDuringACaptureFinishesItAndExitsCleanly()
{
    QFETCH(int, signalNumber);
    const QPoint button = buttonOnScreen("pushButtonCapture");
    QVERIFY(!button.isNull());

    // A frame big enough that encoding it takes a noticeable time.
    Program program({{"REZERUDUD_RESOLUTIONS", QString("%1x%2").arg(kFrame.width()).arg(kFrame.height())},
                     {"REZERUDUD_FPS", "2"}});
    QVERIFY2(program.process().waitForStarted(10000), qPrintable(program.process().errorString()));
    // The first frame has reached the live view: the window is up and the camera runs.
    QVERIFY2(program.waitForLog("MainWindow::setVideoArrival aar =  true"), program.log().constData());

    const QString folder = program.saveFolder();
    QVERIFY2(program.clickUntilLogged(button, "MainWindow::doSaveImage"), program.log().constData());
    const bool stillWriting = QDir(folder).entryList({"*.jpg"}, QDir::Files).isEmpty();
    QCOMPARE(::kill(pid_t(program.process().processId()), signalNumber), 0);

    QVERIFY2(program.waitForFinished(), program.log().constData());
    QVERIFY2(program.process().exitStatus() == QProcess::NormalExit, program.log().constData());
    QCOMPARE(program.process().exitCode(), 0);
    QVERIFY2(program.log().contains("SignalWatcher::readSignals signal =  " + QByteArray::number(signalNumber)),
             program.log().constData());
    // The signal came while the picture was being written; had it not, the run proves less.
    QVERIFY2(stillWriting, "the capture was already complete when the signal was sent");

    // One whole picture and nothing half-written beside it.
    const QStringList files = everything(folder);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().endsWith(".jpg"));
    QImageReader reader(folder + "/" + files.first());
    const QImage picture = reader.read();
    QVERIFY2(!picture.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(picture.size(), kFrame.transposed());
}

void TestExitSignals::sigtermWhileRecordingLeavesAPlayableFile()
{
    Program program({});
    const QString path = startRecording(program);
    if (path.isEmpty())
        return;
    // A short recording, as a user makes: ended once its first fragment of video is on disk.
    QTRY_VERIFY_WITH_TIMEOUT(readMp4Contents(path).playable(), 60000);
    QCOMPARE(::kill(pid_t(program.process().processId()), SIGTERM), 0);

    QVERIFY2(program.waitForFinished(), program.log().constData());
    QVERIFY2(program.process().exitStatus() == QProcess::NormalExit, program.log().constData());
    QCOMPARE(program.process().exitCode(), 0);

    QCOMPARE(QDir(QFileInfo(path).path()).entryList({"*.mp4"}, QDir::Files).size(), 1);
    const MediaProbe p = probeMedia(path);
    QCOMPARE(p.video["codec_name"].toString(), QString("h264"));
    QVERIFY2(p.seconds > 0.1, qPrintable(QString::number(p.seconds)));
}

void TestExitSignals::sigkillWhileRecordingEndsFfmpeg()
{
    Program program({});
    const QString path = startRecording(program);
    if (path.isEmpty())
        return;

    const pid_t pid = pid_t(program.process().processId());
    QList<pid_t> ffmpeg;
    QTRY_VERIFY_WITH_TIMEOUT(!(ffmpeg = childrenOf(pid)).isEmpty(), 30000);
    QCOMPARE(ffmpeg.size(), 1);
    QVERIFY(QFile::symLinkTarget(QString("/proc/%1/exe").arg(ffmpeg.first())).endsWith("ffmpeg"));
    // Fragments reach the disk as they are made: wait until a few are there.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 20000, 60000);

    QCOMPARE(::kill(pid, SIGKILL), 0);
    program.waitForFinished();
    QCOMPARE(program.process().exitStatus(), QProcess::CrashExit);
    // ffmpeg is told and ends by itself, leaving a whole file.
    QTRY_VERIFY_WITH_TIMEOUT(!running(ffmpeg.first()), 30000);
    const MediaProbe p = probeMedia(path);
    QCOMPARE(p.video["codec_name"].toString(), QString("h264"));
    QVERIFY2(p.seconds > 0.5, qPrintable(QString::number(p.seconds)));
    QProcess decode;
    decode.start("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    QVERIFY(decode.waitForFinished(60000));
    QCOMPARE(decode.exitCode(), 0);
    QCOMPARE(decode.readAllStandardError(), QByteArray());
}

QTEST_MAIN(TestExitSignals)
#include "tst_exitsignals.moc"
