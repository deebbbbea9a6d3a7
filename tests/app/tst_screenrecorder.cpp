// Screen recording through the ffmpeg beside the program: the argument list, and real recordings
// of the Xvfb screen read back with ffprobe.

#include "app/mp4contents.h"
#include "app/screenrecorder.h"
#include "testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace testsupport;

namespace {

// Seconds of screen the running ffmpeg has written so far, parsed by ffmpegProgressSeconds from
// the last line ffmpeg printed; the tests poll this to wait until recording has really progressed.
double recordedSeconds(const ScreenRecorder& recorder)
{
    return ffmpegProgressSeconds(recorder.lastOutputLine());
}

// File names of the .mp4 files in the save folder's video subfolder, sorted by name; hidden files
// and folders are not listed, so the counts in the tests see only visible recordings.
QStringList recordings(const QString& saveFolder)
{
    return QDir(saveFolder + "/video").entryList({"*.mp4"}, QDir::Files, QDir::Name);
}

// What an ordinary player would stumble on: ffmpeg decodes the whole file and prints every error.
QString decodeErrors(const QString& path)
{
    QProcess decode;
    // -nostdin keeps ffmpeg off the terminal, -v error limits its output to errors, and the null
    // muxer decodes every frame without writing anything, so standard error holds only decoding
    // problems.
    decode.start("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    // Two minutes at most; a decode that does not finish returns a non-empty text, which the
    // callers' isEmpty checks treat as a failure.
    if (!decode.waitForFinished(120000))
        return "decoding did not end";
    const QString errors = QString::fromLocal8Bit(decode.readAllStandardError()).trimmed();
    // An empty result means a clean decode: exit code 0 and nothing on standard error; a non-zero
    // status is put in front of whatever errors were printed, even if there were none.
    return decode.exitCode() == 0 ? errors : QString("status %1: %2").arg(decode.exitCode()).arg(errors);
}

// Changing noise over part of the screen, so that ffmpeg writes a few hundred kilobytes a second
// and a small file-size cap is reached within a second or two.
class NoiseWidget : public QWidget {
public:
    // A frameless 240 by 240 window at the screen's top left, shown at once and repainted every
    // 100 ms, so the grabbed frames keep changing.
    NoiseWidget()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(0, 0, 240, 240);
        connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
        m_timer.start(100);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Each paint draws fresh noise turned a further quarter turn, 90, 180, 270 and then 0
        // degrees as m_turn counts up modulo 4, so neighbouring frames differ and compress badly.
        QPainter(this).drawImage(0, 0, testsupport::noisePicture(width(), height()).transformed(
                                           QTransform().rotate(90 * (++m_turn % 4))));
    }

private:
    QTimer m_timer;
    // Paint counter; only its value modulo 4 is used.
    int m_turn = 0;
};

// A stand-in for ffmpeg that makes the output file and then neither reads its input nor ends.
QString writeHangingFfmpeg(const QString& folder)
{
    // The script leaves $last at its final argument, the output path, prints one progress line
    // with time zero, creates an empty output file, ignores TERM, INT and HUP and then replaces
    // the shell with a ten-minute sleep, so only SIGKILL ends it early.
    const QString path = folder + "/ffmpeg";
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\n"
                 "for last; do :; done\n"
                 "printf 'frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00\\r' >&2\n"
                 ": > \"$last\"\n"
                 "trap '' TERM INT HUP\n"
                 "exec sleep 600\n");
    script.close();
    // Executable by its owner, so the recorder can run it directly through its shebang line.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

// A stand-in for ffmpeg that writes bytes of junk into its output file, waits for the quit key
// when waitForQuit, says line on its error output (in which $last is the output path) and ends
// with status code, or crashes when code is negative.
QString writeFakeFfmpeg(const QString& folder, int bytes, bool waitForQuit, const QByteArray& line, int code,
                        bool executable = true)
{
    const QString path = folder + "/ffmpeg";
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\n"
                 "for last; do :; done\n");
    // With bytes at 0 no output file is written at all, which the rows for failures that leave
    // nothing behind use.
    if (bytes > 0)
        script.write("head -c " + QByteArray::number(bytes) + " /dev/urandom > \"$last\"\n");
    if (waitForQuit)
        script.write("dd bs=1 count=1 2>/dev/null\n");
    if (!line.isEmpty())
        script.write("echo \"" + line + "\" >&2\n");
    // A negative code makes the shell send SIGSEGV to itself, so the recorder sees a crash instead
    // of an exit status.
    script.write(code < 0 ? "kill -SEGV $$\n" : "exit " + QByteArray::number(code) + "\n");
    script.close();
    // With executable false only owner read and write remain, so starting the program fails
    // instead of running the script.
    if (executable)
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    else
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

} // namespace

