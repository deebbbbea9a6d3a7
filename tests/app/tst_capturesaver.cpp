// Saving captured pictures: turned upright, named without replacing anything (also when other
// programs save into the same folder at the same moment), written off the calling thread in
// order, announced only when complete, and leaving no file when writing fails.

#include "app/capturesaver.h"
#include "app/freename.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

Q_DECLARE_METATYPE(NameClaim)

namespace {

// An upright picture of w x h: red in the top-left quarter, blue elsewhere.
QImage cornerPicture(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB888);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, w / 2, h / 2, Qt::red);
    return picture;
}

// Every entry of folder, hidden ones too: a half-written temporary file counts.
QStringList everything(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A tmpfs of the given size at a private folder, for as long as it lives; empty path when this
// process may not mount (not root, or a container without the right).
class SmallTmpfs {
public:
    explicit SmallTmpfs(int kilobytes)
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
    }
    ~SmallTmpfs()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    QString path() const { return m_mounted ? m_dir.path() : QString(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// Every writer saves this many pictures under one name, in threads of its own.
constexpr int kWriterThreads = 4;
constexpr int kPicturesPerThread = 25;
const char* const kName = "20240315093012";

// A small picture that says who made it: writer w's picture i, each a colour of its own.
QColor pictureColour(int writer, int i)
{
    return QColor::fromHsv((writer * 97 + i * 13) % 360, 255, 128 + (i % 4) * 40);
}

// Saves kWriterThreads x kPicturesPerThread pictures into folder at once and returns each
// result as a line, "saved <path>" or "failed <message>".
QStringList savePicturesAtOnce(const QString& folder, int writer)
{
    std::vector<QStringList> results(kWriterThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriterThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPicturesPerThread; ++i) {
                QImage picture(64, 48, QImage::Format_RGB888);
                picture.fill(pictureColour(writer, t * kPicturesPerThread + i));
                const PictureWrite w = writePicture(picture, folder, kName);
                results[t] << (w.path.isEmpty() ? "failed " + w.error : "saved " + w.path);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    QStringList all;
    for (const QStringList& r : results)
        all << r;
    return all;
}

// The second program of writersInSeveralProgramsNeverShareAName: this test itself, started with
// the folder in its environment. It says "ready", waits for a line on its input so that all
// writers begin together, saves, and prints its results.
int writerProgram(const QString& folder, int writer)
{
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    for (const QString& line : savePicturesAtOnce(folder, writer))
        std::cout << line.toStdString() << "\n";
    std::cout.flush();
    return 0;
}

} // namespace

class TestCaptureSaver : public QObject {
    Q_OBJECT

private slots:
    void uprightPicture_data();
    void uprightPicture();
    void takenNamesAreSkippedAndKept();
    void writersInSeveralProgramsNeverShareAName();
    void everyWayOfTakingANameSkipsTakenNamesAndNeverShares_data();
    void everyWayOfTakingANameSkipsTakenNamesAndNeverShares();
    void picturesAreWrittenInOrderAndAnnouncedWhenComplete();
    void failedWriteLeavesNothingAndSaysWhy_data();
    void failedWriteLeavesNothingAndSaysWhy();
    void fullTmpfsLeavesNoPartialFile();
    void destructorFinishesQueuedPictures();
};

void TestCaptureSaver::uprightPicture_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("bottomUp");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("red"); // where the upright picture's top-left corner ends up

    // The source is 80 x 40; corners are probed 5 px in from the edges.
    QTest::newRow("screen grab, unturned") << 0 << false << QSize(80, 40) << QPoint(5, 5);
    QTest::newRow("camera frame at start: 270") << 270 << true << QSize(40, 80) << QPoint(5, 74);
    QTest::newRow("after three turns: 0 from 360") << 360 << true << QSize(80, 40) << QPoint(5, 5);
    QTest::newRow("90 clockwise") << 90 << true << QSize(40, 80) << QPoint(34, 5);
    QTest::newRow("180") << 180 << true << QSize(80, 40) << QPoint(74, 34);
}

void TestCaptureSaver::uprightPicture()
{
    QFETCH(int, angle);
    QFETCH(bool, bottomUp);
    QFETCH(QSize, size);
    QFETCH(QPoint, red);

    const QImage upright = cornerPicture(80, 40);
    const QImage given = bottomUp ? upright.mirrored(false, true) : upright;
    const QImage result = ::uprightPicture(given, angle, bottomUp);
    QCOMPARE(result.size(), size);
    VERIFY_PIXEL(result, red, QColor(Qt::red), 0);
    // The opposite corner is blue.
    VERIFY_PIXEL(result, QPoint(size.width() - 1 - red.x(), size.height() - 1 - red.y()), QColor(Qt::blue), 0);
}

void TestCaptureSaver::takenNamesAreSkippedAndKept()
{
    QTemporaryDir dir;
    for (const char* taken : {"20240315093012.jpg", "20240315093012-1.jpg"}) {
        QFile f(dir.path() + "/" + QLatin1String(taken));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(taken);
    }
    const PictureWrite w = writePicture(cornerPicture(80, 40), dir.path(), "20240315093012");
    QCOMPARE(w.path, dir.path() + "/20240315093012-2.jpg");
    QCOMPARE(w.error, QString());
    QCOMPARE(QImageReader(w.path).read().size(), QSize(80, 40));
    for (const char* taken : {"20240315093012.jpg", "20240315093012-1.jpg"}) {
        QFile f(dir.path() + "/" + QLatin1String(taken));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(taken));
    }
    QCOMPARE(everything(dir.path()).size(), 3);
}

// Two programs with the same home, each saving from several threads into one folder under the
// same name at the same moment: every picture becomes a whole file of its own.
void TestCaptureSaver::writersInSeveralProgramsNeverShareAName()
{
    QTemporaryDir dir;
    constexpr int kPrograms = 2;
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int p = 0; p < kPrograms; ++p) {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TST_CAPTURESAVER_WRITER_FOLDER", dir.path());
        env.insert("TST_CAPTURESAVER_WRITER", QString::number(p + 1));
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY2(program->waitForStarted(60000), qPrintable(program->errorString()));
        programs.push_back(std::move(program));
    }
    for (auto& program : programs) {
        QTRY_VERIFY_WITH_TIMEOUT(program->canReadLine() || program->state() == QProcess::NotRunning, 60000);
        QCOMPARE(program->readLine().trimmed(), QByteArray("ready"));
    }
    for (auto& program : programs)
        program->write("go\n");
    QStringList results = savePicturesAtOnce(dir.path(), 0);
    for (auto& program : programs) {
        QVERIFY(program->waitForFinished(120000));
        QCOMPARE(program->exitCode(), 0);
        results << QString::fromUtf8(program->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    const int saves = (kPrograms + 1) * kWriterThreads * kPicturesPerThread;
    QCOMPARE(results.size(), saves);
    QStringList paths;
    for (const QString& line : results) {
        QVERIFY2(line.startsWith("saved "), qPrintable(line));
        paths << line.mid(6);
    }
    paths.sort();
    QCOMPARE(paths.size(), saves);
    QVERIFY2(paths.removeDuplicates() == 0, "two saves were told the same name");
    // Exactly the files announced, nothing half-written left beside them, each decoding whole.
    QStringList files;
    for (const QString& name : everything(dir.path()))
        files << dir.path() + "/" + name;
    files.sort();
    QCOMPARE(files, paths);
    QSet<QRgb> colours;
    for (const QString& path : files) {
        QImageReader reader(path);
        const QImage img = reader.read();
        QVERIFY2(!img.isNull(), qPrintable(path + ": " + reader.errorString()));
        QCOMPARE(img.size(), QSize(64, 48));
        colours << img.pixel(32, 24);
    }
    // No picture stands in for another: about as many colours as saves (JPEG may merge a few).
    QVERIFY2(colours.size() > saves * 9 / 10, qPrintable(QString::number(colours.size())));
}

void TestCaptureSaver::everyWayOfTakingANameSkipsTakenNamesAndNeverShares_data()
{
    QTest::addColumn<NameClaim>("method");
    QTest::newRow("rename without replacing") << NameClaim::Rename;
    QTest::newRow("hard link") << NameClaim::Link;
    QTest::newRow("exclusive placeholder") << NameClaim::Placeholder;
}

// Each fallback alone, with writers racing for the same names: the file system here takes the
// first way, so the others are called directly.
void TestCaptureSaver::everyWayOfTakingANameSkipsTakenNamesAndNeverShares()
{
    QFETCH(NameClaim, method);
    QTemporaryDir dir;
    const QStringList taken{QString(kName) + ".jpg", QString(kName) + "-1.jpg"};
    for (const QString& name : taken) {
        QFile f(dir.path() + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8());
    }
    // Each thread names files whose contents say who wrote them.
    std::vector<QStringList> claimed(kWriterThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriterThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPicturesPerThread; ++i) {
                const QString content = QString("%1 %2").arg(t).arg(i);
                const QString temporary = dir.path() + "/.part " + content;
                QFile f(temporary);
                if (!f.open(QIODevice::WriteOnly))
                    return;
                f.write(content.toUtf8());
                f.close();
                claimed[t] << content + "=" + claimFreeName(temporary, dir.path(), kName, ".jpg", method);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    QStringList paths;
    for (const QStringList& results : claimed) {
        QCOMPARE(results.size(), kPicturesPerThread);
        for (const QString& result : results) {
            const QString content = result.section('=', 0, 0);
            const QString path = result.section('=', 1);
            QVERIFY2(!path.isEmpty(), qPrintable(content + " got no name"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(f.readAll()), content);
            paths << path;
        }
    }
    QCOMPARE(paths.removeDuplicates(), 0);
    for (const QString& name : taken) {
        QFile f(dir.path() + "/" + name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), name.toUtf8());
        QVERIFY(!paths.contains(dir.path() + "/" + name));
    }
    // Only the named files: no temporary or placeholder left behind.
    QCOMPARE(everything(dir.path()).size(), kWriterThreads * kPicturesPerThread + taken.size());
}

void TestCaptureSaver::picturesAreWrittenInOrderAndAnnouncedWhenComplete()
{
    QTemporaryDir dir;
    CaptureSaver saver;
    QStringList announced;
    QList<QImage> readBack;
    // Read at the moment of the announcement: the file must be whole by then.
    connect(&saver, &CaptureSaver::saved, this, [&](const QString& path) {
        announced << path;
        QImageReader reader(path);
        readBack << reader.read();
    });
    QSignalSpy failures(&saver, &CaptureSaver::failed);

    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
    for (const QColor& c : colours) {
        QImage picture(1600, 1200, QImage::Format_RGB888);
        picture.fill(c);
        saver.save(picture, 0, false, dir.path(), "20240315093012");
    }
    QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 3, 20000);
    QCOMPARE(failures.size(), 0);
    QCOMPARE(announced, QStringList({dir.path() + "/20240315093012.jpg", dir.path() + "/20240315093012-1.jpg",
                                     dir.path() + "/20240315093012-2.jpg"}));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(readBack[i].size(), QSize(1600, 1200));
        VERIFY_PIXEL(readBack[i], QPoint(800, 1199), colours[i], 8);
    }
    QCOMPARE(everything(dir.path()).size(), 3);
}

void TestCaptureSaver::failedWriteLeavesNothingAndSaysWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("disk full") << "full";
    QTest::newRow("folder missing") << "missing";
    QTest::newRow("file in the way") << "file";
    QTest::newRow("folder nobody may write") << "readonly";
}

