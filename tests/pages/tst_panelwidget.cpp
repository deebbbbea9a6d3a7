// The floating tool bar: its form, its captions and modes, and, inside the real main window
// (no camera; the test pushes the frames), what each button makes the program do.

#include "annotation/drawcanvaswidget.h"
#include "annotation/markwidget.h"
#include "annotation/workthread.h"
#include "annotation/sliderbutton.h"
#include "app/mainwindow.h"
#include "pages/iconbutton.h"
#include "pages/panelwidget.h"
#include "views/yuvwidget.h"
#include "recordingcommands.h"
#include "testsupport.h"

#include <QButtonGroup>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

// Looks a button up by object name and aborts the whole run with its name if it is missing, so a
// renamed button fails loudly instead of dereferencing null.
IconButton* button(QWidget* bar, const char* name)
{
    IconButton* b = bar->findChild<IconButton*>(name);
    if (!b)
        qFatal("no button %s", name);
    return b;
}

void click(IconButton* b)
{
    // Clicks at (4, 4), near the top-left corner. These clicks do not depend on the button's
    // centre, which moves with the layout.
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
}

// Filled by collectLog while a test has installed it as the message handler. init empties it and
// cleanup puts the default handler back.
QStringList g_log;
void collectLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log << message;
}

// Matches by prefix, so a message that ends in a varying point or pointer still counts.
bool logged(const QString& start)
{
    for (const QString& line : g_log)
        if (line.startsWith(start))
            return true;
    return false;
}

// One slot of the bar's layout row. For a spacer, caption is empty and spacerW and spacerH give
// its size hint; for a button, both are 0 and unused.
struct Entry {
    const char* name; // object name, or "spacer"
    const char* caption;
    int spacerW, spacerH;
};

// The row, left to right.
const Entry kRow[] = {
    {"pushButtonMenu", "菜单", 0, 0},           {"pushButtonMin", "最小化", 0, 0},
    {"pushButtonScan", "扫码", 0, 0},           {"spacer", "", 24, 20},
    {"pushButtonFocus", "对焦", 0, 0},          {"pushButtonRotateRight", "旋转", 0, 0},
    {"pushButtonMouse", "鼠标", 0, 0},          {"pushButtonMark", "标注", 0, 0},
    {"pushButtonEraser", "橡皮", 0, 0},         {"pushButtonLock", "冻结", 0, 0},
    {"pushButtonVisualizer", "黑板", 0, 0},     {"pushButtonUndo", "撤销", 0, 0},
    {"spacer", "", 24, 20},                     {"pushButtonCapture", "拍照", 0, 0},
    {"pushButtonDelayCap", "延时拍照", 0, 0},   {"pushButtonSettings", "设置", 0, 0},
    {"pushButtonRecord", "录像", 0, 0},         {"spacer", "", 18, 45},
    {"spacer", "", 24, 20},                     {"pushButtonFolder", "展开", 0, 0},
    {"pushButtonCompare", "对比教学", 0, 0},    {"pushButtonSave", "保存", 0, 0},
};

} // namespace

// Three groups of tests. Some check a bare PanelWidget, some check the bar on a RecordingCommands
// window that logs each command as text, and some check the bar inside the real main window that
// the per-test fixture builds.
class TestPanelWidget : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The bar on its own.
    void formIsOneRowInOrder();
    void buttonLooks();
    void setMode_data();
    void setMode();
    void captionsToggle_data();
    void captionsToggle();
    void unknownCaptionIsLeftAlone();
    void failedRecordingShowsRecordAgain();
    void galleryWidthSpansTheRightGroup();
    void liveButtonsHideAndShow();
    void rendersIconsAndCaptions();

    // The bar on a window that records the commands it is given.
    void buttonsGiveTheirCommands_data();
    void buttonsGiveTheirCommands();
    void holdingUndoAsksForTheHintThenClears();
    void holdingBlackboardAsksForThePickerOnce();

    // The bar in the main window.
    void barLiesAlongTheBottom();
    void captureSavesTheNextFrame();
    void freezeDropsFramesUntilUnfrozen();
    void rotateTurnsTheLiveView();
    void blackboardHidesThePicture();
    void saveWritesWhatIsOnScreen();
    void minimizeMinimizesTheWindow();
    void modeButtonsFollowTheCommands();
    void holdingUndoShowsTheHintThenClears();
    void hintGoesWithTheRelease_data();
    void hintGoesWithTheRelease();
    void holdingBlackboardOpensThePicker();
    void settingsAsksAtTheButton();
    void secondClickInModeTogglesItsPopup_data();
    void secondClickInModeTogglesItsPopup();

