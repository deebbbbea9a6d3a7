#include "camera/ccamwrap.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLibrary>
#include <QThread>
#include <QVector>

#include <atomic>
#include <cstring>

#if defined(Q_OS_LINUX)
#include <elf.h>
#include <link.h>
#endif

namespace {

#if defined(Q_OS_WIN)
const char kLibraryFile[] = "RezeruDud.dll";
#elif defined(Q_OS_MACOS)
const char kLibraryFile[] = "libRezeruDud.dylib";
#else
const char kLibraryFile[] = "libRezeruDud.so";
#endif

// One table for the whole process, filled by init and cleared by unload.
RezeruDudApi g_api;
// Callers reach the table only through this pointer, null while nothing is loaded or while
// the table is rewritten. Together with the count of calls in flight it lets unload wait for
// calls on other threads (the barcode reader) so that no call ever reaches a freed library.
std::atomic<const RezeruDudApi*> g_published{nullptr};
std::atomic<int> g_callsInFlight{0};

// Counts one call in flight and gives the table, or null when nothing is loaded.
class TableUse {
public:
    TableUse() { ++g_callsInFlight; }
    ~TableUse() { --g_callsInFlight; }
    TableUse(const TableUse&) = delete;
    TableUse& operator=(const TableUse&) = delete;
    const RezeruDudApi* table() const { return g_published.load(); }
};

// Withdraws the table, waits for calls in flight, then writes it (or clears it when the new
// one is null) and publishes it again.
void replaceTable(const RezeruDudApi* replacement)
{
    g_published.store(nullptr);
    while (g_callsInFlight.load() != 0)
        QThread::yieldCurrentThread();
    g_api = replacement ? *replacement : RezeruDudApi();
    if (replacement)
        g_published.store(&g_api);
}

// Calls the entry point when the library has it, else returns the fallback.
template <typename Fn, typename R, typename... Args>
R callOr(Fn RezeruDudApi::*entry, R fallback, Args... args)
{
    const TableUse use;
    const RezeruDudApi* api = use.table();
    const Fn fn = api ? api->*entry : nullptr;
    return fn ? static_cast<R>(fn(args...)) : fallback;
}

// The same for entry points whose result nobody reads.
template <typename Fn, typename... Args>
void callIf(Fn RezeruDudApi::*entry, Args... args)
{
    const TableUse use;
    const RezeruDudApi* api = use.table();
    if (const Fn fn = api ? api->*entry : nullptr)
        fn(args...);
}

// Texts from the library are copied whole while the table is still held: the text lives in the
// library's memory, which an unload on another thread would free. A null pointer is an empty text.
template <typename Fn, typename... Args>
std::string callText(Fn RezeruDudApi::*entry, Args... args)
{
    const TableUse use;
    const RezeruDudApi* api = use.table();
    const Fn fn = api ? api->*entry : nullptr;
    const char* text = fn ? fn(args...) : nullptr;
    return text ? std::string(text) : std::string();
}

#if defined(Q_OS_LINUX)
// Whether count entries of entrySize bytes from offset lie within a file of size bytes; false
// on overflow too.
bool within(quint64 offset, quint64 count, quint64 entrySize, quint64 size)
{
    if (entrySize != 0 && count > size / entrySize)
        return false;
    const quint64 length = count * entrySize;
    return offset <= size && length <= size - offset;
}

// Reads count entries of T from offset; the file is read, never mapped, so a file that shrinks
// meanwhile gives a short read instead of a SIGBUS.
template <typename T>
bool readEntries(QFile& file, quint64 offset, quint64 count, QVector<T>* out)
{
    out->resize(int(count));
    const qint64 bytes = qint64(count * sizeof(T));
    return file.seek(qint64(offset)) && file.read(reinterpret_cast<char*>(out->data()), bytes) == bytes;
}
#endif

template <typename Fn>
void resolve(QLibrary& library, Fn& slot, const char* name)
{
    slot = reinterpret_cast<Fn>(library.resolve(name));
}

} // namespace

CCamWrap::CCamWrap() = default;

CCamWrap::~CCamWrap()
{
    // Deleting a QLibrary does not unload it; it only frees the handle object.
    delete m_module;
}

