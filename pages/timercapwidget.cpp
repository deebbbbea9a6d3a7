/*
 * Runs and draws the capture countdown. start sets the count and runs a one-second timer; each
 * tick lowers the count and repaints. At zero the timer stops, the widget hides and the main
 * window is asked for a capture. The paint shades the background, then draws the caption and the
 * seconds left.
 */
#include "timercapwidget.h"
#include "ui_timercapwidget.h"

#include "commands/commands.h"

#include <QPainter>
#include <QTimer>

TimerCapWidget::TimerCapWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::TimerCapWidget)
{
    ui->setupUi(this);
    // The gradient of the style sheet is the countdown's background; a QWidget subclass draws a
    // style sheet background only with this.
    setAttribute(Qt::WA_StyledBackground, true);
}

TimerCapWidget::~TimerCapWidget()
{
    delete ui;
}

void TimerCapWidget::start(int seconds)
{
    // A count of zero or less leaves a running countdown untouched.
    if (seconds <= 0)
        return;
    m_count = seconds;
    // Created and connected once, so repeated starts never connect onTimer twice.
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, SIGNAL(timeout()), this, SLOT(onTimer()));
    }
    // Restarting a running timer makes the next tick a full second away.
    m_timer->start(1000);
    update();
}

void TimerCapWidget::onTimer()
{
    --m_count;
    if (m_count > 0) {
        update();
        return;
    }
    m_timer->stop();
    hide();
    // With no main window found, the countdown only hides.
    if (MainCommands* commands = commandsOf(this))
        commands->capture(true);
    update();
}

float TimerCapWidget::shadeOpacity(int i, int W)
{
    const float step = 1.2f / W;
    // For W = 100, step is 0.012: column 50 gets 0.6, and column 99 gets 0.012.
    return i <= W / 2 ? i * step : (W - i) * step;
}

QRect TimerCapWidget::captionRect(int W)
{
    return QRect(0, 0, W, 100);
}

QRect TimerCapWidget::numberRect(int W, int H)
{
    return QRect(0, 105, W, H - 110);
}

QString TimerCapWidget::caption()
{
    return QStringLiteral("拍照倒计时");
}

void TimerCapWidget::paintEvent(QPaintEvent*)
{
    const int W = width();
    const int H = height();
    QPainter painter(this);
    for (int i = 0; i < W; ++i) {
        painter.setOpacity(shadeOpacity(i, W));
        painter.drawLine(i, 0, i, H);
    }
    painter.setOpacity(1.0);

    QFont font;
    font.setFamily(QStringLiteral("黑体"));
    font.setPixelSize(60);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(captionRect(W), Qt::AlignCenter, caption());

    // At a height of 120 or less, the number keeps the caption's 60 px font.
    if (numberPixelSize(H) > 0) {
        font.setPixelSize(numberPixelSize(H));
        painter.setFont(font);
    }
    painter.drawText(numberRect(W, H), Qt::AlignCenter, QString("%1").arg(m_count));
}
