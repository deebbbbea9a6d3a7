// What the screen shows agrees with what the program does, through the real main window: after
// any page switch the tool bar's mode is what a drag does on the view under the pointer and the
// palette shows the pen of the next stroke; closing the gallery over a still picture leads back
// to the live picture; the slide-to-clear window goes and comes back with the main window; the
// compare cells keep their layout through a minimise, a restore and a resize; and the compare
// overlay's marks leave with the pictures they were drawn on.
#include "annotation/abstractshape.h"
#include "annotation/canvaswidget.h"
#include "annotation/drawcanvaswidget.h"
#include "annotation/markwidget.h"
#include "annotation/sliderbutton.h"
#include "app/mainwindow.h"
#include "pages/comparewidget.h"
#include "pages/customerqlabel.h"
#include "pages/iconbutton.h"
#include "pages/panelwidget.h"
#include "pages/qgallerywidget.h"
#include "views/openglwidget.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QScreen>
#include <QtTest>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

const QColor kLeft(220, 30, 30);
const QColor kRight(30, 200, 40);

// A picture whose left half is kLeft and right half kRight: a view that shows only a corner of
// it shows one colour only.
QString writeHalves(const QString& folder, const QString& name)
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 160, 240, kLeft);
    p.fillRect(160, 0, 160, 240, kRight);
    p.end();
    const QString path = folder + "/" + name;
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

enum class Effect { Pan, Draw, Erase };

const char* nameOf(Effect e)
{
    return e == Effect::Pan ? "pan" : e == Effect::Draw ? "draw" : "erase";
}

// What a drag may change: the pan of each view and the marks of each surface.
struct Snapshot {
    QPointF livePan, stillPan;
    QList<AbstractShape*> liveShapes, stillShapes, overlayShapes;
};

Snapshot snapshot(MainWindow* w)
{
    Snapshot s;
    s.livePan = QPointF(w->liveView()->transform().panX, w->liveView()->transform().panY);
    const MarkModel& still = w->imageWidget()->model();
    s.stillPan = QPointF(still.m_transform.panX, still.m_transform.panY);
    s.liveShapes = w->liveView()->shapes();
    s.stillShapes = still.m_shapes;
    s.overlayShapes = w->compareWidget()->overlay()->model().m_shapes;
    return s;
}

// A drawing mark is new when its surface has more marks than before and the last is no eraser.
bool newMark(const QList<AbstractShape*>& before, const QList<AbstractShape*>& after)
{
    return after.size() > before.size() && after.last()->m_type != 10;
}

} // namespace

class TestMainWindowTruth;
using Steps = std::function<void(TestMainWindowTruth*)>;
Q_DECLARE_METATYPE(Steps)

class TestMainWindowTruth : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void toolBarShowsWhatADragDoes_data();
    void toolBarShowsWhatADragDoes();
    void paletteShowsThePenOfTheNextStroke();
    void closingTheGalleryOverAStillPictureReturnsToLive();
    void slideToClearGoesAndComesBackWithTheWindow();
    void compareCellsKeepTheirLayoutThroughResizes_data();
    void compareCellsKeepTheirLayoutThroughResizes();
    void closingComparePageTakesItsMarksAway();

private:
    MainWindow* window() { return m_fixture->window(); }
    CompareWidget* page() { return window()->compareWidget(); }
    QGalleryWidget* gallery() { return window()->galleryWidget(); }
    MarkWidget* palette() { return window()->findChild<MarkWidget*>(); }
    void press(const char* button);
    void showThumbnail(const QString& path);
    void returnToLive();
    QString shownMode();
    // Drags across the middle of the left half of the window on whatever widget takes the
    // pointer there, and says what it did.
    Effect dragAndSee();

    std::unique_ptr<WindowFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMainWindowTruth::init()
{
    m_fixture.reset(new WindowFixture);
    m_dir.reset(new QTemporaryDir);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QTRY_COMPARE_WITH_TIMEOUT(window()->geometry(), window()->screen()->geometry(), 20000);
}

void TestMainWindowTruth::cleanup()
{
    m_fixture.reset();
    m_dir.reset();
}

void TestMainWindowTruth::press(const char* name)
{
    auto* button = window()->panelWidget()->findChild<IconButton*>(name);
    QVERIFY2(button && button->isVisible(), name);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
}

