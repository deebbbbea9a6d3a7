#include "app/screenrecorder.h"
#include "app/freename.h"
#include "app/mp4contents.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <cerrno>
#include <cstring>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif
#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace {

constexpr int kFramesPerSecond = 5;
// The window's owner may be half destroyed when the recorder goes: short, then killed.
constexpr int kDestructorWaitMs = 3000;
// A file ffmpeg leaves without a frame is its header, a few hundred bytes; a second of pictures
// is already tens of kilobytes.
constexpr qint64 kFramelessFileMax = 16 * 1024;

// ffmpeg for one recording. On Linux it asks the kernel for SIGTERM when the program's GUI thread
// (which starts it) dies, however the program ends (SIGKILL, a crash): ffmpeg then finishes the
// file and ends instead of recording the screen for ever under init. A subclass, because Qt 5
// has no child-process modifier; a wrapper program would be one more file to ship and find.
class RecorderProcess : public QProcess {
public:
    explicit RecorderProcess(QObject* parent) : QProcess(parent)
    {
#if defined(Q_OS_LINUX)
        m_parentPid = ::getpid();
#endif
    }

protected:
    void setupChildProcess() override
    {
#if defined(Q_OS_LINUX)
        // In the child between fork and exec: only async-signal-safe calls.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The program may have died before the request was made.
        if (::getppid() != m_parentPid)
            ::_exit(1);
#endif
    }

private:
#if defined(Q_OS_LINUX)
    pid_t m_parentPid = 0;
#endif
};

QString diskFullText(bool kept)
{
    return kept ? QStringLiteral("磁盘已满，录像已中断，已保存中断前的部分")
                : QStringLiteral("磁盘已满，录像失败");
}

QString failedText(const QString& cause)
{
    return QStringLiteral("录像失败：") + cause;
}

// The inputs ffmpeg was given, in order: the screen, then the microphone when there is one.
QStringList inputsOf(const QStringList& arguments)
{
    QStringList inputs;
    for (int i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-i")
            inputs << arguments[i + 1];
    return inputs;
}

} // namespace

ScreenRecorder::ScreenRecorder(QObject* parent)
    : QObject(parent), m_program(QCoreApplication::applicationDirPath() + "/ffmpeg")
{
    m_stopTimer = new QTimer(this);
    m_stopTimer->setSingleShot(true);
    connect(m_stopTimer, &QTimer::timeout, this, &ScreenRecorder::onStopTimeout);
}

ScreenRecorder::~ScreenRecorder()
{
    // The owner may be half destroyed by now: nothing is reported any more. The window's exit
    // finishes a recording without blocking before it gets here; this is the last resort.
    blockSignals(true);
    finish(kDestructorWaitMs);
}

QString ScreenRecorder::refusedText()
{
    return QStringLiteral("上一段录像还在保存，请稍后再试");
}

QString ScreenRecorder::tooShortText()
{
    return QStringLiteral("录像太短，没有录到画面，未保存");
}

QString ScreenRecorder::keptUnplayableText(const QString& path)
{
    return QStringLiteral("录像文件无法播放，已保留：\n") + QDir::toNativeSeparators(path);
}

QRect ScreenRecorder::grabArea(const QRect& available)
{
    return QRect(available.topLeft(), QSize(available.width() & ~1, available.height() & ~1));
}

QStringList ScreenRecorder::arguments(const QString& display, const QRect& area, int fps,
                                      const QStringList& audioInput, const QString& output)
{
    const QString size = QString("%1x%2").arg(area.width()).arg(area.height());
    QStringList args;
#if defined(Q_OS_WIN)
    Q_UNUSED(display);
    args << "-f" << "gdigrab" << "-offset_x" << QString::number(area.x()) << "-offset_y"
         << QString::number(area.y()) << "-video_size" << size << "-framerate"
         << QString::number(fps) << "-show_region" << "0" << "-i" << "desktop";
#else
    // x11grab takes the position as part of its input, not as options.
    args << "-f" << "x11grab" << "-video_size" << size << "-framerate" << QString::number(fps)
         << "-i" << QString("%1+%2,%3").arg(display).arg(area.x()).arg(area.y());
#endif
    args << audioInput;
    // 4:2:0, or browsers and most players refuse the file.
    args << "-pix_fmt" << "yuv420p";
    // Fragmented MP4, a fragment a second, each flushed to disk at once, so a crash loses about
    // a second. The encoder's look-ahead would otherwise hold back some ten seconds of frames at
    // this frame rate; without it ffmpeg also takes less CPU (benchmarks/README.md).
    args << "-tune" << "zerolatency" << "-movflags" << "+frag_keyframe+empty_moov+default_base_moof"
         << "-frag_duration" << "1000000" << "-flush_packets" << "1";
    // The output is the empty file made to take the name: ffmpeg writes into it without asking.
    args << "-y" << output;
    return args;
}

