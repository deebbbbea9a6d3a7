// Every page of the real main window at the common screen sizes: each control visible, inside
// its page and the window, clear of the tool bar and of every other control, with its text or
// picture unclipped and reachable by a click at its middle; tool bar icons and captions in
// proportion to the bar; the way back from every page.

#include "app/mainwindow.h"
#include "pages/comparewidget.h"
#include "pages/customerqlabel.h"
#include "pages/faultdetectwidget.h"
#include "pages/iconbutton.h"
#include "pages/panelwidget.h"
#include "pages/qgallerywidget.h"
#include "views/openglwidget.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QtTest>

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace testsupport;

namespace {

QRect inWindow(const QWidget* w, const QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

bool isAncestor(const QWidget* a, const QWidget* b)
{
    for (const QWidget* p = b->parentWidget(); p; p = p->parentWidget())
        if (p == a)
            return true;
    return false;
}

// Whether w is part of another control (a combo box's list, a line edit's buttons).
bool insideAControl(const QWidget* w, const QWidget* page)
{
    for (const QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractItemView*>(p)
            || qobject_cast<const QLineEdit*>(p) || qobject_cast<const QAbstractButton*>(p))
            return true;
    return false;
}

bool isControl(const QWidget* w)
{
    if (qobject_cast<const QScrollBar*>(w))
        return false;
    if (auto* label = qobject_cast<const QLabel*>(w))
        return !label->text().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSlider*>(w)
        || qobject_cast<const QAbstractItemView*>(w);
}

QString nameOf(const QWidget* w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                             : w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        name += " \"" + b->text() + "\"";
    if (auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty())
        name += " \"" + l->text() + "\"";
    return name;
}

QString describe(const QRect& r)
{
    return QString("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The part of a control the user sees and hits: a label's text or picture where its alignment
// puts it, any other control whole; in window coordinates.
QRect shownRect(const QWidget* c, const QWidget* window)
{
    QRect r = c->rect();
    if (auto* label = qobject_cast<const QLabel*>(c)) {
        QSize content;
        if (!label->text().isEmpty())
            content = label->fontMetrics().size(0, label->text());
        else if (!label->hasScaledContents())
            content = label->pixmap(Qt::ReturnByValue).size();
        if (content.isValid())
            r = QStyle::alignedRect(label->layoutDirection(), label->alignment(), content,
                                    label->contentsRect())
                    .intersected(label->rect());
    }
    return r.translated(c->mapTo(window, QPoint(0, 0)));
}

QList<QWidget*> controlsOf(QWidget* page)
{
    QList<QWidget*> controls;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->isVisible() && isControl(w) && !insideAControl(w, page))
            controls << w;
    return controls;
}

// Whether the text a control shows fits the control.
QString clippedText(const QWidget* w)
{
    if (auto* icon = qobject_cast<const IconButton*>(w)) {
        const QFontMetrics fm(icon->captionFont());
        const QRect caption = IconButton::captionRect(w->width(), w->height());
        if (fm.horizontalAdvance(icon->text()) > w->width() || fm.height() > caption.height())
            return QString("caption needs %1x%2, has %3x%4")
                .arg(fm.horizontalAdvance(icon->text()))
                .arg(fm.height())
                .arg(w->width())
                .arg(caption.height());
        return {};
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        const QFontMetrics fm(b->font());
        const int need = fm.horizontalAdvance(b->text()) + (b->icon().isNull() ? 0 : b->iconSize().width());
        if (need > w->width() || fm.height() > w->height())
            return QString("text needs %1x%2").arg(need).arg(fm.height());
        return {};
    }
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const QPixmap picture = l->pixmap(Qt::ReturnByValue);
        if (l->text().isEmpty() && !picture.isNull() && !l->hasScaledContents()) {
            const QSize need = picture.size() / picture.devicePixelRatio();
            if (need.width() > l->contentsRect().width() || need.height() > l->contentsRect().height())
                return QString("picture needs %1x%2").arg(need.width()).arg(need.height());
            return {};
        }
        if (l->text().isEmpty() || l->wordWrap())
            return {};
        const QSize need = l->sizeHint();
        if (need.width() > w->width() || need.height() > w->height())
            return QString("text needs %1x%2").arg(need.width()).arg(need.height());
    }
    return {};
}

// The gap in pixels between a label's text and the control it names: the nearest control beside it
// in the same box that is not a label, on its row to its right, or else below it. -1 when there is
// none.
int gapToNamedControl(const QWidget* label, const QList<QWidget*>& controls, const QWidget* window)
{
    const QRect a = shownRect(label, window);
    int best = -1;
    auto take = [&best](int gap) {
        if (gap >= 0 && (best < 0 || gap < best))
            best = gap;
    };
    for (int pass = 0; pass < 2 && best < 0; ++pass) {
        for (const QWidget* c : controls) {
            if (qobject_cast<const QLabel*>(c) || c->parentWidget() != label->parentWidget())
                continue;
            const QRect b = shownRect(c, window);
            if (pass == 0 && b.top() <= a.bottom() && b.bottom() >= a.top())
                take(b.left() - a.right() - 1);
            if (pass == 1 && b.left() <= a.right() && b.right() >= a.left())
                take(b.top() - a.bottom() - 1);
        }
    }
    return best;
}

} // namespace

class TestPageLayout : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyPageFits_data();
    void everyPageFits();
    void radarStaysRoundAndArrowsAreFramedFingerSized();
    void rotateIconTurnsTheWayThePictureTurns();
    void galleryListFitsAndLeavesCompareCellsFree_data();
    void galleryListFitsAndLeavesCompareCellsFree();
    void liveViewFillsTheWindowAfterCompare_data();
    void liveViewFillsTheWindowAfterCompare();

private:
    // The window at W x H; null, with the reason logged, when it never takes that size.
    MainWindow* windowOf(int W, int H);
    IconButton* toolButton(const char* name);
    void click(const char* toolButtonName);
    // Everything wrong with page (and the tool bar) as it stands, one line each.
    QStringList problemsOf(QWidget* page);
    // Labels that stand further than a few lines of their text from the control they name.
    QStringList labelsAwayFromControls(QWidget* page);