// Each test runs against a fresh temporary home; recordings go to a save folder inside its
// documents, and the fake scripts are written into the home itself.
class TestScreenRecorder : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void arguments_data();
    void arguments();
    void grabAreaIsEven_data();
    void grabAreaIsEven();
    void claimedPathsAreNeverShared();

    void recordsTheScreenIntoAPlayableFile();
    void recordsSoundWithAMicrophone();
    void twoRecordingsInOneSecondGiveTwoFiles();
    void twoRecordersStartingInOneSecondKeepBothRecordings();
    void aFailedRecordingLeavesAFileThatTookItsName_data();
    void aFailedRecordingLeavesAFileThatTookItsName();
    void failuresAreReported_data();
    void failuresAreReported();
    void secondStartWhileRecordingIsRefused();
    void destroyingWhileRecordingLeavesAPlayableFile();
    void aFullDiskIsNeverASuccess_data();
    void aFullDiskIsNeverASuccess();
    void killedFfmpegLeavesAFileThatPlaysToTheKill();
    void stopRightAfterStartLeavesNoUselessFile();
    void aStoppedFfmpegIsKilledAndItsPartKept();
    void aHangingFfmpegIsKilledAndReported();
    void aTrailerThatCouldNotBeWrittenIsAFailure();
    void failureSaysWhyAndWhatBecameOfTheFile_data();
    void failureSaysWhyAndWhatBecameOfTheFile();

private:
    // Created in init and destroyed in cleanup, so the video folder starts empty for every test
    // and the file counts start from zero.
    std::unique_ptr<TempHome> m_home;
    // A save folder with a blank in its path: the arguments go to ffmpeg as a list.
    QString saveFolder() const { return m_home->documents() + "/My Pivotrium"; }
    // Waits, processing events, until the recorder reports at least the given seconds written, and
    // fails the test after 60 s.
    void recordFor(ScreenRecorder& recorder, double seconds);
};

void TestScreenRecorder::init()
{
    m_home.reset(new TempHome);
}

void TestScreenRecorder::cleanup()
{
    m_home.reset();
}

void TestScreenRecorder::recordFor(ScreenRecorder& recorder, double seconds)
{
    QTRY_VERIFY_WITH_TIMEOUT(recordedSeconds(recorder) >= seconds, 60000);
}

void TestScreenRecorder::arguments_data()
{
    QTest::addColumn<QStringList>("audio");
    QTest::addColumn<QStringList>("expected");
    // The output path holds blanks; it must reach ffmpeg as one list entry without any quoting.
    const QString out = "/home/u/My Docs/Pivotrium/video/2024-03-15_09-30-12.mp4";
    // Expected grab part: the area's top-left corner 0,40 is appended to the display as +0,40, its
    // size becomes -video_size, and the frame rate comes before the input.
    const QStringList grab = {"-f", "x11grab", "-video_size", "1920x1040", "-framerate", "5",
                              "-i", ":7+0,40"};
    // Fragmented MP4 with one-second fragments and packets flushed at once; the tests below on
    // kills and full disks rely on finished fragments staying playable. -y lets ffmpeg write over
    // an existing file at the path.
    const QStringList tail = {"-pix_fmt", "yuv420p", "-tune", "zerolatency", "-movflags",
                              "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000",
                              "-flush_packets", "1", "-y", out};
    QTest::newRow("no microphone") << QStringList() << grab + tail;
    // The microphone name stays one argument after -f pulse, blanks and brackets included, and the
    // audio input sits between the screen input and the encoding options.
    const QStringList mic = ScreenRecorder::microphoneInput("Mic (USB Audio)");
    QTest::newRow("microphone with blanks and brackets")
        << mic << grab + QStringList{"-f", "pulse", "-i", "Mic (USB Audio)"} + tail;
}

