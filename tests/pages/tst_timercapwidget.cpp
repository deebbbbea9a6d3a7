// The capture countdown: it counts once a second, takes the picture at zero through the main
// window (a JPEG appears in the save folder of a private home), keeps no timer running once done,
// and paints the caption over the seconds still to go.

#include "app/mainwindow.h"
#include "pages/timercapwidget.h"
#include "recordingcommands.h"
#include "testsupport.h"

#include <QDir>
#include <QPainter>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <thread>

using namespace testsupport;

namespace {

QStringList pictures(const QString& folder)
{
    return QDir(folder).entryList({"*.jpg"}, QDir::Files);
}

// One camera frame, handed over from a thread of its own as the camera library does.
void deliverFrame()
{
    const QByteArray frame = solidCameraFrame(640, 480, QColor(200, 40, 40));
    std::thread camera([&] {
        MainWindow::videoCallback(reinterpret_cast<unsigned char*>(const_cast<char*>(frame.data())),
                                  640, 480, frame.size());
    });
    camera.join();
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// The pixels drawn in pure white, as a mask: the countdown's text, never its shading.
QImage whiteMask(const QImage& image, const QRect& area)
{
    QImage mask(area.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QColor c = image.pixelColor(area.left() + x, area.top() + y);
            mask.bits()[y * mask.bytesPerLine() + x] = qMin(qMin(c.red(), c.green()), c.blue()) > 200 ? 255 : 0;
        }
    return mask;
}

// Shared over united white pixels of two masks of one size.
double overlap(const QImage& a, const QImage& b)
{
    int both = 0, either = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool pa = a.bits()[y * a.bytesPerLine() + x];
            const bool pb = b.bits()[y * b.bytesPerLine() + x];
            both += pa && pb;
            either += pa || pb;
        }
    return either ? double(both) / either : 0.0;
}

// text drawn white on black in area's size with the countdown's font at pixelSize.
QImage referenceText(const QString& text, QSize area, int pixelSize)
{
    QImage image(area, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QFont font;
    font.setFamily(QStringLiteral("黑体"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(QPoint(0, 0), area), Qt::AlignCenter, text);
    painter.end();
    return whiteMask(image, image.rect());
}

} // namespace

class TestTimerCapWidget : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startWithoutSecondsDoesNothing_data();
    void startWithoutSecondsDoesNothing();
    void newStartRestartsTheRun();
    void asksItsParentForOneCaptureAtZero();
    void countsDownAndCapturesOnlyAtZero();
    void realTimerTakesThePicture();
    void paintsCaptionAndNumber_data();
    void paintsCaptionAndNumber();

private:
    std::unique_ptr<WindowFixture> m_fixture;
    MainWindow* window() { return m_fixture->window(); }
    TimerCapWidget* countdown() { return window()->findChild<TimerCapWidget*>("TimerCapWidget"); }
    QString folder() const { return m_fixture->pictureFolder(); }
};

void TestTimerCapWidget::init()
{
    m_fixture.reset(new WindowFixture);
}

void TestTimerCapWidget::cleanup()
{
    m_fixture.reset();
}

void TestTimerCapWidget::startWithoutSecondsDoesNothing_data()
{
    QTest::addColumn<int>("seconds");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -3;
}

void TestTimerCapWidget::startWithoutSecondsDoesNothing()
{
    QFETCH(int, seconds);
    TimerCapWidget w;
    w.resize(400, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    PaintCounter counter;
    w.installEventFilter(&counter);
    w.start(seconds);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);
    QVERIFY(!w.timer());
    QCOMPARE(w.count(), 0);

    // After a real run: still nothing, and the run goes on.
    w.start(4);
    w.start(seconds);
    QCOMPARE(w.count(), 4);
    QVERIFY(w.timer()->isActive());
}

void TestTimerCapWidget::newStartRestartsTheRun()
{
    TimerCapWidget w;
    w.start(5);
    w.onTimer();
    QCOMPARE(w.count(), 4);
    w.start(2);
    QCOMPARE(w.count(), 2);
    QVERIFY(w.timer()->isActive());
    QCOMPARE(w.timer()->interval(), 1000);
}

void TestTimerCapWidget::asksItsParentForOneCaptureAtZero()
{
    RecordingCommands commands;
    auto* w = new TimerCapWidget(&commands);
    w->start(3);
    w->show();
    w->onTimer();
    w->onTimer();
    QCOMPARE(commands.calls, QStringList());
    w->onTimer();
    QCOMPARE(commands.calls, QStringList{"capture(true)"});
    QVERIFY(w->isHidden());
    QVERIFY(!w->timer()->isActive());
}

void TestTimerCapWidget::countsDownAndCapturesOnlyAtZero()
{
    MainWindow* w = window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->showTimerCapWidget(3);
    TimerCapWidget* c = countdown();
    QVERIFY(c->isVisible());
    QCOMPARE(c->count(), 3);

    // Ticks are driven here; a frame between ticks is not captured.
    for (int expected : {2, 1}) {
        c->onTimer();
        QCOMPARE(c->count(), expected);
        QVERIFY(c->isVisible());
        deliverFrame();
        QCoreApplication::processEvents();
        QCOMPARE(pictures(folder()), QStringList());
    }
    c->onTimer();
    QVERIFY(!c->isVisible());
    // Done: no timer wakes the idle program any more.
    QVERIFY(!c->timer()->isActive());
    deliverFrame();
    QTRY_COMPARE(pictures(folder()).size(), 1);
    // The request is served once: the next frame makes no second picture.
    deliverFrame();
    QCoreApplication::processEvents();
    QCOMPARE(pictures(folder()).size(), 1);
}

void TestTimerCapWidget::realTimerTakesThePicture()
{
    MainWindow* w = window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->showTimerCapWidget(2);
    TimerCapWidget* c = countdown();
    QTRY_COMPARE_WITH_TIMEOUT(c->count(), 1, 10000);
    // Still counting: the frame is only shown, not saved.
    deliverFrame();
    QCoreApplication::processEvents();
    QCOMPARE(pictures(folder()), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(!c->isVisible(), 10000);
    QVERIFY(!c->timer()->isActive());
    deliverFrame();
    QTRY_COMPARE(pictures(folder()).size(), 1);
    const QImage saved(folder() + "/" + pictures(folder()).first());
    QVERIFY(!saved.isNull());
    VERIFY_PIXEL(saved, QPoint(saved.width() / 2, saved.height() / 2), QColor(200, 40, 40), 30);
}

void TestTimerCapWidget::paintsCaptionAndNumber_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("wrong");
    QTest::newRow("400 high shows 5") << QSize(500, 400) << 5 << "4";
    QTest::newRow("432 high shows 12") << QSize(960, 432) << 12 << "21";
    QTest::newRow("300 high shows 8") << QSize(400, 300) << 8 << "3";
}

void TestTimerCapWidget::paintsCaptionAndNumber()
{
    QFETCH(QSize, size);
    QFETCH(int, seconds);
    QFETCH(QString, wrong);
    QWidget host;
    host.resize(size + QSize(40, 40));
    auto* w = new TimerCapWidget(&host);
    w->setGeometry(QRect(QPoint(20, 20), size));
    w->start(seconds);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QImage image = w->grab().toImage();
    QDir(QCoreApplication::applicationDirPath()).mkpath("screenshots");
    image.save(QCoreApplication::applicationDirPath() + QString("/screenshots/countdown-%1.png").arg(seconds));

    const int W = size.width(), H = size.height();
    // The shading: a dark band in the middle, lighter towards the right edge (the background
    // turns white there). Row 102 lies between caption and number.
    const int middle = qGray(image.pixel(W / 2, 102));
    const int nearRight = qGray(image.pixel(W - 2, 102));
    QVERIFY2(middle + 60 < nearRight, qPrintable(QString("%1 vs %2").arg(middle).arg(nearRight)));

    // The text over a black background, where only the text is white.
    w->setStyleSheet("background:#000000;");
    const QImage text = w->grab().toImage();

    // The number: white glyphs of pixel size H - 120 centred in the rectangle below the caption,
    // the same pixels Qt draws for that text, and not those of another number.
    const QRect numberArea(0, 105, W, H - 110);
    const QImage drawn = whiteMask(text, numberArea);
    const double right = overlap(drawn, referenceText(QString::number(seconds), numberArea.size(), H - 120));
    const double other = overlap(drawn, referenceText(wrong, numberArea.size(), H - 120));
    QVERIFY2(right > 0.85, qPrintable(QString("overlap %1").arg(right)));
    QVERIFY2(other < 0.6, qPrintable(QString("overlap with %1: %2").arg(wrong).arg(other)));

    // The caption at pixel size 60 in the top 100 rows.
    const double caption = overlap(whiteMask(text, QRect(0, 0, W, 100)),
                                   referenceText(QStringLiteral("拍照倒计时"), QSize(W, 100), 60));
    QVERIFY2(caption > 0.85, qPrintable(QString("caption overlap %1").arg(caption)));

}

QTEST_MAIN(TestTimerCapWidget)
#include "tst_timercapwidget.moc"