private:
    std::unique_ptr<WindowFixture> m_fixture;

    MainWindow* window() { return m_fixture->window(); }
    QWidget* bar() { return window()->panelWidget(); }
    QStringList pictures() const
    {
        return QDir(m_fixture->pictureFolder()).entryList({"*.jpg"}, QDir::Files);
    }
};

void TestPanelWidget::init()
{
    // A fresh main window per test, and an empty log, so messages from earlier tests cannot
    // satisfy logged().
    m_fixture.reset(new WindowFixture);
    g_log.clear();
}

void TestPanelWidget::cleanup()
{
    // Removes collectLog before the window is torn down, so teardown messages go to the default
    // handler.
    qInstallMessageHandler(nullptr);
    m_fixture.reset();
}

void TestPanelWidget::formIsOneRowInOrder()
{
    PanelWidget panel;
    QCOMPARE(panel.objectName(), QString("PanelWidget"));
    auto* row = qobject_cast<QHBoxLayout*>(panel.layout());
    QVERIFY(row);
    QCOMPARE(row->objectName(), QString("horizontalLayout"));
    QCOMPARE(row->spacing(), 0);
    QCOMPARE(row->contentsMargins(), QMargins(0, 0, 0, 0));
    // kRow has 22 slots: 18 buttons and 4 spacers. The row must match it item for item.
    QCOMPARE(row->count(), int(sizeof kRow / sizeof kRow[0]));

    for (int i = 0; i < row->count(); ++i) {
        const Entry& e = kRow[i];
        QLayoutItem* item = row->itemAt(i);
        if (QByteArray(e.name) == "spacer") {
            QSpacerItem* spacer = item->spacerItem();
            QVERIFY2(spacer, qPrintable(QString("item %1").arg(i)));
            QCOMPARE(spacer->sizeHint(), QSize(e.spacerW, e.spacerH));
            // The gaps between the groups never close: 24 pixels at least, more where there is room.
            QCOMPARE(spacer->sizePolicy().horizontalPolicy(),
                     e.spacerW == 24 ? QSizePolicy::MinimumExpanding : QSizePolicy::Expanding);
            QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
            continue;
        }
        auto* b = qobject_cast<IconButton*>(item->widget());
        QVERIFY2(b, e.name);
        QCOMPARE(b->objectName(), QString(e.name));
        QCOMPARE(b->text(), QString::fromUtf8(e.caption));
    }
}

