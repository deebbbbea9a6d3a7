// The gallery: thumbnail sizes, the check boxes and their selection, the file dialog, and files
// that are not what they claim (unreadable, empty, or declaring a picture far too big to load),
// read without ever holding up the window.
#include "pages/customerqlabel.h"
#include "pages/qgallerywidget.h"
#include "views/pictureloader.h"

#include "testsupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QtTest>

#include <functional>

#include <sys/resource.h>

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

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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
    void deepPicturesAreBoundedByTheirBytes_data();
    void deepPicturesAreBoundedByTheirBytes();
    void largeDecodesTakeTurns();
    void manyPicturesShowInOrderAndAnswerClicks();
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
    QTest::addColumn<bool>("present");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("text") << QByteArray("not a picture at all") << true;
    QTest::newRow("truncated png") << testsupport::hugePng(64).left(60) << true;
    QTest::newRow("missing") << QByteArray() << false;
}

void TestGallery::badFilesSayTheyCannotBeRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, present);
    QTemporaryDir dir;
    QGalleryWidget gallery;
    const QString path = present ? writeBytes(dir, "bad.png", bytes) : dir.filePath("gone.png");
    gallery.addImage(path);
    QCOMPARE(gallery.paths(), QList<QString>({path}));
    QVERIFY(thumbnailSize(gallery, 0).isEmpty());
    QCOMPARE(gallery.labels().at(0)->text(), QString::fromUtf8("无法读取"));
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
    const long before = peakKilobytes();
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
    const long grown = peakKilobytes() - before;
    QVERIFY2(grown < 64 * 1024, qPrintable(QString("peak grew by %1 MB").arg(grown / 1024)));
}

void TestGallery::largePictureIsReadToTheShownSize()
{
    // Within the budget but larger than any screen: read to the shown size, row by row.
    QTemporaryDir dir;
    const QString path = writeBytes(dir, "large.png", testsupport::hugePng(9000));
    const long before = peakKilobytes();
    QGalleryWidget gallery;
    gallery.addImage(path);
    QCOMPARE(thumbnailSize(gallery, 0), QSize(236, 236));
    const pictureloader::Picture shown = pictureloader::read(path);
    QCOMPARE(shown.status, pictureloader::Picture::Read);
    QCOMPARE(shown.image.size(), QSize(pictureloader::kMaxSide, pictureloader::kMaxSide));
    // Read whole, it would take 324 MB.
    const long grown = peakKilobytes() - before;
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
    QVERIFY(!slow.written());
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
    const long before = peakKilobytes();
    QGalleryWidget gallery;
    gallery.addImage(path);
    const QSize thumbnail = thumbnailSize(gallery, 0);
    const pictureloader::Picture shown = pictureloader::read(path);
    const long grown = peakKilobytes() - before;
    QVERIFY2(grown < pictureloader::kByteBudget / 1024 + 64 * 1024,
             qPrintable(QString("peak grew by %1 MB").arg(grown / 1024)));
    if (read) {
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
    QVERIFY2(grown < 64 * 1024, qPrintable(QString("peak grew by %1 MB").arg(grown / 1024)));
}

void TestGallery::largeDecodesTakeTurns()
{
    // A thumbnail and a click on another picture at once, each within the byte budget but not
    // both together: the second decode waits for the first instead of doubling the memory.
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer holds freed blocks in quarantine: the peak no longer shows the decodes' turns");
#endif
    QTemporaryDir dir;
    // Decoded whole at 8 bytes a pixel: 322 MB for the first, 128 MB (and its copy for the view)
    // for the second.
    const QString first = writeBytes(dir, "first.png", testsupport::hugePng(6500, 16, 2));
    const QString second = writeBytes(dir, "second.png", testsupport::hugePng(4096, 16, 2));
    const long before = peakKilobytes();
    QObject context;
    QList<pictureloader::Picture> done;
    // Only what was read is kept, not the picture: a picture handed over is memory rightly held.
    auto keep = [&done](const pictureloader::Picture& picture) {
        done.append(picture);
        done.last().image = QImage();
    };
    pictureloader::readAsync(first, QGalleryWidget::thumbnailBox(300), pictureloader::Use::Thumbnail, &context, keep);
    pictureloader::readAsync(second, QSize(pictureloader::kMaxSide, pictureloader::kMaxSide), pictureloader::Use::View,
                             &context, keep);
    QVERIFY(testsupport::waitForPictures(60000));
    QCOMPARE(done.size(), 2);
    QCOMPARE(done.at(0).status, pictureloader::Picture::Read);
    QCOMPARE(done.at(1).status, pictureloader::Picture::Read);
    QVERIFY(done.at(0).bytes + done.at(1).bytes > pictureloader::kByteBudget);
    const long grown = peakKilobytes() - before;
    // No more than the larger decode alone takes, give or take the reading's own buffers.
    const qint64 larger = qMax(done.at(0).bytes, done.at(1).bytes);
    QVERIFY2(grown < larger / 1024 + 24 * 1024,
             qPrintable(QString("peak grew by %1 MB, the larger decode alone takes %2 MB").arg(grown / 1024).arg(larger >> 20)));
}

namespace {

// A colour of its own for each of many pictures.
QColor colourOf(int i)
{
    return QColor((i * 37) % 256, (i * 11) % 256, 255 - (i * 5) % 256);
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
    QStringList files;
    for (int i = 0; i < count; ++i) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colourOf(i));
        files << dir.filePath(QString("p%1.png").arg(i, 3, 10, QChar('0')));
        QVERIFY(image.save(files.last()));
    }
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

QTEST_MAIN(TestGallery)
#include "tst_qgallerywidget.moc"