void TestCaptureSaver::failedWriteLeavesNothingAndSaysWhy()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Pivotrium";
    QString expected = saveFolderUnusableMessage(folder);
    std::unique_ptr<FileSizeLimit> limit;
    if (kind == "full") {
        QVERIFY(QDir().mkpath(folder));
        // Room for the start of the picture, not for all of it.
        limit.reset(new FileSizeLimit(64 * 1024));
        expected = saveFailedMessage(folder);
    } else if (kind == "file") {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (kind == "readonly") {
        // Not even root may make a file here, unlike a folder with its write bits taken away.
        QVERIFY(QFile::link("/proc/self/fdinfo", folder));
    }

    CaptureSaver saver;
    QSignalSpy saved(&saver, &CaptureSaver::saved);
    QSignalSpy failed(&saver, &CaptureSaver::failed);
    saver.save(noisePicture(1000, 800), 0, false, folder, "20240315093012");
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    limit.reset();
    QCOMPARE(failed.first().first().toString(), expected);
    QCOMPARE(saved.size(), 0);
    if (kind == "full")
        QCOMPARE(everything(folder), QStringList());
    const QStringList left = kind == "missing" ? QStringList() : QStringList{"Pivotrium"};
    QCOMPARE(everything(dir.path()), left);
}

void TestCaptureSaver::fullTmpfsLeavesNoPartialFile()
{
    SmallTmpfs disk(200);
    if (disk.path().isEmpty())
        QSKIP("mounting a tmpfs needs root; the same failure is covered through a file size limit");

    // Pictures of about 70 KB each into 200 KB: two fit, the rest fail and leave nothing.
    CaptureSaver saver;
    QSignalSpy saved(&saver, &CaptureSaver::saved);
    QSignalSpy failed(&saver, &CaptureSaver::failed);
    for (int i = 0; i < 6; ++i)
        saver.save(noisePicture(300, 200), 0, false, disk.path(), "20240315093012");
    QTRY_COMPARE_WITH_TIMEOUT(saved.size() + failed.size(), 6, 20000);
    QVERIFY(saved.size() >= 1);
    QVERIFY(failed.size() >= 1);
    QCOMPARE(failed.first().first().toString(), saveFailedMessage(disk.path()));
    // Every file there is one that was announced, and it decodes in full.
    QCOMPARE(everything(disk.path()).size(), saved.size());
    for (const QList<QVariant>& args : saved) {
        QImageReader reader(args.first().toString());
        QCOMPARE(reader.read().size(), QSize(300, 200));
    }
}

void TestCaptureSaver::destructorFinishesQueuedPictures()
{
    QTemporaryDir dir;
    {
        CaptureSaver saver;
        for (int i = 0; i < 3; ++i)
            saver.save(noisePicture(2000, 1500), 90, true, dir.path(), "20240315093012");
    }
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 3);
    for (const QString& name : files) {
        QImageReader reader(dir.path() + "/" + name);
        const QImage img = reader.read();
        QVERIFY2(!img.isNull(), qPrintable(name + ": " + reader.errorString()));
        QCOMPARE(img.size(), QSize(1500, 2000));
    }
}

int main(int argc, char** argv)
{
    const QString writerFolder = qEnvironmentVariable("TST_CAPTURESAVER_WRITER_FOLDER");
    if (!writerFolder.isEmpty()) {
        QCoreApplication app(argc, argv);
        return writerProgram(writerFolder, qEnvironmentVariableIntValue("TST_CAPTURESAVER_WRITER"));
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestCaptureSaver test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_capturesaver.moc"