void TestPanelWidget::buttonLooks()
{
    PanelWidget panel;
    const QStringList styled = {"pushButtonCapture", "pushButtonCompare", "pushButtonDelayCap",
                                "pushButtonFolder", "pushButtonMenu", "pushButtonMin", "pushButtonScan",
                                "pushButtonMouse", "pushButtonMark", "pushButtonRotateRight",
                                "pushButtonUndo", "pushButtonSave", "pushButtonSettings"};
    const QStringList preferred = {"pushButtonScan", "pushButtonMouse", "pushButtonRecord", "pushButtonSave"};
    const QStringList checkable = {"pushButtonMouse", "pushButtonMark", "pushButtonEraser", "pushButtonLock"};
    // 13 names get the grey background, 4 keep a Preferred vertical policy, and 4 are checkable.
    // Every other button takes the opposite. Each button must also carry a loadable icon.
    for (IconButton* b : panel.findChildren<IconButton*>()) {
        const QString name = b->objectName();
        QCOMPARE(b->styleSheet(), styled.contains(name)
                     ? QString("QPushButton{background:rgba(190,196,190,190);}") : QString());
        // Narrower than the style's width when the bar is short of room, down to the caption's.
        QCOMPARE(b->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(b->sizePolicy().verticalPolicy(),
                 preferred.contains(name) ? QSizePolicy::Preferred : QSizePolicy::Expanding);
        QVERIFY2(b->isCheckable() == checkable.contains(name), qPrintable(name));
        QVERIFY2(!b->currentIconPath().isEmpty() && QPixmap(b->currentIconPath()).width() > 0,
                 qPrintable(name));
    }
    QCOMPARE(panel.findChildren<IconButton*>().size(), 18);

    auto* group = panel.findChild<QButtonGroup*>("buttonGroupMode");
    QVERIFY(group);
    QVERIFY(group->exclusive());
    // Only three buttons share the exclusive mode group. The freeze button is checkable but lies
    // outside it, so it toggles on its own.
    QCOMPARE(group->buttons().size(), 3);
    QVERIFY(group->buttons().contains(button(&panel, "pushButtonMouse")));
    QVERIFY(button(&panel, "pushButtonMouse")->isChecked());
    QVERIFY(!button(&panel, "pushButtonUndo")->isFlat());
}

void TestPanelWidget::setMode_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("checked");
    QTest::newRow("mouse") << 1 << 0 << "pushButtonMouse";
    QTest::newRow("mark") << 0 << 1 << "pushButtonMark";
    QTest::newRow("eraser") << 1 << 2 << "pushButtonEraser";
    // start runs before mode. An out-of-range mode, 5 here or -1 below, must leave the button
    // checked by start untouched.
    QTest::newRow("5 changes nothing") << 1 << 5 << "pushButtonMark";
    QTest::newRow("-1 changes nothing") << 2 << -1 << "pushButtonEraser";
}

void TestPanelWidget::setMode()
{
    QFETCH(int, start);
    QFETCH(int, mode);
    QFETCH(QString, checked);
    PanelWidget panel;
    panel.setMode(start);
    panel.setMode(mode);
    // Exactly one of the three mode buttons may be checked: the one named in the row.
    for (const char* name : {"pushButtonMouse", "pushButtonMark", "pushButtonEraser"})
        QCOMPARE(button(&panel, name)->isChecked(), checked == name);
}

void TestPanelWidget::captionsToggle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("freeze") << "pushButtonLock" << "冻结" << "解冻";
    QTest::newRow("blackboard") << "pushButtonVisualizer" << "黑板" << "展台";
    QTest::newRow("record") << "pushButtonRecord" << "录像" << "停止录像";
    QTest::newRow("gallery") << "pushButtonFolder" << "展开" << "收起";
    QTest::newRow("compare") << "pushButtonCompare" << "对比教学" << "退出对比";
}

void TestPanelWidget::captionsToggle()
{
    QFETCH(QString, name);
    QFETCH(QString, first);
    QFETCH(QString, second);
    // Inside the main window, so each click also reaches its command.
    IconButton* b = button(bar(), qPrintable(name));
    QCOMPARE(b->text(), first);
    click(b);
    QCOMPARE(b->text(), second);
    click(b);
    QCOMPARE(b->text(), first);
}

void TestPanelWidget::unknownCaptionIsLeftAlone()
{
    PanelWidget panel;
    IconButton* compare = button(&panel, "pushButtonCompare");
    // A caption the bar does not know is kept as it is when clicked, not swapped for another.
    compare->setText("?");
    click(compare);
    QCOMPARE(compare->text(), QString("?"));
}

void TestPanelWidget::failedRecordingShowsRecordAgain()
{
    PanelWidget panel;
    IconButton* record = button(&panel, "pushButtonRecord");
    click(record);
    QCOMPARE(record->text(), QString("停止录像"));
    QCOMPARE(record->currentIconPath(), QString(":/image/rec2.png"));
    // Simulates a recording that failed to start: the caption and icon return to the idle pair.
    // The button's own state must follow too, or the next click would stop instead of start.
    panel.setRecording(false);
    QCOMPARE(record->text(), QString("录像"));
    QCOMPARE(record->currentIconPath(), QString(":/image/rec1.png"));
    // The next click starts again.
    click(record);
    QCOMPARE(record->text(), QString("停止录像"));
    QCOMPARE(record->currentIconPath(), QString(":/image/rec2.png"));
}