    std::unique_ptr<WindowFixture> m_fixture;
};

void TestPageLayout::init()
{
    m_fixture.reset(new WindowFixture);
}

void TestPageLayout::cleanup()
{
    m_fixture.reset();
}

MainWindow* TestPageLayout::windowOf(int W, int H)
{
    MainWindow* w = m_fixture->window();
    w->resize(W, H);
    if (!QTest::qWaitFor([&] { return w->size() == QSize(W, H); }, 5000)) {
        qWarning("window did not take %dx%d", W, H);
        return nullptr;
    }
    QCoreApplication::processEvents();
    return w;
}

IconButton* TestPageLayout::toolButton(const char* name)
{
    return m_fixture->window()->panelWidget()->findChild<IconButton*>(QString::fromLatin1(name));
}

void TestPageLayout::click(const char* toolButtonName)
{
    IconButton* button = toolButton(toolButtonName);
    QVERIFY2(button, toolButtonName);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCoreApplication::processEvents();
}

QStringList TestPageLayout::problemsOf(QWidget* page)
{
    MainWindow* window = m_fixture->window();
    PanelWidget* bar = window->panelWidget();
    const QRect windowRect = window->rect();
    const QRect barRect = bar->geometry();
    QStringList problems;
    auto report = [&](const QWidget* w, const QString& what) { problems << nameOf(w) + ": " + what; };

    // The tool bar: icons legible, groups apart, every button inside the window.
    static const char* const groupEnds[] = {"pushButtonScan", "pushButtonUndo", "pushButtonRecord"};
    static const char* const groupStarts[] = {"pushButtonFocus", "pushButtonCapture", "pushButtonFolder"};
    for (IconButton* b : bar->findChildren<IconButton*>()) {
        if (!b->isVisible())
            continue;
        const QRect icon = IconButton::iconRect(b->width(), b->height());
        if (icon.width() < 24 || icon.height() < 24)
            report(b, "icon " + describe(icon));
        // The bar's height follows the screen; its icons and captions must follow the bar (at
        // 1080 lines the icon is half the bar's height, the caption a little under a quarter; at
        // 1440 lines, and in proportion above, the icon is over a third, the caption a sixth).
        if (icon.height() < b->height() * 0.35 || icon.height() > b->height() * 0.65)
            report(b, QString("icon %1 px high on a %2 px bar").arg(icon.height()).arg(b->height()));
        const int captionHeight = QFontMetrics(b->captionFont()).height();
        if (captionHeight < b->height() * 0.16)
            report(b, QString("caption %1 px high on a %2 px bar").arg(captionHeight).arg(b->height()));
        if (!icon.translated(b->pos()).intersects(bar->rect()) || !b->geometry().intersects(bar->rect()))
            report(b, "outside the bar");
        if (!windowRect.contains(inWindow(b, window)))
            report(b, "outside the window " + describe(inWindow(b, window)));
        const QString clipped = clippedText(b);
        if (!clipped.isEmpty())
            report(b, clipped);
    }
    for (int i = 0; i < 3; ++i) {
        IconButton* end = toolButton(groupEnds[i]);
        IconButton* start = toolButton(groupStarts[i]);
        if (end->isVisible() && start->isVisible() && start->x() - (end->x() + end->width()) < 16)
            report(start, QString("only %1 px after %2").arg(start->x() - end->x() - end->width()).arg(groupEnds[i]));
    }
    if (!page)
        return problems;

    const QRect pageRect = inWindow(page, window);
    if (!windowRect.contains(pageRect))
        report(page, "page " + describe(pageRect) + " outside the window");
    const QList<QWidget*> controls = controlsOf(page);
    if (controls.isEmpty() && page->findChildren<QWidget*>().size() > 2)
        report(page, "no visible control");
    for (int i = 0; i < controls.size(); ++i) {
        QWidget* c = controls[i];
        const QRect r = shownRect(c, window);
        if (!pageRect.contains(r) || !windowRect.contains(r))
            report(c, describe(r) + " not inside page " + describe(pageRect));
        if (r.intersects(barRect))
            report(c, describe(r) + " under the tool bar " + describe(barRect));
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget* d = controls[j];
            if (isAncestor(c, d) || isAncestor(d, c))
                continue;
            const QRect s = shownRect(d, window);
            if (r.intersects(s))
                report(c, describe(r) + " overlaps " + nameOf(d) + " " + describe(s));
        }
        const QString clipped = clippedText(c);
        if (!clipped.isEmpty())
            report(c, clipped + " in " + describe(r));
        // A click at its middle reaches it, not whatever lies on top.
        QWidget* hit = window->childAt(r.center());
        // A compare cell's view covers the cell's waiting text on purpose.
        const QWidget* cell = c;
        while (cell && !cell->inherits("CellWidget"))
            cell = cell->parentWidget();
        bool viewInCell = false;
        for (const QWidget* v = hit; cell && v && v != cell; v = v->parentWidget())
            viewInCell = viewInCell || v->inherits("QOpenGLWidget") || v->inherits("YuvWidget");
        viewInCell = viewInCell && isAncestor(cell, hit);
        if (hit != c && !(hit && isAncestor(c, hit)) && !viewInCell)
            report(c, "a click at its middle reaches " + (hit ? nameOf(hit) : QString("nothing")));
    }
    return problems;
}

