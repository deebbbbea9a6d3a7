// The program ended from outside (a session logging out, a kill from a script, Ctrl+C) while a
// large capture is still being written: it closes as its exit entry does, the picture is whole.

#include "app/mainwindow.h"
#include "pages/panelwidget.h"
#include "testsupport.h"

#include <QDir>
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

// Where the tool bar's capture button lies on the screen: the same window built in this
// process, on the same display, shows it at the place the program will.
QPoint captureButtonOnScreen()
{
    TempHome home;
    ScopedEnv noCamera("REZERUDUD_CAMERAS", "0");
    MainWindow window;
    if (!QTest::qWaitForWindowExposed(&window))
        return QPoint();
    // The window covers the screen a moment after it shows, as the program's will.
    if (!QTest::qWaitFor([&] { return window.geometry() == window.windowHandle()->screen()->geometry(); }, 10000))
        return QPoint();
    auto* button = window.panelWidget()->findChild<QPushButton*>("pushButtonCapture");
    QCoreApplication::processEvents();
    return button ? button->mapToGlobal(button->rect().center()) : QPoint();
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
    const QPoint button = captureButtonOnScreen();
    QVERIFY(!button.isNull());

    QTemporaryDir home;
    QDir(home.path()).mkpath(".config");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    // A frame big enough that encoding it takes a noticeable time.
    env.insert("REZERUDUD_RESOLUTIONS", QString("%1x%2").arg(kFrame.width()).arg(kFrame.height()));
    env.insert("REZERUDUD_FPS", "2");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationDirPath() + "/quenrow", QStringList());
    QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));

    QByteArray log;
    auto waitForLog = [&](const QByteArray& line) {
        QDeadlineTimer deadline(30000);
        while (!log.contains(line) && !deadline.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(100);
            log += program.readAll();
        }
        return log.contains(line);
    };
    // The first frame has reached the live view: the window is up and the camera runs.
    QVERIFY2(waitForLog("MainWindow::setVideoArrival aar =  true"), log.constData());
    QTest::qWait(1000);

    const QString folder = home.path() + "/Documents/Pivotrium";
    QProcess::execute("xdotool", {"mousemove", QString::number(button.x()), QString::number(button.y()),
                                  "click", "1"});
    QVERIFY2(waitForLog("MainWindow::doSaveImage"), log.constData());
    const bool stillWriting = QDir(folder).entryList({"*.jpg"}, QDir::Files).isEmpty();
    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);

    QVERIFY2(program.waitForFinished(30000), log.constData());
    log += program.readAll();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, log.constData());
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(log.contains("SignalWatcher::readSignals signal =  " + QByteArray::number(signalNumber)),
             log.constData());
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

QTEST_MAIN(TestExitSignals)
#include "tst_exitsignals.moc"
