// The main window with still pictures: captures land in the gallery, a gallery click shows the
// picture in the still view, the annotation commands follow the view on screen, the return
// button brings the live picture back, and save-screen saves what the still view shows.
#include "annotation/shapes.h"
#include "app/mainwindow.h"
#include "pages/customerqlabel.h"
#include "pages/panelwidget.h"
#include "pages/qgallerywidget.h"
#include "views/openglwidget.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

// kBackground is the colour the still view shows where it draws no picture, as
// unreadableFileSaysSo expects.
const QColor kLeft(220, 30, 30);
const QColor kRight(30, 200, 40);
const QColor kBackground(51, 76, 76);

// The left half is kLeft and the right half kRight. For an odd width the right half takes the
// extra column, so 401 gives 200 and 201. The name is always halves.png, so a second call in one
// folder overwrites the file.
QString writeHalves(const QString& folder, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 2, size.height(), kLeft);
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), kRight);
    p.end();
    const QString path = folder + "/halves.png";
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Reads back what the still view last drew in RGB32, so pixels compare in one format whatever the
// framebuffer uses.
QImage stillPixels(MainWindow* w)
{
    return w->imageWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Each test starts from a fresh window and an empty temporary folder made in init.
class TestMainWindowStill : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void captureIsAddedToGallery();
    void galleryOpensAboveToolBarAtRightEdge();
    void galleryClickShowsPicture();
    void unreadableFileSaysSo();
    void fileDeletedAfterAddingSaysSo();
    void commandsFollowTheViewOnScreen();
    void returnButtonBringsLivePictureBack();
    void liveViewShowsNewestFrameOnReturn();
    void closeGalleryWithoutStillPictureDoesNothing();
    void saveScreenSavesStillPicture();
    void nextPictureStartsWithoutOldMarks();

private:
    void showPicture(const QString& path);
    std::unique_ptr<WindowFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    MainWindow* window() { return m_fixture->window(); }
};

void TestMainWindowStill::init()
{
    m_fixture.reset(new WindowFixture);
    m_dir.reset(new QTemporaryDir);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // The window goes on to cover the screen a moment later; a picture saved in the meantime
    // would have the earlier size.
    QTRY_COMPARE_WITH_TIMEOUT(window()->geometry(), window()->screen()->geometry(), 20000);
}

void TestMainWindowStill::cleanup()
{
    m_fixture.reset();
    m_dir.reset();
}

// A left button release alone on the newest thumbnail opens the picture. Checks wait for the
// background read to finish.
void TestMainWindowStill::showPicture(const QString& path)
{
    QGalleryWidget* gallery = window()->galleryWidget();
    gallery->addImage(path);
    QTest::mouseRelease(gallery->labels().last(), Qt::LeftButton);
    // The file is read in the background.
    QVERIFY(testsupport::waitForPictures());
}

// A captured frame goes to the saver through doSaveImage. The gallery must then hold exactly the
// path of the single jpg in the picture folder, and its thumbnail must keep the frame's 64 by 48
// size.
void TestMainWindowStill::captureIsAddedToGallery()
{
    QImage frame(64, 48, QImage::Format_RGB888);
    frame.fill(Qt::blue);
    window()->doSaveImage(frame, 0);
    // Written on the saver's thread: the gallery gets the path once the file is complete.
    QTRY_COMPARE_WITH_TIMEOUT(window()->galleryWidget()->paths().size(), 1, 20000);
    const QStringList files = QDir(m_fixture->pictureFolder()).entryList({"*.jpg"});
    QCOMPARE(files.size(), 1);
    QCOMPARE(window()->galleryWidget()->paths(), QList<QString>({m_fixture->pictureFolder() + "/" + files.first()}));
    // The thumbnail is read in the background.
    QVERIFY(waitForPictures());
    QCOMPARE(window()->galleryWidget()->labels().first()->pixmap(Qt::ReturnByValue).size(), QSize(64, 48));
}

// The gallery sits at the right edge, galleryWidth wide, from the window's top down to the panel's
// top. A window 1920 wide with a gallery 300 wide puts it at x 1620.
void TestMainWindowStill::galleryOpensAboveToolBarAtRightEdge()
{
    MainWindow* w = window();
    w->showGallery(true);
    QGalleryWidget* gallery = w->galleryWidget();
    QVERIFY(gallery->isVisible());
    const int barY = w->panelWidget()->y();
    QCOMPARE(gallery->geometry(), QRect(w->width() - w->panelWidget()->galleryWidth(), 0,
                                        w->panelWidget()->galleryWidth(), barY));
    w->showGallery(false);
    QVERIFY(!gallery->isVisible());
}

