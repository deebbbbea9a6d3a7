/*
 * Checks the resources built into the program. Each listed picture must load at its size, with an
 * alpha channel, some opaque pixels and clear corners. Both WAV sounds must parse as 16-bit stereo
 * PCM at 22050 Hz, and the capture sound must be short and audible. Both shaders must open with
 * the GLSL 330 core line and declare their uniform, a path outside the bundle must give null
 * images, and every listed file must be stored uncompressed. readWav feeds the sound tests, and
 * the three path tables feed the data functions.
 */
#include <QFile>
#include <QImage>
#include <QResource>
#include <QtEndian>
#include <QtTest>

namespace {

// Result of readWav. valid stays false unless both an fmt and a data chunk were found, so callers
// check it before trusting the other fields, which stay 0 when a chunk is absent.
struct WavHeader {
    bool valid = false;
    quint16 format = 0, channels = 0, bits = 0;
    quint32 rate = 0, dataBytes = 0;
};

// Walks the RIFF chunks for "fmt " and "data"; the bundle's sounds are plain PCM files.
WavHeader readWav(const QByteArray& bytes)
{
    WavHeader header;
    // A RIFF file opens with "RIFF", a 4-byte size and "WAVE"; input shorter than those 12 bytes,
    // or with other tags, returns the invalid default.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return header;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    bool haveFormat = false, haveData = false;
    // Each chunk is an 8-byte header (4-byte id, then a little-endian size) followed by size
    // bytes; the walk ends when no full header fits.
    for (int at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(data + at + 4);
        // The fmt fields are read only when the chunk claims at least 16 bytes and those bytes lie
        // inside the buffer, so a truncated chunk is skipped rather than read past the end.
        if (id == "fmt " && size >= 16 && at + 8 + 16 <= bytes.size()) {
            header.format = qFromLittleEndian<quint16>(data + at + 8);
            header.channels = qFromLittleEndian<quint16>(data + at + 10);
            header.rate = qFromLittleEndian<quint32>(data + at + 12);
            // Offset 22 skips the byte rate (4 bytes at 16) and the block align (2 bytes at 20) to
            // reach bits per sample.
            header.bits = qFromLittleEndian<quint16>(data + at + 22);
            haveFormat = true;
        } else if (id == "data") {
            header.dataBytes = size;
            // The data chunk counts only if its whole payload fits in the buffer; dataBytes keeps
            // the declared size either way.
            haveData = at + 8 + qint64(size) <= bytes.size();
        }
        // Chunks are padded to an even length, so an odd size skips one extra byte: a 16-byte fmt
        // chunk at 12 moves the walk to 36, and a 5-byte chunk at 36 moves it to 50.
        at += 8 + int(size) + int(size & 1);
    }
    header.valid = haveFormat && haveData;
    return header;
}

// shaders.at(0) must stay the vertex shader and at(1) the fragment shader, because
// shadersAreGlsl330Core_data picks them by index.
const QStringList sounds = {":/wav/capture.wav", ":/wav/rec.wav"};
const QStringList shaders = {":/Assets/Shaders/default.vert", ":/Assets/Shaders/default.frag"};

struct Picture {
    const char* path;
    int width, height;
};

// Every picture listed here is checked for size, artwork and uncompressed storage; a picture in
// the resources but not in this table goes untested.
const Picture pictures[] = {
    {":/image/cap.png", 128, 128},          {":/image/set.png", 128, 128},
    {":/image/comp.png", 132, 114},         {":/image/timer.png", 128, 128},
    {":/image/folder.png", 128, 128},       {":/image/unfolder.png", 128, 128},
    {":/image/focus.png", 128, 128},        {":/image/rotate.png", 128, 128},
    {":/image/menu.png", 129, 97},          {":/image/save.png", 129, 129},
    {":/image/barcode.png", 132, 132},      {":/image/min.png", 34, 30},
    {":/image/arrow.png", 129, 129},        {":/image/draw.png", 128, 110},
    {":/image/undo.png", 127, 128},         {":/image/eras.png", 125, 106},
    {":/image/lock.png", 129, 130},         {":/image/bd.png", 130, 128},
    {":/image/vis.png", 128, 117},          {":/image/rec1.png", 132, 132},
    {":/image/rec2.png", 177, 173},         {":/image/eraser.png", 622, 1001},
    {":/image/pencil.png", 165, 165},       {":/image/locked.png", 129, 130},
    {":/image/video.png", 696, 429},        {":/image/mark/curve.png", 134, 133},
    {":/image/mark/line.png", 129, 129},    {":/image/mark/dashline.png", 129, 129},
    {":/image/mark/triangle.png", 94, 94},  {":/image/mark/triangle2.png", 94, 94},
    {":/image/mark/rect.png", 91, 91},      {":/image/mark/rect2.png", 89, 89},
    {":/image/mark/circle.png", 91, 91},    {":/image/mark/circle2.png", 89, 89},
    {":/image/mark/pen1.png", 25, 25},      {":/image/mark/pen2.png", 48, 48},
    {":/image/mark/pen3.png", 72, 72},      {":/image/fault/camera.png", 129, 128},
    {":/image/fault/hd.png", 128, 128},     {":/image/fault/lock.png", 128, 128},
    {":/image/fault/version.png", 60, 67},  {":/image/fault/radar.png", 92, 92},
    {":/image/fault/ok.png", 128, 128},     {":/image/fault/fault.png", 128, 128},
    {":/image/fault/videocam.png", 82, 63},
};

} // namespace

