/*
 * The tool bar turns clicks and long presses on its icon buttons into commands of the main window,
 * fetched through commands() on each call; when no commands are available, a handler changes at
 * most what the bar itself shows. Buttons with two states keep that state only in their caption:
 * toggleCaption flips it, and its result picks the boolean that is passed on. The mouse, mark and
 * eraser buttons form one mode group whose check marks setMode keeps. Pop-ups that belong to a
 * button are anchored at the point pointAt gives for that button.
 */
#include "panelwidget.h"
#include "ui_panelwidget.h"

#include "annotation/cursorwidget.h"
#include "pages/qwidgetbubble.h"
#include "commands/commands.h"

#include <QDebug>
#include <QEvent>

namespace {

// A semi-transparent background for the thirteen buttons listed in the constructor; the focus,
// eraser, lock, visualizer and record buttons keep whatever style the form gives them.
const char* const kButtonStyle = "QPushButton{background:rgba(190,196,190,190);}";

// The captions are the state of a two-state button: a click turns one known caption into the
// other. Returns 1 when the button now shows second, 0 when it shows first again, -1 when its
// caption was neither (the button is left as it is).
int toggleCaption(IconButton* button, const QString& first, const QString& second)
{
    if (button->text() == first) {
        button->setText(second);
        return 1;
    }
    if (button->text() == second) {
        button->setText(first);
        return 0;
    }
    // For example, a folder button showing neither of its two captions returns -1, and
    // on_pushButtonFolder_clicked then sends no command.
    return -1;
}

} // namespace

PanelWidget::PanelWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::PanelWidget)
{
    ui->setupUi(this);
    // Checkable, so the lock button can hold the freeze state that on_pushButtonLock_clicked sets
    // with setChecked.
    ui->pushButtonLock->setCheckable(true);
    // Only the folder button is watched: eventFilter reacts to its resizes by resizing the
    // gallery, which opens above the folder-to-save group.
    ui->pushButtonFolder->installEventFilter(this);

    for (IconButton* button : {ui->pushButtonCapture, ui->pushButtonCompare, ui->pushButtonDelayCap,
                               ui->pushButtonFolder, ui->pushButtonMenu, ui->pushButtonMin,
                               ui->pushButtonScan, ui->pushButtonMouse, ui->pushButtonMark,
                               ui->pushButtonRotateRight, ui->pushButtonUndo, ui->pushButtonSave,
                               ui->pushButtonSettings})
        button->setStyleSheet(kButtonStyle);

    ui->pushButtonMenu->setIconPath(":/image/menu.png");
    ui->pushButtonMin->setIconPath(":/image/min.png");
    ui->pushButtonScan->setIconPath(":/image/barcode.png");
    ui->pushButtonFocus->setIconPath(":/image/focus.png");
    ui->pushButtonRotateRight->setIconPath(":/image/rotate.png");
    ui->pushButtonMouse->setIconPath(":/image/arrow.png");
    ui->pushButtonMark->setIconPath(":/image/draw.png");
    ui->pushButtonEraser->setIconPath(":/image/eras.png");
    ui->pushButtonLock->setIconPath(":/image/lock.png");
    ui->pushButtonVisualizer->setIconPath(":/image/bd.png");
    ui->pushButtonVisualizer->setCheckedIconPath(":/image/vis.png");
    ui->pushButtonUndo->setIconPath(":/image/undo.png");
    ui->pushButtonCapture->setIconPath(":/image/cap.png");
    ui->pushButtonDelayCap->setIconPath(":/image/timer.png");
    ui->pushButtonSettings->setIconPath(":/image/set.png");
    ui->pushButtonRecord->setIconPath(":/image/rec1.png");
    ui->pushButtonRecord->setCheckedIconPath(":/image/rec2.png");
    ui->pushButtonFolder->setIconPath(":/image/folder.png");
    ui->pushButtonFolder->setCheckedIconPath(":/image/unfolder.png");
    ui->pushButtonCompare->setIconPath(":/image/comp.png");
    ui->pushButtonSave->setIconPath(":/image/save.png");

    // String-based connections are matched only at run time, so a renamed signal or slot fails
    // with just a warning. The mark button gets no long-press connection; its palette opens on a
    // second click instead.
    connect(ui->pushButtonUndo, SIGNAL(longPress(int)), this, SLOT(onUndoLongPress(int)));
    connect(ui->pushButtonVisualizer, SIGNAL(longPress(int)), this, SLOT(onVisLongPress(int)));
}

PanelWidget::~PanelWidget()
{
    delete ui;
}

void PanelWidget::createPopups(QWidget* host)
{
    // The cursor and bubble are children of host, not of the bar, so host deletes them.
    m_host = host;
    m_cursor = new CursorWidget(host);
    m_cursor->hide();
    // Arrow on the top side (direction 2), 24 pixels from the bubble's left edge, 24 wide and 12
    // high.
    m_bubble = new QWidgetBubble(host, 2, 24, 24, 12);
    m_bubble->hide();
}