void TestScreenRecorder::arguments()
{
    QFETCH(QStringList, audio);
    QFETCH(QStringList, expected);
    const QString out = "/home/u/My Docs/Pivotrium/video/2024-03-15_09-30-12.mp4";
    QCOMPARE(ScreenRecorder::arguments(":7", QRect(0, 40, 1920, 1040), 5, audio, out), expected);
    // An empty microphone name gives no audio arguments at all.
    QVERIFY(ScreenRecorder::microphoneInput(QString()).isEmpty());
}

void TestScreenRecorder::grabAreaIsEven_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("even") << QRect(0, 0, 1920, 1040) << QRect(0, 0, 1920, 1040);
    // Width and height are each rounded down to even, 1365 to 1364 and 767 to 766, while the odd
    // origin 3,5 stays; yuv420p needs even dimensions.
    QTest::newRow("odd width and height") << QRect(3, 5, 1365, 767) << QRect(3, 5, 1364, 766);
}

void TestScreenRecorder::grabAreaIsEven()
{
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(ScreenRecorder::grabArea(available), expected);
}

void TestScreenRecorder::claimedPathsAreNeverShared()
{
    const QString folder = m_home->path() + "/video";
    QVERIFY(QDir().mkpath(folder));
    const QString stamp = "2024-03-15_09-30-12";
    // The first claim gets the bare stamp name.
    QCOMPARE(ScreenRecorder::claimPath(folder, stamp), folder + "/" + stamp + ".mp4");
    // Taken from the claim on, though ffmpeg has written nothing yet.
    QCOMPARE(ScreenRecorder::claimPath(folder, stamp), folder + "/" + stamp + "-1.mp4");
    // A file someone else made at the next suffix is skipped, not reused, and its 14 bytes stay
    // untouched.
    QFile other(folder + "/" + stamp + "-2.mp4");
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
    other.close();
    QCOMPARE(ScreenRecorder::claimPath(folder, stamp), folder + "/" + stamp + "-3.mp4");
    QCOMPARE(QFileInfo(folder + "/" + stamp + "-2.mp4").size(), qint64(14));
    // No hidden file is left behind from taking the names.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

void TestScreenRecorder::recordsTheScreenIntoAPlayableFile()
{
    ScreenRecorder recorder;
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    // An empty microphone name records without sound, which the empty audio stream below confirms.
    QVERIFY(recorder.start(saveFolder(), QString()));
    QVERIFY(recorder.outputPath().startsWith(saveFolder() + "/video/"));
    recordFor(recorder, 2.5);
    recorder.stop();
    // The finished signal carries the output path as its first argument.
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toString(), recorder.outputPath());
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));

    QCOMPARE(recordings(saveFolder()).size(), 1);
    const MediaProbe p = probeMedia(recorder.outputPath());
    // The expected video size is the primary screen's available geometry after grabArea rounds it
    // down to even.
    const QRect area = ScreenRecorder::grabArea(QGuiApplication::primaryScreen()->availableGeometry());
    QCOMPARE(p.video["codec_name"].toString(), QString("h264"));
    QCOMPARE(p.video["pix_fmt"].toString(), QString("yuv420p"));
    QCOMPARE(p.video["width"].toInt(), area.width());
    QCOMPARE(p.video["height"].toInt(), area.height());
    QVERIFY(p.audio.isEmpty());
    // 2.5 s of progress were awaited, so at least 2 s must play.
    QVERIFY2(p.seconds >= 2.0, qPrintable(QString::number(p.seconds)));
    const QString errors = decodeErrors(recorder.outputPath());
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const Mp4Contents contents = readMp4Contents(recorder.outputPath());
    // Playable without a torn tail: the last fragment is complete, as after a normal stop.
    QVERIFY(contents.playable() && !contents.tornTail());
    QVERIFY2(contents.videoSamples >= 10, qPrintable(QString::number(contents.videoSamples)));
}

