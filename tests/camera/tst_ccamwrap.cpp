// The wrapper against a library that has only some of the entry points (partialcam.c), loaded
// as libRezeruDud.so from this executable's folder.

#include "camera/ccamwrap.h"
#include "wrappercalls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include <dlfcn.h>

namespace {

// Calls may come from the barcode reader's thread too.
QMutex g_callsMutex;
// Every call the test library reports, in order, kept under g_callsMutex; takeCalls empties it so
// each test compares only what it caused.
QStringList g_calls;
// Debug messages caught by captureLog and emptied by takeLog; the expected logs are compared
// against this list.
QStringList g_log;

// Keeps only debug messages, so warnings and other message types never enter the compared log.
void captureLog(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        g_log << message;
}

// Swaps the list out under the mutex, so a record from the reader thread lands either in the
// returned list or in the next one and is never lost between a copy and a clear.
QStringList takeCalls()
{
    QMutexLocker lock(&g_callsMutex);
    QStringList calls;
    calls.swap(g_calls);
    return calls;
}

QStringList takeLog()
{
    QStringList log;
    log.swap(g_log);
    return log;
}

// Built from the executable's folder, not the current directory, which initTestCase moves
// elsewhere.
QString libraryPath()
{
    return QCoreApplication::applicationDirPath() + "/libRezeruDud.so";
}

// True while the library file is mapped into the process by anyone.
bool libraryMapped()
{
    // RTLD_NOLOAD never loads the file: it returns a handle only if the library is already mapped.
    // That handle counts as one more reference, so it is closed again at once to leave the count
    // as it was.
    void* handle = dlopen(QFile::encodeName(libraryPath()).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

// The exact names partialcam.c exports, leaving out its two near misses; a row of wrapperRows
// whose entry is not here must fall back without calling the library.
const QSet<QString> kPresent = {"fnInit", "fnGetCameraCount", "fnGetDevName", "fnSetVideoCB",
                                "fnGetResCount", "fnGetResWidth", "fnGetResHeight",
                                "fnSetResolution", "fnMakePDF", "fnSetCameraProp",
                                "fnGetVideoProcAmp", "fnSetVideoProcAmp", "fnReadBarcodeEx",
                                "fnFreeBarcodeLib"};

// Width, height and size of the last frame, then its bytes: partialcam.c sends a 2 x 1 frame of
// the 6 bytes 1 to 6, giving {2, 1, 6, 1, 2, 3, 4, 5, 6}.
QVector<int> g_frame;
int g_frameCalls = 0;
void frameCallback(unsigned char* data, int width, int height, int size)
{
    ++g_frameCalls;
    g_frame = {width, height, size};
    for (int i = 0; i < size; ++i)
        g_frame << data[i];
}

} // namespace

// The test library reports each of its calls here.
extern "C" Q_DECL_EXPORT void partialcam_record(const char* call)
{
    // Locked because readBarcodeEx on the reader thread of
    // unloadWaitsForBarcodeReadsOnOtherThreads also lands here.
    QMutexLocker lock(&g_callsMutex);
    g_calls << QString::fromUtf8(call);
}

// One wrapper serves all tests: init loads the library before each test and clears what loading
// recorded, and cleanup unloads it after.
class TestCCamWrap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsFromProgramFolderWhateverTheCurrentDirectory();
    void missingEntryPointsFallBackWithoutCalling_data();
    void missingEntryPointsFallBackWithoutCalling();
    void presentEntryPointsPassValuesThrough_data();
    void presentEntryPointsPassValuesThrough();
    void frameCallbackReachesTheLibrary();
    void missingBarcodeReaderLogsFalse();
    void unloadLeavesEveryMemberInert();
    void unloadWaitsForBarcodeReadsOnOtherThreads();
    void secondInitDoesNotLeakTheFirstHandle();
    void everyWrapperSharesTheLoadedLibrary();

private:
    CCamWrap m_wrap;
    // A temporary folder, made the current directory for the whole run.
    QTemporaryDir m_elsewhere;
};

void TestCCamWrap::initTestCase()
{
    QVERIFY(QFileInfo::exists(libraryPath()));
    QVERIFY(m_elsewhere.isValid());
    // The library must be found beside the executable, not in the current directory.
    QVERIFY(QDir::setCurrent(m_elsewhere.path()));
    // Installed after the directory change, so every later debug message goes to g_log.
    qInstallMessageHandler(captureLog);
}

void TestCCamWrap::init()
{
    // Discarding the calls and log of this load lets each test compare only its own.
    QVERIFY(m_wrap.init(std::string()));
    takeCalls();
    takeLog();
}

void TestCCamWrap::cleanup()
{
    m_wrap.unload();
}

void TestCCamWrap::loadsFromProgramFolderWhateverTheCurrentDirectory()
{
    // Unloaded first so that the next init logs a whole fresh load.
    m_wrap.unload();
    QCOMPARE(QDir::currentPath(), QDir(m_elsewhere.path()).canonicalPath());
    // The argument is "ignored", yet the log below shows the library still taken from the program
    // folder.
    QVERIFY(m_wrap.init("ignored"));

    const QString folder = QCoreApplication::applicationDirPath() + "/";
    const QStringList expected = {"开始加载摄像头库",
                                  "CurPath = " + folder,
                                  "dllPath = " + folder,
                                  "wltPath = " + folder,
                                  "dllPath = " + folder + "libRezeruDud.so",
                                  "GetProcAddress",
                                  "GetProcAddress over"};
    QCOMPARE(takeLog(), expected);
    // Loading looks names up only; the library is first called by init_camera.
    QCOMPARE(takeCalls(), QStringList());
    QVERIFY(libraryMapped());
    m_wrap.init_camera();
    QCOMPARE(takeCalls(), QStringList{"fnInit()"});
}

void TestCCamWrap::missingEntryPointsFallBackWithoutCalling_data()
{
    // Only the rows whose entry partialcam.c does not export, such as fnOpenCamera and
    // fnLoadBarcodeLib.
    QTest::addColumn<WrapperCall>("call");
    QTest::addColumn<QVariant>("fallback");
    for (const WrapperRow& row : wrapperRows()) {
        if (!kPresent.contains(row.entry))
            QTest::newRow(row.entry) << row.call << row.fallback;
    }
}

void TestCCamWrap::missingEntryPointsFallBackWithoutCalling()
{
    QFETCH(WrapperCall, call);
    QFETCH(QVariant, fallback);
    QCOMPARE(call.run(m_wrap), fallback);
    // Also the near misses (fnOpenCameraEx, fnloadbarcodelib) stay uncalled.
    QCOMPARE(takeCalls(), QStringList());
}

void TestCCamWrap::presentEntryPointsPassValuesThrough_data()
{
    QTest::addColumn<WrapperCall>("call");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QStringList>("calls");

    // Its first byte, 200, shows up in the call record, showing that the buffer reached the
    // library.
    static const unsigned char gray[6] = {200, 0, 0, 0, 0, 0};
    auto row = [](const char* name, std::function<QVariant(CCamWrap&)> run, QVariant expected,
                  QStringList calls) {
        QTest::newRow(name) << WrapperCall{std::move(run)} << expected << calls;
    };
    row("camera count", [](CCamWrap& w) { return QVariant(w.getCameraCount()); }, 2,
        {"fnGetCameraCount()"});
    row("UTF-8 device name",
        [](CCamWrap& w) { return QVariant(QString::fromUtf8(w.getDevName(0).c_str())); },
        QString("文档摄像头"), {"fnGetDevName(0)"});
    row("null device name is empty", [](CCamWrap& w) { return text(w.getDevName(1)); },
        QByteArray(), {"fnGetDevName(1)"});
    row("resolution count", [](CCamWrap& w) { return QVariant(w.getResCount(1)); }, 1,
        {"fnGetResCount(1)"});
    // partialcam.c answers 1000 * (camera + 1) + index: 1000 * 2 + 2 = 2002.
    row("resolution width", [](CCamWrap& w) { return QVariant(w.getResWidth(1, 2)); }, 2002,
        {"fnGetResWidth(1,2)"});
    // 100 * (camera + 1) + index: 100 * 1 + 2 = 102.
    row("resolution height", [](CCamWrap& w) { return QVariant(w.getResHeight(0, 2)); }, 102,
        {"fnGetResHeight(0,2)"});
    row("set resolution", [](CCamWrap& w) { w.setResolution(1, 2); return QVariant(); },
        QVariant(), {"fnSetResolution(1,2)"});
    row("make PDF passes both texts",
        [](CCamWrap& w) { w.makePDF("in put.jpg", "out.pdf"); return QVariant(); }, QVariant(),
        {"fnMakePDF(in put.jpg,out.pdf)"});
    // The bool goes through as 0 and then 1, in call order.
    row("focus flag false then true",
        [](CCamWrap& w) {
            w.setCameraProp(0, 40, CameraControl_Focus, false);
            w.setCameraProp(0, 40, CameraControl_Focus, true);
            return QVariant();
        },
        QVariant(), {"fnSetCameraProp(0,40,7,0)", "fnSetCameraProp(0,40,7,1)"});
    row("video proc amp query",
        [](CCamWrap& w) {
            // partialcam.c answers camera * 100 + property * 10 + query; the record shows both
            // enum values passed as 2, so 100 + 20 + 2 = 122.
            return QVariant(w.getVideoProcAmp(1, VideoProcAmp_Contrast, VideoProcAmp_Max));
        },
        122, {"fnGetVideoProcAmp(1,2,2)"});
    // partialcam.c returns 7, but the wrapper gives 0.
    row("setter result is not passed on",
        [](CCamWrap& w) { return QVariant(w.setVideoProcAmp(1, VideoProcAmp_Mode, 0, 0)); }, 0,
        {"fnSetVideoProcAmp(1,5,0,0)"});
    row("barcode text",
        [](CCamWrap& w) { return text(w.readBarcodeEx(gray, 3, 2)); },
        QByteArray("https://example.com/code?x=1"), {"fnReadBarcodeEx(200,3,2)"});
    // Width 0 makes the library return NULL, which the wrapper turns into an empty string.
    row("null barcode text is empty",
        [](CCamWrap& w) { return text(w.readBarcodeEx(gray, 0, 0)); }, QByteArray(),
        {"fnReadBarcodeEx(200,0,0)"});
    row("free barcode reader", [](CCamWrap& w) { w.freeBarcodeLib(); return QVariant(); },
        QVariant(), {"fnFreeBarcodeLib()"});
}

void TestCCamWrap::presentEntryPointsPassValuesThrough()
{
    QFETCH(WrapperCall, call);
    QFETCH(QVariant, expected);
    QFETCH(QStringList, calls);
    QCOMPARE(call.run(m_wrap), expected);
    QCOMPARE(takeCalls(), calls);
}

void TestCCamWrap::frameCallbackReachesTheLibrary()
{
    g_frameCalls = 0;
    // partialcam.c calls the callback inside fnSetVideoCB itself, so the frame has arrived by the
    // time this returns.
    m_wrap.setVideoCB(1, &frameCallback);
    QCOMPARE(takeCalls(), QStringList{"fnSetVideoCB(1)"});
    QCOMPARE(g_frameCalls, 1);
    QCOMPARE(g_frame, (QVector<int>{2, 1, 6, 1, 2, 3, 4, 5, 6}));
}

void TestCCamWrap::missingBarcodeReaderLogsFalse()
{
    // The library exports only fnloadbarcodelib, which the exact lookup does not find, so the
    // wrapper reports false without calling anything.
    QCOMPARE(m_wrap.loadBarcodeLib(), false);
    QCOMPARE(takeLog(), QStringList{"CCamWrap::loadBarcodeLib() = false"});
    QCOMPARE(takeCalls(), QStringList());
}

void TestCCamWrap::unloadLeavesEveryMemberInert()
{
    m_wrap.unload();
    // No reference is left, so the file is no longer mapped.
    QVERIFY(!libraryMapped());
    // A member that still called into the unloaded library would crash here.
    for (const WrapperRow& row : wrapperRows())
        QCOMPARE(row.call.run(m_wrap), row.fallback);
    QCOMPARE(takeCalls(), QStringList());
    takeLog();

    // A second unload is harmless, and loading again brings the entry points back.
    m_wrap.unload();
    QVERIFY(m_wrap.init(std::string()));
    QCOMPARE(m_wrap.getCameraCount(), 2);
}

void TestCCamWrap::unloadWaitsForBarcodeReadsOnOtherThreads()
{
    // The scan overlay's reader thread keeps reading while the main window shuts down.
    std::atomic<int> reads{0};
    std::atomic<int> wrongTexts{0};
    std::atomic<bool> stop{false};
    const unsigned char gray[4] = {1, 2, 3, 4};
    // The reader's own wrapper loads nothing and reads through the library m_wrap loaded. It sees
    // either the library's text or, once the library is unloaded, an empty fallback.
    QThread* reader = QThread::create([&] {
        CCamWrap wrap;
        while (!stop) {
            const std::string text = wrap.readBarcodeEx(gray, 2, 2);
            // Any other text means the result was read from memory of a library already gone.
            if (!text.empty() && text != "https://example.com/code?x=1")
                ++wrongTexts;
            ++reads;
        }
    });
    reader->start();
    // The text must be copied before the library can go: many unloads land in a read's gap.
    for (int round = 0; round < 200; ++round) {
        // Round 0 uses the load made by init().
        if (round > 0)
            QVERIFY(m_wrap.init(std::string()));
        const int beforeUnload = reads;
        // At least 21 reads go through this load before it is unloaded, so each unload meets a
        // reader that is busy.
        QTRY_VERIFY_WITH_TIMEOUT(reads > beforeUnload + 20, 30000);
        m_wrap.unload();
        // Each unload must return with the library unmapped even though the reader thread never
        // pauses.
        QVERIFY(!libraryMapped());
    }
    // Reads after the unload fall back instead of calling into the freed library.
    const int afterUnload = reads;
    // After the last unload the reader must keep going for 100 more reads, neither crashing nor
    // blocking.
    QTRY_VERIFY_WITH_TIMEOUT(reads > afterUnload + 100, 30000);
    stop = true;
    QVERIFY(reader->wait(30000));
    delete reader;
    QCOMPARE(int(wrongTexts), 0);
    // Drops the reader's call records.
    takeCalls();
}

void TestCCamWrap::secondInitDoesNotLeakTheFirstHandle()
{
    // A second init on a wrapper that is already loaded, which logs a fresh load start.
    QVERIFY(m_wrap.init(std::string()));
    QCOMPARE(takeLog().value(0), QString("开始加载摄像头库"));
    // 1000 * (0 + 1) + 1 = 1001, answered through the new handle.
    QCOMPARE(m_wrap.getResWidth(0, 1), 1001);
    m_wrap.unload();
    // One unload is enough to unmap the file, so the first handle was not left open.
    QVERIFY(!libraryMapped());
}

void TestCCamWrap::everyWrapperSharesTheLoadedLibrary()
{
    // Built without init, yet it calls through the library that m_wrap loaded.
    CCamWrap other;
    QCOMPARE(other.getCameraCount(), 2);
    // The other wrapper loaded nothing, so its unload frees nothing.
    other.unload();
    QVERIFY(libraryMapped());
    QCOMPARE(m_wrap.getResCount(0), 3);
    // Both calls reached the same library, in order.
    QCOMPARE(takeCalls(), (QStringList{"fnGetCameraCount()", "fnGetResCount(0)"}));
}

QTEST_GUILESS_MAIN(TestCCamWrap)
#include "tst_ccamwrap.moc"