QString CCamWrap::libraryFileProblem(const QString& path)
{
#if defined(Q_OS_LINUX)
    // The headers of this machine's word size and byte order: a library of another kind cannot
    // be loaded anyway.
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    using Shdr = ElfW(Shdr);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const unsigned char byteOrder = ELFDATA2LSB;
#else
    const unsigned char byteOrder = ELFDATA2MSB;
#endif
    const unsigned char wordSize = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the file: ") + file.errorString();
    const quint64 size = quint64(file.size());
    Ehdr header;
    if (size < sizeof header || file.read(reinterpret_cast<char*>(&header), sizeof header) != qint64(sizeof header))
        return QStringLiteral("file of %1 bytes is too short for an ELF header").arg(size);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return QStringLiteral("not an ELF file");
    if (header.e_ident[EI_CLASS] != wordSize || header.e_ident[EI_DATA] != byteOrder)
        return QStringLiteral("an ELF file for another kind of machine");
    if (header.e_type != ET_DYN)
        return QStringLiteral("not a shared library");
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(Phdr)
        || !within(header.e_phoff, header.e_phnum, sizeof(Phdr), size))
        return QStringLiteral("program headers lie outside the file of %1 bytes").arg(size);
    QVector<Phdr> segments;
    if (!readEntries(file, header.e_phoff, header.e_phnum, &segments))
        return QStringLiteral("cannot read the program headers");
    for (const Phdr& segment : segments) {
        if (segment.p_type == PT_LOAD && !within(segment.p_offset, 1, segment.p_filesz, size))
            return QStringLiteral("a loadable segment (offset %1, %2 bytes) lies outside the file of %3 bytes")
                .arg(quint64(segment.p_offset)).arg(quint64(segment.p_filesz)).arg(size);
    }
    if (header.e_shnum != 0) {
        if (header.e_shentsize != sizeof(Shdr) || !within(header.e_shoff, header.e_shnum, sizeof(Shdr), size))
            return QStringLiteral("section headers lie outside the file of %1 bytes").arg(size);
        QVector<Shdr> sections;
        if (!readEntries(file, header.e_shoff, header.e_shnum, &sections))
            return QStringLiteral("cannot read the section headers");
        for (const Shdr& section : sections) {
            if (section.sh_type != SHT_NOBITS && !within(section.sh_offset, 1, section.sh_size, size))
                return QStringLiteral("a section (offset %1, %2 bytes) lies outside the file of %3 bytes")
                    .arg(quint64(section.sh_offset)).arg(quint64(section.sh_size)).arg(size);
        }
    }
    return QString();
#else
    // Elsewhere the system loader refuses a damaged file itself.
    Q_UNUSED(path);
    return QString();
#endif
}

bool CCamWrap::init(std::string /*unused*/)
{
    // A second load would leak the first handle: start from nothing.
    unload();

    qDebug().noquote() << QStringLiteral("开始加载摄像头库");

    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    qDebug().noquote() << QStringLiteral("CurPath = ") + folder;
    qDebug().noquote() << QStringLiteral("dllPath = ") + folder;
    qDebug().noquote() << QStringLiteral("wltPath = ") + folder;

    // The full path: a bare name would not search the program's folder on every platform.
    const QString dllPath = folder + QLatin1String(kLibraryFile);
    qDebug().noquote() << QStringLiteral("dllPath = ") + dllPath;

    // No file is the ordinary way to run without a camera and needs no word in the log.
    if (!QFile::exists(dllPath))
        return true;
    const QString problem = libraryFileProblem(dllPath);
    if (!problem.isEmpty()) {
        qDebug().noquote() << QStringLiteral("CCamWrap::init camera library not loaded: ") + problem;
        return true;
    }
    auto* library = new QLibrary(dllPath);
    if (!library->load()) {
        qDebug().noquote() << QStringLiteral("CCamWrap::init camera library not loaded: ") + library->errorString();
        delete library;
        return true;
    }
    m_module = library;

    qDebug().noquote() << QStringLiteral("GetProcAddress");
    {
        RezeruDudApi a;
        resolve(*library, a.fnInit, "fnInit");
        resolve(*library, a.fnGetCameraCount, "fnGetCameraCount");
        resolve(*library, a.fnOpenCamera, "fnOpenCamera");
        resolve(*library, a.fnCloseCamera, "fnCloseCamera");
        resolve(*library, a.fnGetDevName, "fnGetDevName");
        resolve(*library, a.fnSetVideoCB, "fnSetVideoCB");
        resolve(*library, a.fnGetVideoBuffer, "fnGetVideoBuffer");
        resolve(*library, a.fnGetVideoBufferSize, "fnGetVideoBufferSize");
        resolve(*library, a.fnGetResCount, "fnGetResCount");
        resolve(*library, a.fnGetResWidth, "fnGetResWidth");
        resolve(*library, a.fnGetResHeight, "fnGetResHeight");
        resolve(*library, a.fnSetResolution, "fnSetResolution");
        resolve(*library, a.fnSetDefaultResolution, "fnSetDefaultResolution");
        resolve(*library, a.fnMakePDF, "fnMakePDF");
        resolve(*library, a.fnShowVideoProp, "fnShowVideoProp");
        resolve(*library, a.fnGetMicrophoneCount, "fnGetMicrophoneCount");
        resolve(*library, a.fnGetMicrophoneName, "fnGetMicrophoneName");
        resolve(*library, a.fnGetCameraProp, "fnGetCameraProp");
        resolve(*library, a.fnSetCameraProp, "fnSetCameraProp");
        resolve(*library, a.fnGetVideoProcAmp, "fnGetVideoProcAmp");
        resolve(*library, a.fnSetVideoProcAmp, "fnSetVideoProcAmp");
        resolve(*library, a.fnSetVideoArrivalCB, "fnSetVideoArrivalCB");
        resolve(*library, a.fnLoadBarcodeLib, "fnLoadBarcodeLib");
        resolve(*library, a.fnReadBarcodeEx, "fnReadBarcodeEx");
        resolve(*library, a.fnFreeBarcodeLib, "fnFreeBarcodeLib");
        resolve(*library, a.fnSetDefaultColorSpace, "fnSetDefaultColorSpace");
        replaceTable(&a);
    }
    qDebug().noquote() << QStringLiteral("GetProcAddress over");
    return true;
}