void TestScreenRecorder::recordsSoundWithAMicrophone()
{
    ScreenRecorder recorder;
    // A silent source in place of a sound server's microphone.
    recorder.setAudioInputOverride({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"});
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    QVERIFY(recorder.start(saveFolder(), "Mic (USB Audio)"));
    recordFor(recorder, 1.0);
    recorder.stop();
    QVERIFY(finished.wait(30000));
    const MediaProbe p = probeMedia(recorder.outputPath());
    QCOMPARE(p.video["pix_fmt"].toString(), QString("yuv420p"));
    QCOMPARE(p.audio["codec_type"].toString(), QString("audio"));
}

void TestScreenRecorder::twoRecordingsInOneSecondGiveTwoFiles()
{
    ScreenRecorder recorder;
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    QSignalSpy started(&recorder, &ScreenRecorder::started);
    QStringList outputs;
    for (int i = 0; i < 2; ++i) {
        QVERIFY(recorder.start(saveFolder(), QString()));
        outputs << recorder.outputPath();
        // Waits for started before polling progress, so each round counts only its own signal.
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), i + 1, 30000);
        // A recording without a frame would leave no file to count.
        recordFor(recorder, 0.1);
        recorder.stop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), i + 1, 30000);
    }
    // Starts within one second share a timestamp, yet the two paths must still differ.
    QVERIFY(outputs[0] != outputs[1]);
    QCOMPARE(recordings(saveFolder()).size(), 2);
}

// Two recorders, as in two programs sharing a home, whose recordings start in the same second:
// each must keep its own file.
void TestScreenRecorder::twoRecordersStartingInOneSecondKeepBothRecordings()
{
    ScreenRecorder first;
    ScreenRecorder second;
    QSignalSpy firstFailed(&first, &ScreenRecorder::failed);
    QSignalSpy secondFailed(&second, &ScreenRecorder::failed);
    QSignalSpy firstEnded(&first, &ScreenRecorder::ended);
    QSignalSpy secondEnded(&second, &ScreenRecorder::ended);
    QSignalSpy firstFinished(&first, &ScreenRecorder::finished);
    QSignalSpy secondFinished(&second, &ScreenRecorder::finished);
    // Early in a second, so that both starts almost surely fall into it.
    QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime().msec() < 300, 10000);
    const QString stampBefore = QDateTime::currentDateTime().toString("yyyy-MM-dd_hh-mm-ss");
    QVERIFY(first.start(saveFolder(), QString()));
    QVERIFY(second.start(saveFolder(), QString()));
    const QString stampAfter = QDateTime::currentDateTime().toString("yyyy-MM-dd_hh-mm-ss");
    QVERIFY(first.outputPath() != second.outputPath());
    // The exact names are checked only when both starts fell into one second: the first then takes
    // the bare stamp and the second the -1 suffix.
    if (stampBefore == stampAfter) {
        QCOMPARE(first.outputPath(), saveFolder() + "/video/" + stampBefore + ".mp4");
        QCOMPARE(second.outputPath(), saveFolder() + "/video/" + stampBefore + "-1.mp4");
    }

    // The wait also ends when either recorder has already ended, so an early failure shows up in
    // the failed checks below instead of as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT((recordedSeconds(first) >= 1.0 && recordedSeconds(second) >= 1.0)
                                 || !firstEnded.isEmpty() || !secondEnded.isEmpty(),
                             60000);
    first.stop();
    second.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!firstEnded.isEmpty() && !secondEnded.isEmpty(), 30000);
    // The failed signal's second argument is the message shown to the user.
    QVERIFY2(firstFailed.isEmpty(), qPrintable(firstFailed.value(0).value(1).toString()));
    QVERIFY2(secondFailed.isEmpty(), qPrintable(secondFailed.value(0).value(1).toString()));
    QCOMPARE(firstFinished.size(), 1);
    QCOMPARE(secondFinished.size(), 1);
    QCOMPARE(recordings(saveFolder()).size(), 2);
    for (const QString& path : {first.outputPath(), second.outputPath()}) {
        const MediaProbe p = probeMedia(path);
        QCOMPARE(p.video["codec_name"].toString(), QString("h264"));
        QVERIFY2(p.seconds >= 0.5, qPrintable(path + QString(": %1 s").arg(p.seconds)));
    }
}

void TestScreenRecorder::aFailedRecordingLeavesAFileThatTookItsName_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The expected message ends with the exit status 1 of the script.
    QTest::newRow("ffmpeg failed") << QByteArray("Conversion failed!") << 1
                                   << "录像失败：录像程序出错退出（状态 1）";
    // No line, status 0 and no data: the recorder reports the too-short text.
    QTest::newRow("stopped before a frame") << QByteArray() << 0 << ScreenRecorder::tooShortText();
}

