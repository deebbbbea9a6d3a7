// The gallery: thumbnail sizes, the check boxes and their selection, the file dialog, files that
// are not what they claim (unreadable, empty, or declaring a picture far too big to load), read
// without ever holding up the window, and which rows hold widgets as the list scrolls.
#include "pages/customerqlabel.h"
#include "pages/qgallerywidget.h"
#include "views/pictureloader.h"

#include "procstatus.h"
#include "testsupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFileDialog>
#include <QImageWriter>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <QtTest>

#include <functional>
#include <memory>

#include <unistd.h>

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
    return testsupport::writeFile(dir.filePath(name), bytes);
}

int megabytesOf(qint64 bytes)
{
    return int((bytes + (1 << 20) - 1) >> 20);
}

// The thumbnail of a row once every picture has been read. Fails the test when they never are,
// as an empty thumbnail would then pass for one that is rightly empty.
QSize thumbnailSize(const QGalleryWidget& gallery, int row)
{
    if (!testsupport::waitForPictures()) {
        QTest::qFail("pictures still being read", __FILE__, __LINE__);
        return QSize();
    }
    return gallery.labels().at(row)->pixmap(Qt::ReturnByValue).size();
}

// A program of its own: asks for path as a thumbnail and for a view, and quits at once with the
// reads still going, as a user who closes the window. With hold, every decode is held for
// good, as one stuck reading from a hung network mount.
int readerProgram(int argc, char** argv, const QString& path, bool hold)
{
    QCoreApplication app(argc, argv);
    if (hold)
        pictureloader::setDecodeHook([](const QString&) {
            for (;;)
                ::pause();
        });
    QObject context;
    for (pictureloader::Use use : {pictureloader::Use::Thumbnail, pictureloader::Use::View})
        pictureloader::readAsync(path, QSize(300, 300), use, &context, [](const pictureloader::Picture&) {});
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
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
    void dialogOffersNoFileWhenTheHomeHasNoDesktop();
    void badFilesSayTheyCannotBeRead_data();
    void badFilesSayTheyCannotBeRead();
    void hugePicturesAreRefusedWithTheirSize_data();
    void hugePicturesAreRefusedWithTheirSize();
    void largePictureIsReadToTheShownSize();
    void pictureIsReadOffTheGuiThread();
    void picturesStandAsTheirFileSays_data();
    void picturesStandAsTheirFileSays();
    void progressiveJpegCountsItsWholeDecode();
    void deepPicturesAreBoundedByTheirBytes_data();
    void deepPicturesAreBoundedByTheirBytes();
    void largeDecodesTakeTurns();
    void exitDoesNotWaitForAPictureThatCannotBeRead_data();
    void exitDoesNotWaitForAPictureThatCannotBeRead();
    void manyPicturesShowInOrderAndAnswerClicks();
    void rowsOutOfViewGiveUpTheirWidgets_data();
    void rowsOutOfViewGiveUpTheirWidgets();
    void rowsStayOverTheirItems_data();
    void rowsStayOverTheirItems();
    void galleryDestroyedWhileThumbnailsAreRead();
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

void TestGallery::dialogOffersNoFileWhenTheHomeHasNoDesktop()
{
    // A home with no desktop folder, as on many a classroom machine.
    testsupport::TempHome home;
    QVERIFY(!QFileInfo::exists(home.path() + "/Desktop"));
    QGalleryWidget gallery;
    QString folder, offered = "not seen";
    // Lives as long as the test: the retries it schedules call it again.
    std::function<void()> look = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(20, look);
            return;
        }
        folder = dialog->directory().absolutePath();
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
            offered = name->text();
        dialog->reject();
    };
    QTimer::singleShot(0, look);
    gallery.onAddLocal();
    // It opens in a folder that is there, with no file name filled in for the user to clear.
    QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    QCOMPARE(offered, QString());
    QVERIFY(gallery.paths().isEmpty());
}