// The 400 by 300 picture is 4:3, so in a wider view it fills the height and is centred with margin
// x0 on each side. A 1920 by 1080 view gives 1080 × 4 / 3 = 1440 and x0 = 240, so the checks fall
// at x 250 and 1670.
void TestMainWindowStill::galleryClickShowsPicture()
{
    MainWindow* w = window();
    w->showGallery(true);
    showPicture(writeHalves(m_dir->path(), QSize(400, 300)));
    QVERIFY(w->imageWindow()->isVisible());
    QCOMPARE(w->visibleView(), ViewTarget::Still);
    QVERIFY(w->galleryWidget()->findChild<QPushButton*>("pushButtonVisualizer")->isVisible());
    QCOMPARE(w->imageWidget()->size(), w->size());
    const QImage img = stillPixels(w);
    const int h = img.height(), x0 = (img.width() - h * 4 / 3) / 2;
    VERIFY_PIXEL(img, QPoint(x0 + 10, h / 2), kLeft, 16);
    VERIFY_PIXEL(img, QPoint(img.width() - x0 - 10, h / 2), kRight, 16);
}

// A file holding only text still opens the still view, which shows the background colour and a
// notice. The thumbnail label gets text in place of a picture.
void TestMainWindowStill::unreadableFileSaysSo()
{
    const QString path = m_dir->filePath("broken.jpg");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("no picture here");
    f.close();
    showPicture(path);
    QVERIFY(window()->imageWindow()->isVisible());
    const QImage img = stillPixels(window());
    VERIFY_PIXEL(img, QPoint(img.width() / 4, img.height() / 2), kBackground, 16);
    QVERIFY(window()->imageWidget()->notice().startsWith(QString::fromUtf8("无法读取图片")));
    QCOMPARE(window()->galleryWidget()->labels().last()->text(), QString::fromUtf8("无法读取"));
}