void TestPanelWidget::galleryWidthSpansTheRightGroup()
{
    PanelWidget panel;
    for (const char* name : {"pushButtonFolder", "pushButtonCompare", "pushButtonSave"})
        button(&panel, name)->setFixedWidth(100);
    panel.resize(1920, 83);
    panel.layout()->activate();
    // With zero spacing and the row flush right, the three 100-pixel buttons cover x 1620 to 1919.
    // The width is 1919 − 1620 = 299, from the folder button's left to the save button's right
    // pixel.
    QCOMPARE(panel.galleryWidth(), 299);
    QCOMPARE(button(&panel, "pushButtonSave")->geometry().right(), 1919);
}

void TestPanelWidget::liveButtonsHideAndShow()
{
    PanelWidget panel;
    // The panel must be shown, because isVisible() is false for every child of a hidden parent.
    panel.show();
    const QStringList live = {"pushButtonScan", "pushButtonCapture", "pushButtonDelayCap",
                              "pushButtonSettings", "pushButtonLock", "pushButtonVisualizer"};
    panel.setLiveButtonsVisible(false);
    for (IconButton* b : panel.findChildren<IconButton*>())
        QCOMPARE(b->isVisible(), !live.contains(b->objectName()));
    panel.setLiveButtonsVisible(true);
    for (IconButton* b : panel.findChildren<IconButton*>())
        QVERIFY(b->isVisible());
}

void TestPanelWidget::rendersIconsAndCaptions()
{
    // The bar as it lies over a dark camera picture on a 1920 x 1080 screen.
    QWidget screen;
    screen.resize(1920, 83);
    screen.setStyleSheet("background:#203040;");
    PanelWidget* panel = new PanelWidget(&screen);
    panel->setGeometry(0, 0, 1920, 83);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const QImage shot = screen.grab().toImage();
    keepScreenshot(shot, "panelwidget");

    for (IconButton* b : panel->findChildren<IconButton*>()) {
        const QRect r = b->geometry();
        // Even when 18 buttons share 1920 pixels, none may shrink below 41.
        QVERIFY2(r.width() >= 41, qPrintable(b->objectName()));
        // The icon: light glyph pixels inside its rectangle.
        const QRect icon = IconButton::iconRect(r.width(), r.height()).translated(r.topLeft());
        // At least 5% of the icon rectangle must be within 40 of white, so a blank or missing icon
        // fails.
        QVERIFY2(shareNear(shot, icon, Qt::white, 40) > 0.05, qPrintable(b->objectName()));
        // The caption: dark pixels below the icon.
        const QRect caption = IconButton::captionRect(r.width(), r.height()).translated(r.topLeft());
        // The caption area must hold at least 3% pixels within 90 of black, which shows text is
        // drawn there.
        QVERIFY2(shareNear(shot, caption, Qt::black, 90) > 0.03, qPrintable(b->objectName()));
    }
}

// ---- on a recording window ----

namespace {

// A 1920 x 1080 window that records commands, with the bar where the main window puts it.
struct RecordedBar {
    // Takes every command the bar sends and appends it to calls as text, such as
    // "setRecord(true)".
    RecordingCommands window;
    PanelWidget* bar;
    // False when the window never came on the screen: the test cannot go on then.
    bool onScreen;
    RecordedBar() : bar(new PanelWidget(&window))
    {
        window.resize(1920, 1080);
        // The main window's own placement at this size: 997 + 83 = 1080, so the bar's bottom row
        // is the window's last.
        bar->setGeometry(0, 997, 1920, 83);
        onScreen = showOnScreen(&window);
        bar->layout()->activate();
        // Drops anything logged while the window was shown, so a test sees only what its own
        // clicks caused.
        window.calls.clear();
    }
    // "x,y" of the point the bar gives for a button: the middle of its width, at the bar's top.
    QString pointOf(const char* name)
    {
        const QRect r = button(bar, name)->geometry();
        // For a button spanning x 100 to 199, this gives "149,997". The y is always the bar's top,
        // never the button's.
        return QString("%1,%2").arg((r.left() + r.right()) / 2).arg(997);
    }
    QStringList expand(QStringList calls, const char* name)
    {
        // Replaces every "@" in the expected commands with that point.
        return calls.replaceInStrings("@", pointOf(name));
    }
};

} // namespace