void TestGallery::badFilesSayTheyCannotBeRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty") << QByteArray() << "file";
    QTest::newRow("text") << QByteArray("not a picture at all") << "file";
    QTest::newRow("truncated png") << testsupport::hugePng(64).left(60) << "file";
    QTest::newRow("missing") << QByteArray() << "missing";
    QTest::newRow("a folder") << QByteArray() << "folder";
    // Opened to be read, it would wait for a writer that never comes.
    QTest::newRow("a named pipe") << QByteArray() << "pipe";
}

void TestGallery::badFilesSayTheyCannotBeRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.png");
    std::unique_ptr<testsupport::NamedPipe> pipe;
    if (kind == "file")
        writeBytes(dir, "bad.png", bytes);
    else if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir("bad.png"));
    else if (kind == "pipe")
        pipe = std::make_unique<testsupport::NamedPipe>(path);
    QGalleryWidget gallery;
    gallery.addImage(path);
    // A picture added after it is read all the same.
    const QString good = writePicture(dir, "good.png", QSize(60, 40));
    gallery.addImage(good);
    QCOMPARE(gallery.paths(), QList<QString>({path, good}));
    QVERIFY(thumbnailSize(gallery, 0).isEmpty());
    QCOMPARE(gallery.labels().at(0)->text(), QString::fromUtf8("无法读取"));
    QCOMPARE(thumbnailSize(gallery, 1), QSize(60, 40));
    QCOMPARE(pictureloader::read(path).status, pictureloader::Picture::Unreadable);
}

void TestGallery::hugePicturesAreRefusedWithTheirSize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("said");
    QTest::newRow("tiny JPEG declaring 65000x65000")
        << testsupport::jpegDeclaring(QSize(65000, 65000)) << "huge.jpg" << QString::fromUtf8("图片太大\n65000×65000");
    QTest::newRow("PNG of 20000x20000") << testsupport::hugePng(20000) << "huge.png"
                                       << QString::fromUtf8("图片太大\n20000×20000");
}

void TestGallery::hugePicturesAreRefusedWithTheirSize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, said);
    QVERIFY(bytes.size() < 4 * 1024 * 1024);
    QTemporaryDir dir;
    const QString path = writeBytes(dir, name, bytes);
    const procstatus::PeakGrowth peak;
    QVERIFY(peak.reset());
    QGalleryWidget gallery;
    gallery.addImage(path);
    QVERIFY(thumbnailSize(gallery, 0).isEmpty());
    QCOMPARE(gallery.labels().at(0)->text(), said);
    // The words are drawn where the thumbnail would be.
    gallery.resize(300, 400);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));
    const QImage row = gallery.labels().at(0)->grab().toImage();
    const QColor ground = row.pixelColor(2, 2);
    QVERIFY(testsupport::shareNear(row, row.rect(), ground, 40) < 0.99);
    testsupport::keepScreenshot(gallery.grab().toImage(), QString("tst_qgallerywidget_%1").arg(name));
    // Refused before decoding: read whole, either picture would take gigabytes.
    QCOMPARE(pictureloader::read(path).status, pictureloader::Picture::TooBig);
    const long grown = peak.grownKilobytes();
    QVERIFY2(grown < 64 * 1024, qPrintable(QString("peak grew by %1 MB").arg(grown / 1024)));
}

void TestGallery::largePictureIsReadToTheShownSize()
{
    // Within the budget but larger than any screen: read to the shown size, row by row.
    QTemporaryDir dir;
    const QString path = writeBytes(dir, "large.png", testsupport::hugePng(9000));
    const procstatus::PeakGrowth peak;
    QVERIFY(peak.reset());
    QGalleryWidget gallery;
    gallery.addImage(path);
    QCOMPARE(thumbnailSize(gallery, 0), QSize(236, 236));
    const pictureloader::Picture shown = pictureloader::read(path);
    QCOMPARE(shown.status, pictureloader::Picture::Read);
    QCOMPARE(shown.image.size(), QSize(pictureloader::kMaxSide, pictureloader::kMaxSide));
    // Read whole, it would take 324 MB.
    const long grown = peak.grownKilobytes();
    QVERIFY2(grown < 160 * 1024, qPrintable(QString("peak grew by %1 MB").arg(grown / 1024)));
}

