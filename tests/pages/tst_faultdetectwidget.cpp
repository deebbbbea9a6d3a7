// The fault check on the real main window: its four checks with the camera count and a driver
// query the test controls, the summary, cancelling and hiding, and the driver query itself.

#include "app/mainwindow.h"
#include "pages/drawitemwidget.h"
#include "pages/drawwaitwidget.h"
#include "pages/faultdetectwidget.h"
#include "testsupport.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace testsupport;

namespace {

const char* const kRows[4][2] = {
    {"labelhd", "labelhdflag"},
    {"labeldriver", "labeldriverflag"},
    {"labelinuse", "labelinuseflag"},
    {"labelversion", "labelversionflag"},
};

// A query that prints output (given to printf as its format, so "\n" works) and ends.
FaultDetectWidget::DriverQuery printingQuery(const QString& output, int timeoutMs = 30000)
{
    FaultDetectWidget::DriverQuery query;
    query.program = "/bin/sh";
    query.arguments = QStringList{"-c", "printf '" + output + "'"};
    query.timeoutMs = timeoutMs;
    return query;
}

// Runs the driver query on a page of its own and gives its outcome; fails the test when the
// query does not end within the query's own timeout and a margin.
bool runDriverCheck(FaultDetectWidget& page)
{
    QSignalSpy checked(&page, &FaultDetectWidget::driverChecked);
    page.checkDriver();
    if (checked.isEmpty() && !checked.wait(60000))
        return false;
    return checked.first().first().toBool();
}

// A query that prints a driver at once, writes its process id to pidFile and never ends.
FaultDetectWidget::DriverQuery hangingQuery(const QString& pidFile, int timeoutMs)
{
    FaultDetectWidget::DriverQuery hanging;
    hanging.program = "/bin/sh";
    hanging.arguments = QStringList{"-c", "echo $$ > '" + pidFile + "'; echo InfFilename=late.inf; exec sleep 600"};
    hanging.timeoutMs = timeoutMs;
    return hanging;
}

pid_t readPid(const QString& pidFile)
{
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toLongLong()) : 0;
}

bool gone(pid_t pid)
{
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

} // namespace

class TestFaultDetectWidget : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runShowsEachCheckAndTheSummary_data();
    void runShowsEachCheckAndTheSummary();
    void aPassingQueryFollowedByAFailingOneFails();
    void driverQueryLines_data();
    void driverQueryLines();
    void aQueryThatNeverAnswersIsKilled();
    void aHangingQueryNeverBlocksTheWindow();
    void closingTheProgramEndsAHangingQuery();
    void cancelStopsEveryTimerAndStillShowsTheIcon();
    void hidingThePageEndsTheRun();
    void showingAgainAfterTheSummaryResetsThePage();
    void theSummaryOffersToCheckAgain();
    void theRealQueryOnThisMachineIsRead();

private:
    void makeWindow(int cameras);
    FaultDetectWidget* page() { return m_window->findChild<FaultDetectWidget*>(); }
    QLabel* label(const char* name) { return page()->findChild<QLabel*>(name); }
    QPushButton* button() { return page()->findChild<QPushButton*>("pushButtonDetect"); }
    // The summary is up: the button offers to check again.
    bool summaryShown() { return button()->text() == QString("重新检测") && !page()->isRunning(); }
    // Whether label shows the ok (true) or fault (false) icon, as the page scales it.
    static bool showsIcon(QLabel* label, bool ok);

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ScopedEnv> m_cameras;
    std::unique_ptr<MainWindow> m_window;
};

void TestFaultDetectWidget::init()
{
    FaultDetectWidget::setDriverQuery(printingQuery("\\r\\n\\r\\nInfFilename=oem12.inf\\r\\nName=Test Adapter\\r\\n"));
}

void TestFaultDetectWidget::cleanup()
{
    m_window.reset();
    m_cameras.reset();
    m_home.reset();
    FaultDetectWidget::setDriverQuery(FaultDetectWidget::defaultDriverQuery());
}

