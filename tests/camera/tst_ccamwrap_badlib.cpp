// The wrapper beside a damaged camera library file (a copy cut short, an empty file, garbage):
// the program must start without a camera and say why, never die inside the system loader.

#include "camera/ccamwrap.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

namespace {

QStringList g_log;

void captureLog(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        g_log << message;
}

QString libraryPath()
{
    return QCoreApplication::applicationDirPath() + "/libRezeruDud.so";
}

QByteArray realLibrary()
{
    QFile file(QStringLiteral(REAL_CAMERA_LIBRARY));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeLibrary(const QByteArray& contents)
{
    QFile::remove(libraryPath());
    QFile file(libraryPath());
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

class TestCCamWrapBadLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void damagedFileStartsWithoutCamera_data();
    void damagedFileStartsWithoutCamera();
    void theWholeFileLoads();
};

void TestCCamWrapBadLibrary::initTestCase()
{
    QVERIFY2(realLibrary().size() > 200000, REAL_CAMERA_LIBRARY);
    qInstallMessageHandler(captureLog);
}

void TestCCamWrapBadLibrary::cleanup()
{
    g_log.clear();
}

void TestCCamWrapBadLibrary::cleanupTestCase()
{
    qInstallMessageHandler(nullptr);
    QFile::remove(libraryPath());
}

void TestCCamWrapBadLibrary::damagedFileStartsWithoutCamera_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("why");
    const QByteArray real = realLibrary();
    // 4096 and 50000 bytes cut a loadable segment short (the loader died with SIGBUS on both);
    // 200000 bytes keep the segments of this build but lose the section headers.
    QTest::newRow("first 4096 bytes") << real.left(4096) << "loadable segment";
    QTest::newRow("first 50000 bytes") << real.left(50000) << "loadable segment";
    QTest::newRow("first 200000 bytes") << real.left(200000) << "outside the file of 200000 bytes";
    QTest::newRow("first 40 bytes") << real.left(40) << "too short";
    QTest::newRow("empty") << QByteArray() << "too short";
    QByteArray noise(100000, '\0');
    QRandomGenerator random(7);
    for (char& c : noise)
        c = char(random.bounded(256));
    QTest::newRow("garbage") << noise << "not an ELF file";
    QTest::newRow("text") << QByteArray(2000, 'x') << "not an ELF file";
    // A header that claims its program headers lie far beyond the end.
    QByteArray farHeaders = real.left(4096);
    const quint64 far = quint64(1) << 40;
    farHeaders.replace(32, int(sizeof far), reinterpret_cast<const char*>(&far), int(sizeof far));
    QTest::newRow("program headers far away") << farHeaders << "program headers";
}

void TestCCamWrapBadLibrary::damagedFileStartsWithoutCamera()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, why);
    QVERIFY(writeLibrary(contents));
    QVERIFY(CCamWrap::libraryFileProblem(libraryPath()).contains(why));

    CCamWrap wrap;
    QVERIFY(wrap.init(std::string()));
    QCOMPARE(wrap.getCameraCount(), 0);
    QCOMPARE(wrap.getMicrophoneCount(), 0);
    QVERIFY(!wrap.loadBarcodeLib());
    wrap.unload();
    // The log says why, after the path of the file it refused.
    const int path = g_log.indexOf("dllPath = " + libraryPath());
    QVERIFY2(path >= 0, qPrintable(g_log.join('\n')));
    const QString reason = g_log.value(path + 1);
    QVERIFY2(reason.startsWith("CCamWrap::init camera library not loaded: ") && reason.contains(why),
             qPrintable(reason));
}

void TestCCamWrapBadLibrary::theWholeFileLoads()
{
    QVERIFY(writeLibrary(realLibrary()));
    QCOMPARE(CCamWrap::libraryFileProblem(libraryPath()), QString());
    CCamWrap wrap;
    QVERIFY(wrap.init(std::string()));
    QVERIFY(wrap.getCameraCount() > 0);
    QVERIFY(!g_log.join('\n').contains("not loaded"));
    wrap.unload();
}

QTEST_MAIN(TestCCamWrapBadLibrary)
#include "tst_ccamwrap_badlib.moc"
