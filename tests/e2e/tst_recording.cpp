// Screen recording as a teacher starts it: the tool bar's record button, ffmpeg really grabbing
// the Xvfb screen, and the MP4 read back with ffprobe.

#include "app/mainwindow.h"
#include "app/screenrecorder.h"
#include "pages/panelwidget.h"
#include "pages/timerlabel.h"
#include "testsupport.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace testsupport;

class TestRecording : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordAndStopGiveAPlayableFile();
    void unknownMicrophoneTurnsTheButtonBack();
    void closingWhileRecordingLeavesAPlayableFile();
    void stopAndExitWithAStoppedFfmpegNeverBlock();
    void rapidClicksLeaveOnlyPlayableFiles();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<MainWindow> m_window;

    void start()
    {
        m_window.reset(new MainWindow);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    QPushButton* recordButton()
    {
        return m_window->panelWidget()->findChild<QPushButton*>("pushButtonRecord");
    }
    void clickRecord() { QTest::mouseClick(recordButton(), Qt::LeftButton); }
    QStringList recordings() const
    {
        return QDir(m_home->documents() + "/Pivotrium/video").entryList({"*.mp4"}, QDir::Files);
    }
    // Waits until ffmpeg reports seconds of video written.
    void recordFor(double seconds)
    {
        QVERIFY(m_window->recorder());
        QTRY_VERIFY_WITH_TIMEOUT(ffmpegProgressSeconds(m_window->recorder()->lastOutputLine()) >= seconds,
                                 60000);
    }
};

void TestRecording::init()
{
    m_home.reset(new TempHome);
}

void TestRecording::cleanup()
{
    m_window.reset();
    m_home.reset();
}

void TestRecording::recordAndStopGiveAPlayableFile()
{
    start();
    QCOMPARE(recordButton()->text(), QString("录像"));
    clickRecord();
    QCOMPARE(recordButton()->text(), QString("停止录像"));
    recordFor(2.5);
    QSignalSpy finished(m_window->recorder(), &ScreenRecorder::finished);
    clickRecord();
    QCOMPARE(recordButton()->text(), QString("录像"));
    QVERIFY(finished.wait(30000));

    QCOMPARE(recordings().size(), 1);
    const MediaProbe p = probeMedia(finished.first().first().toString());
    QCOMPARE(p.video["codec_name"].toString(), QString("h264"));
    QCOMPARE(p.video["pix_fmt"].toString(), QString("yuv420p"));
    QVERIFY2(p.seconds >= 2.0, qPrintable(QString::number(p.seconds)));
}

void TestRecording::unknownMicrophoneTurnsTheButtonBack()
{
    ScopedEnv mics("REZERUDUD_MICS", "no such microphone");
    start();
    QCOMPARE(m_window->micName(), QString("no such microphone"));
    clickRecord();
    QTRY_COMPARE_WITH_TIMEOUT(recordButton()->text(), QString("录像"), 30000);
    auto* tip = m_window->findChild<timerLabel*>();
    QVERIFY(tip && tip->isVisible());
    QCOMPARE(tip->text(), QString("录像失败：无法打开麦克风"));
    QVERIFY(recordings().isEmpty());
    // The next click starts a new attempt instead of stopping nothing.
    clickRecord();
    QCOMPARE(recordButton()->text(), QString("停止录像"));
    QTRY_COMPARE_WITH_TIMEOUT(recordButton()->text(), QString("录像"), 30000);
}

void TestRecording::closingWhileRecordingLeavesAPlayableFile()
{
    start();
    clickRecord();
    recordFor(1.0);
    const QString path = m_window->recorder()->outputPath();
    QVERIFY(m_window->exitApp());
    // The window waits for ffmpeg to finish the file, then closes.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 30000);
    QVERIFY(!m_window->recorder()->isRunning());
    m_window.reset();
    const MediaProbe p = probeMedia(path);
    QCOMPARE(p.video["codec_name"].toString(), QString("h264"));
    QVERIFY2(p.seconds > 0.5, qPrintable(QString::number(p.seconds)));
}

void TestRecording::stopAndExitWithAStoppedFfmpegNeverBlock()
{
    start();
    auto* tip = m_window->findChild<timerLabel*>();
    clickRecord();
    recordFor(1.0);
    ScreenRecorder* recorder = m_window->recorder();
    recorder->setStopGrace(2000);
    const pid_t ffmpeg = pid_t(recorder->processId());
    QVERIFY(::kill(ffmpeg, SIGSTOP) == 0);

    // Stop: the button turns back at once, and the window says what became of the recording.
    clickRecord();
    QCOMPARE(recordButton()->text(), QString("录像"));
    QVERIFY(recorder->isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(tip->text(), QString("录像程序没有响应，已强行结束，已保存之前的部分"), 30000);
    QVERIFY(!recorder->isRunning());
    QCOMPARE(recordings().size(), 1);

    // Exit: returns at once and says it is saving; the window closes once ffmpeg has been ended.
    clickRecord();
    recordFor(1.0);
    const QString second = recorder->outputPath();
    QVERIFY(::kill(pid_t(recorder->processId()), SIGSTOP) == 0);
    QVERIFY(m_window->exitApp());
    QVERIFY(m_window->isVisible());
    QCOMPARE(tip->text(), QString("正在保存录像…"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 30000);
    QVERIFY(!recorder->isRunning());
    m_window.reset();
    QVERIFY(probeMedia(second).seconds > 0);
    QCOMPARE(recordings().size(), 2);
}

void TestRecording::rapidClicksLeaveOnlyPlayableFiles()
{
    start();
    // Forty clicks, as fast as a hand double-clicks.
    for (int i = 0; i < 40; ++i) {
        clickRecord();
        QTest::qWait(50);
    }
    // Refused starts turn the button back, so the last click may have left a recording running.
    if (recordButton()->text() == QString("停止录像"))
        clickRecord();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->recorder() && !m_window->recorder()->isRunning(), 30000);
    QCOMPARE(recordButton()->text(), QString("录像"));
    for (const QString& file : recordings()) {
        const MediaProbe p = probeMedia(m_home->documents() + "/Pivotrium/video/" + file);
        QVERIFY2(!p.video.isEmpty(), qPrintable(file));
    }
}

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