void PanelWidget::setMode(int mode)
{
    // The array order must match the PanelMode values 0, 1 and 2, because mode is used directly as
    // the index.
    IconButton* buttons[] = {ui->pushButtonMouse, ui->pushButtonMark, ui->pushButtonEraser};
    // An out-of-range mode leaves every check mark as it is.
    if (mode < PanelModeMouse || mode > PanelModeEraser)
        return;
    // The group is exclusive: the new button is checked first, which unchecks the old one.
    buttons[mode]->setChecked(true);
    // For example, mode 1 (mark) checks the mark button and then sets the mouse and eraser buttons
    // unchecked.
    for (int i = 0; i < 3; ++i)
        if (i != mode)
            buttons[i]->setChecked(false);
}

void PanelWidget::setLiveButtonsVisible(bool visible)
{
    // Six buttons that only make sense for a live camera are hidden or shown together. The focus
    // and record buttons are not in this list and stay as they are.
    for (IconButton* button : {ui->pushButtonScan, ui->pushButtonCapture, ui->pushButtonDelayCap,
                               ui->pushButtonSettings, ui->pushButtonLock, ui->pushButtonVisualizer})
        button->setVisible(visible);
}

int PanelWidget::galleryWidth()
{
    const QRect save = ui->pushButtonSave->geometry();
    const QRect folder = ui->pushButtonFolder->geometry();
    // QRect::right() is left + width - 1. With the folder button at x 600 and the save button at x
    // 850 with width 50, right() is 899 and the result is 299, one less than the 300 pixels the
    // group spans. Both rectangles are in the coordinates of the buttons' parent.
    const int ret = save.right() - folder.left();
    qDebug() << "ui->pushButtonSave->geometry() = " << save;
    qDebug() << "ui->pushButtonFolder->geometry() = " << folder;
    qDebug() << "ret = " << ret;
    qDebug() << "PanelWidget rect = " << rect();
    return ret;
}

bool PanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the folder button trigger a gallery resize. The base call returns false, so
    // the event still reaches the button.
    if (event->type() == QEvent::Resize && watched == ui->pushButtonFolder) {
        qDebug() << "PanelWidget::eventFilter ui->pushButtonFolder";
        if (MainCommands* w = commands())
            w->resizeGallery();
    }
    return QWidget::eventFilter(watched, event);
}

// Intentionally empty: the gallery follows resizes of the folder button through eventFilter, not
// resizes of the bar.
void PanelWidget::resizeEvent(QResizeEvent*) {}

MainCommands* PanelWidget::commands() const
{
    return commandsOf(this);
}

QPoint PanelWidget::pointAt(const IconButton* button) const
{
    const QRect r = button->geometry();
    // x is the middle of the button in its parent's coordinates, and y is the bar's own top in its
    // parent. For example, a button with left 100 and width 50 has right() 149, which gives x =
    // (100 + 149) / 2 = 124.
    return QPoint((r.left() + r.right()) / 2, y());
}

// ---- buttons ----

void PanelWidget::on_pushButtonMenu_clicked(bool)
{
    if (MainCommands* w = commands())
        w->showMenuWidget();
}

void PanelWidget::on_pushButtonMin_clicked(bool)
{
    // The parent window is minimized, not the bar itself.
    if (QWidget* w = parentWidget())
        w->showMinimized();
}

void PanelWidget::on_pushButtonScan_clicked(bool)
{
    if (MainCommands* w = commands())
        w->showVideoScanWidget();
}

void PanelWidget::on_pushButtonFocus_clicked(bool)
{
    if (MainCommands* w = commands())
        w->autoFocus();
}

void PanelWidget::on_pushButtonRotateRight_clicked(bool)
{
    if (MainCommands* w = commands())
        w->rotateRight();
}

void PanelWidget::on_pushButtonMouse_clicked(bool)
{
    if (MainCommands* w = commands())
        w->setMouseMode();
    // The mode is shown even when no commands are available, so the bar's check marks follow the
    // click either way.
    setMode(PanelModeMouse);
}

void PanelWidget::on_pushButtonMark_clicked(bool)
{
    // Read before setMode changes the check marks, so it tells whether the bar was already in mark
    // mode.
    const bool wasChecked = ui->pushButtonMark->isChecked();
    if (MainCommands* w = commands())
        w->setMarkMode();
    // A second click in mark mode opens or closes the palette.
    if (wasChecked)
        onMarkLongPress();
    setMode(PanelModeMark);
}

void PanelWidget::on_pushButtonEraser_clicked(bool)
{
    const bool wasChecked = ui->pushButtonEraser->isChecked();
    if (MainCommands* w = commands())
        w->setEraserMode();
    // As with the mark button, a click while already in eraser mode opens the eraser's slider.
    if (wasChecked)
        showSliderWidget();
    setMode(PanelModeEraser);
}

void PanelWidget::on_pushButtonLock_clicked(bool)
{
    const bool freeze = !ui->pushButtonLock->isChecked();
    ui->pushButtonLock->setText(freeze ? QStringLiteral("解冻") : QStringLiteral("冻结"));
    ui->pushButtonLock->setChecked(freeze);
    if (MainCommands* w = commands())
        w->setLock(freeze);
}