void TestGallery::pictureIsReadOffTheGuiThread()
{
    // A file that cannot be read until the test, on this thread, lets it: were it read here,
    // addImage would not return before the file's own 20 s limit.
    QTemporaryDir dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    testsupport::SlowPictureFile slow(dir.filePath("slow.png"), png);
    QGalleryWidget gallery;
    gallery.addImage(slow.path());
    QVERIFY(!slow.readerLetThrough());
    QCOMPARE(gallery.paths(), QList<QString>({slow.path()}));
    // The row is there and the window goes on answering meanwhile.
    QCoreApplication::processEvents();
    slow.release();
    QCOMPARE(thumbnailSize(gallery, 0), QSize(40, 30));
}

void TestGallery::picturesStandAsTheirFileSays_data()
{
    // Stored 480x320 with red, green, blue and white quarters; the file's EXIF orientation says
    // how it stands. Letters: the quarters as shown, top left, top right, bottom left, bottom right.
    testsupport::addOrientationRows();
}

void TestGallery::picturesStandAsTheirFileSays()
{
    QFETCH(int, orientation);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString path = writeBytes(dir, "phone.jpg",
                                    testsupport::jpegWithOrientation(testsupport::quarters(QSize(480, 320)), orientation));
    const bool turned = orientation >= 5;
    // The picture as the views get it, and its size as it stands.
    const pictureloader::Picture picture = pictureloader::read(path);
    QCOMPARE(picture.status, pictureloader::Picture::Read);
    QCOMPARE(picture.declared, turned ? QSize(320, 480) : QSize(480, 320));
    QCOMPARE(picture.image.size(), picture.declared);
    QCOMPARE(testsupport::quarterLetters(picture.image), shown);
    // The thumbnail, decoded smaller: the row's box is fitted to the picture as it stands.
    QGalleryWidget gallery;
    gallery.addImage(path);
    QCOMPARE(thumbnailSize(gallery, 0), turned ? QSize(157, 236) : QSize(296, 197));
    QCOMPARE(testsupport::quarterLetters(gallery.labels().at(0)->pixmap(Qt::ReturnByValue).toImage()), shown);
}

void TestGallery::progressiveJpegCountsItsWholeDecode()
{
    // The same picture stored baseline and progressive: the progressive one keeps the
    // coefficients of the whole picture while it decodes, however small it is shown, and is
    // read whole all the same.
    QTemporaryDir dir;
    const QImage picture = testsupport::quarters(QSize(2000, 1500));
    QMap<bool, pictureloader::Picture> read;
    for (bool progressive : {false, true}) {
        const QString path = dir.filePath(progressive ? "progressive.jpg" : "baseline.jpg");
        QImageWriter writer(path, "jpeg");
        writer.setProgressiveScanWrite(progressive);
        QVERIFY2(writer.write(picture), qPrintable(writer.errorString()));
        read[progressive] = pictureloader::read(path, QSize(300, 300));
        QCOMPARE(read[progressive].status, pictureloader::Picture::Read);
        QCOMPARE(read[progressive].image.size(), QSize(300, 225));
        QCOMPARE(testsupport::quarterLetters(read[progressive].image), QString("RGBW"));
    }
    // At least two bytes a pixel of the brightness alone, beyond the baseline's count.
    QVERIFY2(read[true].bytes - read[false].bytes >= 2 * 2000 * 1500,
             qPrintable(QString("%1 against %2 bytes").arg(read[true].bytes).arg(read[false].bytes)));
}

void TestGallery::deepPicturesAreBoundedByTheirBytes_data()
{
    // Each file under the pixel budget. 16 bits a channel are decoded whole at 8 bytes a pixel
    // (then copied to be scaled): 9999x9999 would take 1.5 GB.
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<int>("colourType");
    QTest::addColumn<bool>("read");
    QTest::newRow("16-bit RGBA 9999x9999") << 9999 << 16 << 6 << false;
    QTest::newRow("16-bit grey 9999x9999") << 9999 << 16 << 0 << false;
    QTest::newRow("16-bit RGB 3000x3000") << 3000 << 16 << 2 << true;
    QTest::newRow("8-bit RGB 9999x9999, decoded row by row to its size") << 9999 << 8 << 2 << true;
}

