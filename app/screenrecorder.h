#pragma once

#include <QFile>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;

// Records the screen into an MP4 file through the ffmpeg beside the program: one process per
// recording, started with an argument list and stopped by ffmpeg's quit key on its standard
// input. It owns the process, its command line and its errors, and tells its owner what
// happened through signals, so the window only starts, stops and shows.
// The file is fragmented MP4, written a second at a time, so whatever ffmpeg wrote before a
// crash or a kill plays. A recording counts only once the file is read back and holds video;
// a file without a frame is removed, and a torn last fragment is cut off, but only while the
// name still holds the file the recording made.
class ScreenRecorder : public QObject {
    Q_OBJECT
public:
    explicit ScreenRecorder(QObject* parent = nullptr);
    // A recording still running is finished first, for a bounded time; killed after that, ffmpeg
    // leaves a file that plays up to its last whole fragment.
    ~ScreenRecorder() override;

    // How long ffmpeg may take to end after the quit key before it is killed as hung.
    static constexpr int kStopGraceMs = 10000;

    // The grab's position and size: the screen area, its size rounded down to even numbers
    // (libx264 with 4:2:0 needs them even).
    static QRect grabArea(const QRect& available);
    // What ffmpeg receives: the screen grab of area on display at fps frames a second, then the
    // audio input (none when empty), then the output settings and the file.
    static QStringList arguments(const QString& display, const QRect& area, int fps,
                                 const QStringList& audioInput, const QString& output);
    // The audio input for a named microphone; none for an empty name.
    static QStringList microphoneInput(const QString& name);
    // Takes the first free name of stamp.mp4, stamp-1.mp4, stamp-2.mp4, ... in folder for a
    // recording started at stamp ("yyyy-MM-dd_hh-mm-ss"), by making the file, empty, in one step
    // that fails when the name exists: recorders in other programs sharing the folder never get
    // the same one. Returns the path, or an empty path when the folder takes no file.
    static QString claimPath(const QString& folder, const QString& stamp);

    // ffmpeg in the program's folder unless set otherwise.
    void setProgram(const QString& program) { m_program = program; }
    QString program() const { return m_program; }
    // Stands in for the microphone's input (a test's silent source); empty gives the microphone's.
    void setAudioInputOverride(const QStringList& input) { m_audioOverride = input; }

    // Starts a recording of the primary screen's available area into saveFolder + "/video".
    // Returns false (and emits failed) when it cannot start now: one is still running, or the
    // folder or the file in it cannot be made. A start that ffmpeg refuses later is reported
    // through failed.
    bool start(const QString& saveFolder, const QString& micName);
    // Asks ffmpeg to finish the file and end; finished or failed follows, at the latest
    // stopGrace milliseconds later, when a hung ffmpeg is killed.
    void stop();
    // Stops and waits up to msecs for ffmpeg to end, then kills it. For a destructor only: it
    // blocks the thread.
    void finish(int msecs);
    void setStopGrace(int msecs) { m_stopGraceMs = msecs; }

    bool isRunning() const;
    // Running, and asked to end.
    bool isStopping() const { return isRunning() && m_stopping; }
    QString outputPath() const { return m_output; }
    // ffmpeg's process id while it runs, else 0.
    qint64 processId() const;
    QStringList lastArguments() const { return m_arguments; }
    // ffmpeg's newest line of output (its progress while it records, its error after a failure).
    QString lastOutputLine() const { return m_lastLine; }

    // The Chinese texts the window shows for each way a recording can go wrong.
    static QString refusedText();
    static QString tooShortText();
    // A failure that left a file which does not play but is too large to be only a header: it is
    // the user's to look at, so the message names it.
    static QString keptUnplayableText(const QString& path);

signals:
    void started(const QString& path);
    // ffmpeg ended after stop with a complete file.
    void finished(const QString& path);
    // The recording did not start, or ended without being asked to, or ended with an error:
    // reason for the log, message for the user (it says whether a playable part was kept).
    void failed(const QString& reason, const QString& message);
    // ffmpeg has ended, after finished or failed: nothing is recording any more.
    void ended();

private:
    void onStarted();
    void onErrorOccurred(int error);
    void onFinished(int exitCode, int exitStatus);
    void readOutput();
    void fail(const QString& reason, const QString& message);
    void onStopTimeout();
    // What is left of a recording once the file was read back.
    enum class Outcome { Playable, KeptUnplayable, Nothing };
    // Reads the file back: cuts a torn tail, removes a small file that holds no frame.
    Outcome keepPlayablePart(QString* problem);
    // Whether the output path still names the file this recording made.
    bool outputIsOurs() const;
    // Removes the output when it is this recording's own file; lets go of the file either way.
    bool removeOutput();
    // Why ffmpeg failed once it ran, in a few words for the user, from its status and what it
    // said.
    QString failureCause(int exitCode, int exitStatus) const;

    // What ffmpeg's output said went wrong, beyond a full disk.
    enum class InputFault { None, Microphone, Screen, Output };
    // The fault one line of ffmpeg's output reports: an error line that starts with the input or
    // output it concerns (named), or an error from the grabber or the sound input.
    InputFault inputFault(const QByteArray& line, bool* named) const;

    QString m_program;
    QStringList m_audioOverride;
    QProcess* m_process = nullptr;
    QString m_output;
    // The file made for the recording, held open until its outcome is settled: a file that
    // took its name meanwhile is then told apart from it, even where inode numbers are reused.
    QFile m_ownFile;
    QStringList m_arguments;
    QString m_lastLine;
    QByteArray m_partial;
    bool m_stopping = false;
    // Killed by us after it did not answer the quit key.
    bool m_killedAsHung = false;
    // ffmpeg said it could not write the file: the disk is full (or the file too large).
    bool m_diskFull = false;
    bool m_writeError = false;
    InputFault m_fault = InputFault::None;
    bool m_faultNamed = false;
    int m_stopGraceMs = kStopGraceMs;
    QTimer* m_stopTimer = nullptr;
    // Set once a recording has been reported as failed, so a later finished adds nothing.
    bool m_reported = false;
};