void TestMainWindowTruth::showThumbnail(const QString& path)
{
    gallery()->addImage(path);
    QTest::mouseRelease(gallery()->labels().last(), Qt::LeftButton);
    // Pictures are read in the background.
    QVERIFY(testsupport::waitForPictures());
}

void TestMainWindowTruth::returnToLive()
{
    auto* back = gallery()->findChild<QPushButton*>("pushButtonVisualizer");
    QVERIFY(back && back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
}

QString TestMainWindowTruth::shownMode()
{
    QStringList checked;
    for (const char* name : {"pushButtonMouse", "pushButtonMark", "pushButtonEraser"})
        if (window()->panelWidget()->findChild<IconButton*>(name)->isChecked())
            checked << name;
    return checked.join(',');
}

Effect TestMainWindowTruth::dragAndSee()
{
    MainWindow* w = window();
    const QPoint from(w->width() / 4, w->height() * 2 / 5);
    const QPoint to = from + QPoint(w->width() / 8, w->height() / 10);
    QWidget* target = w->childAt(from);
    if (!target)
        qFatal("nothing takes the pointer at the drag's start");
    const Snapshot before = snapshot(w);
    drag(target, target->mapFrom(w, from), target->mapFrom(w, to));
    const Snapshot after = snapshot(w);
    if (after.livePan != before.livePan || after.stillPan != before.stillPan)
        return Effect::Pan;
    if (newMark(before.liveShapes, after.liveShapes) || newMark(before.stillShapes, after.stillShapes)
        || newMark(before.overlayShapes, after.overlayShapes))
        return Effect::Draw;
    return Effect::Erase;
}

void TestMainWindowTruth::toolBarShowsWhatADragDoes_data()
{
    QTest::addColumn<Steps>("steps");
    using T = TestMainWindowTruth;
    QTest::newRow("mark live, look at a gallery picture, return")
        << Steps([](T* t) {
               t->press("pushButtonMouse");
               t->press("pushButtonMark");
               t->press("pushButtonFolder");
               t->showThumbnail(writeHalves(t->m_dir->path(), "a.png"));
               t->returnToLive();
           });
    QTest::newRow("mark on the still picture, return")
        << Steps([](T* t) {
               t->press("pushButtonFolder");
               t->showThumbnail(writeHalves(t->m_dir->path(), "a.png"));
               t->press("pushButtonMark");
               t->returnToLive();
           });
    QTest::newRow("eraser on the compare page, leave it")
        << Steps([](T* t) {
               t->press("pushButtonCompare");
               t->press("pushButtonEraser");
               t->press("pushButtonCompare");
           });
    QTest::newRow("mark on the compare page, leave, come back")
        << Steps([](T* t) {
               t->press("pushButtonCompare");
               t->press("pushButtonMark");
               t->dragAndSee();
               t->press("pushButtonCompare");
               t->press("pushButtonCompare");
           });
    QTest::newRow("mark on the compare page, then a gallery picture into a cell")
        << Steps([](T* t) {
               t->press("pushButtonCompare");
               t->press("pushButtonMark");
               t->press("pushButtonFolder");
               t->showThumbnail(writeHalves(t->m_dir->path(), "a.png"));
           });
    QTest::newRow("mark a still picture, compare it, leave")
        << Steps([](T* t) {
               t->press("pushButtonFolder");
               t->showThumbnail(writeHalves(t->m_dir->path(), "a.png"));
               t->press("pushButtonMark");
               t->press("pushButtonCompare");
               t->press("pushButtonCompare");
           });
}

void TestMainWindowTruth::toolBarShowsWhatADragDoes()
{
    QFETCH(Steps, steps);
    steps(this);
    // The gallery lies at the right edge, away from where the drag runs.
    const QString shown = shownMode();
    const Effect effect = dragAndSee();
    const QString expected = effect == Effect::Pan ? "pushButtonMouse"
                             : effect == Effect::Draw ? "pushButtonMark" : "pushButtonEraser";
    QVERIFY2(shown == expected, qPrintable(QString("the bar shows %1 while a drag does %2").arg(shown, nameOf(effect))));
}

void TestMainWindowTruth::paletteShowsThePenOfTheNextStroke()
{
    MainWindow* w = window();
    auto clickPalette = [this](const char* name) {
        auto* b = palette()->findChild<QAbstractButton*>(name);
        QVERIFY2(b, name);
        // The palette need not be open: its controls work the same.
        b->click();
    };
    auto pen = [](int type, bool fill, int width, QColor colour, int alpha) {
        colour.setAlpha(alpha);
        MarkPen p;
        p.type = type;
        p.fill = fill;
        p.width = width;
        p.colour = colour;
        return p;
    };
    auto verifyShows = [this](const MarkPen& expected, const char* where) {
        const MarkPen shown = palette()->shownPen();
        QVERIFY2(shown.type == expected.type && (expected.type < 4 || shown.fill == expected.fill)
                     && shown.width == expected.width && shown.colour == expected.colour,
                 qPrintable(QString("%1: the palette shows type %2 fill %3 width %4 %5 alpha %6")
                                .arg(where)
                                .arg(shown.type)
                                .arg(shown.fill)
                                .arg(shown.width)
                                .arg(describe(shown.colour))
                                .arg(shown.colour.alpha())));
        QCOMPARE(palette()->markType(), expected.type);
    };

    // The live view's pen: solid rectangle, width 15, green, half opaque.
    clickPalette("pushButtonSolidRect");
    clickPalette("pushButtonLine2");
    clickPalette("pushButtonClr2");
    palette()->findChild<QSlider*>("horizontalSlider")->setValue(128);
    const MarkPen live = pen(5, true, 15, QColor(0, 255, 0), 128);
    verifyShows(live, "live");

    // The compare overlay has a pen of its own, untouched so far.
    press("pushButtonCompare");
    const MarkPen overlayStart = pen(1, false, 8, QColor(255, 0, 0), 255);
    verifyShows(overlayStart, "compare page");
    clickPalette("pushButtonEllipse");
    clickPalette("pushButtonClr3");
    const MarkPen overlay = pen(6, false, 8, QColor(0, 0, 255), 255);
    verifyShows(overlay, "compare page after a change");
    QCOMPARE(page()->overlay()->model().m_penColor.b, 1.0f);

    press("pushButtonCompare");
    verifyShows(live, "live after the compare page");
    // The next stroke is what the palette shows: a half opaque green filled rectangle of width 15.
    press("pushButtonMark");
    QCOMPARE(w->liveView()->markType(), 5);
    QVERIFY(w->liveView()->fillMode());
    QCOMPARE(w->liveView()->penWidth(), 15);
    QCOMPARE(w->liveView()->m_penColor.g, 1.0f);
    QCOMPARE(qRound(w->liveView()->m_penColor.a * 255), 128);

    // The still picture's pen, then back.
    press("pushButtonFolder");
    showThumbnail(writeHalves(m_dir->path(), "a.png"));
    verifyShows(overlayStart, "still picture");
    clickPalette("pushButtonLine3");
    verifyShows(pen(1, false, 20, QColor(255, 0, 0), 255), "still picture after a change");
    returnToLive();
    verifyShows(live, "live after the still picture");

    press("pushButtonCompare");
    verifyShows(overlay, "compare page again");
}

void TestMainWindowTruth::closingTheGalleryOverAStillPictureReturnsToLive()
{
    MainWindow* w = window();
    deliverFromCameraThread(solidCameraFrame(320, 240, Qt::blue), 320, 240);
    press("pushButtonMark");
    press("pushButtonFolder");
    showThumbnail(writeHalves(m_dir->path(), "a.png"));
    QCOMPARE(w->visibleView(), ViewTarget::Still);
    QVERIFY(!w->panelWidget()->findChild<IconButton*>("pushButtonCapture")->isVisible());

    press("pushButtonFolder");
    QVERIFY(!gallery()->isVisible());
    QVERIFY(!w->imageWindow()->isVisible());
    QCOMPARE(w->visibleView(), ViewTarget::Live);
    for (const char* name : {"pushButtonScan", "pushButtonCapture", "pushButtonDelayCap", "pushButtonSettings",
                             "pushButtonLock", "pushButtonVisualizer"})
        QVERIFY2(w->panelWidget()->findChild<IconButton*>(name)->isVisible(), name);
    // The live view kept its mark mode, and the bar says so.
    QCOMPARE(shownMode(), QString("pushButtonMark"));
    QCOMPARE(dragAndSee(), Effect::Draw);

    // Opening the gallery again shows it without a return button: there is nothing to return from.
    press("pushButtonFolder");
    QVERIFY(gallery()->isVisible());
    QVERIFY(!gallery()->findChild<QPushButton*>("pushButtonVisualizer")->isVisible());
}

void TestMainWindowTruth::slideToClearGoesAndComesBackWithTheWindow()
{
    MainWindow* w = window();
    SliderButton* slider = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<SliderButton*>(top))
            slider = s;
    QVERIFY(slider);
    press("pushButtonEraser");
    press("pushButtonEraser");
    QVERIFY(slider->isVisible());
    const QRect place = slider->geometry();

    press("pushButtonMin");
    QVERIFY(w->windowState() & Qt::WindowMinimized);
    QVERIFY(!slider->isVisible());
    w->showFullScreen();
    QTRY_VERIFY(!(w->windowState() & Qt::WindowMinimized));
    QVERIFY(slider->isVisible());
    QCOMPARE(slider->geometry(), place);

    // Hidden before, it stays hidden.
    press("pushButtonEraser");
    QVERIFY(!slider->isVisible());
    press("pushButtonMin");
    w->showFullScreen();
    QTRY_VERIFY(!(w->windowState() & Qt::WindowMinimized));
    QVERIFY(!slider->isVisible());
}