void TestGallery::deepPicturesAreBoundedByTheirBytes()
{
    QFETCH(int, side);
    QFETCH(int, bitDepth);
    QFETCH(int, colourType);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = writeBytes(dir, "deep.png", testsupport::hugePng(side, bitDepth, colourType));
    pictureloader::resetBudgetPeak();
    const procstatus::PeakGrowth peak;
    QVERIFY(peak.reset());
    QGalleryWidget gallery;
    gallery.addImage(path);
    const QSize thumbnail = thumbnailSize(gallery, 0);
    const pictureloader::Picture shown = pictureloader::read(path);
    const long grown = peak.grownKilobytes();
    QVERIFY2(grown < pictureloader::kByteBudget / 1024 + 64 * 1024,
             qPrintable(QString("peak grew by %1 MB").arg(grown / 1024)));
    const int admitted = pictureloader::budgetUse().peakMegabytes;
    if (read) {
        QVERIFY2(admitted > 0 && admitted <= megabytesOf(pictureloader::kByteBudget), qPrintable(QString::number(admitted)));
        QCOMPARE(thumbnail, QSize(236, 236));
        QCOMPARE(shown.status, pictureloader::Picture::Read);
        QCOMPARE(shown.image.size(), QSize(side, side).boundedTo(QSize(pictureloader::kMaxSide, pictureloader::kMaxSide)));
        return;
    }
    // Refused before decoding, in the same words as any picture too big, saying what it takes.
    QVERIFY(thumbnail.isEmpty());
    QCOMPARE(gallery.labels().at(0)->text(), QString::fromUtf8("图片太大\n%1×%1").arg(side));
    QCOMPARE(shown.status, pictureloader::Picture::TooBig);
    QVERIFY(shown.bytes > pictureloader::kByteBudget);
    const QString full = pictureloader::failureText(shown, false);
    QVERIFY2(full.startsWith(QString::fromUtf8("图片太大：%1×%1 像素，读取要 ").arg(side)), qPrintable(full));
    QVERIFY2(full.contains(QString::fromUtf8("不超过 %1 MB").arg(pictureloader::kByteBudget >> 20)), qPrintable(full));
    QCOMPARE(admitted, 0);
    QVERIFY2(grown < 64 * 1024, qPrintable(QString("peak grew by %1 MB").arg(grown / 1024)));
}

void TestGallery::largeDecodesTakeTurns()
{
    // A thumbnail and a click on another picture at once, each within the byte budget but not
    // both together: the second decode waits for the first instead of doubling the memory.
    QTemporaryDir dir;
    // Decoded whole at 8 bytes a pixel: 322 MB for the first, 128 MB (and its copy for the view)
    // for the second. The first is held once it has its share, so that the second comes while
    // it decodes, however the threads run.
    testsupport::SlowPictureFile first(dir.filePath("first.png"), testsupport::hugePng(6500, 16, 2));
    const QString second = writeBytes(dir, "second.png", testsupport::hugePng(4096, 16, 2));
    QVERIFY(testsupport::waitForPictures());
    pictureloader::resetBudgetPeak();
    const procstatus::PeakGrowth peak;
    QVERIFY(peak.reset());
    QObject context;
    QMap<QString, pictureloader::Picture> done;
    // Only what was read is kept, not the picture: a picture handed over is memory rightly held.
    auto keep = [&done](const QString& name) {
        return [&done, name](const pictureloader::Picture& picture) {
            done[name] = picture;
            done[name].image = QImage();
        };
    };
    pictureloader::readAsync(first.path(), QGalleryWidget::thumbnailBox(300), pictureloader::Use::Thumbnail, &context,
                             keep("first"));
    QTRY_VERIFY_WITH_TIMEOUT(first.reached(), 60000);
    pictureloader::readAsync(second, QSize(pictureloader::kMaxSide, pictureloader::kMaxSide), pictureloader::Use::View,
                             &context, keep("second"));
    // It waits for room; were the budget not kept, it would be read meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(pictureloader::budgetUse().waiting == 1 || done.contains("second"), 60000);
    first.release();
    QVERIFY(testsupport::waitForPictures(60000));
    QCOMPARE(done.size(), 2);
    QCOMPARE(done["first"].status, pictureloader::Picture::Read);
    QCOMPARE(done["second"].status, pictureloader::Picture::Read);
    QVERIFY(done["first"].bytes + done["second"].bytes > pictureloader::kByteBudget);
    // Never more held at once than the larger decode alone takes.
    const int larger = megabytesOf(qMax(done["first"].bytes, done["second"].bytes));
    const int held = pictureloader::budgetUse().peakMegabytes;
    QVERIFY2(held <= larger, qPrintable(QString("decodes held %1 MB at once, the larger alone takes %2 MB").arg(held).arg(larger)));
#ifndef __SANITIZE_ADDRESS__
    // And the memory taken is what was counted, give or take the reading's own buffers.
    // (AddressSanitizer keeps freed blocks in quarantine, which this would count too.)
    const long grown = peak.grownKilobytes();
    QVERIFY2(grown < larger * 1024L + 24 * 1024,
             qPrintable(QString("peak grew by %1 MB, the larger decode alone takes %2 MB").arg(grown / 1024).arg(larger)));
#endif
}