void TestPanelWidget::buttonsGiveTheirCommands_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    // @ stands for the button's point.
    const QStringList same;
    QTest::newRow("menu") << "pushButtonMenu" << QStringList{"showMenuWidget()"} << same;
    QTest::newRow("scan") << "pushButtonScan" << QStringList{"showVideoScanWidget()"} << same;
    QTest::newRow("rotate") << "pushButtonRotateRight" << QStringList{"rotateRight()"} << same;
    QTest::newRow("focus") << "pushButtonFocus" << QStringList{"autoFocus()"} << same;
    QTest::newRow("record") << "pushButtonRecord" << QStringList{"setRecord(true)"}
                            << QStringList{"setRecord(false)"};
    QTest::newRow("mouse") << "pushButtonMouse" << QStringList{"setMouseMode()"} << same;
    QTest::newRow("mark, then its palette") << "pushButtonMark" << QStringList{"setMarkMode()"}
                                            << QStringList{"setMarkMode()", "showMarkWidget(@)"};
    QTest::newRow("eraser, then slide-to-clear") << "pushButtonEraser" << QStringList{"setEraserMode()"}
                                                 << QStringList{"setEraserMode()", "showSliderButton(@)"};
    QTest::newRow("freeze") << "pushButtonLock" << QStringList{"setLock(true)"} << QStringList{"setLock(false)"};
    QTest::newRow("blackboard") << "pushButtonVisualizer" << QStringList{"setVisualizer(true)"}
                                << QStringList{"setVisualizer(false)"};
    // Every release also takes away the hold-to-clear hint a hold may have shown.
    QTest::newRow("undo") << "pushButtonUndo" << QStringList{"showClearLabel(@,,false)", "undoMark()"} << same;
    QTest::newRow("capture") << "pushButtonCapture" << QStringList{"capture(true)"} << same;
    QTest::newRow("timed capture") << "pushButtonDelayCap" << QStringList{"showDelayCapWidget()"} << same;
    QTest::newRow("settings at the button") << "pushButtonSettings" << QStringList{"showSettingWidget(@)"} << same;
    QTest::newRow("gallery") << "pushButtonFolder" << QStringList{"showGallery(true)"}
                             << QStringList{"showGallery(false)"};
    QTest::newRow("compare") << "pushButtonCompare" << QStringList{"showCompareWidget(true)"}
                             << QStringList{"showCompareWidget(false)"};
    QTest::newRow("save") << "pushButtonSave" << QStringList{"saveScreen()"} << same;
}

void TestPanelWidget::buttonsGiveTheirCommands()
{
    QFETCH(QString, name);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    RecordedBar r;
    QVERIFY(r.onScreen);
    // n holds the Latin-1 bytes for the whole test, so the constData() pointer passed on each call
    // stays valid.
    const QByteArray n = name.toLatin1();
    click(button(r.bar, n.constData()));
    QCOMPARE(r.window.calls, r.expand(first, n.constData()));
    r.window.calls.clear();
    click(button(r.bar, n.constData()));
    QCOMPARE(r.window.calls, r.expand(second.isEmpty() ? first : second, n.constData()));
}