void TestFaultDetectWidget::makeWindow(int cameras)
{
    m_home.reset(new TempHome);
    m_cameras.reset(new ScopedEnv("REZERUDUD_CAMERAS", QByteArray::number(cameras)));
    m_window.reset(new MainWindow);
    // Once the window covers its screen it keeps the size given here.
    QTRY_COMPARE(m_window->geometry(), m_window->windowHandle()->screen()->geometry());
    m_window->resize(1280, 720);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->showFaultDetectWidget();
    QVERIFY(page() && page()->isVisible());
}

bool TestFaultDetectWidget::showsIcon(QLabel* label, bool ok)
{
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    const QImage expected = QPixmap(ok ? ":/image/fault/ok.png" : ":/image/fault/fault.png")
                                .scaled(label->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                .toImage();
    return !shown.isNull() && shown.toImage().convertToFormat(expected.format()) == expected;
}

void TestFaultDetectWidget::runShowsEachCheckAndTheSummary_data()
{
    QTest::addColumn<int>("cameras");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("hardwareOk");
    QTest::addColumn<bool>("driverOk");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("title2");

    const QString driver = "InfFilename=oem12.inf\\nName=Test Adapter\\n";
    const QString repair = "检测完成，请按照提示进行修复。";
    const QString restart = "修复完成后，请重启软件。";
    QTest::newRow("camera and driver") << 1 << driver << true << true
                                       << "检测完成，软件一切正常，请放心使用。" << "";
    QTest::newRow("no camera") << 0 << driver << false << true << repair << restart;
    QTest::newRow("InfFilename exactly .inf") << 1 << "InfFilename=.inf\\nName=Test Adapter\\n" << true
                                              << false << repair << restart;
    QTest::newRow("no adapter") << 1 << "" << true << false << repair << restart;
}

void TestFaultDetectWidget::runShowsEachCheckAndTheSummary()
{
    QFETCH(int, cameras);
    QFETCH(QString, query);
    QFETCH(bool, hardwareOk);
    QFETCH(bool, driverOk);
    QFETCH(QString, title);
    QFETCH(QString, title2);
    FaultDetectWidget::setDriverQuery(printingQuery(query));
    makeWindow(cameras);

    for (const auto& row : kRows)
        QVERIFY(!label(row[1])->isVisible());
    QCOMPARE(button()->text(), QString("开始检测"));
    QVERIFY(!page()->isRunning());
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(button()->text(), QString("取消"));
    QVERIFY(page()->isRunning() && page()->radar()->isRunning() && page()->spinner()->isRunning());

    QTRY_VERIFY_WITH_TIMEOUT(summaryShown(), 30000);
    QVERIFY(button()->isVisible());
    const bool ok[4] = {hardwareOk, driverOk, true, true};
    const char* const texts[4][2] = {
        {"展台硬件连接异常，请检查USB口与设备状况。", "展台硬件连接正常。"},
        {"显卡驱动异常，请安装正确的显卡驱动。", "显卡驱动正常。"},
        {"", "摄像头未被占用。"},
        {"", "软件版本已是最新，请放心使用。"},
    };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(label(kRows[i][0])->text(), QString::fromUtf8(texts[i][ok[i] ? 1 : 0]));
        QVERIFY2(label(kRows[i][1])->isVisible(), kRows[i][1]);
        QVERIFY2(showsIcon(label(kRows[i][1]), ok[i]), kRows[i][1]);
    }
    QCOMPARE(label("labelTitle")->text(), title);
    QCOMPARE(label("labeltitle2")->text(), title2);
    // The summary leaves nothing ticking.
    QVERIFY(!page()->isRunning());
    QVERIFY(!page()->radar()->isRunning());
    QVERIFY(!page()->spinner()->isRunning());
}