void TestGallery::exitDoesNotWaitForAPictureThatCannotBeRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe") << "pipe";
    QTest::newRow("a decode that never ends") << "held";
}

void TestGallery::exitDoesNotWaitForAPictureThatCannotBeRead()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.png");
    std::unique_ptr<testsupport::NamedPipe> pipe;
    if (kind == "pipe")
        pipe = std::make_unique<testsupport::NamedPipe>(path);
    else
        writePicture(dir, "picture.png", QSize(60, 40));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TST_QGALLERYWIDGET_READER", path);
    if (kind == "held")
        env.insert("TST_QGALLERYWIDGET_HOLD", "1");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY2(program.waitForStarted(60000), qPrintable(program.errorString()));
    // It ends by itself, and as a program that has finished: not killed, not crashed.
    QVERIFY2(program.waitForFinished(60000), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

namespace {

// A colour of its own for each of many pictures.
QColor colourOf(int i)
{
    return QColor((i * 37) % 256, (i * 11) % 256, 255 - (i * 5) % 256);
}

// Small pictures, each of its own colour, as a folder a user adds.
QStringList writeColouredPictures(const QTemporaryDir& dir, int count)
{
    QStringList files;
    for (int i = 0; i < count; ++i) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colourOf(i));
        files << dir.filePath(QString("p%1.png").arg(i, 3, 10, QChar('0')));
        if (!image.save(files.last()))
            qFatal("cannot write %s", qPrintable(files.last()));
    }
    return files;
}

// Brings row into view and returns the thumbnail the list shows there, or null.
CustomerQlabel* shownThumbnail(QListWidget* list, int row)
{
    list->scrollToItem(list->item(row));
    CustomerQlabel* shown = nullptr;
    const bool found = QTest::qWaitFor([&] {
        QWidget* at = list->viewport()->childAt(list->visualRect(list->model()->index(row, 0)).center());
        while (at && !qobject_cast<CustomerQlabel*>(at))
            at = at->parentWidget() == list->viewport() ? nullptr : at->parentWidget();
        shown = qobject_cast<CustomerQlabel*>(at);
        return shown && shown->isVisible();
    });
    return found ? shown : nullptr;
}

} // namespace