QStringList TestPageLayout::labelsAwayFromControls(QWidget* page)
{
    MainWindow* window = m_fixture->window();
    const QList<QWidget*> controls = controlsOf(page);
    QStringList problems;
    for (const QWidget* c : controls) {
        auto* label = qobject_cast<const QLabel*>(c);
        if (!label || label->text().isEmpty())
            continue;
        const int gap = gapToNamedControl(label, controls, window);
        const int limit = 3 * label->fontMetrics().height();
        if (gap > limit)
            problems << QString("%1: %2 px from its control (at most %3)").arg(nameOf(label)).arg(gap).arg(limit);
    }
    return problems;
}

void TestPageLayout::everyPageFits_data()
{
    QTest::addColumn<QSize>("screen");
    for (const QSize s : {QSize(1280, 720), QSize(1366, 768), QSize(1280, 1024), QSize(1920, 1080),
                          QSize(2560, 1440), QSize(3840, 2160)})
        QTest::newRow(qPrintable(QString("%1x%2").arg(s.width()).arg(s.height()))) << s;
}

void TestPageLayout::everyPageFits()
{
    QFETCH(QSize, screen);
    MainWindow* w = windowOf(screen.width(), screen.height());
    QVERIFY(w);
    auto page = [w](const char* name) { return w->findChild<QWidget*>(QString::fromLatin1(name)); };
    QStringList problems;

    // A picture for the gallery and the still view.
    QTemporaryDir dir;
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = dir.filePath("p.png");
    QVERIFY(picture.save(path));
    // The fault check runs to its end with a driver query that answers at once and finds no driver
    // (the summary then takes its second line).
    FaultDetectWidget::setDriverQuery({"/bin/sh", {"-c", "echo Name=Adapter"}, 30000});
    auto* faultCheck = qobject_cast<FaultDetectWidget*>(page("FaultDetectWidget"));
    QVERIFY(faultCheck);

    enum Check { Fits = 0, LabelsByControls = 1, ButtonLeft = 2 };
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* page;
        int checks;
    };
    const QList<Case> cases = {
        {"tool bar", [] {}, nullptr, Fits},
        {"settings", [this] { click("pushButtonSettings"); }, "SettingWidget", LabelsByControls},
        {"timed capture", [this] { click("pushButtonDelayCap"); }, "TimerWidget", Fits},
        {"countdown", [w] { w->showTimerCapWidget(5); }, "TimerCapWidget", Fits},
        {"menu", [this] { click("pushButtonMenu"); }, "MenuWidget", Fits},
        {"about", [w] { w->showAboutWidget(); }, "AboutWidget", Fits},
        {"fault check", [w] { w->showFaultDetectWidget(); }, "FaultDetectWidget", Fits},
        {"finished fault check",
         [w, faultCheck] {
             w->showFaultDetectWidget();
             auto* start = faultCheck->findChild<QAbstractButton*>("pushButtonDetect");
             QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
             auto* title = faultCheck->findChild<QLabel*>("labelTitle");
             if (!QTest::qWaitFor([&] { return !faultCheck->isRunning() && title->text().startsWith("检测完成"); }, 60000))
                 QFAIL("the fault check did not finish");
             QCoreApplication::processEvents();
         },
         "FaultDetectWidget", ButtonLeft},
        {"palette", [this] { click("pushButtonMark"); click("pushButtonMark"); }, "MarkWidget", Fits},
        {"colour picker",
         [this, w] {
             IconButton* b = toolButton("pushButtonVisualizer");
             w->showBBClrWidget(b->mapTo(w, QPoint(b->width() / 2, 0)).x(), w->panelWidget()->y());
         },
         "BBClrWidget", Fits},
        {"gallery", [this] { click("pushButtonFolder"); }, "QGalleryWidget", Fits},
        // A picture clicked in the gallery: the still view with the gallery's way back to the live
        // view, the tool bar without its live-only buttons.
        {"still view",
         [w, &path] {
             QGalleryWidget* gallery = w->galleryWidget();
             gallery->addImage(path);
             CustomerQlabel* thumbnail = gallery->labels().last();
             if (!QTest::qWaitFor([&] { return !thumbnail->pixmap(Qt::ReturnByValue).isNull(); }, 20000))
                 QFAIL("the thumbnail did not come");
             QTest::mouseRelease(thumbnail, Qt::LeftButton);
             QCoreApplication::processEvents();
         },
         "QGalleryWidget", ButtonLeft},
        {"compare", [this] { click("pushButtonCompare"); }, "CompareWidget", Fits},
    };

    for (const Case& c : cases) {
        c.open();
        // A page that never got where it was going: its layout says nothing.
        if (QTest::currentTestFailed())
            return;
        const QString name = QString::fromUtf8(c.name);
        QWidget* p = c.page ? page(c.page) : nullptr;
        if (c.page && !(p && p->isVisible())) {
            problems << QString("%1: page not shown").arg(name);
            continue;
        }
        if (p)
            qInfo().noquote() << QString("%1x%2 %3: %4x%5 at (%6, %7)")
                                     .arg(screen.width()).arg(screen.height()).arg(name)
                                     .arg(p->width()).arg(p->height()).arg(p->x()).arg(p->y());
        for (const QString& line : problemsOf(p))
            problems << QString("%1: %2").arg(name, line);
        if (c.checks & LabelsByControls)
            for (const QString& line : labelsAwayFromControls(p))
                problems << QString("%1: %2").arg(name, line);
        if (c.checks & ButtonLeft) {
            const QList<QWidget*> controls = controlsOf(p);
            if (std::none_of(controls.cbegin(), controls.cend(),
                             [](const QWidget* c) { return qobject_cast<const QAbstractButton*>(c) != nullptr; }))
                problems << QString("%1: no button left to go on from here").arg(name);
        }
        if (name == "still view") {
            if (!w->imageWindow()->isVisible())
                problems << "still view: no still picture shown";
            // Back to the live view by the gallery's button: the tool bar shows the live buttons again.
            auto* back = p->findChild<QAbstractButton*>("pushButtonVisualizer");
            if (back && back->isVisible())
                QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
            QCoreApplication::processEvents();
            if (w->imageWindow()->isVisible())
                problems << "still view: the way back did not leave the still picture";
            for (const char* live : {"pushButtonCapture", "pushButtonSettings", "pushButtonLock"})
                if (!toolButton(live)->isVisible())
                    problems << QString("still view: back on the live view without %1").arg(live);
        }
        if (name != "gallery" && name != "still view")
            w->hidePopups();
        if (name == "countdown")
            p->hide();
    }
    FaultDetectWidget::setDriverQuery(FaultDetectWidget::defaultDriverQuery());
    // Gallery and compare stay open until the end; the countdown hides itself only when it ends.
    click("pushButtonCompare");
    click("pushButtonFolder");
    problems.removeDuplicates();
    // The failure message is cut short: every line goes to the log as well.
    for (const QString& line : problems)
        qInfo().noquote() << "problem:" << line;
    QVERIFY2(problems.isEmpty(), qPrintable("\n" + problems.join('\n')));
}

