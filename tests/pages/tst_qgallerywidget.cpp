// The gallery: thumbnail sizes, the check boxes and their selection, the file dialog, and files
// that are not what they claim (unreadable, empty, or declaring a picture far too big to load).
#include "pages/customerqlabel.h"
#include "pages/qgallerywidget.h"
#include "views/pictureloader.h"

#include "testsupport.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QtEndian>
#include <QListWidget>
#include <QStyle>
#include <QtTest>

#include <sys/resource.h>
#include <zlib.h>

namespace {

QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    const QString path = dir.filePath(name);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    quint32 be = qToBigEndian(quint32(data.size()));
    png.append(reinterpret_cast<const char*>(&be), 4);
    QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    be = qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    png.append(reinterpret_cast<const char*>(&be), 4);
}

// A valid black RGB PNG of side x side pixels, about 1 MB for 20000: every row is deflated on its
// own (a full flush between rows), so one compressed row repeats and nothing big is ever built.
QByteArray hugePng(int side)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian(quint32(side), ihdr.data());
    qToBigEndian(quint32(side), ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // RGB
    appendChunk(png, "IHDR", ihdr);

    const QByteArray row(1 + side * 3, '\0'); // filter byte 0, black pixels
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    auto deflateRow = [&](int flush) {
        QByteArray out(row.size() + 1024, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = flush == Z_FINISH ? 0 : uInt(row.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.resize(out.size() - int(z.avail_out));
        return out;
    };
    const QByteArray first = deflateRow(Z_FULL_FLUSH);
    const QByteArray steady = deflateRow(Z_FULL_FLUSH);
    const QByteArray end = deflateRow(Z_FINISH);
    deflateEnd(&z);

    const uLong rowAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(row.constData()), uInt(row.size()));
    uLong adler = adler32(0, nullptr, 0);
    QByteArray idat("\x78\x01", 2);
    idat += first;
    adler = adler32_combine(adler, rowAdler, row.size());
    for (int i = 1; i < side; ++i) {
        idat += steady;
        adler = adler32_combine(adler, rowAdler, row.size());
    }
    idat += end;
    quint32 be = qToBigEndian(quint32(adler));
    idat.append(reinterpret_cast<const char*>(&be), 4);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QSize thumbnailSize(const QGalleryWidget& gallery, int row)
{
    return gallery.labels().at(row)->pixmap(Qt::ReturnByValue).size();
}

// Answers the next modal file dialog: chooses path, or cancels when path is empty.
void answerFileDialog(const QString& path)
{
    QTimer::singleShot(0, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(20, [path] { answerFileDialog(path); });
            return;
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

class TestGallery : public QObject {
    Q_OBJECT
private slots:
    void thumbnailFitsRowBox_data();
    void thumbnailFitsRowBox();
    void rowsAddedLaterUseNewItemWidth();
    void clickTogglesCheckBox();
    void fifthCheckUndoesItself();
    void sameFileTwice();
    void dialogAddsChosenFile();
    void cancelledDialogAddsNothing();
    void badFilesGetEmptyThumbnail_data();
    void badFilesGetEmptyThumbnail();
    void hugeDeclaredPictureIsReadSmall();
};

void TestGallery::thumbnailFitsRowBox_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("thumbnail");
    QTest::newRow("4000x3000 photo") << QSize(4000, 3000) << QSize(296, 222);
    QTest::newRow("100x300 tall") << QSize(100, 300) << QSize(78, 236);
    QTest::newRow("200x100 small, not enlarged") << QSize(200, 100) << QSize(200, 100);
}

void TestGallery::thumbnailFitsRowBox()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, thumbnail);
    QTemporaryDir dir;
    QGalleryWidget gallery;
    gallery.addImage(writePicture(dir, "p.jpg", picture));
    QCOMPARE(thumbnailSize(gallery, 0), thumbnail);
    QCOMPARE(gallery.paths().size(), 1);
}

void TestGallery::rowsAddedLaterUseNewItemWidth()
{
    QTemporaryDir dir;
    QGalleryWidget gallery;
    const QString path = writePicture(dir, "p.png", QSize(1000, 500));
    gallery.addImage(path);
    gallery.setItemSize(504, 900);
    gallery.addImage(path);
    QCOMPARE(thumbnailSize(gallery, 0), QSize(296, 148));
    // Beside the list's frame and its vertical scroll bar, which a long list shows.
    auto* list = gallery.findChild<QListWidget*>("listWidget");
    const int room = 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QVERIFY(room >= 10);
    QCOMPARE(thumbnailSize(gallery, 1), QSize(500 - room, (500 - room) / 2));
}

void TestGallery::clickTogglesCheckBox()
{
    QTemporaryDir dir;
    QGalleryWidget gallery;
    gallery.addImage(writePicture(dir, "p.png", QSize(50, 50)));
    CustomerQlabel* label = gallery.labels().first();
    // Any button's release is a click.
    QTest::mouseRelease(label, Qt::RightButton);
    QVERIFY(gallery.checkBoxes().first()->isChecked());
    QCOMPARE(gallery.selection().size(), 1);
    QTest::mouseRelease(label, Qt::LeftButton);
    QVERIFY(!gallery.checkBoxes().first()->isChecked());
    QVERIFY(gallery.selection().isEmpty());
}

void TestGallery::fifthCheckUndoesItself()
{
    QTemporaryDir dir;
    QGalleryWidget gallery;
    for (int i = 0; i < 5; ++i)
        gallery.addImage(writePicture(dir, QString("p%1.png").arg(i), QSize(20, 20)));
    for (int i = 0; i < 4; ++i)
        gallery.checkBoxes().at(i)->setChecked(true);
    const QList<QString> before = gallery.selection();
    gallery.checkBoxes().at(4)->setChecked(true);
    QVERIFY(!gallery.checkBoxes().at(4)->isChecked());
    QCOMPARE(gallery.selection(), before);
}

void TestGallery::sameFileTwice()
{
    QTemporaryDir dir;
    QGalleryWidget gallery;
    const QString path = writePicture(dir, "p.png", QSize(20, 20));
    gallery.addImage(path);
    gallery.addImage(path);
    QCOMPARE(gallery.paths().size(), 2);
    gallery.checkBoxes().at(0)->setChecked(true);
    gallery.checkBoxes().at(1)->setChecked(true);
    QCOMPARE(gallery.selection(), QList<QString>({path, path}));
    gallery.checkBoxes().at(1)->setChecked(false);
    QCOMPARE(gallery.selection(), QList<QString>({path}));
}

void TestGallery::dialogAddsChosenFile()
{
    QTemporaryDir dir;
    QGalleryWidget gallery;
    const QString path = writePicture(dir, "chosen.bmp", QSize(30, 20));
    answerFileDialog(path);
    gallery.onAddLocal();
    QCOMPARE(gallery.paths(), QList<QString>({path}));
    QCOMPARE(thumbnailSize(gallery, 0), QSize(30, 20));
}

void TestGallery::cancelledDialogAddsNothing()
{
    QGalleryWidget gallery;
    answerFileDialog(QString());
    gallery.onAddLocal();
    QVERIFY(gallery.paths().isEmpty());
}

void TestGallery::badFilesGetEmptyThumbnail_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("not a picture at all");
    QTest::newRow("truncated png") << hugePng(64).left(60);
}

