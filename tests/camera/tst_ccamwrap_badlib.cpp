// The wrapper beside a damaged camera library file (a copy cut short, an empty file, garbage) or
// one for another kind of machine: the program must start without a camera and say why, never
// die inside the system loader.

#include "camera/ccamwrap.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

#include <elf.h>

#include <cstring>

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

// The real library with one byte of its ELF header changed.
QByteArray withHeaderByte(QByteArray library, int offset, unsigned char value)
{
    library[offset] = char(value);
    return library;
}

QByteArray withType(QByteArray library, quint16 type)
{
    std::memcpy(library.data() + offsetof(Elf64_Ehdr, e_type), &type, sizeof type);
    return library;
}

template <typename T>
void put(QByteArray& file, int offset, const T& value)
{
    std::memcpy(file.data() + offset, &value, sizeof value);
}

// A well-formed shared library header of another word size: 32-bit x86, one loadable segment
// over the whole file of 4096 bytes.
QByteArray library32()
{
    QByteArray file(4096, '\0');
    Elf32_Ehdr h{};
    std::memcpy(h.e_ident, ELFMAG, SELFMAG);
    h.e_ident[EI_CLASS] = ELFCLASS32;
    h.e_ident[EI_DATA] = ELFDATA2LSB;
    h.e_ident[EI_VERSION] = EV_CURRENT;
    h.e_type = ET_DYN;
    h.e_machine = EM_386;
    h.e_version = EV_CURRENT;
    h.e_phoff = sizeof h;
    h.e_ehsize = sizeof h;
    h.e_phentsize = sizeof(Elf32_Phdr);
    h.e_phnum = 1;
    Elf32_Phdr load{};
    load.p_type = PT_LOAD;
    load.p_filesz = load.p_memsz = Elf32_Word(file.size());
    load.p_flags = PF_R | PF_X;
    load.p_align = 4096;
    put(file, 0, h);
    put(file, sizeof h, load);
    return file;
}

// The same of this machine's word size but big-endian (64-bit PowerPC), every field in that order.
QByteArray libraryBigEndian()
{
    QByteArray file(4096, '\0');
    Elf64_Ehdr h{};
    std::memcpy(h.e_ident, ELFMAG, SELFMAG);
    h.e_ident[EI_CLASS] = ELFCLASS64;
    h.e_ident[EI_DATA] = ELFDATA2MSB;
    h.e_ident[EI_VERSION] = EV_CURRENT;
    h.e_type = qToBigEndian<quint16>(ET_DYN);
    h.e_machine = qToBigEndian<quint16>(EM_PPC64);
    h.e_version = qToBigEndian<quint32>(EV_CURRENT);
    h.e_phoff = qToBigEndian<quint64>(sizeof h);
    h.e_ehsize = qToBigEndian<quint16>(sizeof h);
    h.e_phentsize = qToBigEndian<quint16>(sizeof(Elf64_Phdr));
    h.e_phnum = qToBigEndian<quint16>(1);
    Elf64_Phdr load{};
    load.p_type = qToBigEndian<quint32>(PT_LOAD);
    load.p_filesz = load.p_memsz = qToBigEndian<quint64>(quint64(file.size()));
    load.p_flags = qToBigEndian<quint32>(PF_R | PF_X);
    load.p_align = qToBigEndian<quint64>(4096);
    put(file, 0, h);
    put(file, sizeof h, load);
    return file;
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
    // Whole libraries of another kind, and this machine's library marked as another kind: each
    // must be refused before the loader reads it as this machine's.
    QTest::newRow("32-bit library") << library32() << "another kind of machine";
    QTest::newRow("big-endian library") << libraryBigEndian() << "another kind of machine";
    QTest::newRow("marked 32-bit") << withHeaderByte(real, EI_CLASS, ELFCLASS32) << "another kind of machine";
    QTest::newRow("marked big-endian") << withHeaderByte(real, EI_DATA, ELFDATA2MSB) << "another kind of machine";
    QTest::newRow("marked an executable") << withType(real, ET_EXEC) << "not a shared library";
    QTest::newRow("marked a relocatable object") << withType(real, ET_REL) << "not a shared library";
    QTest::newRow("marked a core dump") << withType(real, ET_CORE) << "not a shared library";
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