void TestGallery::manyPicturesShowInOrderAndAnswerClicks()
{
    // As a whole folder added at once: every picture in its row, in the order given, while the
    // list holds widgets only for the rows in and near its view.
    const int count = 400;
    QTemporaryDir dir;
    const QStringList files = writeColouredPictures(dir, count);
    QGalleryWidget gallery;
    gallery.resize(300, 700);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));
    gallery.addImages(files);
    QCOMPARE(QStringList(gallery.paths()), files);
    QVERIFY(testsupport::waitForPictures());
    auto* list = gallery.findChild<QListWidget*>("listWidget");
    QCOMPARE(list->count(), count);
    // Added last, shown last: the list has scrolled to the bottom.
    QTRY_VERIFY(list->viewport()->findChildren<CustomerQlabel*>().contains(gallery.labels().last()));

    for (int row : {0, 1, 57, 200, 398, count - 1}) {
        CustomerQlabel* shown = shownThumbnail(list, row);
        QVERIFY2(shown == gallery.labels().at(row), qPrintable(QString("row %1").arg(row)));
        const QImage thumbnail = shown->grab().toImage();
        const QColor centre = thumbnail.pixelColor(thumbnail.rect().center());
        QVERIFY2(testsupport::near(centre, colourOf(row), 8),
                 qPrintable(QString("row %1 shows %2").arg(row).arg(testsupport::describe(centre))));
        const int inList = list->viewport()->findChildren<CustomerQlabel*>().size();
        QVERIFY2(inList < 20, qPrintable(QString("%1 row widgets in the list").arg(inList)));
    }

    // A click on a thumbnail in view checks its own row; the check outlives scrolling away.
    CustomerQlabel* shown = shownThumbnail(list, 57);
    QVERIFY(shown);
    QTest::mouseRelease(shown, Qt::LeftButton);
    QVERIFY(gallery.checkBoxes().at(57)->isChecked());
    QCOMPARE(gallery.selection(), QList<QString>({files.at(57)}));
    QVERIFY(shownThumbnail(list, count - 1));
    QVERIFY(shownThumbnail(list, 57) == gallery.labels().at(57));
    QVERIFY(gallery.checkBoxes().at(57)->isChecked());
    QTest::mouseRelease(gallery.labels().at(57), Qt::LeftButton);
    QVERIFY(gallery.selection().isEmpty());
    // The fifth of rows far apart still undoes itself.
    for (int row : {0, 100, 200, 300})
        gallery.checkBoxes().at(row)->setChecked(true);
    gallery.checkBoxes().at(399)->setChecked(true);
    QVERIFY(!gallery.checkBoxes().at(399)->isChecked());
    QCOMPARE(gallery.selection(), QList<QString>({files.at(0), files.at(100), files.at(200), files.at(300)}));
}

namespace {

// Every move of a widget that holds a thumbnail, and those that left the gallery's window: a row
// taken out of the window costs a walk over every widget the window holds.
class RowMoves : public QObject {
public:
    explicit RowMoves(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~RowMoves() override { qApp->removeEventFilter(this); }
    int moves = 0;
    QStringList outside;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ParentChange || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!qobject_cast<CustomerQlabel*>(widget) && !widget->findChild<CustomerQlabel*>())
            return false;
        ++moves;
        if (widget->window() != m_window)
            outside << QString("%1 into %2").arg(widget->metaObject()->className(),
                                                 widget->window()->metaObject()->className());
        return false;
    }

private:
    QWidget* m_window;
};

// The thumbnails in the list whose rows lie more than a row away from its view, as "row: top".
QStringList thumbnailsAwayFromView(const QGalleryWidget& gallery, QListWidget* list)
{
    const int height = list->viewport()->height();
    auto rectOf = [list](int row) { return list->visualRect(list->model()->index(row, 0)); };
    auto isAway = [height](const QRect& rect) {
        return rect.bottom() < -rect.height() || rect.top() > height + rect.height();
    };
    QStringList away;
    const QList<CustomerQlabel*> inList = list->viewport()->findChildren<CustomerQlabel*>();
    for (CustomerQlabel* label : inList) {
        const int row = gallery.labels().indexOf(label);
        if (isAway(rectOf(row)))
            away << QString("%1: %2").arg(row).arg(rectOf(row).top());
    }
    return away;
}

// The list's delegate, counting the items it is asked to size: the list lays its items out
// through it, so the count tells how many item layouts a scroll made.
class SizingCount : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    mutable int sized = 0;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++sized;
        return QStyledItemDelegate::sizeHint(option, index);
    }
};

// The colour the list shows in the middle of row (the middle of its thumbnail).
QColor shownInRow(QListWidget* list, int row)
{
    const QImage shown = list->viewport()->grab().toImage();
    return shown.pixelColor(list->visualRect(list->model()->index(row, 0)).center());
}

