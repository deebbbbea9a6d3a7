// The cover and curtain widgets: what they draw and how they sit over their parent.

#include "annotation/coverwidget.h"
#include "annotation/curtainwidget.h"
#include "testsupport.h"

#include <QPainter>
#include <QtTest>

using namespace testsupport;

namespace {
class PictureWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 40, 40)); }
};
} // namespace

class TestCoverWidgets : public QObject {
    Q_OBJECT

private slots:
    void curtainFillsItselfWithItsBackground();
    void coverIsAFramelessAlmostInvisibleSubWindow();
    void coverLetsThePictureUnderItShowThrough();
};

void TestCoverWidgets::curtainFillsItselfWithItsBackground()
{
    QWidget parent;
    parent.resize(600, 400);
    QPalette back = parent.palette();
    back.setColor(QPalette::Window, Qt::white);
    parent.setPalette(back);
    auto* curtain = new CurtainWidget(&parent);
    QCOMPARE(curtain->objectName(), QString("CurtainWidget"));
    QCOMPARE(curtain->size(), QSize(400, 300));
    QPalette palette = curtain->palette();
    palette.setColor(QPalette::Window, QColor(200, 40, 40));
    curtain->setPalette(palette);
    curtain->move(100, 50);
    const QImage image = parent.grab().toImage();
    QCOMPARE(shareNear(image, QRect(100, 50, 400, 300), QColor(200, 40, 40), 2), 1.0);
    VERIFY_PIXEL(image, QPoint(50, 20), QColor(Qt::white), 2);
}

void TestCoverWidgets::coverIsAFramelessAlmostInvisibleSubWindow()
{
    QWidget parent;
    auto* cover = new CoverWidget(&parent);
    QCOMPARE(cover->objectName(), QString("CoverWidget"));
    QCOMPARE(cover->size(), QSize(400, 300));
    QCOMPARE(cover->windowType(), Qt::SubWindow);
    QVERIFY(cover->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(cover->autoFillBackground());
    QCOMPARE(cover->parentWidget(), &parent);
}

void TestCoverWidgets::coverLetsThePictureUnderItShowThrough()
{
    // A picture under the cover, painted by its parent (a palette colour would pass on to the
    // cover and hide an opaque one).
    PictureWidget parent;
    parent.resize(600, 400);
    auto* cover = new CoverWidget(&parent);
    cover->move(100, 50);
    // Its window flags hide it, as a new parent does: shown, as whoever uses it shows it.
    cover->show();
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QVERIFY(cover->isVisible());
    const QImage image = parent.grab().toImage();
    // Almost invisible: the parent's red shows through the whole cover, nearly unchanged.
    QCOMPARE(shareNear(image, QRect(100, 50, 400, 300), QColor(200, 40, 40), 6), 1.0);
    // And it is there all the same: it takes the mouse over its area.
    QCOMPARE(parent.childAt(300, 200), cover);
}

QTEST_MAIN(TestCoverWidgets)
#include "tst_coverwidgets.moc"