QStringList ScreenRecorder::microphoneInput(const QString& name)
{
    if (name.isEmpty())
        return {};
#if defined(Q_OS_WIN)
    return {"-f", "dshow", "-i", "audio=" + name};
#else
    return {"-f", "pulse", "-i", name};
#endif
}

QString ScreenRecorder::claimPath(const QString& folder, const QString& stamp)
{
    QFile empty;
    if (!openTemporary(empty, folder, stamp, ".mp4")) {
        qDebug() << "ScreenRecorder: cannot make a file in" << folder << ":" << empty.errorString();
        return QString();
    }
    empty.close();
    const QString path = claimFreeName(empty.fileName(), folder, stamp, ".mp4");
    if (path.isEmpty()) {
        qDebug() << "ScreenRecorder: cannot name a recording in" << folder << ":" << strerror(errno);
        QFile::remove(empty.fileName());
    }
    return path;
}

qint64 ScreenRecorder::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

bool ScreenRecorder::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool ScreenRecorder::start(const QString& saveFolder, const QString& micName)
{
    if (isRunning()) {
        // Reported without touching the running recording's own state.
        const QString why = m_stopping ? "the last recording is still being written" : "already recording";
        qDebug() << "ScreenRecorder: recording refused:" << why;
        emit failed(why, refusedText());
        return false;
    }
    m_reported = false;
    const QString folder = saveFolder + "/video";
    if (!QDir().mkpath(folder)) {
        fail("cannot make the folder " + folder,
             failedText(QStringLiteral("无法创建文件夹 ") + QDir::toNativeSeparators(folder)));
        return false;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        fail("no screen", failedText(QStringLiteral("找不到屏幕")));
        return false;
    }
    const QRect available = screen->availableGeometry();
    qDebug() << "screen w = " << available.width() << "   h = " << available.height();

    const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd_hh-mm-ss");
    m_output = claimPath(folder, stamp);
    if (m_output.isEmpty()) {
        fail("cannot make the recording's file in " + folder, failedText(QStringLiteral("无法写入录像文件")));
        return false;
    }
    m_ownFile.close();
    m_ownFile.setFileName(m_output);
    if (!m_ownFile.open(QIODevice::ReadOnly))
        qDebug() << "ScreenRecorder: cannot hold" << m_output << ":" << m_ownFile.errorString();
    const QStringList audio = micName.isEmpty() ? QStringList()
        : m_audioOverride.isEmpty()             ? microphoneInput(micName)
                                                : m_audioOverride;
    m_arguments = arguments(qEnvironmentVariable("DISPLAY"), grabArea(available), kFramesPerSecond,
                            audio, m_output);
    qDebug() << "command = " << m_program << m_arguments;

    if (!m_process) {
        m_process = new RecorderProcess(this);
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        connect(m_process, &QProcess::started, this, &ScreenRecorder::onStarted);
        connect(m_process, &QProcess::errorOccurred, this,
                [this](QProcess::ProcessError e) { onErrorOccurred(int(e)); });
        connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                [this](int code, QProcess::ExitStatus status) { onFinished(code, int(status)); });
        connect(m_process, &QProcess::readyReadStandardError, this, &ScreenRecorder::readOutput);
    }
    m_stopping = false;
    m_killedAsHung = false;
    m_diskFull = false;
    m_writeError = false;
    m_fault = InputFault::None;
    m_faultNamed = false;
    m_lastLine.clear();
    m_partial.clear();
    m_process->start(m_program, m_arguments, QIODevice::ReadWrite);
    return !m_reported;
}

void ScreenRecorder::stop()
{
    if (!isRunning())
        return;
    m_stopping = true;
    m_process->write("q");
    if (!m_stopTimer->isActive())
        m_stopTimer->start(m_stopGraceMs);
}

void ScreenRecorder::onStopTimeout()
{
    if (!isRunning())
        return;
    // Stopped (SIGSTOP) or hung: a stopped process cannot even act on SIGTERM. The fragments
    // written so far play.
    qDebug() << "ScreenRecorder: ffmpeg did not end" << m_stopGraceMs << "ms after the quit key, killed";
    m_killedAsHung = true;
    m_process->kill();
}