namespace {
// Widths of the arrow's first and last rows (blue-dominated pixels: its fill and its outline):
// an arrow is a point at its head and a flat tail at the other end.
QPair<int, int> endWidths(const QImage& image)
{
    QVector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.blue() > c.red() + 40 ? 1 : 0;
        }
        if (count > 0)
            rows << count;
    }
    if (rows.size() < 10)
        return {0, 0};
    return {rows.first(), rows.last()};
}
} // namespace

void TestPageLayout::radarStaysRoundAndArrowsAreFramedFingerSized()
{
    MainWindow* w = windowOf(1366, 768);
    QVERIFY(w);
    w->showFaultDetectWidget();
    auto* radar = w->findChild<QWidget*>("FaultDetectWidget")->findChild<QLabel*>("label");
    QVERIFY(radar && radar->isVisible());
    // The page is wide and low: a label that stretched its picture drew the disc as an ellipse.
    const QImage shot = radar->grab().toImage();
    // The disc: every pixel that is not the page's background around it.
    const QColor page = shot.pixelColor(0, 0);
    QRect disc;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!near(shot.pixelColor(x, y), page, 12))
                disc |= QRect(x, y, 1, 1);
    QVERIFY2(disc.width() >= 60 && qAbs(disc.width() - disc.height()) <= 2,
             qPrintable(describe(disc) + " in a label of " + describe(radar->rect())));
    w->hidePopups();

    w->showDelayCapWidget();
    QWidget* chooser = w->findChild<QWidget*>("TimerWidget");
    QVERIFY(chooser->isVisible());
    const QColor frame(70, 80, 90);
    for (const char* name : {"pushButtonUp", "pushButtonUp2", "pushButtonDown", "pushButtonDown2"}) {
        auto* button = chooser->findChild<QAbstractButton*>(name);
        QVERIFY2(button->width() >= 40 && button->height() >= 40, qPrintable(describe(button->geometry())));
        const QImage b = button->grab().toImage();
        // A frame all round: its middle column's top and bottom and its middle row's ends.
        for (const QPoint edge : {QPoint(b.width() / 2, 0), QPoint(b.width() / 2, b.height() - 1),
                                  QPoint(0, b.height() / 2), QPoint(b.width() - 1, b.height() / 2)})
            QVERIFY2(near(b.pixelColor(edge), frame, 40), qPrintable(QString(name) + " frame"));
        // An arrow: its head, the wide part, in the half it points to.
        const QPair<int, int> ends = endWidths(b);
        const bool up = QByteArray(name).startsWith("pushButtonUp");
        QVERIFY2(up ? ends.first * 2 < ends.second : ends.second * 2 < ends.first,
                 qPrintable(QString("%1: %2 wide at the top, %3 at the bottom").arg(name).arg(ends.first).arg(ends.second)));
    }
}

