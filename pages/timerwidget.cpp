#include "timerwidget.h"
#include "ui_timerwidget.h"

#include "commands/commands.h"

#include <QDebug>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>

namespace {
const QSize kArrowButton(72, 52);
}

TimerWidget::TimerWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::TimerWidget)
{
    m_seconds1 = 5;
    m_seconds2 = 10;
    ui->setupUi(this);
    // The chooser is a QWidget subclass: without this its own style sheet background is not drawn.
    setAttribute(Qt::WA_StyledBackground, true);
    // Arrows in a framed button a finger hits: folder pictures without a frame were not read as
    // up and down, and 40 pixels of height were all there was to press.
    for (QPushButton* button : {ui->pushButtonUp, ui->pushButtonUp2})
        button->setIcon(QIcon(":/image/up.png"));
    for (QPushButton* button : {ui->pushButtonDown, ui->pushButtonDown2})
        button->setIcon(QIcon(":/image/down.png"));
    for (QPushButton* button : {ui->pushButtonUp, ui->pushButtonUp2, ui->pushButtonDown, ui->pushButtonDown2}) {
        button->setMinimumSize(kArrowButton);
        button->setIconSize(QSize(36, 36));
        button->setStyleSheet(QStringLiteral(
            "QPushButton{border:2px solid rgb(70,80,90);border-radius:8px;background:rgb(245,247,245);}"
            "QPushButton:pressed{background:rgb(180,200,220);}"));
    }
    ui->label_2->installEventFilter(this);
    ui->label_3->installEventFilter(this);
}

TimerWidget::~TimerWidget()
{
    delete ui;
}

bool TimerWidget::eventFilter(QObject* watched, QEvent* event)
{
    const bool numberLabel = watched == ui->label_2 || watched == ui->label_3;
    if (numberLabel && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* label = static_cast<QLabel*>(watched);
        hide();
        const int seconds = label->text().toInt(nullptr, 10);
        startCountdown(seconds);
        if (label == ui->label_2)
            qDebug() << "点击了label_2     " << seconds;
        else
            qDebug() << "点击了label_3    " << seconds;
        // The label never sees the press.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TimerWidget::startCountdown(int seconds)
{
    if (MainCommands* commands = commandsOf(this))
        commands->showTimerCapWidget(seconds);
}

void TimerWidget::on_pushButtonUp_clicked(bool)
{
    m_seconds1 = firstUp(m_seconds1);
    ui->label_2->setText(QString("%1").arg(m_seconds1));
}

void TimerWidget::on_pushButtonDown_clicked(bool)
{
    m_seconds1 = firstDown(m_seconds1);
    ui->label_2->setText(QString("%1").arg(m_seconds1));
}

void TimerWidget::on_pushButtonUp2_clicked(bool)
{
    m_seconds2 = secondUp(m_seconds2);
    ui->label_3->setText(QString("%1").arg(m_seconds2));
}

void TimerWidget::on_pushButtonDown2_clicked(bool)
{
    m_seconds2 = secondDown(m_seconds2);
    ui->label_3->setText(QString("%1").arg(m_seconds2));
}

void TimerWidget::onClickLabel(int n)
{
    hide();
    qDebug().noquote() << QString::fromUtf8("您选择了%1秒后拍照!").arg(n);
}

void TimerWidget::resizeEvent(QResizeEvent*)
{
    QFont font = ui->label_2->font();
    // The numbers fill what the arrow buttons leave of their column; a column of 180 px or less
    // leaves no room, and the numbers keep their size.
    // On tall screens that rule outgrows the room the arrow buttons leave, and the number's line
    // is cut: it keeps a sixth of that room for the line's own spacing.
    const int room = ui->widget_2->height() - 2 * kArrowButton.height() - 8;
    const int pixelSize = qMin(ui->widget_2->height() - 180, room * 5 / 6);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    qDebug() << "TimerWidget::resizeEvent " << ui->label_2->height() << "    widget_2->height() = "
             << ui->widget_2->height();
    ui->label_2->setFont(font);
    ui->label_3->setFont(font);
    ui->label->adjustSize();
}