void TestGallery::badFilesGetEmptyThumbnail()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QGalleryWidget gallery;
    const QString path = writeBytes(dir, "bad.png", bytes);
    gallery.addImage(path);
    QCOMPARE(gallery.paths(), QList<QString>({path}));
    QVERIFY(thumbnailSize(gallery, 0).isEmpty());
    QVERIFY(pictureloader::load(path).isNull());
}

void TestGallery::hugeDeclaredPictureIsReadSmall()
{
    QTemporaryDir dir;
    const QByteArray png = hugePng(20000);
    QVERIFY(png.size() < 4 * 1024 * 1024);
    const QString path = writeBytes(dir, "huge.png", png);
    const long before = peakKilobytes();
    QGalleryWidget gallery;
    gallery.addImage(path);
    QCOMPARE(thumbnailSize(gallery, 0), QSize(236, 236));
    // Read whole, the picture would take 1.6 GB.
    const QImage shown = pictureloader::load(path);
    QCOMPARE(shown.size(), QSize(pictureloader::kMaxSide, pictureloader::kMaxSide));
    const long grown = peakKilobytes() - before;
    QVERIFY2(grown < 600 * 1024, qPrintable(QString("peak grew by %1 MB").arg(grown / 1024)));
}

QTEST_MAIN(TestGallery)
#include "tst_qgallerywidget.moc"