namespace {

// Screen angle in degrees (0 to the right, growing clockwise on screen, as y grows downwards) of
// the point p about centre.
double screenAngle(QPointF p, QPointF centre)
{
    const double a = qRadiansToDegrees(qAtan2(p.y() - centre.y(), p.x() - centre.x()));
    return a < 0 ? a + 360 : a;
}

double clockwiseFrom(double from, double to)
{
    const double d = std::fmod(to - from, 360.0);
    return d < 0 ? d + 360 : d;
}

// Middle of the pixels near colour.
QPointF centreOf(const QImage& image, const QColor& colour)
{
    double x = 0, y = 0;
    int n = 0;
    for (int j = 0; j < image.height(); ++j)
        for (int i = 0; i < image.width(); ++i)
            if (near(image.pixelColor(i, j), colour, 60)) {
                x += i;
                y += j;
                ++n;
            }
    return n ? QPointF(x / n, y / n) : QPointF(-1, -1);
}

// Whether a round arrow icon (a ring with a gap, the head at one end of the gap, standing out of
// the ring) shows a clockwise turn: going on from the head in the arrow's direction leads into the
// gap, the way it does not come from.
bool arrowIsClockwise(const QImage& icon, QString* why)
{
    const QPointF centre(icon.width() / 2.0, icon.height() / 2.0);
    const double side = icon.width();
    auto inked = [&](double degrees, double radius) {
        const double a = qDegreesToRadians(degrees);
        const QPoint p = (centre + QPointF(qCos(a), qSin(a)) * radius * side).toPoint();
        const QColor c = icon.pixelColor(p);
        return c.alpha() > 128 && c.lightness() > 200;
    };
    // The ring: the longest run of angles without ink is the gap.
    int bestStart = -1, bestLength = 0;
    for (int start = 0; start < 360; ++start) {
        if (inked(start, 36 / 128.0) || !inked(start - 1, 36 / 128.0))
            continue;
        int length = 0;
        while (length < 360 && !inked(start + length, 36 / 128.0))
            ++length;
        if (length > bestLength) {
            bestStart = start;
            bestLength = length;
        }
    }
    // The head: ink out beyond the ring's stroke.
    double headX = 0, headY = 0;
    int heads = 0;
    for (int a = 0; a < 360; ++a)
        if (inked(a, 47 / 128.0)) {
            headX += qCos(qDegreesToRadians(double(a)));
            headY += qSin(qDegreesToRadians(double(a)));
            ++heads;
        }
    const double head = screenAngle(QPointF(headX, headY), QPointF(0, 0));
    const double gap = bestStart + bestLength / 2.0;
    *why = QString("gap %1 degrees wide about %2, head at %3").arg(bestLength).arg(gap).arg(head);
    return heads > 0 && bestLength > 20 && clockwiseFrom(head, gap) < 180;
}

} // namespace

