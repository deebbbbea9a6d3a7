// The wrapper in a folder without a camera library: the program must run on without camera.

#include "camera/ccamwrap.h"
#include "wrappercalls.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtTest>

namespace {

// Debug messages from captureLog; takeLog swaps them out.
QStringList g_log;

void captureLog(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        g_log << message;
}

QStringList takeLog()
{
    QStringList log;
    log.swap(g_log);
    return log;
}

} // namespace

class TestCCamWrapNoLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void initSucceedsAndLogEndsAtLibraryPath();
    void everyMemberFallsBack_data();
    void everyMemberFallsBack();
    void barcodeReaderReportsFalse();

private:
    // Shared by all tests: loaded in the first test and unloaded in cleanupTestCase.
    CCamWrap m_wrap;
};

void TestCCamWrapNoLibrary::initTestCase()
{
    // The folder must hold no library, or the fallbacks would not be what is tested.
    QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/libRezeruDud.so"));
    qInstallMessageHandler(captureLog);
}

void TestCCamWrapNoLibrary::cleanupTestCase()
{
    m_wrap.unload();
    qInstallMessageHandler(nullptr);
}

void TestCCamWrapNoLibrary::initSucceedsAndLogEndsAtLibraryPath()
{
    // init succeeds even with nothing to load.
    QVERIFY(m_wrap.init(std::string()));
    const QString folder = QCoreApplication::applicationDirPath() + "/";
    // Unlike a load that finds the file, this log stops at the library path, with no
    // GetProcAddress lines.
    const QStringList expected = {"开始加载摄像头库",
                                  "CurPath = " + folder,
                                  "dllPath = " + folder,
                                  "wltPath = " + folder,
                                  "dllPath = " + folder + "libRezeruDud.so"};
    QCOMPARE(takeLog(), expected);
}

void TestCCamWrapNoLibrary::everyMemberFallsBack_data()
{
    QTest::addColumn<WrapperCall>("call");
    QTest::addColumn<QVariant>("fallback");
    // No entry point exists, so every row is expected to give its fallback.
    for (const WrapperRow& row : wrapperRows())
        QTest::newRow(row.entry) << row.call << row.fallback;
}

void TestCCamWrapNoLibrary::everyMemberFallsBack()
{
    QFETCH(WrapperCall, call);
    QFETCH(QVariant, fallback);
    QCOMPARE(call.run(m_wrap), fallback);
}

void TestCCamWrapNoLibrary::barcodeReaderReportsFalse()
{
    // Empties the earlier messages so that only loadBarcodeLib's line is compared.
    takeLog();
    QCOMPARE(m_wrap.loadBarcodeLib(), false);
    QCOMPARE(takeLog(), QStringList{"CCamWrap::loadBarcodeLib() = false"});
}

QTEST_GUILESS_MAIN(TestCCamWrapNoLibrary)
#include "tst_ccamwrap_nolib.moc"