class TestResources : public QObject {
    Q_OBJECT

private slots:
    void picturesHaveTheirSizeAndArtwork_data();
    void picturesHaveTheirSizeAndArtwork();
    void soundsArePcmStereo16Bit_data();
    void soundsArePcmStereo16Bit();
    void captureSoundIsAShortClick();
    void shadersAreGlsl330Core_data();
    void shadersAreGlsl330Core();
    void missingPathGivesAnEmptyPicture();
    void everyFileIsStoredUncompressed_data();
    void everyFileIsStoredUncompressed();
};

void TestResources::picturesHaveTheirSizeAndArtwork_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // The path doubles as the row name, so a failure names the picture.
    for (const Picture& picture : pictures)
        QTest::newRow(picture.path) << QString(picture.path) << QSize(picture.width, picture.height);
}

void TestResources::picturesHaveTheirSizeAndArtwork()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    QVERIFY(image.hasAlphaChannel());

    // Artwork on a transparent ground: some pixels fully drawn, the corners clear.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            opaque += qAlpha(row[x]) == 255;
    }
    // At least one pixel in fifty must be fully opaque; for 128 x 128 that is 16384 / 50 = 327
    // pixels, using integer division.
    QVERIFY2(opaque >= argb.width() * argb.height() / 50, qPrintable(QString::number(opaque)));
    // Only the top-left and bottom-right corners are sampled, and both must be fully transparent.
    QCOMPARE(qAlpha(argb.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(argb.pixel(argb.width() - 1, argb.height() - 1)), 0);
}

void TestResources::soundsArePcmStereo16Bit_data()
{
    QTest::addColumn<QString>("path");
    for (const QString& path : sounds)
        QTest::newRow(qPrintable(path)) << path;
}

void TestResources::soundsArePcmStereo16Bit()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const WavHeader header = readWav(file.readAll());
    QVERIFY(header.valid);
    // Format tag 1 is uncompressed PCM in the WAV format.
    QCOMPARE(header.format, quint16(1));
    QCOMPARE(header.channels, quint16(2));
    QCOMPARE(header.rate, quint32(22050));
    QCOMPARE(header.bits, quint16(16));
    QVERIFY(header.dataBytes > 0);
}

void TestResources::captureSoundIsAShortClick()
{
    QFile file(":/wav/capture.wav");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const WavHeader header = readWav(bytes);
    QVERIFY(header.valid);
    // Bytes per second are rate x channels x bits / 8, which is 88200 at 22050 Hz, 2 channels and
    // 16 bits, so 0.2 to 0.3 s means 17640 to 26460 data bytes.
    const double seconds = double(header.dataBytes) / (header.rate * header.channels * header.bits / 8);
    QVERIFY2(seconds >= 0.2 && seconds <= 0.3, qPrintable(QString::number(seconds)));

    // Audible, not clipped: the loudest sample sits well inside the 16-bit range.
    const int dataAt = bytes.indexOf("data") + 8;
    int loudest = 0;
    for (int at = dataAt; at + 2 <= bytes.size(); at += 2)
        loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + at))));
    // 32767 is the largest positive 16-bit sample, and -32768 has magnitude 32768, so a full-scale
    // sample in either direction fails.
    QVERIFY2(loudest > 8000 && loudest < 32767, qPrintable(QString::number(loudest)));
}

void TestResources::shadersAreGlsl330Core_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("declares");
    QTest::newRow("vertex") << shaders.at(0) << QByteArray("uniform mat4 transform;");
    QTest::newRow("fragment") << shaders.at(1) << QByteArray("uniform sampler2D texture1;");
}

void TestResources::shadersAreGlsl330Core()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, declares);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray source = file.readAll();
    // The version line must be the very first bytes, so a leading blank line or comment fails.
    QVERIFY(source.startsWith("#version 330 core"));
    QVERIFY(source.contains(declares));
}

void TestResources::missingPathGivesAnEmptyPicture()
{
    // The path must be absent from the resources for this to mean anything; the image and pixmap
    // then come out null instead of failing.
    QVERIFY(!QFile::exists(":/image/ok.png"));
    QVERIFY(QImage(":/image/ok.png").isNull());
    QVERIFY(QPixmap(":/image/ok.png").isNull());
}

void TestResources::everyFileIsStoredUncompressed_data()
{
    QTest::addColumn<QString>("path");
    for (const Picture& picture : pictures)
        QTest::newRow(picture.path) << QString(picture.path);
    // sounds + shaders joins the two lists, so the rows cover every picture, sound and shader.
    for (const QString& path : sounds + shaders)
        QTest::newRow(qPrintable(path)) << path;
}

void TestResources::everyFileIsStoredUncompressed()
{
    QFETCH(QString, path);
    const QResource resource(path);
    // isValid is false for a path not in the resources, so a missing file fails here, before the
    // compression check.
    QVERIFY(resource.isValid());
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    QVERIFY(resource.size() > 0);
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