// While the recording ran, its file went and another one took the name (another program, or the
// user): that file is not the recording's to remove, however small it is.
void TestScreenRecorder::aFailedRecordingLeavesAFileThatTookItsName()
{
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    QFETCH(QString, message);
    ScreenRecorder recorder;
    // The script writes no data and waits for the quit key, so the test can replace the output
    // file while the recording runs.
    recorder.setProgram(writeFakeFfmpeg(m_home->path(), 0, true, line, code));
    QSignalSpy started(&recorder, &ScreenRecorder::started);
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QSignalSpy ended(&recorder, &ScreenRecorder::ended);
    QVERIFY(recorder.start(saveFolder(), QString()));
    QVERIFY(started.wait(30000));
    const QString path = recorder.outputPath();
    const QByteArray foreign = "another program's file";
    // The claimed file is removed and a new one is made with NewOnly, which fails if anything
    // still exists at the path.
    QFile::remove(path);
    QFile other(path);
    QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    QCOMPARE(other.write(foreign), qint64(foreign.size()));
    other.close();

    recorder.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toString(), message);
    QVERIFY(other.open(QIODevice::ReadOnly));
    // The foreign file's contents survive the failure unchanged.
    QCOMPARE(other.readAll(), foreign);
}

void TestScreenRecorder::failuresAreReported_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("microphone");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QString>("message");
    // The program is replaced only in rows that name one; the other rows run the recorder's
    // default ffmpeg.
    QTest::newRow("ffmpeg missing") << "/nonexistent/ffmpeg" << QString() << qgetenv("DISPLAY")
                                    << "录像失败：找不到录像程序 ffmpeg";
    QTest::newRow("unknown microphone") << QString() << "no such microphone" << qgetenv("DISPLAY")
                                        << "录像失败：无法打开麦克风";
    // A display number with no X server behind it, so the screen grab cannot open.
    QTest::newRow("no such display") << QString() << QString() << QByteArray(":4711") << "录像失败：无法录制屏幕";
}

void TestScreenRecorder::failuresAreReported()
{
    QFETCH(QString, program);
    QFETCH(QString, microphone);
    QFETCH(QByteArray, display);
    QFETCH(QString, message);
    // ScopedEnv sets DISPLAY for this test only; ffmpeg inherits it when started.
    ScopedEnv env("DISPLAY", display);
    ScreenRecorder recorder;
    if (!program.isEmpty())
        recorder.setProgram(program);
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    // Only the failed signal and the later state are checked, not start's return value.
    recorder.start(saveFolder(), microphone);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRunning(), 30000);
    // Both arguments of failed are checked: the first must be non-empty, the second must be the
    // exact user text.
    QVERIFY(!failed.first().first().toString().isEmpty());
    QCOMPARE(failed.first().at(1).toString(), message);
    // None of these failures leaves an .mp4 in the video folder.
    QVERIFY(recordings(saveFolder()).isEmpty());
    QVERIFY(finished.isEmpty());
    // A later stop finds nothing to stop and reports nothing more.
    recorder.stop();
    QCOMPARE(failed.size(), 1);
}

void TestScreenRecorder::secondStartWhileRecordingIsRefused()
{
    ScreenRecorder recorder;
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    QVERIFY(recorder.start(saveFolder(), QString()));
    const QString first = recorder.outputPath();
    recordFor(recorder, 0.5);
    // A second start while recording returns false and reports one failure without touching the
    // running recording's output path.
    QVERIFY(!recorder.start(saveFolder(), QString()));
    QCOMPARE(failed.size(), 1);
    // The running recording goes on and still ends well.
    recorder.stop();
    QVERIFY(finished.wait(30000));
    // The finished path is the first recording's.
    QCOMPARE(finished.first().first().toString(), first);
    QCOMPARE(recordings(saveFolder()).size(), 1);
}

void TestScreenRecorder::destroyingWhileRecordingLeavesAPlayableFile()
{
    QString path;
    {
        // The recorder goes out of scope while ffmpeg is still recording; the file is probed only
        // after destruction.
        ScreenRecorder recorder;
        QVERIFY(recorder.start(saveFolder(), QString()));
        path = recorder.outputPath();
        recordFor(recorder, 1.0);
    }
    const MediaProbe p = probeMedia(path);
    QCOMPARE(p.video["codec_name"].toString(), QString("h264"));
    // More than half of the one second recorded plays.
    QVERIFY2(p.seconds > 0.5, qPrintable(QString::number(p.seconds)));
}