void TestFaultDetectWidget::aPassingQueryFollowedByAFailingOneFails()
{
    FaultDetectWidget page;
    FaultDetectWidget::setDriverQuery(printingQuery("InfFilename=oem3.inf\\nName=Adapter\\n"));
    QVERIFY(runDriverCheck(page));
    QCOMPARE(FaultDetectWidget::driverInfName(), QString("oem3.inf"));
    QCOMPARE(FaultDetectWidget::driverName(), QString("Adapter"));

    FaultDetectWidget::setDriverQuery(printingQuery(""));
    QVERIFY(!runDriverCheck(page));
    QCOMPARE(FaultDetectWidget::driverInfName(), QString());
    QCOMPARE(FaultDetectWidget::driverName(), QString());

    // A query that cannot be started fails the same way.
    FaultDetectWidget::setDriverQuery(printingQuery("InfFilename=oem3.inf\\n"));
    QVERIFY(runDriverCheck(page));
    FaultDetectWidget::DriverQuery missing;
    missing.program = QDir::currentPath() + "/no-such-query";
    FaultDetectWidget::setDriverQuery(missing);
    QVERIFY(!runDriverCheck(page));
    QVERIFY(!page.isQueryingDriver());
}

void TestFaultDetectWidget::driverQueryLines_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("inf");
    QTest::addColumn<QString>("name");

    QTest::newRow("wmic list") << QByteArray("\r\n\r\nInfFilename=oem12.inf\r\nName=Intel(R) UHD Graphics 630\r\n\r\n")
                               << "oem12.inf" << "Intel(R) UHD Graphics 630";
    QTest::newRow("last adapter wins") << QByteArray("InfFilename=a.inf\nName=A\n\nInfFilename=b.inf\nName=B\n")
                                       << "b.inf" << "B";
    QTest::newRow("value ends at the next =") << QByteArray("InfFilename=x.inf=y\nName=N=M\n") << "x.inf" << "N";
    QTest::newRow("line without =") << QByteArray("InfFilename\nName\n") << "" << "";
    QTest::newRow("case matters") << QByteArray("inffilename=a.inf\nname=A\n") << "" << "";
    QTest::newRow("spaces trimmed") << QByteArray("   InfFilename=c.inf   \n") << "c.inf" << "";
}

void TestFaultDetectWidget::driverQueryLines()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, inf);
    QFETCH(QString, name);
    QString gotInf, gotName;
    FaultDetectWidget::parseDriverQuery(output, &gotInf, &gotName);
    QCOMPARE(gotInf, inf);
    QCOMPARE(gotName, name);
}

void TestFaultDetectWidget::aQueryThatNeverAnswersIsKilled()
{
    QTemporaryDir dir;
    const QString pidFile = dir.path() + "/pid";
    // Only what came before the timeout counts, and the query must not outlive the check.
    FaultDetectWidget::setDriverQuery(hangingQuery(pidFile, 500));
    FaultDetectWidget page;
    QVERIFY(runDriverCheck(page));
    QCOMPARE(FaultDetectWidget::driverInfName(), QString("late.inf"));
    const pid_t pid = readPid(pidFile);
    QVERIFY(pid > 0);
    // Killed and reaped: no such process is left.
    QTRY_VERIFY(gone(pid));
}