void PanelWidget::on_pushButtonVisualizer_clicked(bool)
{
    // on is 1 when the button now shows the second caption and 0 when it shows the first again.
    const int on = toggleCaption(ui->pushButtonVisualizer, QStringLiteral("黑板"), QStringLiteral("展台"));
    if (on < 0)
        return;
    if (MainCommands* w = commands())
        w->setVisualizer(on == 1);
}

void PanelWidget::on_pushButtonUndo_clicked(bool)
{
    MainCommands* w = commands();
    if (!w)
        return;
    // Every release ends a hold: the hold-to-clear hint it showed goes with it.
    const QPoint pt = pointAt(ui->pushButtonUndo);
    w->showClearLabel(pt.x(), pt.y(), QString(), false);
    w->undoMark();
}

void PanelWidget::on_pushButtonCapture_clicked(bool)
{
    // capture(true) is the single-shot capture; the timed capture goes through showDelayCapWidget.
    if (MainCommands* w = commands())
        w->capture(true);
}

void PanelWidget::on_pushButtonDelayCap_clicked(bool)
{
    if (MainCommands* w = commands())
        w->showDelayCapWidget();
}

void PanelWidget::on_pushButtonSettings_clicked(bool)
{
    // The settings pop-up is anchored above the middle of the settings button.
    const QPoint pt = pointAt(ui->pushButtonSettings);
    qDebug() << "PanelWidget::on_pushButtonSettings_clicked pt = " << pt;
    if (MainCommands* w = commands())
        w->showSettingWidget(pt.x(), pt.y());
}

void PanelWidget::on_pushButtonRecord_clicked(bool)
{
    // These captions must stay the same as the ones setRecording writes; otherwise toggleCaption
    // returns -1 and the record button stops sending commands.
    const int on = toggleCaption(ui->pushButtonRecord, QStringLiteral("录像"), QStringLiteral("停止录像"));
    if (on < 0)
        return;
    if (MainCommands* w = commands())
        w->setRecord(on == 1);
}

void PanelWidget::on_pushButtonFolder_clicked(bool)
{
    const int on = toggleCaption(ui->pushButtonFolder, QStringLiteral("展开"), QStringLiteral("收起"));
    if (on < 0)
        return;
    if (MainCommands* w = commands())
        w->showGallery(on == 1);
}

void PanelWidget::on_pushButtonCompare_clicked(bool)
{
    const int on = toggleCaption(ui->pushButtonCompare, QStringLiteral("对比教学"), QStringLiteral("退出对比"));
    if (on < 0)
        return;
    if (MainCommands* w = commands())
        w->showCompareWidget(on == 1);
}

void PanelWidget::on_pushButtonSave_clicked(bool)
{
    if (MainCommands* w = commands())
        w->saveScreen();
}

// ---- long presses ----

void PanelWidget::onUndoLongPress(int elapsed)
{
    qDebug() << "PanelWidget::onUndoLongPress(int elap) = " << elapsed;
    // With elapsed 0 nothing happens. With 1 or 2 the hold-to-clear hint is shown. From 3 on, the
    // hint is hidden and every mark is cleared, and this would happen again for each later signal
    // of the same hold.
    if (elapsed < 1)
        return;
    MainCommands* w = commands();
    if (!w)
        return;
    const QPoint pt = pointAt(ui->pushButtonUndo);
    if (elapsed < 3) {
        w->showClearLabel(pt.x(), pt.y(), QString(), true);
    } else {
        w->showClearLabel(pt.x(), pt.y(), QString(), false);
        w->clearMark();
    }
}

void PanelWidget::onVisLongPress(int elapsed)
{
    // Only the signal with elapsed exactly 1 acts, so one hold opens the colour pop-up once rather
    // than on every later signal.
    if (elapsed != 1)
        return;
    const QPoint pt = pointAt(ui->pushButtonVisualizer);
    qDebug() << "PanelWidget longpress vis pt = " << pt;
    if (MainCommands* w = commands())
        w->showBBClrWidget(pt.x(), pt.y());
}

void PanelWidget::onMarkLongPress()
{
    // Called from on_pushButtonMark_clicked on a second click in mark mode; the palette is
    // anchored above the mark button.
    const QPoint pt = pointAt(ui->pushButtonMark);
    if (MainCommands* w = commands())
        w->showMarkWidget(pt.x(), pt.y());
}

void PanelWidget::showSliderWidget()
{
    // The slider pop-up is anchored above the middle of the eraser button.
    const QPoint pt = pointAt(ui->pushButtonEraser);
    if (MainCommands* w = commands())
        w->showSliderButton(pt.x(), pt.y());
}

void PanelWidget::setRecording(bool recording)
{
    // Set from outside the bar, for example when recording starts or stops elsewhere. The caption
    // must match the pair that on_pushButtonRecord_clicked toggles between.
    ui->pushButtonRecord->setText(recording ? QStringLiteral("停止录像") : QStringLiteral("录像"));
    ui->pushButtonRecord->setCheckedLook(recording);
}