void TestPageLayout::rotateIconTurnsTheWayThePictureTurns()
{
    MainWindow* w = windowOf(640, 640);
    QVERIFY(w);
    // A red quarter in one corner of a blue picture: where it goes shows which way the view turns.
    QImage upright(1920, 1080, QImage::Format_RGB888);
    upright.fill(Qt::blue);
    QPainter(&upright).fillRect(0, 0, 960, 540, Qt::red);
    const QByteArray frame = cameraFrameFromImage(upright);
    YuvWidget* view = w->liveView();
    const QPointF middle(view->width() / 2.0, view->height() / 2.0);
    // The middle of the red on the view once the frame is drawn; (-1, -1) when none shows.
    auto redAt = [&] {
        deliverFromCameraThread(frame, 1920, 1080);
        QPointF red(-1, -1);
        // The caller judges the red it gets back.
        static_cast<void>(QTest::qWaitFor([&] {
            red = centreOf(view->grabFramebuffer(), Qt::red);
            return red.x() >= 0;
        }, 10000));
        return red;
    };
    const QPointF before = redAt();
    QVERIFY2(before.x() >= 0, "no red on the live view");
    click("pushButtonRotateRight");
    const QPointF after = redAt();
    QVERIFY2(after.x() >= 0, "no red on the live view after the turn");
    const double turn = clockwiseFrom(screenAngle(before, middle), screenAngle(after, middle));
    QVERIFY2(qAbs(turn - 90) < 30 || qAbs(turn - 270) < 30,
             qPrintable(QString("the red quarter moved by %1 degrees").arg(turn)));
    const bool viewTurnsClockwise = turn < 180;

    IconButton* rotate = toolButton("pushButtonRotateRight");
    const QImage icon = QImage(rotate->currentIconPath()).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!icon.isNull());
    QString why;
    const bool iconShowsClockwise = arrowIsClockwise(icon, &why);
    QVERIFY2(iconShowsClockwise == viewTurnsClockwise,
             qPrintable(QString("the picture turns %1, the icon shows %2 (%3)")
                            .arg(viewTurnsClockwise ? "clockwise" : "anticlockwise")
                            .arg(iconShowsClockwise ? "clockwise" : "anticlockwise")
                            .arg(why)));
}