// The thumbnail is read while the file exists, then the file is removed before the click. The
// click reads the file again, so the view shows the notice and holds a null image.
void TestMainWindowStill::fileDeletedAfterAddingSaysSo()
{
    const QString path = writeHalves(m_dir->path(), QSize(400, 300));
    QGalleryWidget* gallery = window()->galleryWidget();
    gallery->addImage(path);
    QVERIFY(waitForPictures());
    QVERIFY(!gallery->labels().last()->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(QFile::remove(path));
    QTest::mouseRelease(gallery->labels().last(), Qt::LeftButton);
    QVERIFY(waitForPictures());
    QVERIFY(window()->imageWindow()->isVisible());
    QVERIFY(window()->imageWidget()->notice().startsWith(QString::fromUtf8("无法读取图片")));
    QVERIFY(window()->imageWidget()->image().isNull());
}

// With the still picture on screen, colour, width, mark mode and rotation go to the still view's
// model. The rotation reaches the live view too, while its colour and mouse mode stay unchanged.
void TestMainWindowStill::commandsFollowTheViewOnScreen()
{
    MainWindow* w = window();
    showPicture(writeHalves(m_dir->path(), QSize(400, 300)));
    w->setMarkColor(0.0f, 1.0f, 0.0f);
    w->setPenWidth(20);
    w->setMarkMode();
    w->rotateRight();
    MarkModel& still = w->imageWidget()->model();
    QCOMPARE(still.m_penColor.g, 1.0f);
    QCOMPARE(still.m_penwidth, 20);
    QCOMPARE(still.m_mousemode, (unsigned char)0);
    QCOMPARE(still.m_transform.angle, 90.0f);
    // The live view behind it was left alone.
    QCOMPARE(w->liveView()->m_penColor.g, 0.0f);
    QVERIFY(w->liveView()->mouseMode());
    QCOMPARE(w->liveView()->transform().angle, 90.0f);

    // After closeGallery leads back to the live picture, the colour goes to the live view and the
    // still model keeps its green.
    w->closeGallery();
    w->setMarkColor(0.0f, 0.0f, 1.0f);
    QCOMPARE(w->liveView()->m_penColor.b, 1.0f);
    QCOMPARE(still.m_penColor.b, 0.0f);
}

// The return button hides the still window and itself but leaves the gallery open, with the live
// view on screen.
void TestMainWindowStill::returnButtonBringsLivePictureBack()
{
    MainWindow* w = window();
    w->showGallery(true);
    showPicture(writeHalves(m_dir->path(), QSize(400, 300)));
    auto* back = w->galleryWidget()->findChild<QPushButton*>("pushButtonVisualizer");
    QTest::mouseClick(back, Qt::LeftButton);
    QVERIFY(!w->imageWindow()->isVisible());
    QVERIFY(!back->isVisible());
    QVERIFY(w->galleryWidget()->isVisible());
    QCOMPARE(w->visibleView(), ViewTarget::Live);
}

void TestMainWindowStill::liveViewShowsNewestFrameOnReturn()
{
    // Frames that arrive under the still picture are not drawn, but the newest is kept: back on
    // the live picture the screen shows it at once, with no further frame from the camera.
    MainWindow* w = window();
    // Grabs one pixel from the screen itself, not from the widget, so it sees what the display
    // really shows.
    const QPoint middle(w->width() / 2, w->height() / 3);
    const auto onScreen = [&] {
        return QColor(w->screen()->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage().pixel(0, 0));
    };
    deliverFromCameraThread(solidCameraFrame(320, 180, Qt::red), 320, 180);
    QTRY_VERIFY_WITH_TIMEOUT(near(onScreen(), Qt::red, 40), 20000);

    w->showGallery(true);
    showPicture(writeHalves(m_dir->path(), QSize(400, 300)));
    QVERIFY(w->liveView()->isCovered());
    deliverFromCameraThread(solidCameraFrame(320, 180, Qt::blue), 320, 180, 3);
    // Waiting until no repaint is pending gives the blue frames their chance to be drawn before
    // the screen is checked for them.
    QTRY_VERIFY(!w->liveView()->repaintPending());
    QVERIFY(!near(onScreen(), Qt::blue, 40));

    QTest::mouseClick(w->galleryWidget()->findChild<QPushButton*>("pushButtonVisualizer"), Qt::LeftButton);
    QVERIFY(!w->liveView()->isCovered());
    // No further frame is delivered, so blue here can only come from the frame kept while the live
    // view was covered.
    QTRY_VERIFY2_WITH_TIMEOUT(near(onScreen(), Qt::blue, 40), qPrintable(describe(onScreen())), 20000);
}

// The live buttons are hidden first. Without a still picture, closeGallery must leave them hidden.
void TestMainWindowStill::closeGalleryWithoutStillPictureDoesNothing()
{
    MainWindow* w = window();
    w->panelWidget()->setLiveButtonsVisible(false);
    w->closeGallery();
    // Still hidden: closing had nothing to leave.
    QVERIFY(!w->panelWidget()->findChild<QWidget*>("pushButtonLock")->isVisible());
}

// The gallery ends with halves.png and the saved jpg. The saved picture has the still view's size
// and the same 4:3 placement as on screen.
void TestMainWindowStill::saveScreenSavesStillPicture()
{
    MainWindow* w = window();
    showPicture(writeHalves(m_dir->path(), QSize(400, 300)));
    w->saveScreen();
    QTRY_COMPARE_WITH_TIMEOUT(w->galleryWidget()->paths().size(), 2, 20000);
    const QStringList files = QDir(m_fixture->pictureFolder()).entryList({"*.jpg"});
    QCOMPARE(files.size(), 1);
    const QImage saved(m_fixture->pictureFolder() + "/" + files.first());
    QCOMPARE(saved.size(), w->imageWidget()->size());
    const int h = saved.height(), x0 = (saved.width() - h * 4 / 3) / 2;
    VERIFY_PIXEL(saved, QPoint(x0 + 10, h / 2), kLeft, 24);
    VERIFY_PIXEL(saved, QPoint(saved.width() - x0 - 10, h / 2), kRight, 24);
}

// Draws a stroke from (100, 100) to (200, 100) in mark mode, then rotates. Showing the same file
// again must clear both, so even the same picture starts fresh.
void TestMainWindowStill::nextPictureStartsWithoutOldMarks()
{
    MainWindow* w = window();
    const QString path = writeHalves(m_dir->path(), QSize(400, 300));
    showPicture(path);
    w->setMarkMode();
    OpenGLWidget* view = w->imageWidget();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(view, QPoint(150, 100));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    w->rotateRight();
    showPicture(path);
    QVERIFY(view->model().m_shapes.isEmpty());
    QCOMPARE(view->model().m_transform.angle, 0.0f);
}

QTEST_MAIN(TestMainWindowStill)
#include "tst_mainwindowstill.moc"
