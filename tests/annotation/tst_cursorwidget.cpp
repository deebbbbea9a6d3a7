// The pen and eraser cursor: its picture per type, stretched over whatever size its owner gives.
#include "annotation/cursorwidget.h"

#include "testsupport.h"

#include <QPainter>
#include <QtTest>

namespace {

// What the cursor should show at size: the owner's background with the picture stretched over it.
QImage expectedLook(const QImage& background, const QString& resource)
{
    // Premultiplied ARGB32 is a format QPainter paints onto directly, whatever format the grabbed
    // background came in.
    QImage out = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // Drawing into a target rect scales the whole picture to that rect without keeping its
    // proportions, so a 40 by 80 area gets the picture squeezed to exactly 40 by 80.
    p.drawPixmap(QRect(QPoint(0, 0), out.size()), QPixmap(resource));
    return out;
}

// Largest channel difference between two images of one size.
int maxDifference(const QImage& a, const QImage& b)
{
    // Both images go to RGB32 so their scanlines share one 32-bit layout and alpha drops out; the
    // loops run over a's size and read b at the same places, so the two must match in size.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* l = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* r = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // Only red, green and blue count; the result runs from 0 for identical images to 255,
            // and the tests allow 2 for rounding in the scaling.
            worst = qMax(worst, qAbs(qRed(l[col]) - qRed(r[col])));
            worst = qMax(worst, qAbs(qGreen(l[col]) - qGreen(r[col])));
            worst = qMax(worst, qAbs(qBlue(l[col]) - qBlue(r[col])));
        }
    }
    return worst;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that QFETCH reads in the
// slot of the same name.
class TestCursorWidget : public QObject {
    Q_OBJECT
private slots:
    void startsAsHiddenPencilForm();
    void pictureFollowsType_data();
    void pictureFollowsType();
    void paintsPictureStretchedToItsSize_data();
    void paintsPictureStretchedToItsSize();
    void eraserAndPencilLookDifferent();
    void pictureForAPersonShowsBothCursors();
};

void TestCursorWidget::startsAsHiddenPencilForm()
{
    QWidget host;
    host.resize(400, 400);
    host.show();
    // With host as parent the cursor is a child widget, which the isWindow check confirms; its
    // size, object name and title come from its form.
    CursorWidget cursor(&host);
    cursor.hide();
    QCOMPARE(cursor.objectName(), QString("CursorWidget"));
    QCOMPARE(cursor.size(), QSize(175, 239));
    QCOMPARE(cursor.windowTitle(), QString("Form"));
    QCOMPARE(cursor.type(), 0);
    QCOMPARE(cursor.imagePath(), QString(":/image/pencil.png"));
    QVERIFY(!cursor.isVisible());
    QVERIFY(!cursor.isWindow());
}

void TestCursorWidget::pictureFollowsType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::newRow("pencil") << 0 << ":/image/pencil.png";
    QTest::newRow("eraser") << 1 << ":/image/eraser.png";
    // Only type 1 selects the eraser; every other value in these rows, 2, -1 and 10 included, gets
    // the pencil picture.
    QTest::newRow("two falls back to pencil") << 2 << ":/image/pencil.png";
    QTest::newRow("negative falls back to pencil") << -1 << ":/image/pencil.png";
    QTest::newRow("eraser mark type falls back to pencil") << 10 << ":/image/pencil.png";
}

void TestCursorWidget::pictureFollowsType()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    CursorWidget cursor(nullptr);
    cursor.setType(type);
    // type() returns the value as set, so 10 stays 10 even though the picture fell back to the
    // pencil.
    QCOMPARE(cursor.type(), type);
    QCOMPARE(cursor.imagePath(), path);
    // Checks that the resource really loads, not only that the path string matches.
    QVERIFY2(!QPixmap(path).isNull(), qPrintable(path + " is missing from the bundle"));
}

void TestCursorWidget::paintsPictureStretchedToItsSize_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("path");
    // The owners show the eraser half as wide as it is tall; other sizes must stretch all the same.
    QTest::newRow("eraser 40 x 80") << 1 << QSize(40, 80) << ":/image/eraser.png";
    // 120 by 30 is wider than tall, unlike the eraser's usual shape, so fitting the picture with
    // its proportions kept would leave bare background and fail the comparison.
    QTest::newRow("eraser squashed 120 x 30") << 1 << QSize(120, 30) << ":/image/eraser.png";
    QTest::newRow("pencil 175 x 239") << 0 << QSize(175, 239) << ":/image/pencil.png";
    QTest::newRow("unknown type paints pencil") << 3 << QSize(90, 60) << ":/image/pencil.png";
}

void TestCursorWidget::paintsPictureStretchedToItsSize()
{
    QFETCH(int, type);
    QFETCH(QSize, size);
    QFETCH(QString, path);

    QWidget host;
    host.resize(400, 400);
    // An empty child of the same size; grabbed, it gives the host background the cursor paints
    // over, without any picture.
    QWidget blank(&host);
    blank.resize(size);
    CursorWidget cursor(&host);
    cursor.setType(type);
    cursor.resize(size);
    cursor.move(100, 100);
    cursor.show();
    host.show();
    // Waiting for exposure makes sure the widgets are shown and laid out before grab renders them.
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    const QImage shown = cursor.grab().toImage();
    QCOMPARE(shown.size(), size);
    const QImage expected = expectedLook(blank.grab().toImage(), path);
    QVERIFY2(maxDifference(shown, expected) <= 2, "the cursor does not show its picture stretched over its area");
}

void TestCursorWidget::eraserAndPencilLookDifferent()
{
    QWidget host;
    host.resize(300, 300);
    CursorWidget cursor(&host);
    cursor.resize(60, 120);
    cursor.show();
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QImage pencil = cursor.grab().toImage();
    // grab paints the widget on the spot, so the new type shows without an event loop turn; a
    // difference above 64 in some channel rules out mere rounding.
    cursor.setType(1);
    const QImage eraser = cursor.grab().toImage();
    QVERIFY(maxDifference(pencil, eraser) > 64);
}

void TestCursorWidget::pictureForAPersonShowsBothCursors()
{
    QWidget host;
    host.resize(300, 300);
    QWidget blank(&host);
    // blank sits at the origin with the host's size, so its pixels line up with host.grab() and
    // both can be cut by the same rectangles.
    blank.resize(300, 300);
    CursorWidget eraser(&host);
    eraser.setType(1);
    eraser.resize(60, 120);
    eraser.move(10, 10);
    eraser.show();
    CursorWidget pencil(&host);
    pencil.resize(120, 120);
    pencil.move(120, 10);
    pencil.show();
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QImage shot = host.grab().toImage();
    // keepScreenshot stores the shot for inspection; its result must not be empty.
    QVERIFY(!testsupport::keepScreenshot(shot, "cursorwidget").isEmpty());
    // Each cursor's place shows its own picture over the host's background.
    const QImage background = blank.grab().toImage();
    // geometry() is in host coordinates, matching both images; each cut of the shot is compared
    // with the same cut of the background with that cursor's own picture stretched over it.
    QVERIFY(maxDifference(shot.copy(eraser.geometry()),
                          expectedLook(background.copy(eraser.geometry()), ":/image/eraser.png")) <= 2);
    QVERIFY(maxDifference(shot.copy(pencil.geometry()),
                          expectedLook(background.copy(pencil.geometry()), ":/image/pencil.png")) <= 2);
}

// QTEST_MAIN builds this executable's main() around TestCursorWidget, creating the application
// object the widgets here need.
QTEST_MAIN(TestCursorWidget)
#include "tst_cursorwidget.moc"
