#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

class QProcess;

// Records the screen into an MP4 file through the ffmpeg beside the program: one process per
// recording, started with an argument list and stopped by ffmpeg's quit key on its standard
// input. It owns the process, its command line and its errors, and tells its owner what
// happened through signals, so the window only starts, stops and shows.
class ScreenRecorder : public QObject {
    Q_OBJECT
public:
    explicit ScreenRecorder(QObject* parent = nullptr);
    // A recording still running is finished first: killing ffmpeg leaves an MP4 without index.
    ~ScreenRecorder() override;

    // The grab's position and size: the screen area, its size rounded down to even numbers
    // (libx264 with 4:2:0 needs them even).
    static QRect grabArea(const QRect& available);
    // What ffmpeg receives: the screen grab of area on display at fps frames a second, then the
    // audio input (none when empty), then the output settings and the file.
    static QStringList arguments(const QString& display, const QRect& area, int fps,
                                 const QStringList& audioInput, const QString& output);
    // The audio input for a named microphone; none for an empty name.
    static QStringList microphoneInput(const QString& name);
    // The path for a recording started at stamp ("yyyy-MM-dd_hh-mm-ss") in folder that neither
    // exists nor equals taken: stamp, then stamp-1, stamp-2, ...
    static QString freePath(const QString& folder, const QString& stamp, const QString& taken);

    // ffmpeg in the program's folder unless set otherwise.
    void setProgram(const QString& program) { m_program = program; }
    QString program() const { return m_program; }
    // Stands in for the microphone's input (a test's silent source); empty gives the microphone's.
    void setAudioInputOverride(const QStringList& input) { m_audioOverride = input; }

    // Starts a recording of the primary screen's available area into saveFolder + "/video".
    // Returns false (and emits failed) when it cannot start now: one is still running, or the
    // folder cannot be made. A start that ffmpeg refuses later is reported through failed.
    bool start(const QString& saveFolder, const QString& micName);
    // Asks ffmpeg to finish the file and end; finished or failed follows.
    void stop();
    // Stops and waits up to msecs for ffmpeg to end, then kills it. For shut-down.
    void finish(int msecs);

    bool isRunning() const;
    QString outputPath() const { return m_output; }
    QStringList lastArguments() const { return m_arguments; }
    // ffmpeg's newest line of output (its progress while it records, its error after a failure).
    QString lastOutputLine() const { return m_lastLine; }

signals:
    void started(const QString& path);
    // ffmpeg ended after stop with a complete file.
    void finished(const QString& path);
    // The recording did not start, or ended without being asked to, or ended with an error.
    void failed(const QString& reason);

private:
    void onStarted();
    void onErrorOccurred(int error);
    void onFinished(int exitCode, int exitStatus);
    void readOutput();
    void fail(const QString& reason);

    QString m_program;
    QStringList m_audioOverride;
    QProcess* m_process = nullptr;
    QString m_output;
    QStringList m_arguments;
    QString m_lastLine;
    QByteArray m_partial;
    bool m_stopping = false;
    // Set once a recording has been reported as failed, so a later finished adds nothing.
    bool m_reported = false;
};