void CCamWrap::unload()
{
    if (!m_module)
        return;
    // Afterwards every member falls back instead of calling.
    replaceTable(nullptr);
    m_module->unload();
    delete m_module;
    m_module = nullptr;
}

void CCamWrap::init_camera()
{
    callIf(&RezeruDudApi::fnInit);
}

int CCamWrap::getCameraCount()
{
    return callOr(&RezeruDudApi::fnGetCameraCount, 0);
}

void CCamWrap::openCamera(int camera, int reserved)
{
    callIf(&RezeruDudApi::fnOpenCamera, camera, reserved);
}

void CCamWrap::closeCamera(int camera)
{
    callIf(&RezeruDudApi::fnCloseCamera, camera);
}

std::string CCamWrap::getDevName(int camera)
{
    return callText(&RezeruDudApi::fnGetDevName, camera);
}

void CCamWrap::setVideoCB(int camera, VideoFrameCallback cb)
{
    callIf(&RezeruDudApi::fnSetVideoCB, camera, cb);
}

int CCamWrap::getVideoBuffer(int word)
{
    return callOr(&RezeruDudApi::fnGetVideoBuffer, 0, word);
}

int CCamWrap::getVideoBufferSize(int word)
{
    return callOr(&RezeruDudApi::fnGetVideoBufferSize, 0, word);
}

int CCamWrap::getResCount(int camera)
{
    return callOr(&RezeruDudApi::fnGetResCount, 0, camera);
}

int CCamWrap::getResWidth(int camera, int index)
{
    return callOr(&RezeruDudApi::fnGetResWidth, 0, camera, index);
}

int CCamWrap::getResHeight(int camera, int index)
{
    return callOr(&RezeruDudApi::fnGetResHeight, 0, camera, index);
}

void CCamWrap::setResolution(int camera, int index)
{
    callIf(&RezeruDudApi::fnSetResolution, camera, index);
}

void CCamWrap::setDefaultResolution(int a, int b)
{
    callIf(&RezeruDudApi::fnSetDefaultResolution, a, b);
}

void CCamWrap::makePDF(std::string a, std::string b)
{
    callIf(&RezeruDudApi::fnMakePDF, a.c_str(), b.c_str());
}

void CCamWrap::showVideoProp(int camera)
{
    callIf(&RezeruDudApi::fnShowVideoProp, camera);
}

int CCamWrap::getMicrophoneCount()
{
    return callOr(&RezeruDudApi::fnGetMicrophoneCount, 0);
}

std::string CCamWrap::getMicrophoneName(int index)
{
    return callText(&RezeruDudApi::fnGetMicrophoneName, index);
}

int CCamWrap::getCameraProp(int camera, int* min, int* max, int* value, bool* flag, int property)
{
    return callOr(&RezeruDudApi::fnGetCameraProp, 0, camera, min, max, value, flag, property);
}

void CCamWrap::setCameraProp(int camera, int value, int property, bool flag)
{
    callIf(&RezeruDudApi::fnSetCameraProp, camera, value, property, flag);
}

int CCamWrap::getVideoProcAmp(int camera, int property, int query)
{
    return callOr(&RezeruDudApi::fnGetVideoProcAmp, 0, camera, property, query);
}

int CCamWrap::setVideoProcAmp(int camera, int property, int value, int flags)
{
    // The setter's result is not passed on: callers get 0 either way.
    callIf(&RezeruDudApi::fnSetVideoProcAmp, camera, property, value, flags);
    return 0;
}

void CCamWrap::setVideoArrivalCB(int camera, VideoArrivalCallback cb)
{
    callIf(&RezeruDudApi::fnSetVideoArrivalCB, camera, cb);
}

bool CCamWrap::loadBarcodeLib()
{
    const bool ready = callOr(&RezeruDudApi::fnLoadBarcodeLib, false);
    qDebug().noquote() << QStringLiteral("CCamWrap::loadBarcodeLib() = ")
                              + QLatin1String(ready ? "true" : "false");
    return ready;
}

std::string CCamWrap::readBarcodeEx(const unsigned char* gray, int width, int height)
{
    return callText(&RezeruDudApi::fnReadBarcodeEx, gray, width, height);
}

void CCamWrap::freeBarcodeLib()
{
    callIf(&RezeruDudApi::fnFreeBarcodeLib);
}

void CCamWrap::setDefaultColorSpace(int camera, int colorSpace)
{
    callIf(&RezeruDudApi::fnSetDefaultColorSpace, camera, colorSpace);
}
