// Screen recording through the ffmpeg beside the program: the argument list, and real recordings
// of the Xvfb screen read back with ffprobe.

#include "app/screenrecorder.h"
#include "testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

double recordedSeconds(const ScreenRecorder& recorder)
{
    return ffmpegProgressSeconds(recorder.lastOutputLine());
}

QStringList recordings(const QString& saveFolder)
{
    return QDir(saveFolder + "/video").entryList({"*.mp4"}, QDir::Files, QDir::Name);
}

} // namespace

class TestScreenRecorder : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void arguments_data();
    void arguments();
    void grabAreaIsEven_data();
    void grabAreaIsEven();
    void freePathNeverReusesAName();

    void recordsTheScreenIntoAPlayableFile();
    void recordsSoundWithAMicrophone();
    void twoRecordingsInOneSecondGiveTwoFiles();
    void failuresAreReported_data();
    void failuresAreReported();
    void secondStartWhileRecordingIsRefused();
    void destroyingWhileRecordingLeavesAPlayableFile();

private:
    std::unique_ptr<TempHome> m_home;
    // A save folder with a blank in its path: the arguments go to ffmpeg as a list.
    QString saveFolder() const { return m_home->documents() + "/My Pivotrium"; }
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
    const QString out = "/home/u/My Docs/Pivotrium/video/2024-03-15_09-30-12.mp4";
    const QStringList grab = {"-f", "x11grab", "-video_size", "1920x1040", "-framerate", "5",
                              "-i", ":7+0,40"};
    const QStringList tail = {"-pix_fmt", "yuv420p", "-n", out};
    QTest::newRow("no microphone") << QStringList() << grab + tail;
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
    QVERIFY(ScreenRecorder::microphoneInput(QString()).isEmpty());
}

void TestScreenRecorder::grabAreaIsEven_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("even") << QRect(0, 0, 1920, 1040) << QRect(0, 0, 1920, 1040);
    QTest::newRow("odd width and height") << QRect(3, 5, 1365, 767) << QRect(3, 5, 1364, 766);
}

void TestScreenRecorder::grabAreaIsEven()
{
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(ScreenRecorder::grabArea(available), expected);
}

void TestScreenRecorder::freePathNeverReusesAName()
{
    const QString folder = m_home->path();
    const QString stamp = "2024-03-15_09-30-12";
    QCOMPARE(ScreenRecorder::freePath(folder, stamp, QString()), folder + "/" + stamp + ".mp4");
    // Handed out before, though ffmpeg has not made the file yet.
    QCOMPARE(ScreenRecorder::freePath(folder, stamp, folder + "/" + stamp + ".mp4"),
             folder + "/" + stamp + "-1.mp4");
    QFile(folder + "/" + stamp + ".mp4").open(QIODevice::WriteOnly);
    QFile(folder + "/" + stamp + "-1.mp4").open(QIODevice::WriteOnly);
    QCOMPARE(ScreenRecorder::freePath(folder, stamp, QString()), folder + "/" + stamp + "-2.mp4");
}

void TestScreenRecorder::recordsTheScreenIntoAPlayableFile()
{
    ScreenRecorder recorder;
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QVERIFY(recorder.start(saveFolder(), QString()));
    QVERIFY(recorder.outputPath().startsWith(saveFolder() + "/video/"));
    recordFor(recorder, 2.5);
    recorder.stop();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toString(), recorder.outputPath());
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));

    QCOMPARE(recordings(saveFolder()).size(), 1);
    const MediaProbe p = probeMedia(recorder.outputPath());
    const QRect area = ScreenRecorder::grabArea(QGuiApplication::primaryScreen()->availableGeometry());
    QCOMPARE(p.video["codec_name"].toString(), QString("h264"));
    QCOMPARE(p.video["pix_fmt"].toString(), QString("yuv420p"));
    QCOMPARE(p.video["width"].toInt(), area.width());
    QCOMPARE(p.video["height"].toInt(), area.height());
    QVERIFY(p.audio.isEmpty());
    QVERIFY2(p.seconds >= 2.0, qPrintable(QString::number(p.seconds)));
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
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), i + 1, 30000);
        recorder.stop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), i + 1, 30000);
    }
    QVERIFY(outputs[0] != outputs[1]);
    QCOMPARE(recordings(saveFolder()).size(), 2);
}

void TestScreenRecorder::failuresAreReported_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("microphone");
    QTest::addColumn<QByteArray>("display");
    QTest::newRow("ffmpeg missing") << "/nonexistent/ffmpeg" << QString() << qgetenv("DISPLAY");
    QTest::newRow("unknown microphone") << QString() << "no such microphone" << qgetenv("DISPLAY");
    QTest::newRow("no such display") << QString() << QString() << QByteArray(":4711");
}

void TestScreenRecorder::failuresAreReported()
{
    QFETCH(QString, program);
    QFETCH(QString, microphone);
    QFETCH(QByteArray, display);
    ScopedEnv env("DISPLAY", display);
    ScreenRecorder recorder;
    if (!program.isEmpty())
        recorder.setProgram(program);
    QSignalSpy failed(&recorder, &ScreenRecorder::failed);
    QSignalSpy finished(&recorder, &ScreenRecorder::finished);
    recorder.start(saveFolder(), microphone);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRunning(), 30000);
    QVERIFY(!failed.first().first().toString().isEmpty());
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
    QVERIFY(!recorder.start(saveFolder(), QString()));
    QCOMPARE(failed.size(), 1);
    // The running recording goes on and still ends well.
    recorder.stop();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toString(), first);
    QCOMPARE(recordings(saveFolder()).size(), 1);
}

void TestScreenRecorder::destroyingWhileRecordingLeavesAPlayableFile()
{
    QString path;
    {
        ScreenRecorder recorder;
        QVERIFY(recorder.start(saveFolder(), QString()));
        path = recorder.outputPath();
        recordFor(recorder, 1.0);
    }
    const MediaProbe p = probeMedia(path);
    QCOMPARE(p.video["codec_name"].toString(), QString("h264"));
    QVERIFY2(p.seconds > 0.5, qPrintable(QString::number(p.seconds)));
}

QTEST_MAIN(TestScreenRecorder)
#include "tst_screenrecorder.moc"