void ScreenRecorder::finish(int msecs)
{
    if (!isRunning())
        return;
    stop();
    if (!m_process->waitForFinished(msecs)) {
        qDebug() << "ScreenRecorder: ffmpeg did not end, killed";
        m_killedAsHung = true;
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void ScreenRecorder::onStarted()
{
    emit started(m_output);
}

void ScreenRecorder::onErrorOccurred(int error)
{
    // Every other error ends in finished, which reports it.
    if (error == QProcess::FailedToStart) {
        // Nothing was written into the file that took the name.
        removeOutput();
        fail(m_program + ": " + m_process->errorString(),
             failedText(QFileInfo::exists(m_program) ? QStringLiteral("录像程序 ffmpeg 无法启动")
                                                     : QStringLiteral("找不到录像程序 ffmpeg")));
        emit ended();
    }
}

void ScreenRecorder::onFinished(int exitCode, int exitStatus)
{
    m_stopTimer->stop();
    readOutput();
    if (!m_partial.trimmed().isEmpty())
        m_lastLine = QString::fromLocal8Bit(m_partial.trimmed());
    m_partial.clear();
    if (m_reported) {
        m_ownFile.close();
        emit ended();
        return;
    }
    QString problem;
    const Outcome outcome = keepPlayablePart(&problem);
    m_ownFile.close();
    const bool kept = outcome == Outcome::Playable;
    const bool clean = exitStatus == QProcess::NormalExit && exitCode == 0 && !m_writeError;
    const QString status = (exitStatus == QProcess::NormalExit ? QString("status %1").arg(exitCode)
                                                               : QString("a crash")) + ": " + m_lastLine;
    // A file kept although it does not play is named, so the user knows it is there.
    const QString keptFile = outcome == Outcome::KeptUnplayable ? "\n" + keptUnplayableText(m_output) : QString();
    if (m_stopping && clean && kept) {
        qDebug() << "ScreenRecorder: recorded" << m_output;
        emit finished(m_output);
    } else if (m_diskFull) {
        fail("the disk is full, ffmpeg ended with " + status + (kept ? "" : "; " + problem),
             diskFullText(kept) + keptFile);
    } else if (m_killedAsHung) {
        fail(QString("ffmpeg did not answer the quit key and was killed") + (kept ? "" : "; " + problem),
             (kept ? QStringLiteral("录像程序没有响应，已强行结束，已保存之前的部分")
                   : QStringLiteral("录像程序没有响应，录像失败"))
                 + keptFile);
    } else if (m_stopping && clean) {
        // Stopped before the first frame reached the file, or ffmpeg wrote something that is no
        // video.
        fail("nothing recorded: " + problem,
             outcome == Outcome::KeptUnplayable ? keptUnplayableText(m_output) : tooShortText());
    } else if (!m_stopping && kept) {
        fail("ffmpeg ended on its own with " + status, QStringLiteral("录像意外中断，已保存中断前的部分"));
    } else {
        const QString why = m_stopping ? "ffmpeg ended with " : "ffmpeg ended on its own with ";
        fail(why + status + (problem.isEmpty() ? "" : "; " + problem),
             failedText(failureCause(exitCode, exitStatus)) + keptFile);
    }
    emit ended();
}

QString ScreenRecorder::failureCause(int exitCode, int exitStatus) const
{
    switch (m_fault) {
    case InputFault::Microphone:
        return QStringLiteral("无法打开麦克风");
    case InputFault::Screen:
        return QStringLiteral("无法录制屏幕");
    case InputFault::Output:
        return QStringLiteral("无法写入录像文件");
    case InputFault::None:
        break;
    }
    if (exitStatus != QProcess::NormalExit)
        return QStringLiteral("录像程序意外退出");
    if (exitCode != 0)
        return QStringLiteral("录像程序出错退出（状态 %1）").arg(exitCode);
    return QStringLiteral("录像程序意外结束");
}

bool ScreenRecorder::outputIsOurs() const
{
    if (!m_ownFile.isOpen())
        return false;
#if defined(Q_OS_UNIX)
    struct stat own {};
    struct stat named {};
    return ::fstat(m_ownFile.handle(), &own) == 0 && ::stat(QFile::encodeName(m_output).constData(), &named) == 0
        && own.st_dev == named.st_dev && own.st_ino == named.st_ino;
#else
    // Qt opens files without sharing their deletion: while it is held, no other file can take
    // the name.
    return true;
#endif
}

bool ScreenRecorder::removeOutput()
{
    const bool ours = outputIsOurs();
    // Let go first: a file held open cannot be removed everywhere.
    m_ownFile.close();
    return ours && QFile::remove(m_output);
}

ScreenRecorder::Outcome ScreenRecorder::keepPlayablePart(QString* problem)
{
    if (!QFileInfo::exists(m_output)) {
        *problem = "no file";
        return Outcome::Nothing;
    }
    if (!outputIsOurs()) {
        // Another program or the user put a file of its own there: not this recording's to judge.
        *problem = "the file there is no longer this recording's";
        qDebug() << "ScreenRecorder: left" << m_output << "alone -" << *problem;
        return Outcome::Nothing;
    }
    const Mp4Contents contents = readMp4Contents(m_output);
    if (!contents.playable()) {
        *problem = contents.problem;
        // Only a file that was read and is small enough to hold no picture goes: a file that
        // could not be read, or a large one the reader may have misjudged, is kept for the user.
        if (!contents.readable || contents.fileSize > kFramelessFileMax) {
            qDebug() << "ScreenRecorder: kept" << m_output << "-" << contents.problem;
            return Outcome::KeptUnplayable;
        }
        if (removeOutput())
            qDebug() << "ScreenRecorder: removed" << m_output << "-" << contents.problem;
        return Outcome::Nothing;
    }
    if (contents.tornTail()) {
        // A fragment cut short by a full disk or a kill: players stop or complain there.
        QFile file(m_output);
        if (file.resize(contents.playableEnd))
            qDebug() << "ScreenRecorder: cut the torn end of" << m_output << "at" << contents.playableEnd;
    }
    return Outcome::Playable;
}

void ScreenRecorder::readOutput()
{
    if (!m_process)
        return;
    // ffmpeg ends its progress lines with a carriage return, everything else with a newline.
    m_partial += m_process->readAllStandardError();
    int from = 0;
    for (int i = 0; i < m_partial.size(); ++i) {
        if (m_partial[i] != '\r' && m_partial[i] != '\n')
            continue;
        const QByteArray line = m_partial.mid(from, i - from).trimmed();
        if (!line.isEmpty()) {
            m_lastLine = QString::fromLocal8Bit(line);
            // ffmpeg may still end with status 0 after it failed to write the file's end.
            if (line.contains("No space left on device") || line.contains("File too large"))
                m_diskFull = m_writeError = true;
            else if (line.startsWith("Error writing trailer") || line.startsWith("av_interleaved_write_frame()")
                     || line.startsWith("Error closing file"))
                m_writeError = true;
            else if (!m_faultNamed) {
                bool named = false;
                const InputFault fault = inputFault(line, &named);
                // A line that names the input outweighs a guess from a device's message.
                if (named || m_fault == InputFault::None)
                    m_fault = fault;
                m_faultNamed = named;
            }
        }
        from = i + 1;
    }
    m_partial.remove(0, from);
}

ScreenRecorder::InputFault ScreenRecorder::inputFault(const QByteArray& line, bool* named) const
{
    // ffmpeg's own error line for an input or the output that cannot be opened starts with it.
    *named = true;
    const QString text = QString::fromLocal8Bit(line);
    const QStringList inputs = inputsOf(m_arguments);
    if (inputs.size() > 1 && text.startsWith(inputs[1] + ": "))
        return InputFault::Microphone;
    if (!inputs.isEmpty() && text.startsWith(inputs[0] + ": "))
        return InputFault::Screen;
    if (!m_output.isEmpty() && text.startsWith(m_output + ": "))
        return InputFault::Output;
    // The grabber and the sound input also warn while all is well ("not enough frames to
    // estimate rate"): only their errors count.
    *named = false;
    const QByteArray lower = line.toLower();
    if (!lower.contains("fail") && !lower.contains("error") && !lower.contains("cannot")
        && !lower.contains("refused") && !lower.contains("denied"))
        return InputFault::None;
    for (const char* device : {"[pulse @", "[alsa @", "[dshow @", "[oss @"})
        if (line.startsWith(device))
            return InputFault::Microphone;
    for (const char* grabber : {"[x11grab @", "[gdigrab @"})
        if (line.startsWith(grabber))
            return InputFault::Screen;
    return InputFault::None;
}

void ScreenRecorder::fail(const QString& reason, const QString& message)
{
    m_reported = true;
    qDebug() << "ScreenRecorder: recording failed:" << reason;
    emit failed(reason, message);
}
