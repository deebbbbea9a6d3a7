/*
 * A settings panel that forwards each change a user makes to a control to the main window's
 * commands; every handler does nothing when commandsOf gives none. The set methods fill controls
 * with values coming from the program and block the controls' signals while doing so, so that
 * filling is not echoed back as a choice. The one exception is setList's final setCurrentIndex,
 * which is passed on on purpose. resetOptions only moves check marks to the default buttons and
 * sends no command.
 */
#include "pages/settingwidget.h"
#include "ui_settingwidget.h"

#include "commands/commands.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QSignalBlocker>
#include <QUrl>

SettingWidget::SettingWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::SettingWidget)
{
    ui->setupUi(this);
    for (QComboBox* box : {ui->comboBoxCam, ui->comboBoxRes, ui->comboBoxMic}) {
        // Each combo box gets a plain list view, so the item rules in the style sheet below apply
        // to its pop-up entries.
        box->setView(new QListView(box));
        box->setStyleSheet("QComboBox QAbstractItemView:item    \n{        font-family: PingFangSC-Regular;\n"
                           "        font-size:12px;\n        min-height:30px;\n        min-width:20px;\n    }\n");
    }
    // The blackboard colour is chosen from the tool bar; this row is never shown.
    ui->widget_7->hide();
}

SettingWidget::~SettingWidget()
{
    delete ui;
}

void SettingWidget::setSavePath(const QString& path)
{
    ui->lineEditPath->setText(path);
    // Kept as the start folder for the browse dialog and as the folder that the open button opens.
    m_savePath = path;
}

void SettingWidget::setList(QComboBox* box, const QStringList& items, int index)
{
    {
        // Without the blocker, clear() would emit an index change to -1 and addItems() one to 0,
        // and each would reach a handler such as changeCamera.
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItems(items);
    }
    // After the blocker: another index than the refill's first item is a real choice and is
    // passed on.
    if (index >= 0 && index < items.size())
        box->setCurrentIndex(index);
}

void SettingWidget::setCameraList(const QStringList& names, int index)
{
    setList(ui->comboBoxCam, names, index);
}

void SettingWidget::clearCameraChoice()
{
    const QSignalBlocker blocker(ui->comboBoxCam);
    // Index -1 shows no camera and, being blocked, sends no changeCamera(-1).
    ui->comboBoxCam->setCurrentIndex(-1);
}

void SettingWidget::setResolutionList(const QStringList& items, int index)
{
    setList(ui->comboBoxRes, items, index);
}

void SettingWidget::setMicrophoneList(const QStringList& names, int index)
{
    setList(ui->comboBoxMic, names, index);
}

void SettingWidget::setRange(QSlider* slider, int min, int max, int value)
{
    // setRange can clamp the old value and setValue changes it; both would otherwise reach
    // setBrightness or setContrast.
    const QSignalBlocker blocker(slider);
    slider->setRange(min, max);
    slider->setValue(value);
}

void SettingWidget::setBrightnessRange(int min, int max, int value)
{
    setRange(ui->horizontalSliderBrightness, min, max, value);
}

void SettingWidget::setContrastRange(int min, int max, int value)
{
    setRange(ui->horizontalSliderContrast, min, max, value);
}

void SettingWidget::resetOptions(bool stream)
{
    const QSignalBlocker blocker(this);
    // setChecked does not emit the button groups' buttonClicked, so the defaults are only shown
    // and no command is sent.
    ui->pushButtonZoomout->setChecked(true);
    ui->pushButtonGrayoff->setChecked(true);
    // When stream is false, as in resetImageOptions, the high-definition or high-speed choice is
    // left as it is.
    if (stream)
        ui->pushButtonhs->setChecked(true);
    ui->pushButtonmirroff->setChecked(true);
    ui->pushButtonimg->setChecked(true);
}

void SettingWidget::resetAllOptions()
{
    resetOptions(true);
}

void SettingWidget::resetImageOptions()
{
    resetOptions(false);
}

// ---- controls ----

void SettingWidget::on_pushButtonBrowse_clicked(bool)
{
    const QString dir = QFileDialog::getExistingDirectory(this, tr("选择保存目录"), m_savePath,
                                                          QFileDialog::ShowDirsOnly);
    // An empty result means the dialog was cancelled; the path stays unchanged.
    if (dir.isEmpty())
        return;
    // The line edit and m_savePath are updated first, so the open button uses the new folder even
    // if no commands are available.
    setSavePath(dir);
    if (MainCommands* w = commandsOf(this))
        w->setSavePath(dir);
}