void TestFaultDetectWidget::aHangingQueryNeverBlocksTheWindow()
{
    QTemporaryDir dir;
    const QString pidFile = dir.path() + "/pid";
    FaultDetectWidget::setDriverQuery(hangingQuery(pidFile, 30000));
    makeWindow(1);
    QTest::mouseClick(button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page()->isQueryingDriver(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(readPid(pidFile) > 0, 20000);
    const pid_t pid = readPid(pidFile);
    QCOMPARE(label("labeldriver")->text(), QString("正在检测。。。"));
    // The window goes on answering while the query hangs: the radar turns, several times over.
    int ticks = 0;
    const QMetaObject::Connection counting =
        connect(page()->radar(), &DrawItemWidget::pixupdate, this, [&ticks] { ++ticks; });
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 20, 20000);
    disconnect(counting);
    QVERIFY(page()->isQueryingDriver());

    // Cancel ends the query at once, and the row tells nothing it did not find out.
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(button()->text(), QString("开始检测"));
    QVERIFY(!page()->isQueryingDriver());
    QVERIFY(gone(pid));
    QCOMPARE(label("labeldriver")->text(), QString("检查显卡驱动是否正确安装。"));
    QVERIFY(!label("labeldriverflag")->isVisible());
    QVERIFY(!page()->isRunning());

    // Hiding the page ends a hanging query as well.
    QFile::remove(pidFile);
    QTest::mouseClick(button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(readPid(pidFile) > 0, 20000);
    m_window->hidePopups();
    QVERIFY(!page()->isQueryingDriver());
    QVERIFY(gone(readPid(pidFile)));
}

void TestFaultDetectWidget::closingTheProgramEndsAHangingQuery()
{
    QTemporaryDir dir;
    const QString pidFile = dir.path() + "/pid";
    FaultDetectWidget::setDriverQuery(hangingQuery(pidFile, 30000));
    makeWindow(1);
    QTest::mouseClick(button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(readPid(pidFile) > 0, 20000);
    QVERIFY(page()->isQueryingDriver());
    QVERIFY(m_window->exitApp());
    QTRY_VERIFY(!m_window->isVisible());
    m_window.reset();
    QVERIFY(gone(readPid(pidFile)));
}

void TestFaultDetectWidget::cancelStopsEveryTimerAndStillShowsTheIcon()
{
    makeWindow(1);
    QTest::mouseClick(button(), Qt::LeftButton);
    // The first check has given its text and waits for its icon.
    QTRY_COMPARE_WITH_TIMEOUT(label("labelhd")->text(), QString("展台硬件连接正常。"), 20000);
    QVERIFY(!showsIcon(label("labelhdflag"), true));
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(button()->text(), QString("开始检测"));
    QVERIFY(!page()->isRunning());
    QVERIFY(!page()->radar()->isRunning());
    QVERIFY(!page()->spinner()->isRunning());
    QCOMPARE(page()->radar()->angle(), 270);

    QTRY_VERIFY_WITH_TIMEOUT(showsIcon(label("labelhdflag"), true), 20000);
    // The steps stay stopped: the second check never began.
    QVERIFY(!page()->isRunning());
    QCOMPARE(label("labeldriver")->text(), QString("检查显卡驱动是否正确安装。"));
    QVERIFY(!label("labeldriverflag")->isVisible());

    // A new start runs all four checks from the first.
    QTest::mouseClick(button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(summaryShown(), 30000);
    QVERIFY(showsIcon(label("labelversionflag"), true));
}

void TestFaultDetectWidget::hidingThePageEndsTheRun()
{
    makeWindow(1);
    QTest::mouseClick(button(), Qt::LeftButton);
    QVERIFY(page()->radar()->isRunning());
    // A release on the window hides the pop-ups, the fault check among them.
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(!page()->isVisible());
    QVERIFY(!page()->isRunning());
    QVERIFY(!page()->radar()->isRunning());
    QVERIFY(!page()->spinner()->isRunning());
    QCOMPARE(button()->text(), QString("开始检测"));
}

void TestFaultDetectWidget::showingAgainAfterTheSummaryResetsThePage()
{
    FaultDetectWidget::setDriverQuery(printingQuery(""));
    makeWindow(0);
    const QRect first = page()->geometry();
    QTest::mouseClick(button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(summaryShown(), 30000);
    QCOMPARE(label("labeltitle2")->text(), QString("修复完成后，请重启软件。"));

    m_window->hidePopups();
    m_window->showFaultDetectWidget();
    QVERIFY(button()->isVisible());
    QCOMPARE(button()->text(), QString("开始检测"));
    QCOMPARE(label("labelTitle")->text(), QString("全面检测软件无法正常使用的问题"));
    QCOMPARE(label("labeltitle2")->text(), QString());
    QCOMPARE(label("labelhd")->text(), QString("检查展台连接线是否已插好，展台硬件是否正常工作。"));
    for (const auto& row : kRows)
        QVERIFY2(!label(row[1])->isVisible(), row[1]);
    // Half the window, centred, grown to its controls' room as the first time.
    QCOMPARE(page()->geometry(), first);
    QVERIFY(page()->width() == 640 && page()->height() >= 360);
}

void TestFaultDetectWidget::theSummaryOffersToCheckAgain()
{
    FaultDetectWidget::setDriverQuery(printingQuery(""));
    makeWindow(0);
    QTest::mouseClick(button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(summaryShown(), 30000);
    QVERIFY(button()->isVisible());
    QCOMPARE(label("labelTitle")->text(), QString("检测完成，请按照提示进行修复。"));
    // The radar's row was laid out again without the running button's text: the idle radar
    // still fits its label whole.
    QCoreApplication::processEvents();
    QLabel* radar = label("label");
    const QSize picture = radar->pixmap(Qt::ReturnByValue).size();
    QVERIFY2(picture.width() <= radar->width() && picture.height() <= radar->height(),
             qPrintable(QString("%1x%2 in %3x%4").arg(picture.width()).arg(picture.height())
                            .arg(radar->width()).arg(radar->height())));

    // Checking again starts from the page's heading and descriptions, with no old icon left.
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(button()->text(), QString("取消"));
    QVERIFY(page()->isRunning());
    QCOMPARE(label("labelTitle")->text(), QString("全面检测软件无法正常使用的问题"));
    QCOMPARE(label("labeltitle2")->text(), QString());
    for (const auto& row : kRows)
        QVERIFY2(!label(row[1])->isVisible(), row[1]);
    QTRY_VERIFY_WITH_TIMEOUT(summaryShown(), 30000);
    QVERIFY(showsIcon(label("labelversionflag"), true));
    QCOMPARE(label("labelTitle")->text(), QString("检测完成，请按照提示进行修复。"));
}

void TestFaultDetectWidget::theRealQueryOnThisMachineIsRead()
{
    const FaultDetectWidget::DriverQuery real = FaultDetectWidget::defaultDriverQuery();
    QVERIFY2(QFileInfo(real.program).isExecutable(), qPrintable(real.program));
    QProcess process;
    process.start(real.program, real.arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray output = process.readAllStandardOutput();
    qInfo().noquote() << "driver query on this machine:" << (output.trimmed().isEmpty() ? "(nothing)" : output.trimmed());

    // What the machine itself says, read here from sysfs: its display controllers (PCI class
    // 0x03, and the kernel's drm cards) and the kernel driver bound to the last of them, which
    // stands in for the adapter's information file.
    QStringList adapters;
    const QDir pci("/sys/bus/pci/devices");
    for (const QString& entry : pci.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile classFile(pci.filePath(entry) + "/class");
        if (classFile.open(QIODevice::ReadOnly) && classFile.readLine().startsWith("0x03"))
            adapters << QFileInfo(pci.filePath(entry)).canonicalFilePath();
    }
    const QDir drm("/sys/class/drm");
    for (const QString& entry : drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name))
        if (entry.startsWith("card") && !entry.contains('-')) {
            const QString device = QFileInfo(drm.filePath(entry) + "/device").canonicalFilePath();
            if (!device.isEmpty() && !adapters.contains(device))
                adapters << device;
        }
    const QString driver = adapters.isEmpty()
        ? QString() : QFileInfo(QFileInfo(adapters.last() + "/driver").symLinkTarget()).fileName();
    qInfo().noquote() << "display controllers in sysfs:" << adapters.size() << "driver:" << driver;

    FaultDetectWidget::setDriverQuery(real);
    FaultDetectWidget page;
    QCOMPARE(runDriverCheck(page), !driver.isEmpty());
    QCOMPARE(FaultDetectWidget::driverInfName(), driver.isEmpty() ? QString() : driver + ".inf");
    QCOMPARE(FaultDetectWidget::driverName().isEmpty(), adapters.isEmpty());
}

QTEST_MAIN(TestFaultDetectWidget)
#include "tst_faultdetectwidget.moc"