void TestPageLayout::galleryListFitsAndLeavesCompareCellsFree_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
}

void TestPageLayout::galleryListFitsAndLeavesCompareCellsFree()
{
    QFETCH(QSize, screen);
    MainWindow* w = windowOf(screen.width(), screen.height());
    QVERIFY(w);
    QTemporaryDir dir;
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = dir.filePath("p.png");
    QVERIFY(picture.save(path));

    click("pushButtonFolder");
    QGalleryWidget* gallery = w->galleryWidget();
    QVERIFY(gallery->isVisible());
    for (int i = 0; i < 8; ++i)
        gallery->addImage(path);
    QCoreApplication::processEvents();
    auto* list = gallery->findChild<QListWidget*>("listWidget");
    QVERIFY(list);
    QVERIFY2(list->verticalScrollBar()->isVisible(), "eight pictures need scrolling");
    QVERIFY2(!list->horizontalScrollBar()->isVisible(), "the one-column list scrolls sideways");
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);

    click("pushButtonCompare");
    CompareWidget* compare = w->compareWidget();
    QVERIFY(compare->isVisible());
    const QRect galleryRect = gallery->geometry();
    auto cellInWindow = [&](int i) { return compare->cellRect(i).translated(compare->mapTo(w, QPoint(0, 0))); };
    QVERIFY2(!cellInWindow(1).intersects(galleryRect),
             qPrintable(describe(cellInWindow(1)) + " under the gallery " + describe(galleryRect)));
    // Three pictures: the first fills cell 1, the next two make four cells, cell 3 below cell 1.
    QTest::mouseRelease(gallery->labels().at(0), Qt::LeftButton);
    QTest::mouseRelease(gallery->labels().at(1), Qt::LeftButton);
    QTest::mouseRelease(gallery->labels().at(2), Qt::LeftButton);
    QCOMPARE(compare->layoutMode(), 4);
    QVERIFY2(!cellInWindow(1).intersects(galleryRect),
             qPrintable(describe(cellInWindow(1)) + " under the gallery " + describe(galleryRect)));
    QVERIFY2(!cellInWindow(3).intersects(galleryRect),
             qPrintable(describe(cellInWindow(3)) + " under the gallery " + describe(galleryRect)));
}

void TestPageLayout::liveViewFillsTheWindowAfterCompare_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("cells");
    QTest::addColumn<bool>("doubleClick");
    for (const QSize s : {QSize(1280, 720), QSize(1366, 768), QSize(1920, 1080), QSize(3840, 2160)}) {
        const QString size = QString("%1x%2").arg(s.width()).arg(s.height());
        for (int cells = 1; cells <= 4; ++cells)
            QTest::newRow(qPrintable(QString("%1, %2 cells used").arg(size).arg(cells))) << s << cells << false;
        QTest::newRow(qPrintable(size + ", double click")) << s << 1 << true;
    }
}