void SettingWidget::on_pushButtonOpen_clicked(bool)
{
    // A file URL: a bare path is no URL the desktop's file manager opens, and "#" or "?" in a
    // folder name would be read as URL syntax.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(m_savePath)))
        return;
    // No file manager took it: say so and where the folder is, rather than nothing at all.
    if (MainCommands* w = commandsOf(this))
        w->showTipText(QString::fromUtf8("无法打开文件夹 %1").arg(QDir::toNativeSeparators(m_savePath)));
}

void SettingWidget::on_pushButtonCamProp_clicked(bool)
{
    if (MainCommands* w = commandsOf(this))
        w->showCameraProperty();
}

void SettingWidget::on_comboBoxCam_currentIndexChanged(int)
{
    // The index is read back from the box rather than taken from the signal's argument, so it is
    // the one the box shows now.
    if (MainCommands* w = commandsOf(this))
        w->changeCamera(ui->comboBoxCam->currentIndex());
}

void SettingWidget::on_comboBoxRes_currentIndexChanged(int)
{
    if (MainCommands* w = commandsOf(this))
        w->changeResolution(ui->comboBoxRes->currentIndex());
}

void SettingWidget::on_comboBoxMic_currentIndexChanged(int)
{
    // The microphone is passed by its name, not by its position in the list.
    if (MainCommands* w = commandsOf(this))
        w->setMicName(ui->comboBoxMic->currentText());
}

void SettingWidget::on_horizontalSliderBrightness_valueChanged(int)
{
    // The value lies within the range last set by setBrightnessRange, since the slider clamps to
    // it.
    if (MainCommands* w = commandsOf(this))
        w->setBrightness(ui->horizontalSliderBrightness->value());
}

void SettingWidget::on_horizontalSliderContrast_valueChanged(int)
{
    if (MainCommands* w = commandsOf(this))
        w->setContrast(ui->horizontalSliderContrast->value());
}

void SettingWidget::on_buttonGroupfit_buttonClicked(QAbstractButton* b)
{
    MainCommands* w = commandsOf(this);
    // Only the zoom-out and zoom-in buttons of this group act; a click on any other button in the
    // group does nothing.
    if (b == ui->pushButtonZoomout) {
        qDebug() << QString::fromUtf8("缩小");
        if (w)
            w->zoomOut();
    } else if (b == ui->pushButtonZoomin) {
        qDebug() << QString::fromUtf8("放大");
        if (w)
            w->zoomIn();
    }
}

void SettingWidget::on_buttonGroupmirr_buttonClicked(QAbstractButton* b)
{
    MainCommands* w = commandsOf(this);
    if (b == ui->pushButtonmirron) {
        qDebug() << QString::fromUtf8("镜像开");
        if (w)
            w->setMirror(true);
    } else if (b == ui->pushButtonmirroff) {
        qDebug() << QString::fromUtf8("镜像关");
        if (w)
            w->setMirror(false);
    }
}

void SettingWidget::on_buttonGroupgray_buttonClicked(QAbstractButton* b)
{
    MainCommands* w = commandsOf(this);
    if (b == ui->pushButtonGrayon) {
        qDebug() << QString::fromUtf8("灰度开");
        if (w)
            w->setGray(true);
    } else if (b == ui->pushButtonGrayoff) {
        qDebug() << QString::fromUtf8("灰度关");
        if (w)
            w->setGray(false);
    }
}

void SettingWidget::on_buttonGrouphmode_buttonClicked(QAbstractButton* b)
{
    MainCommands* w = commandsOf(this);
    // High definition passes true and high speed passes false.
    if (b == ui->pushButtonhd) {
        qDebug() << QString::fromUtf8("高清");
        if (w)
            w->setHMode(true);
    } else if (b == ui->pushButtonhs) {
        qDebug() << QString::fromUtf8("高速");
        if (w)
            w->setHMode(false);
    }
}

void SettingWidget::on_buttonGroupmode_buttonClicked(QAbstractButton* b)
{
    MainCommands* w = commandsOf(this);
    // Picture mode passes true and text mode passes false.
    if (b == ui->pushButtonimg) {
        qDebug() << QString::fromUtf8("图片模式");
        if (w)
            w->setMode(true);
    } else if (b == ui->pushButtontxt) {
        qDebug() << QString::fromUtf8("文本模式");
        if (w)
            w->setMode(false);
    }
}

void SettingWidget::on_pushButtonFit_clicked(bool)
{
    if (MainCommands* w = commandsOf(this))
        w->fitView(true);
}

void SettingWidget::on_pushButtonDefault_clicked(bool)
{
    if (MainCommands* w = commandsOf(this))
        w->setDefault();
}