void TestScreenRecorder::aFullDiskIsNeverASuccess_data()
{
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("partKept");
    // Room for the file's header and nothing more: no frame, so no file.
    QTest::newRow("full at once") << qint64(2000) << false;
    // Room for a second or so of changing noise: the whole fragments play, the torn one is cut.
    QTest::newRow("full after a while") << qint64(1000000) << true;
}

void TestScreenRecorder::aFullDiskIsNeverASuccess()
{
    QFETCH(qint64, cap);
    QFETCH(bool, partKept);
    // The noise makes ffmpeg write fast enough for the one-megabyte cap to fill within seconds.
    NoiseWidget noise;
    QVERIFY(QTest::qWaitForWindowExposed(&noise));
    ScreenRecorder recorder;
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QSignalSpy ended(&recorder, &ScreenRecorder::ended);
    {
        // ffmpeg inherits the cap when it is started; the disk is full for it alone.
        FileSizeLimit limit(cap);
        // Starting inside the scope lets ffmpeg inherit the file-size cap; the cap ends for the
        // test process when the scope closes.
        QVERIFY(recorder.start(saveFolder(), QString()));
    }
    const QString path = recorder.outputPath();
    // ffmpeg gives up by itself once it cannot write.
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 120000);
    QVERIFY2(finished.isEmpty(), "a recording that hit a full disk was reported as recorded");
    QCOMPARE(failed.size(), 1);
    const QString message = failed.first().at(1).toString();
    QVERIFY2(message.startsWith("磁盘已满"), qPrintable(message));
    // With the small cap no file is kept; with the larger one the kept part is at most the cap in
    // size, plays for more than zero seconds and decodes without errors.
    QCOMPARE(QFileInfo::exists(path), partKept);
    QCOMPARE(recordings(saveFolder()).size(), partKept ? 1 : 0);
    if (partKept) {
        QVERIFY(message.contains("已保存"));
        QVERIFY(QFileInfo(path).size() <= cap);
        QVERIFY2(probeMedia(path).seconds > 0, qPrintable(path));
        const QString errors = decodeErrors(path);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }
}

void TestScreenRecorder::killedFfmpegLeavesAFileThatPlaysToTheKill()
{
    NoiseWidget noise;
    ScreenRecorder recorder;
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QSignalSpy ended(&recorder, &ScreenRecorder::ended);
    QVERIFY(recorder.start(saveFolder(), QString()));
    recordFor(recorder, 4.0);
    // The progress is read before the kill, as the measure for what the file should still play.
    const double written = recordedSeconds(recorder);
    // SIGKILL cannot be caught, so ffmpeg writes no trailer and only what it already flushed
    // remains.
    QVERIFY(::kill(pid_t(recorder.processId()), SIGKILL) == 0);
    QVERIFY(ended.wait(30000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toString(), QString("录像意外中断，已保存中断前的部分"));
    // Plays up to about a second before the kill, and decodes without an error.
    const MediaProbe p = probeMedia(recorder.outputPath());
    // The file may fall up to 2.5 s short of the progress read before the kill, allowing for the
    // one-second fragments.
    QVERIFY2(p.seconds >= written - 2.5, qPrintable(QString("%1 of %2 s").arg(p.seconds).arg(written)));
    const QString errors = decodeErrors(recorder.outputPath());
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void TestScreenRecorder::stopRightAfterStartLeavesNoUselessFile()
{
    // A double click on the record button, ten times over.
    ScreenRecorder recorder;
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QSignalSpy ended(&recorder, &ScreenRecorder::ended);
    // Ten start and stop pairs in quick succession, each waiting for ended before the next start.
    for (int i = 0; i < 10; ++i) {
        QVERIFY(recorder.start(saveFolder(), QString()));
        recorder.stop();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), i + 1, 30000);
    }
    // Each either recorded a frame or said that it had none; every file left plays.
    QCOMPARE(finished.size() + failed.size(), 10);
    for (const QList<QVariant>& failure : failed)
        QCOMPARE(failure.at(1).toString(), ScreenRecorder::tooShortText());
    const QStringList files = recordings(saveFolder());
    // One file for each finished recording; the failed rounds leave none.
    QCOMPARE(files.size(), finished.size());
    for (const QString& file : files) {
        const QString path = saveFolder() + "/video/" + file;
        QVERIFY2(readMp4Contents(path).playable(), qPrintable(path));
        QVERIFY2(!probeMedia(path).video.isEmpty(), qPrintable(path));
    }
}