void TestPageLayout::liveViewFillsTheWindowAfterCompare()
{
    QFETCH(QSize, screen);
    QFETCH(int, cells);
    QFETCH(bool, doubleClick);
    MainWindow* w = windowOf(screen.width(), screen.height());
    QVERIFY(w);
    QCOMPARE(w->size(), screen);
    // A live picture of the window's shape once the view turns it upright, in a colour no page
    // uses.
    const QColor live(150, 40, 110);
    const QByteArray frame = solidCameraFrame(180, 320, live);
    const QRect aboveBar(0, 0, screen.width(), w->panelWidget()->y());
    deliverFromCameraThread(frame, 180, 320);
    QTRY_VERIFY_WITH_TIMEOUT(shareNear(w->grab().toImage(), aboveBar, live) > 0.95, 20000);

    QTemporaryDir dir;
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = dir.filePath("p.png");
    QVERIFY(picture.save(path));
    IconButton* compare = toolButton("pushButtonCompare");
    if (doubleClick) {
        // As the window system hands over a double click: no events are handled in between.
        QTest::mousePress(compare, Qt::LeftButton);
        QTest::mouseRelease(compare, Qt::LeftButton);
        QTest::mousePress(compare, Qt::LeftButton);
        QTest::mouseDClick(compare, Qt::LeftButton);
        QTest::mouseRelease(compare, Qt::LeftButton);
        QCoreApplication::processEvents();
    } else {
        // The live picture takes the first cell, gallery pictures the others.
        click("pushButtonFolder");
        QGalleryWidget* gallery = w->galleryWidget();
        for (int i = 1; i < cells; ++i)
            gallery->addImage(path);
        click("pushButtonCompare");
        QVERIFY(w->compareWidget()->isVisible());
        for (int i = 1; i < cells; ++i)
            QTest::mouseRelease(gallery->labels().at(i - 1), Qt::LeftButton);
        QCOMPARE(w->compareWidget()->viewCount(), cells);
        click("pushButtonCompare");
        click("pushButtonFolder");
        QVERIFY(!gallery->isVisible());
    }
    QCOMPARE(compare->text(), QString::fromUtf8("对比教学"));
    QVERIFY(!w->compareWidget()->isVisible());
    for (const char* liveOnly : {"pushButtonCapture", "pushButtonSettings", "pushButtonLock"})
        QVERIFY2(toolButton(liveOnly)->isVisible(), liveOnly);

    YuvWidget* view = w->liveView();
    QVERIFY(view->isVisible());
    QCOMPARE(view->geometry(), w->rect());
    // The still view comes back whole too, for the next gallery picture.
    QCOMPARE(w->imageWidget()->geometry(), w->imageWindow()->rect());
    QCOMPARE(w->imageWindow()->size(), screen);

    // The view keeps the frame it was given: it shows it again at once.
    const QImage shot = w->grab().toImage();
    keepScreenshot(shot, QString("tst_pagelayout_after_compare_%1x%2_%3%4")
                             .arg(screen.width()).arg(screen.height()).arg(cells)
                             .arg(doubleClick ? "_double_click" : ""));
    // The window's own background (#EFEFEF) shows wherever the live picture does not reach.
    const QColor windowBackground(0xEF, 0xEF, 0xEF);
    QCOMPARE(shareNear(shot, aboveBar, windowBackground, 6), 0.0);
    QVERIFY2(shareNear(shot, aboveBar, live) > 0.95,
             qPrintable(QString("the live picture covers %1 of the window").arg(shareNear(shot, aboveBar, live))));
    const int inset = 4;
    for (const QPoint corner : {QPoint(inset, inset), QPoint(aboveBar.right() - inset, inset),
                                QPoint(inset, aboveBar.bottom() - inset),
                                QPoint(aboveBar.right() - inset, aboveBar.bottom() - inset)})
        VERIFY_PIXEL(shot, corner, live, 24);
}

QTEST_MAIN(TestPageLayout)
#include "tst_pagelayout.moc"
