/*
 * Steps a spinner angle 10 degrees on each 30 ms tick, redraws the arc picture, hands it out
 * through itemupdate and repaints. paintEvent draws the arc straight onto the widget inside a red
 * frame, and the last handed-out picture beside it.
 */
#include "drawwaitwidget.h"
#include "ui_drawwaitwidget.h"

#include <QPainter>
#include <QTimer>

DrawWaitWidget::DrawWaitWidget(QWidget* parent)
    : QWidget(parent), m_timer(new QTimer), ui(new Ui::DrawWaitWidget)
{
    ui->setupUi(this);
    connect(m_timer, SIGNAL(timeout()), this, SLOT(onTimer()));
}

DrawWaitWidget::~DrawWaitWidget()
{
    delete m_timer;
    delete ui;
}

void DrawWaitWidget::start()
{
    m_timer->start(30);
}

void DrawWaitWidget::stop()
{
    m_timer->stop();
}

bool DrawWaitWidget::isRunning() const
{
    return m_timer->isActive();
}

void DrawWaitWidget::onTimer()
{
    // From 270 the first tick gives 280, and 350 wraps to 0, so the angle stays within 0..359.
    m_angle = (m_angle + 10) % 360;
    m_pixmap = drawWait(m_angle);
    emit itemupdate(m_pixmap);
    update();
}

QPixmap DrawWaitWidget::drawWait(int angle)
{
    angle %= 360;
    QPixmap pix(30, 30);
    pix.fill(Qt::transparent);
    QPainter painter(&pix);
    painter.setPen(QPen(QBrush(QColor(0, 255, 0)), 8, Qt::SolidLine, Qt::RoundCap));
    painter.setRenderHint(QPainter::Antialiasing);
    // Angles are in sixteenths of a degree: the arc spans 1920/16 = 120 degrees, and the negated
    // start moves clockwise as the angle grows. The 5-pixel inset keeps the 8-pixel pen's round
    // caps inside 30 x 30.
    painter.drawArc(QRectF(5.0, 5.0, 20.0, 20.0), -16 * angle, 1920);
    return pix;
}

void DrawWaitWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(QBrush(QColor(0, 255, 0)), 8, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(220.0, 60.0, 20.0, 20.0), -16 * m_angle, 1920);
    painter.setPen(QPen(QColor(255, 0, 0), 1));
    painter.drawRect(220, 60, 20, 20);
    painter.drawPixmap(QRectF(200.0, 200.0, 20.0, 20.0), m_pixmap, QRectF(m_pixmap.rect()));
}
