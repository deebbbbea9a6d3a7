// The alternative video views, each rendered on its own and its pixels checked: a picture and a
// camera frame on the textured quads, packed RGB pictures, and NV12 frames from a file.

#include "testsupport.h"
#include "views/bkqopenglw.h"
#include "views/myglwidget.h"
#include "views/nv12widget.h"
#include "views/rgbwidget.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using namespace testsupport;

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kTealGrey(51, 77, 77);

// An upright picture: red over blue.
QImage redOverBlue(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(kBlue);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, kRed);
    return image;
}

// A camera frame in a buffer of exactly its size, so that a read past it is caught under ASan.
std::vector<uchar> exactFrame(const QImage& upright)
{
    const QByteArray frame = cameraFrameFromImage(upright);
    return std::vector<uchar>(frame.begin(), frame.end());
}

QPoint top(const QImage& shot) { return QPoint(shot.width() / 2, shot.height() / 4); }
QPoint bottom(const QImage& shot) { return QPoint(shot.width() / 2, shot.height() * 3 / 4); }

// The bytes of one NV12 frame of 6 x 2: each Y row one value, every U and V pair the same.
QByteArray nv12Frame(uchar yTop, uchar yBottom, uchar u, uchar v)
{
    QByteArray frame;
    frame += QByteArray(6, char(yTop));
    frame += QByteArray(6, char(yBottom));
    for (int i = 0; i < 3; ++i) {
        frame += char(u);
        frame += char(v);
    }
    return frame;
}

} // namespace

class TestAltViews : public QObject {
    Q_OBJECT

private slots:
    void bkqShowsACameraFrameUprightOnce();
    void bkqTakesAFiveWideFrameAndRefusesAShortBuffer();
    void bitmapRowsArePadded_data();
    void bitmapRowsArePadded();
    void myGlShowsPicturesAndFramesUpright();
    void rgbWithoutFrameShowsTheWindowColour();
    void rgbShowsItsPicture_data();
    void rgbShowsItsPicture();
    void rgbPlaysAPictureFile();
    void nv12PlaysAFileOfTwoFrames();
    void nv12IgnoresAPlayWithoutRateOrSize();
    void nv12KeepsItsBufferSizeWhileTheFrameSizeChanges();
};

void TestAltViews::bkqShowsACameraFrameUprightOnce()
{
    BKQOpenglW view;
    view.resize(64, 48);
    const QImage before = view.grabFramebuffer();
    // Nothing yet: the quad with an empty texture over the clear colour.
    QVERIFY(!near(before.pixelColor(top(before)), kRed, 60));

    std::vector<uchar> frame = exactFrame(redOverBlue(8, 8));
    view.setBufferData(frame.data(), 8, 8, int(frame.size()));
    const QImage shot = view.grabFramebuffer();
    VERIFY_PIXEL(shot, top(shot), kRed, 40);
    VERIFY_PIXEL(shot, bottom(shot), kBlue, 40);
    // A picture is drawn once; the next repaint has none.
    const QImage again = view.grabFramebuffer();
    QVERIFY(!near(again.pixelColor(top(again)), kRed, 60));
}

void TestAltViews::bkqTakesAFiveWideFrameAndRefusesAShortBuffer()
{
    BKQOpenglW view;
    view.resize(50, 40);
    view.grabFramebuffer();
    // 5 pixels of 3 bytes: rows of 15 bytes, 30 in all.
    std::vector<uchar> frame = exactFrame(redOverBlue(5, 2));
    QCOMPARE(frame.size(), size_t(30));
    view.setBufferData(frame.data(), 5, 2, 30);
    QImage shot = view.grabFramebuffer();
    VERIFY_PIXEL(shot, top(shot), kRed, 40);
    VERIFY_PIXEL(shot, bottom(shot), kBlue, 40);

    view.setBufferData(frame.data(), 5, 2, 29);
    view.setBufferData(nullptr, 5, 2, 30);
    view.setBufferData(frame.data(), 0, 2, 30);
    shot = view.grabFramebuffer();
    QVERIFY(!near(shot.pixelColor(top(shot)), kRed, 60));
}

void TestAltViews::bitmapRowsArePadded_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("5 wide") << 5;
    QTest::newRow("4 wide") << 4;
    QTest::newRow("7 wide") << 7;
}

void TestAltViews::bitmapRowsArePadded()
{
    QFETCH(int, width);
    QImage upright(width, 3, QImage::Format_RGB888);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x)
            upright.setPixelColor(x, y, QColor(x * 30, y * 100, 200 - x * 20));
    const std::vector<uchar> frame = exactFrame(upright);

    BKQOpenglW view;
    QImage twice;
    // The converter's buffer serves a smaller frame first, then this one.
    std::vector<uchar> small = exactFrame(redOverBlue(2, 2));
    view.convertToImage(small.data(), 2, 2);
    for (const QImage& made : {view.convertToImage(frame.data(), width, 3),
                               MyGLWidget::convertToImage(frame.data(), width, 3)}) {
        QCOMPARE(made.size(), upright.size());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(made.pixelColor(x, y), upright.pixelColor(x, y));
    }
}