// Turns the mouse wheel over the list until its scroll bar stands at its end, checking after
// every turn that only rows near the view hold widgets; returns the first fault seen.
QString wheelToEnd(const QGalleryWidget& gallery, QListWidget* list, bool down)
{
    QWidget* viewport = list->viewport();
    QScrollBar* bar = list->verticalScrollBar();
    const QPoint at = viewport->rect().center();
    for (int turn = 0; turn < 1000; ++turn) {
        if (bar->value() == (down ? bar->maximum() : bar->minimum()))
            return QString();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        const QStringList away = thumbnailsAwayFromView(gallery, list);
        if (!away.isEmpty())
            return QString("at %1 of %2, rows out of view in the list: %3")
                .arg(bar->value())
                .arg(bar->maximum())
                .arg(away.join(", "));
    }
    return "the wheel never reached the end";
}

} // namespace

void TestGallery::rowsOutOfViewGiveUpTheirWidgets_data()
{
    QTest::addColumn<int>("before");
    QTest::newRow("added to an empty gallery") << 0;
    QTest::newRow("added after one capture") << 1;
    QTest::newRow("added after many pictures") << 60;
}

void TestGallery::rowsOutOfViewGiveUpTheirWidgets()
{
    // A folder added to a gallery that may already hold pictures, then scrolled with the wheel to
    // the top and back: only the rows in and near the view hold widgets in the list, and rows
    // scrolled back into view show their thumbnails again.
    QFETCH(int, before);
    const int count = before + 150;
    QTemporaryDir dir;
    const QStringList files = writeColouredPictures(dir, count);
    QGalleryWidget gallery;
    gallery.resize(300, 700);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));
    auto* list = gallery.findChild<QListWidget*>("listWidget");
    if (before > 0) {
        gallery.addImages(files.mid(0, before));
        QVERIFY(testsupport::waitForPictures());
    }
    const RowMoves moves(&gallery);
    gallery.addImages(files.mid(before));
    QVERIFY(testsupport::waitForPictures());
    QCOMPARE(QStringList(gallery.paths()), files);
    QCOMPARE(thumbnailsAwayFromView(gallery, list), QStringList());
    QTRY_VERIFY2(testsupport::near(shownInRow(list, count - 1), colourOf(count - 1), 8),
                 qPrintable(testsupport::describe(shownInRow(list, count - 1))));

    // From here on, rows scrolled into view never make the list lay all its items out again: that
    // would make a wheel turn cost in proportion to the rows the gallery holds.
    auto* sizing = new SizingCount(list);
    list->setItemDelegate(sizing);
    QTRY_VERIFY(thumbnailsAwayFromView(gallery, list).isEmpty());
    sizing->sized = 0;

    const QString up = wheelToEnd(gallery, list, false);
    QVERIFY2(up.isEmpty(), qPrintable(up));
    for (int row : {0, 1})
        QTRY_VERIFY2(testsupport::near(shownInRow(list, row), colourOf(row), 8),
                     qPrintable(QString("row %1 shows %2").arg(row).arg(testsupport::describe(shownInRow(list, row)))));
    const QString down = wheelToEnd(gallery, list, true);
    QVERIFY2(down.isEmpty(), qPrintable(down));
    for (int row : {count - 2, count - 1})
        QTRY_VERIFY2(testsupport::near(shownInRow(list, row), colourOf(row), 8),
                     qPrintable(QString("row %1 shows %2").arg(row).arg(testsupport::describe(shownInRow(list, row)))));
    testsupport::keepScreenshot(gallery.grab().toImage(), QString("tst_qgallerywidget_scrolled_after_%1").arg(before));
    QVERIFY2(sizing->sized < count, qPrintable(QString("%1 items laid out while scrolling").arg(sizing->sized)));

    // Made, placed and taken out again and again, the rows never left the gallery's window.
    QVERIFY2(moves.moves >= count, qPrintable(QString("%1 moves").arg(moves.moves)));
    QCOMPARE(moves.outside, QStringList());
}