void TestScreenRecorder::aStoppedFfmpegIsKilledAndItsPartKept()
{
    NoiseWidget noise;
    ScreenRecorder recorder;
    // 1.5 s grace between the quit key and the kill.
    recorder.setStopGrace(1500);
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QSignalSpy ended(&recorder, &ScreenRecorder::ended);
    QVERIFY(recorder.start(saveFolder(), QString()));
    recordFor(recorder, 3.0);
    const pid_t pid = pid_t(recorder.processId());
    // SIGSTOP freezes ffmpeg, so it cannot answer the quit key.
    QVERIFY(::kill(pid, SIGSTOP) == 0);
    recorder.stop();
    // The quit key goes unanswered; the stop returns at once and the answer comes later.
    QVERIFY(recorder.isStopping());
    QVERIFY(ended.wait(30000));
    QVERIFY(finished.isEmpty());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toString(), QString("录像程序没有响应，已强行结束，已保存之前的部分"));
    QVERIFY(!recorder.isRunning());
    // Signal 0 only checks that the process exists; -1 shows the frozen process is gone.
    QVERIFY(::kill(pid, 0) == -1);
    // The kept part plays for at least one of the three seconds recorded.
    QVERIFY(probeMedia(recorder.outputPath()).seconds >= 1.0);
    const QString errors = decodeErrors(recorder.outputPath());
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void TestScreenRecorder::aHangingFfmpegIsKilledAndReported()
{
    ScreenRecorder recorder;
    // 500 ms grace for a script that ignores the quit key and the usual ending signals.
    recorder.setProgram(writeHangingFfmpeg(m_home->path()));
    recorder.setStopGrace(500);
    QSignalSpy started(&recorder, &ScreenRecorder::started);
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QSignalSpy ended(&recorder, &ScreenRecorder::ended);
    QVERIFY(recorder.start(saveFolder(), QString()));
    QVERIFY(started.wait(30000));
    // Waits for the script to create its empty file before stopping.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(recorder.outputPath()), 30000);
    recorder.stop();
    QVERIFY(ended.wait(30000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toString(), QString("录像程序没有响应，录像失败"));
    // The empty file it left is no recording.
    QVERIFY(recordings(saveFolder()).isEmpty());
    // A new recording can start at once.
    recorder.setProgram(QCoreApplication::applicationDirPath() + "/ffmpeg");
    QVERIFY(recorder.start(saveFolder(), QString()));
    recorder.stop();
    QVERIFY(ended.wait(30000));
}

void TestScreenRecorder::aTrailerThatCouldNotBeWrittenIsAFailure()
{
    // ffmpeg as it behaves on a full disk with a plain MP4: the quit key, an index it cannot
    // write, status 0 and 12 KB of media data without an index.
    const QString fake = m_home->path() + "/ffmpeg";
    QFile script(fake);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes a short MP4 header and 12000 random bytes, waits for the quit key, prints
    // a trailer error naming the output path and exits with status 0.
    script.write("#!/bin/sh\n"
                 "for last; do :; done\n"
                 "printf '\\000\\000\\000\\030ftypisom\\000\\000\\002\\000isomiso2' > \"$last\"\n"
                 "head -c 12000 /dev/urandom >> \"$last\"\n"
                 "dd bs=1 count=1 2>/dev/null\n"
                 "echo \"[mp4 @ 0x1] Error writing trailer of $last: No space left on device\" >&2\n"
                 "exit 0\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    ScreenRecorder recorder;
    recorder.setProgram(fake);
    QSignalSpy started(&recorder, &ScreenRecorder::started);
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QSignalSpy ended(&recorder, &ScreenRecorder::ended);
    QVERIFY(recorder.start(saveFolder(), QString()));
    QVERIFY(started.wait(30000));
    // More than 12000 bytes means both the header and the junk are on disk before the stop.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorder.outputPath()).size() > 12000, 30000);
    recorder.stop();
    QVERIFY(ended.wait(30000));
    QVERIFY(finished.isEmpty());
    QCOMPARE(failed.size(), 1);
    // Status 0 is still a failure because of the trailer error line, and the unplayable file is
    // removed.
    QCOMPARE(failed.first().at(1).toString(), QString("磁盘已满，录像失败"));
    QVERIFY(recordings(saveFolder()).isEmpty());
}

void TestScreenRecorder::failureSaysWhyAndWhatBecameOfTheFile_data()
{
    QTest::addColumn<int>("junk");
    QTest::addColumn<bool>("waitForQuit");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("executable");
    // %1 stands for the output path; the file stays exactly when the message names it.
    QTest::addColumn<QString>("message");

    // The kept-unplayable text with the placeholder in place of the path; the check below puts the
    // real native path in.
    const QString kept = ScreenRecorder::keptUnplayableText("%1");
    // Too large to be only a header: it may be the user's recording, it is kept and named.
    QTest::newRow("40 KB that do not play, stopped") << 40000 << true << QByteArray() << 0 << true << kept;
    // A header's size: nothing worth keeping.
    QTest::newRow("12 KB that do not play, stopped")
        << 12000 << true << QByteArray() << 0 << true << ScreenRecorder::tooShortText();
    // With waitForQuit false the script ends by itself right after writing, so no stop is sent.
    QTest::newRow("40 KB that do not play, then an error")
        << 40000 << false << QByteArray("Conversion failed!") << 1 << true
        << "录像失败：录像程序出错退出（状态 1）\n" + kept;
    // Status 0 with the trailer error means a full disk; the 40 KB file is kept and named on a new
    // line after the disk message.
    QTest::newRow("40 KB that do not play, then a full disk")
        << 40000 << true << QByteArray("[mp4 @ 0x1] Error writing trailer of $last: No space left on device") << 0
        << true << "磁盘已满，录像失败\n" + kept;
    // A refused sound server connection maps to the microphone message, although start is given no
    // microphone name here.
    QTest::newRow("sound server refused")
        << 0 << false << QByteArray("[pulse @ 0x55d1] pa_context_connect() failed: Connection refused") << 1
        << true << "录像失败：无法打开麦克风";
    // The output path followed by Permission denied maps to the could-not-write message.
    QTest::newRow("video folder refused")
        << 0 << false << QByteArray("$last: Permission denied") << 1 << true << "录像失败：无法写入录像文件";
    // Code -1 makes the script crash itself with SIGSEGV.
    QTest::newRow("ffmpeg crashed") << 0 << false << QByteArray() << -1 << true << "录像失败：录像程序意外退出";
    // With executable false the script cannot be run at all.
    QTest::newRow("ffmpeg cannot be run")
        << 0 << false << QByteArray() << 0 << false << "录像失败：录像程序 ffmpeg 无法启动";
}

void TestScreenRecorder::failureSaysWhyAndWhatBecameOfTheFile()
{
    QFETCH(int, junk);
    QFETCH(bool, waitForQuit);
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    QFETCH(bool, executable);
    QFETCH(QString, message);

    ScreenRecorder recorder;
    recorder.setProgram(writeFakeFfmpeg(m_home->path(), junk, waitForQuit, line, code, executable));
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QSignalSpy ended(&recorder, &ScreenRecorder::ended);
    // Only the signals and the file are checked, not start's return value.
    recorder.start(saveFolder(), QString());
    const QString path = recorder.outputPath();
    if (waitForQuit) {
        // With waitForQuit the script blocks until stopped, so the test waits for all junk bytes
        // to be on disk first; otherwise the script ends by itself.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() >= junk, 30000);
        recorder.stop();
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    QVERIFY(finished.isEmpty());
    QCOMPARE(failed.size(), 1);
    // The path appears in the message in native separators, as the user sees it.
    QCOMPARE(failed.first().at(1).toString(), QString(message).replace("%1", QDir::toNativeSeparators(path)));
    const bool named = message.contains("%1");
    // The file exists exactly when the message names it, and then with its junk size unchanged, so
    // a kept file is not rewritten.
    QCOMPARE(QFileInfo::exists(path), named);
    if (named)
        QCOMPARE(QFileInfo(path).size(), qint64(junk));
}

QTEST_MAIN(TestScreenRecorder)
#include "tst_screenrecorder.moc"
