// The fault check's radar and spinner: the pictures they hand out while started, and what they
// draw.

#include "pages/drawitemwidget.h"
#include "pages/drawwaitwidget.h"
#include "testsupport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace testsupport;

class TestDrawAnimations : public QObject {
    Q_OBJECT

private slots:
    void radarStartsAt280Then290();
    void picturesOneTurnApartAreIdentical_data();
    void picturesOneTurnApartAreIdentical();
    void radarPicture();
    void radarSweepTurnsClockwise();
    void spinnerGoesOnFromItsAngle();
    void spinnerPicture();
    void gradientSampleOnlyOnceChosen();
};

namespace {

// Collects the pictures a widget hands out, as images (the widget reuses its pixmap).
struct Pictures : QObject {
    QList<QImage> images;
    void take(QPixmap& pix) { images << pix.toImage(); }
};

} // namespace

void TestDrawAnimations::radarStartsAt280Then290()
{
    DrawItemWidget radar;
    Pictures got;
    connect(&radar, &DrawItemWidget::pixupdate, &got, &Pictures::take);
    radar.start();
    QVERIFY(radar.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(got.images.size() >= 2, 10000);
    radar.stop();
    QVERIFY(!radar.isRunning());
    QCOMPARE(radar.angle(), 270);
    QCOMPARE(got.images[0], DrawItemWidget::drawRadar(280).toImage());
    QCOMPARE(got.images[1], DrawItemWidget::drawRadar(290).toImage());
    QVERIFY(got.images[0] != got.images[1]);

    // Every run begins from the same picture.
    got.images.clear();
    radar.start();
    QTRY_VERIFY_WITH_TIMEOUT(!got.images.isEmpty(), 10000);
    radar.stop();
    QCOMPARE(got.images[0], DrawItemWidget::drawRadar(280).toImage());
}

void TestDrawAnimations::picturesOneTurnApartAreIdentical_data()
{
    QTest::addColumn<int>("angle");
    QTest::newRow("0") << 0;
    QTest::newRow("90") << 90;
    QTest::newRow("270") << 270;
    QTest::newRow("350") << 350;
}

void TestDrawAnimations::picturesOneTurnApartAreIdentical()
{
    QFETCH(int, angle);
    QCOMPARE(DrawItemWidget::drawRadar(angle).toImage(), DrawItemWidget::drawRadar(angle + 360).toImage());
    QCOMPARE(DrawItemWidget::drawRadar(angle).toImage(), DrawItemWidget::drawRadar(angle + 720).toImage());
    QCOMPARE(DrawWaitWidget::drawWait(angle).toImage(), DrawWaitWidget::drawWait(angle + 360).toImage());
    QVERIFY(DrawWaitWidget::drawWait(angle).toImage() != DrawWaitWidget::drawWait(angle + 90).toImage());
}

void TestDrawAnimations::radarPicture()
{
    const QImage radar = DrawItemWidget::drawRadar(270).toImage();
    QCOMPARE(radar.size(), QSize(100, 100));
    // Outside the disc: transparent.
    QCOMPARE(qAlpha(radar.pixel(1, 1)), 0);
    QCOMPARE(qAlpha(radar.pixel(98, 98)), 0);
    // The disc's blue ahead of the sweep (it leads at twelve o'clock), the light rings and cross
    // lines on it, and the sweep's light trail just behind its edge.
    VERIFY_PIXEL(radar, QPoint(60, 40), QColor(30, 120, 185), 10);
    QVERIFY(qRed(radar.pixel(44, 20)) > 100);
    // The one-pixel lines lie on pixel edges, so they light two rows half each.
    QVERIFY(qRed(radar.pixel(75, 50)) > qRed(radar.pixel(75, 45)) + 50);
    QVERIFY(qRed(radar.pixel(50, 65)) > qRed(radar.pixel(55, 65)) + 50);
}

void TestDrawAnimations::radarSweepTurnsClockwise()
{
    // The sweep's bright edge leads: at 270 degrees it lies just left of twelve o'clock and
    // fades counter-clockwise behind it; ten degrees on, it has moved clockwise.
    auto brightness = [](const QImage& img, QPoint p) { return qGray(img.pixel(p)); };
    const QImage at270 = DrawItemWidget::drawRadar(270).toImage();
    const QImage at0 = DrawItemWidget::drawRadar(0).toImage();
    const QPoint top(45, 12), right(88, 45);
    QVERIFY(brightness(at270, top) > brightness(at0, top));
    QVERIFY(brightness(at0, right) > brightness(at270, right));
}

void TestDrawAnimations::spinnerGoesOnFromItsAngle()
{
    DrawWaitWidget spinner;
    Pictures got;
    connect(&spinner, &DrawWaitWidget::itemupdate, &got, &Pictures::take);
    spinner.start();
    QTRY_VERIFY_WITH_TIMEOUT(got.images.size() >= 5, 10000);
    spinner.stop();
    const int stoppedAt = spinner.angle();
    QVERIFY(stoppedAt >= 0 && stoppedAt < 360);
    QCOMPARE(got.images.last(), DrawWaitWidget::drawWait(stoppedAt).toImage());

    got.images.clear();
    spinner.start();
    QTRY_VERIFY_WITH_TIMEOUT(!got.images.isEmpty(), 10000);
    spinner.stop();
    QCOMPARE(got.images.first(), DrawWaitWidget::drawWait(stoppedAt + 10).toImage());

    // Many turns later the angle is still within one turn.
    for (int i = 0; i < 100; ++i)
        spinner.onTimer();
    QVERIFY(spinner.angle() >= 0 && spinner.angle() < 360);
}

void TestDrawAnimations::spinnerPicture()
{
    // At 0 degrees the 120 degree arc runs from three o'clock up over twelve o'clock.
    const QImage wait = DrawWaitWidget::drawWait(0).toImage();
    QCOMPARE(wait.size(), QSize(30, 30));
    VERIFY_PIXEL(wait, QPoint(25, 14), QColor(0, 255, 0), 40);
    VERIFY_PIXEL(wait, QPoint(15, 5), QColor(0, 255, 0), 40);
    QCOMPARE(qAlpha(wait.pixel(15, 25)), 0);
    // Ninety degrees on, it has turned clockwise: twelve o'clock is left behind.
    const QImage later = DrawWaitWidget::drawWait(90).toImage();
    VERIFY_PIXEL(later, QPoint(15, 25), QColor(0, 255, 0), 40);
    QCOMPARE(qAlpha(later.pixel(15, 3)), 0);
    QCOMPARE(qAlpha(wait.pixel(15, 15)), 0);
}

void TestDrawAnimations::gradientSampleOnlyOnceChosen()
{
    DrawItemWidget sample;
    sample.setAttribute(Qt::WA_DontShowOnScreen);
    sample.show();
    QCOMPARE(sample.mode(), 0);
    const QColor background = sample.palette().color(QPalette::Window);
    // The middles of the three samples' shapes: the linear bar, the radial and conical discs.
    const QRect linear(10, 170, 90, 40), radial(180, 170, 40, 40), conical(330, 170, 40, 40);
    const QRect samples[] = {linear, radial, conical};
    const char* const buttons[] = {"pushButtonLinear", "pushButtonRadial", "pushButtonConical"};
    auto drawn = [&](const QImage& shot, const QRect& area) { return shareNear(shot, area, background, 2) < 0.2; };
    const QImage before = sample.grab().toImage();
    for (const QRect& area : samples)
        QCOMPARE(shareNear(before, area, background, 2), 1.0);

    // Each choice draws its own sample and only that one: the one chosen before is gone.
    for (int chosen = 0; chosen < 3; ++chosen) {
        QTest::mouseClick(sample.findChild<QPushButton*>(buttons[chosen]), Qt::LeftButton);
        QCOMPARE(sample.mode(), chosen + 1);
        const QImage shot = sample.grab().toImage();
        for (int i = 0; i < 3; ++i)
            QVERIFY2(drawn(shot, samples[i]) == (i == chosen),
                     qPrintable(QString("sample %1 after choosing %2").arg(i + 1).arg(chosen + 1)));
    }
}

QTEST_MAIN(TestDrawAnimations)
#include "tst_drawanimations.moc"
