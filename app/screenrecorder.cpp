#include "app/screenrecorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

namespace {

constexpr int kFramesPerSecond = 5;

} // namespace

ScreenRecorder::ScreenRecorder(QObject* parent)
    : QObject(parent), m_program(QCoreApplication::applicationDirPath() + "/ffmpeg")
{
}

ScreenRecorder::~ScreenRecorder()
{
    // The owner may be half destroyed by now: nothing is reported any more. The encoder may lag
    // behind the grab by many frames on a busy machine, and the window is already gone from the
    // screen, so the wait is generous: a lesson's recording is worth more than a few seconds.
    blockSignals(true);
    finish(30000);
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
    // 4:2:0, or browsers and most players refuse the file; -n: never stop at an overwrite prompt.
    args << "-pix_fmt" << "yuv420p" << "-n" << output;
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

QString ScreenRecorder::freePath(const QString& folder, const QString& stamp, const QString& taken)
{
    QString path = folder + "/" + stamp + ".mp4";
    for (int n = 1; QFileInfo::exists(path) || path == taken; ++n)
        path = folder + "/" + stamp + "-" + QString::number(n) + ".mp4";
    return path;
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
        emit failed(why);
        return false;
    }
    m_reported = false;
    const QString folder = saveFolder + "/video";
    if (!QDir().mkpath(folder)) {
        fail("cannot make the folder " + folder);
        return false;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        fail("no screen");
        return false;
    }
    const QRect available = screen->availableGeometry();
    qDebug() << "screen w = " << available.width() << "   h = " << available.height();

    const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd_hh-mm-ss");
    // The last output is avoided too: ffmpeg makes its file only once its inputs are open.
    m_output = freePath(folder, stamp, m_output);
    const QStringList audio = micName.isEmpty() ? QStringList()
        : m_audioOverride.isEmpty()             ? microphoneInput(micName)
                                                : m_audioOverride;
    m_arguments = arguments(qEnvironmentVariable("DISPLAY"), grabArea(available), kFramesPerSecond,
                            audio, m_output);
    qDebug() << "command = " << m_program << m_arguments;

    if (!m_process) {
        m_process = new QProcess(this);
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
}

void ScreenRecorder::finish(int msecs)
{
    if (!isRunning())
        return;
    stop();
    if (!m_process->waitForFinished(msecs)) {
        qDebug() << "ScreenRecorder: ffmpeg did not end, killed";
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
    if (error == QProcess::FailedToStart)
        fail(m_program + ": " + m_process->errorString());
}

void ScreenRecorder::onFinished(int exitCode, int exitStatus)
{
    readOutput();
    if (!m_partial.trimmed().isEmpty())
        m_lastLine = QString::fromLocal8Bit(m_partial.trimmed());
    m_partial.clear();
    if (m_reported)
        return;
    if (m_stopping && exitStatus == QProcess::NormalExit && exitCode == 0) {
        qDebug() << "ScreenRecorder: recorded" << m_output;
        emit finished(m_output);
        return;
    }
    const QString why = m_stopping ? "ffmpeg ended with status " : "ffmpeg ended on its own with status ";
    fail(why + QString::number(exitCode) + ": " + m_lastLine);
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
        if (!line.isEmpty())
            m_lastLine = QString::fromLocal8Bit(line);
        from = i + 1;
    }
    m_partial.remove(0, from);
}

void ScreenRecorder::fail(const QString& reason)
{
    m_reported = true;
    qDebug() << "ScreenRecorder: recording failed:" << reason;
    emit failed(reason);
}