void TestMainWindowTruth::compareCellsKeepTheirLayoutThroughResizes_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("minimise and restore") << "minimise";
    QTest::newRow("resize to 1366 x 768") << "resize";
}

void TestMainWindowTruth::compareCellsKeepTheirLayoutThroughResizes()
{
    QFETCH(QString, change);
    MainWindow* w = window();
    deliverFromCameraThread(solidCameraFrame(320, 240, Qt::blue), 320, 240);
    press("pushButtonCompare");
    press("pushButtonFolder");
    showThumbnail(writeHalves(m_dir->path(), "a.png"));
    press("pushButtonFolder");
    QCOMPARE(page()->view(0), w->liveView());
    QCOMPARE(page()->view(1), w->imageWidget());

    if (change == "minimise") {
        press("pushButtonMin");
        QVERIFY(w->windowState() & Qt::WindowMinimized);
        w->showFullScreen();
        QTRY_VERIFY(!(w->windowState() & Qt::WindowMinimized));
        QTRY_COMPARE_WITH_TIMEOUT(w->geometry(), w->screen()->geometry(), 20000);
    } else {
        w->resize(1366, 768);
        QTRY_COMPARE_WITH_TIMEOUT(w->size(), QSize(1366, 768), 20000);
    }
    const QSize size = w->size();
    QCOMPARE(page()->size(), size);
    // The cells are laid out for the window's size now, each view inset by 3 px in its cell.
    QCOMPARE(page()->cellRect(0).topLeft(),
             QPoint(compareMarginX(size.width(), w->panelWidget()->galleryWidth()), size.height() / 10));
    for (int i = 0; i < 2; ++i) {
        const QRect r = page()->cellRect(i);
        QCOMPARE(page()->cell(uint(i))->geometry(), r);
        QCOMPARE(page()->view(i)->parentWidget(), page()->cell(uint(i)));
        QCOMPARE(page()->view(i)->geometry(), QRect(3, 3, r.width() - 6, r.height() - 6));
    }
    // The picture is seen whole in its cell: both of its halves.
    const QImage shot = page()->grab().toImage();
    const QRect cell = page()->cellRect(1);
    VERIFY_PIXEL(shot, cell.center() - QPoint(cell.width() / 8, 0), kLeft, 40);
    VERIFY_PIXEL(shot, cell.center() + QPoint(cell.width() / 8, 0), kRight, 40);
}

void TestMainWindowTruth::closingComparePageTakesItsMarksAway()
{
    MainWindow* w = window();
    press("pushButtonCompare");
    press("pushButtonMark");
    QCOMPARE(dragAndSee(), Effect::Draw);
    CanvasWidget* overlay = page()->overlay();
    QCOMPARE(overlay->model().m_shapes.size(), 1);
    QVERIFY(overlay->model().worker().waitForIdle(10000));
    QVERIFY(!allTransparent(overlay->model().canvas()->canvasImage()));

    press("pushButtonCompare");
    QVERIFY(overlay->model().m_shapes.isEmpty());
    press("pushButtonCompare");
    QVERIFY(overlay->model().worker().waitForIdle(10000));
    QVERIFY(allTransparent(overlay->model().canvas()->canvasImage()));
    // The page opens in mouse mode, as its tool bar shows.
    QCOMPARE(shownMode(), QString("pushButtonMouse"));
    QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(w->visibleView(), ViewTarget::Compare);
}

QTEST_MAIN(TestMainWindowTruth)
#include "tst_mainwindowtruth.moc"