void TestPanelWidget::holdingUndoAsksForTheHintThenClears()
{
    RecordedBar r;
    QVERIFY(r.onScreen);
    IconButton* undo = button(r.bar, "pushButtonUndo");
    const QString at = r.pointOf("pushButtonUndo");
    QTest::mousePress(undo, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // Each ontimer() call stands for one more second of holding. The first two only ask for the
    // hint.
    undo->ontimer();
    undo->ontimer();
    QCOMPARE(r.window.calls, QStringList({"showClearLabel(" + at + ",,true)", "showClearLabel(" + at + ",,true)"}));
    r.window.calls.clear();
    undo->ontimer();
    // The third second hides the hint and clears every mark at once.
    QCOMPARE(r.window.calls, QStringList({"showClearLabel(" + at + ",,false)", "clearMark()"}));
    r.window.calls.clear();
    // Held on, it clears again every second; the release is still a click.
    undo->ontimer();
    QTest::mouseRelease(undo, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // A fourth tick clears again. The release then still sends what a click sends: hiding the
    // hint, then a single undo.
    QCOMPARE(r.window.calls, QStringList({"showClearLabel(" + at + ",,false)", "clearMark()",
                                          "showClearLabel(" + at + ",,false)", "undoMark()"}));
}

void TestPanelWidget::holdingBlackboardAsksForThePickerOnce()
{
    RecordedBar r;
    QVERIFY(r.onScreen);
    IconButton* vis = button(r.bar, "pushButtonVisualizer");
    QTest::mousePress(vis, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    vis->ontimer();
    // Two ticks, yet the picker is asked for only once. The release after the hold still toggles
    // the blackboard on.
    vis->ontimer();
    QTest::mouseRelease(vis, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QCOMPARE(r.window.calls, QStringList({"showBBClrWidget(" + r.pointOf("pushButtonVisualizer") + ")",
                                          "setVisualizer(true)"}));
}

// ---- in the main window ----

void TestPanelWidget::barLiesAlongTheBottom()
{
    MainWindow* w = window();
    // Before any resize, the bar must already follow the shared toolBarGeometry formula for the
    // window's current size.
    QTRY_COMPARE(bar()->geometry(), toolBarGeometry(w->width(), w->height()));
    w->resize(1920, 1080);
    QTRY_COMPARE(bar()->geometry(), QRect(0, 997, 1920, 83));
    QVERIFY(bar()->isVisible());
}

void TestPanelWidget::captureSavesTheNextFrame()
{
    window();
    click(button(bar(), "pushButtonCapture"));
    // Clicking only arms the capture. Nothing is written until a frame arrives from the camera
    // thread.
    QCOMPARE(pictures().size(), 0);
    deliverFromCameraThread(solidCameraFrame(320, 240, Qt::green), 320, 240);
    QTRY_COMPARE(pictures().size(), 1);
}

void TestPanelWidget::freezeDropsFramesUntilUnfrozen()
{
    window();
    IconButton* lock = button(bar(), "pushButtonLock");
    click(lock);
    QVERIFY(lock->isChecked());
    click(button(bar(), "pushButtonCapture"));
    const QByteArray frame = solidCameraFrame(320, 240, Qt::green);
    deliverFromCameraThread(frame, 320, 240);
    // Lets the queued frame be handled, so the count of 0 shows it was dropped and not merely
    // still pending.
    QCoreApplication::processEvents();
    QCOMPARE(pictures().size(), 0);

    click(lock);
    QVERIFY(!lock->isChecked());
    // The capture armed while frozen is still pending. The first frame after unfreezing is saved.
    deliverFromCameraThread(frame, 320, 240);
    QTRY_COMPARE(pictures().size(), 1);
}

void TestPanelWidget::rotateTurnsTheLiveView()
{
    YuvWidget* live = window()->liveView();
    const float before = live->transform().angle;
    click(button(bar(), "pushButtonRotateRight"));
    // Each click adds exactly 90 degrees to the current angle. The angle is not reset.
    QCOMPARE(live->transform().angle, before + 90.0f);
}

void TestPanelWidget::blackboardHidesThePicture()
{
    YuvWidget* live = window()->liveView();
    window()->resize(320, 320);
    QTRY_COMPARE(live->size(), QSize(320, 320));
    const QByteArray red = solidCameraFrame(320, 240, Qt::red);
    deliverFromCameraThread(red, 320, 240);
    // A 320 x 240 frame in a 320 x 320 view fills at most 75% of it. A threshold of 0.3 leaves
    // room for the bars around the picture.
    QTRY_VERIFY(shareNear(live->grabFramebuffer(), QRect(0, 0, 320, 320), Qt::red, 60) > 0.3);

    click(button(bar(), "pushButtonVisualizer"));
    QVERIFY(live->m_hideVideo);
    deliverFromCameraThread(red, 320, 240);
    // With the picture hidden, a new red frame must not show through. Over 99% of the view must
    // stay within 8 of one solid colour.
    QTRY_VERIFY(shareNear(live->grabFramebuffer(), QRect(0, 0, 320, 320), QColor(9, 96, 57), 8) > 0.99);

    click(button(bar(), "pushButtonVisualizer"));
    QVERIFY(!live->m_hideVideo);
    // No new frame is pushed here. The last red frame must reappear on its own once the blackboard
    // is off.
    QTRY_VERIFY(shareNear(live->grabFramebuffer(), QRect(0, 0, 320, 320), Qt::red, 60) > 0.3);
}

void TestPanelWidget::saveWritesWhatIsOnScreen()
{
    window();
    click(button(bar(), "pushButtonSave"));
    // Saving needs no camera frame. It writes exactly one picture of the current screen.
    QTRY_COMPARE(pictures().size(), 1);
}

void TestPanelWidget::minimizeMinimizesTheWindow()
{
    click(button(bar(), "pushButtonMin"));
    QVERIFY(window()->windowState() & Qt::WindowMinimized);
}

void TestPanelWidget::modeButtonsFollowTheCommands()
{
    IconButton* mouse = button(bar(), "pushButtonMouse");
    IconButton* mark = button(bar(), "pushButtonMark");
    IconButton* eraser = button(bar(), "pushButtonEraser");
    click(mark);
    QVERIFY(mark->isChecked() && !mouse->isChecked() && !eraser->isChecked());
    click(eraser);
    QVERIFY(eraser->isChecked() && !mouse->isChecked() && !mark->isChecked());
    click(mouse);
    QVERIFY(mouse->isChecked() && !mark->isChecked() && !eraser->isChecked());
}

void TestPanelWidget::holdingUndoShowsTheHintThenClears()
{
    MainWindow* w = window();
    w->resize(1920, 1080);
    QTRY_COMPARE(bar()->y(), 997);
    // A red stroke across the live view first.
    YuvWidget* live = w->liveView();
    click(button(bar(), "pushButtonMark"));
    drag(live, QPoint(600, 400), QPoint(1200, 400));
    // Waits for the stroke thread to finish painting, so the canvas check sees the whole stroke.
    QVERIFY(live->worker().waitForIdle(10000));
    // The thick part of the curve, before it tapers towards its end.
    const QRect stroke(650, 399, 400, 2);
    QVERIFY(shareNear(live->canvas()->canvasImage(), stroke, Qt::red, 60) > 0.9);

    IconButton* undo = button(bar(), "pushButtonUndo");
    QLabel* hint = w->clearLabel();
    QTest::mousePress(undo, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    undo->ontimer();
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QString("长按清空"));
    const QRect r = undo->geometry();
    const int x = (r.left() + r.right()) / 2;
    // Centred on the button, its bottom row 6 pixels above the bar.
    QCOMPARE(hint->size(), QSize(4 * 30 + 20, 38));
    QCOMPARE(hint->x(), x - hint->width() / 2);
    // 997 − 6 = 991. The hint's last row sits six pixels above the bar's top.
    QCOMPARE(hint->geometry().bottom(), 997 - 6);
    undo->ontimer();
    QVERIFY(hint->isVisible());
    // After two seconds the hint is still shown and the stroke is still on the canvas.
    QVERIFY(shareNear(live->canvas()->canvasImage(), stroke, Qt::red, 60) > 0.9);

    // The third second clears every mark: the canvas is empty again.
    undo->ontimer();
    QVERIFY(!hint->isVisible());
    QVERIFY(live->shapes().isEmpty());
    QVERIFY(live->worker().waitForIdle(10000));
    // Clearing goes through the stroke thread as well, so it must become idle before the canvas is
    // checked.
    QVERIFY(allTransparent(live->canvas()->canvasImage()));
    QTest::mouseRelease(undo, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // Releasing after the clear must not bring the hint back.
    QVERIFY(!hint->isVisible());
}

void TestPanelWidget::secondClickInModeTogglesItsPopup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("page");
    QTest::newRow("mark opens the palette") << "pushButtonMark" << int(PopupPage::Mark);
    QTest::newRow("eraser opens slide-to-clear") << "pushButtonEraser" << int(PopupPage::Slider);
}

void TestPanelWidget::secondClickInModeTogglesItsPopup()
{
    QFETCH(QString, name);
    QFETCH(int, page);
    MainWindow* w = window();
    w->resize(1920, 1080);
    QTRY_COMPARE(bar()->y(), 997);
    QWidget* popup = page == int(PopupPage::Mark) ? static_cast<QWidget*>(w->findChild<MarkWidget*>())
                                                  : nullptr;
    // The slide-to-clear control is not a child of the main window but a top-level widget of its
    // own, so it is searched for there.
    if (!popup)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* slider = qobject_cast<SliderButton*>(top))
                popup = slider;
    QVERIFY(popup);
    IconButton* b = button(bar(), qPrintable(name));

    click(b);
    QVERIFY(b->isChecked());
    // The first click only enters the mode and leaves the popup closed.
    QVERIFY(!popup->isVisible());
    // The live view now draws: marks, or the eraser (type 10).
    QVERIFY(!w->liveView()->mouseMode());
    // Both modes leave mouse mode. They differ only in markType: 1 for marks, 10 for the eraser.
    QCOMPARE(w->liveView()->markType(), page == int(PopupPage::Mark) ? 1 : 10);

    click(b);
    QVERIFY(popup->isVisible());
    const QRect r = b->geometry();
    // The palette is placed by its formula grown to what its controls need.
    const QSize minimum = page == int(PopupPage::Mark) ? popup->minimumSizeHint() : QSize();
    QCOMPARE(popup->geometry(),
             popupGeometry(PopupPage(page), 1920, 1080, QPoint((r.left() + r.right()) / 2, 997), 997, minimum));
    click(b);
    // A third click in the same mode closes the popup, while the mode stays.
    QVERIFY(!popup->isVisible());

    click(button(bar(), "pushButtonMouse"));
    QVERIFY(w->liveView()->mouseMode());
}

void TestPanelWidget::hintGoesWithTheRelease_data()
{
    QTest::addColumn<int>("seconds");
    // One or two ticks keep the hint up without clearing. The third tick would clear and hide it.
    QTest::newRow("held 1 s") << 1;
    QTest::newRow("held 2 s") << 2;
}

void TestPanelWidget::hintGoesWithTheRelease()
{
    QFETCH(int, seconds);
    MainWindow* w = window();
    IconButton* undo = button(bar(), "pushButtonUndo");
    QTest::mousePress(undo, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    for (int i = 0; i < seconds; ++i)
        undo->ontimer();
    QVERIFY(w->clearLabel()->isVisible());
    QTest::mouseRelease(undo, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QVERIFY(!w->clearLabel()->isVisible());
}

void TestPanelWidget::holdingBlackboardOpensThePicker()
{
    window();
    qInstallMessageHandler(collectLog);
    IconButton* vis = button(bar(), "pushButtonVisualizer");
    QTest::mousePress(vis, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    vis->ontimer();
    QVERIFY(logged("PanelWidget longpress vis pt = "));
    QWidget* picker = window()->findChild<QWidget*>("BBClrWidget");
    QVERIFY(picker && picker->isVisible());
    const QRect r = vis->geometry();
    // The picker sits where popupGeometry puts it for the button's midpoint at the bar's top. The
    // last argument here is 0, not 997.
    QCOMPARE(picker->geometry(), popupGeometry(PopupPage::BBClr, window()->width(), window()->height(),
                                               QPoint((r.left() + r.right()) / 2, bar()->y()), 0));
    QVERIFY(logged("MainWindow::showBBClrWidget"));
    g_log.clear();
    // A further second of holding must not open the picker again.
    vis->ontimer();
    QVERIFY(!logged("MainWindow::showBBClrWidget"));
    // The release still switches the blackboard on.
    QTest::mouseRelease(vis, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QCOMPARE(vis->text(), QString("展台"));
    QVERIFY(window()->liveView()->m_hideVideo);
}

void TestPanelWidget::settingsAsksAtTheButton()
{
    MainWindow* w = window();
    w->resize(1920, 1080);
    QTRY_COMPARE(bar()->y(), 997);
    qInstallMessageHandler(collectLog);
    IconButton* settings = button(bar(), "pushButtonSettings");
    click(settings);
    const QRect r = settings->geometry();
    // Two spaces before the point belong to the logged message, and the prefix match needs them.
    const QString point = QString("QPoint(%1,997)").arg((r.left() + r.right()) / 2);
    QVERIFY2(logged("PanelWidget::on_pushButtonSettings_clicked pt =  " + point), qPrintable(g_log.join("\n")));
}

QTEST_MAIN(TestPanelWidget)
#include "tst_panelwidget.moc"