namespace {

// The rows whose middle lies in the list's view and does not show the row's own thumbnail there,
// as "row: colour".
QStringList rowsShownAwayFromTheirItems(QListWidget* list)
{
    const QImage shown = list->viewport()->grab().toImage();
    QStringList wrong;
    for (int row = 0; row < list->count(); ++row) {
        const QPoint middle = list->visualRect(list->model()->index(row, 0)).center();
        if (!shown.rect().contains(middle))
            continue;
        const QColor colour = shown.pixelColor(middle);
        if (!testsupport::near(colour, colourOf(row), 8))
            wrong << QString("%1: %2").arg(row).arg(testsupport::describe(colour));
    }
    return wrong;
}

} // namespace

void TestGallery::rowsStayOverTheirItems_data()
{
    // What may befall a gallery with rows in view, scrolled to a row: a new size (650 wide lays
    // the rows out in two columns, moving rows that stay in view), hidden while it changes, and
    // rows added (the list may lay out and scroll as they go in).
    QTest::addColumn<int>("start");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("add");
    QTest::newRow("widened to two columns") << 0 << QSize(650, 700) << false << false;
    QTest::newRow("made lower") << 0 << QSize(300, 400) << false << false;
    QTest::newRow("hidden, widened and shown") << 0 << QSize(650, 900) << true << false;
    QTest::newRow("rows added") << 0 << QSize(300, 700) << false << true;
    QTest::newRow("widened, rows added") << 0 << QSize(650, 700) << false << true;
    QTest::newRow("from the middle, widened, rows added") << 30 << QSize(650, 700) << false << true;
}

void TestGallery::rowsStayOverTheirItems()
{
    // However the list lays its items out again, every thumbnail in view is shown over its own
    // row, after a scroll too.
    QFETCH(int, start);
    QFETCH(QSize, size);
    QFETCH(bool, hidden);
    QFETCH(bool, add);
    const int count = 60;
    const int added = 10;
    QTemporaryDir dir;
    const QStringList files = writeColouredPictures(dir, count + added);
    QGalleryWidget gallery;
    gallery.resize(300, 700);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));
    auto* list = gallery.findChild<QListWidget*>("listWidget");
    gallery.addImages(files.mid(0, count));
    QVERIFY(testsupport::waitForPictures());
    QVERIFY(shownThumbnail(list, start));

    if (hidden)
        gallery.hide();
    gallery.resize(size);
    if (add)
        gallery.addImages(files.mid(count));
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));
    QVERIFY(testsupport::waitForPictures());
    QTRY_VERIFY2(rowsShownAwayFromTheirItems(list).isEmpty(),
                 qPrintable(rowsShownAwayFromTheirItems(list).join(", ")));
    const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "_");
    testsupport::keepScreenshot(gallery.grab().toImage(), "tst_qgallerywidget_over_items_" + tag);
    for (int row : {0, count / 3, list->count() - 1}) {
        QVERIFY2(shownThumbnail(list, row), qPrintable(QString("row %1").arg(row)));
        QTRY_VERIFY2(rowsShownAwayFromTheirItems(list).isEmpty(),
                     qPrintable(rowsShownAwayFromTheirItems(list).join(", ")));
    }
}

void TestGallery::galleryDestroyedWhileThumbnailsAreRead()
{
    QTemporaryDir dir;
    const QString path = writePicture(dir, "p.jpg", QSize(1600, 1200));
    {
        QGalleryWidget gallery;
        gallery.resize(300, 700);
        gallery.show();
        gallery.addImages(QStringList(QVector<QString>(300, path).toList()));
        QVERIFY(pictureloader::pendingReads() > 0);
    }
    // Every read still queued or running is dropped with its row, and nothing is handed over.
    QTRY_COMPARE_WITH_TIMEOUT(pictureloader::pendingReads(), 0, 20000);
}

int main(int argc, char** argv)
{
    const QString reading = qEnvironmentVariable("TST_QGALLERYWIDGET_READER");
    if (!reading.isEmpty())
        return readerProgram(argc, argv, reading, qEnvironmentVariableIsSet("TST_QGALLERYWIDGET_HOLD"));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestGallery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_qgallerywidget.moc"