void TestAltViews::myGlShowsPicturesAndFramesUpright()
{
    MyGLWidget view;
    view.resize(64, 48);
    // Before the view is ready a picture goes nowhere.
    view.setImage(redOverBlue(8, 8));
    view.grabFramebuffer();

    view.setImage(redOverBlue(8, 8));
    QImage shot = view.grabFramebuffer();
    VERIFY_PIXEL(shot, top(shot), kRed, 40);
    VERIFY_PIXEL(shot, bottom(shot), kBlue, 40);

    std::vector<uchar> frame = exactFrame(redOverBlue(5, 4));
    view.setBufferData(frame.data(), 5, 4, int(frame.size()));
    shot = view.grabFramebuffer();
    VERIFY_PIXEL(shot, top(shot), kRed, 40);
    VERIFY_PIXEL(shot, bottom(shot), kBlue, 40);
    view.setBufferData(frame.data(), 5, 4, int(frame.size()) - 1);
    shot = view.grabFramebuffer();
    QVERIFY(!near(shot.pixelColor(top(shot)), kRed, 60));
}

void TestAltViews::rgbWithoutFrameShowsTheWindowColour()
{
    RgbWidget view;
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, QColor(200, 180, 20));
    view.setPalette(palette);
    view.resize(40, 30);
    const QImage shot = view.grabFramebuffer();
    QCOMPARE(shareNear(shot, shot.rect(), QColor(200, 180, 20), 2), 1.0);

    view.setImage(redOverBlue(4, 4));
    QVERIFY(near(view.grabFramebuffer().pixelColor(5, 5), kRed, 40));
    view.clear();
    QCOMPARE(shareNear(view.grabFramebuffer(), shot.rect(), QColor(200, 180, 20), 2), 1.0);
}

void TestAltViews::rgbShowsItsPicture_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("4 wide") << 4;
    // Rows of 15 bytes, padded to 16 in the picture.
    QTest::newRow("5 wide") << 5;
    QTest::newRow("33 wide") << 33;
}

void TestAltViews::rgbShowsItsPicture()
{
    QFETCH(int, width);
    RgbWidget view;
    view.resize(66, 40);
    view.grabFramebuffer();
    // The view keeps the pixels: the caller's picture is gone once the call returns.
    view.setImage(redOverBlue(width, 6).convertToFormat(QImage::Format_ARGB32));
    const QImage shot = view.grabFramebuffer();
    // The whole width, left to right, is red above and blue below.
    for (int x : {3, 33, 62}) {
        VERIFY_PIXEL(shot, QPoint(x, 5), kRed, 40);
        VERIFY_PIXEL(shot, QPoint(x, 35), kBlue, 40);
    }
}

void TestAltViews::rgbPlaysAPictureFile()
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/picture.png";
    QVERIFY(redOverBlue(10, 10).save(file));
    RgbWidget view;
    view.resize(40, 40);
    view.grabFramebuffer();
    QSignalSpy finished(&view, &RgbWidget::playFinsh);
    view.play(file, 25);
    QCOMPARE(finished.count(), 1);
    const QImage shot = view.grabFramebuffer();
    VERIFY_PIXEL(shot, top(shot), kRed, 40);
    VERIFY_PIXEL(shot, bottom(shot), kBlue, 40);

    view.play(dir.path() + "/missing.png", 25);
    QCOMPARE(finished.count(), 2);
}

void TestAltViews::nv12PlaysAFileOfTwoFrames()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/two.nv12";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Light over dark and grey; then red all over.
    file.write(nv12Frame(235, 16, 128, 128) + nv12Frame(76, 76, 84, 255));
    file.close();

    Nv12Widget view;
    view.resize(60, 40);
    const QColor window = view.palette().color(QPalette::Window);
    QImage shot = view.grabFramebuffer();
    VERIFY_PIXEL(shot, QPoint(30, 20), window, 2);

    QSignalSpy finished(&view, &Nv12Widget::playFinsh);
    view.setFrameSize(6, 2);
    view.play(path, 10);
    QVERIFY(view.isPlaying());
    // The first frame, read at once rather than waiting for the first tick.
    view.read();
    shot = view.grabFramebuffer();
    VERIFY_PIXEL(shot, QPoint(30, 3), QColor(235, 235, 235), 30);
    VERIFY_PIXEL(shot, QPoint(30, 37), QColor(16, 16, 16), 30);

    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!view.isPlaying());
    // The last frame stays on screen.
    shot = view.grabFramebuffer();
    VERIFY_PIXEL(shot, QPoint(30, 20), kRed, 50);

    view.stop();
    QCOMPARE(finished.count(), 2);
    shot = view.grabFramebuffer();
    VERIFY_PIXEL(shot, QPoint(30, 20), window, 2);
}

void TestAltViews::nv12IgnoresAPlayWithoutRateOrSize()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/one.nv12";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(nv12Frame(235, 16, 128, 128));
    file.close();

    Nv12Widget view;
    QSignalSpy finished(&view, &Nv12Widget::playFinsh);
    view.play(path, 10);
    QVERIFY(!view.isPlaying());
    view.setFrameSize(6, 2);
    view.play(path, 0);
    view.play(path, -5);
    QVERIFY(!view.isPlaying());
    view.play(dir.path() + "/missing.nv12", 10);
    QVERIFY(!view.isPlaying());
    QCOMPARE(finished.count(), 0);
}

void TestAltViews::nv12KeepsItsBufferSizeWhileTheFrameSizeChanges()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/big.nv12";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 40; ++i)
        file.write(nv12Frame(235, 16, 128, 128));
    file.close();

    Nv12Widget view;
    view.resize(60, 40);
    view.grabFramebuffer();
    view.setFrameSize(6, 2);
    view.play(path, 10);
    // A larger size, or none, while playing must not change how much a read writes.
    view.setFrameSize(600, 400);
    view.read();
    view.clear();
    view.read();
    const QImage shot = view.grabFramebuffer();
    VERIFY_PIXEL(shot, QPoint(30, 3), QColor(235, 235, 235), 30);
    view.stop();
}

QTEST_MAIN(TestAltViews)
#include "tst_altviews.moc"
