/*
 * A radar picture redrawn every 30 ms while the timer runs, its sweep moved 10 degrees a tick and
 * sent out through pixupdate, plus three gradient samples painted on the widget by button choice.
 * start and stop both set the sweep back to 270 degrees; onTimer draws and emits, while paintEvent
 * reads only m_mode.
 */
#include "drawitemwidget.h"
#include "ui_drawitemwidget.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

// The timer has no parent, so the destructor deletes it.
DrawItemWidget::DrawItemWidget(QWidget* parent)
    : QWidget(parent), m_timer(new QTimer), ui(new Ui::DrawItemWidget)
{
    ui->setupUi(this);
    connect(m_timer, SIGNAL(timeout()), this, SLOT(onTimer()));
}

DrawItemWidget::~DrawItemWidget()
{
    delete m_timer;
    delete ui;
}

// The first tick after start draws 280 degrees; a full turn takes 36 ticks, about 1.1 s.
void DrawItemWidget::start()
{
    m_angle = 270;
    m_timer->start(30);
}

void DrawItemWidget::stop()
{
    m_timer->stop();
    m_angle = 270;
}

bool DrawItemWidget::isRunning() const
{
    return m_timer->isActive();
}

void DrawItemWidget::onTimer()
{
    // Kept within one turn: the picture only depends on the angle modulo 360.
    m_angle = (m_angle + 10) % 360;
    m_pixmap = drawRadar(m_angle);
    emit pixupdate(m_pixmap);
    update();
}

// A 100 x 100 transparent pixmap: a filled disc, three rings and a cross, then a full-circle pie
// (5760 sixteenths of a degree) filled with a conical gradient starting at 360 - angle. The bright
// edge thus moves clockwise as angle grows: at 280 the gradient starts at 80 degrees.
QPixmap DrawItemWidget::drawRadar(int angle)
{
    angle %= 360;
    QPixmap pix(100, 100);
    pix.fill(Qt::transparent);
    QPainter painter(&pix);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 120, 185));
    painter.drawEllipse(QRect(0, 0, 100, 100));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(225, 225, 225), 1));
    painter.drawEllipse(QRect(10, 10, 80, 80));
    painter.drawEllipse(QRect(20, 20, 60, 60));
    painter.drawEllipse(QRect(30, 30, 40, 40));
    painter.drawLine(5, 50, 95, 50);
    painter.drawLine(50, 5, 50, 95);

    QConicalGradient sweep(50.0, 50.0, 360 - angle);
    sweep.setColorAt(0.1, QColor(208, 205, 125, 150));
    sweep.setColorAt(0.8, QColor(0, 255, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sweep);
    painter.drawPie(QRectF(0.0, 0.0, 100.0, 100.0), -16 * angle, 5760);
    return pix;
}

void DrawItemWidget::on_pushButtonLinear_clicked(bool)
{
    m_mode = 1;
    update();
}

void DrawItemWidget::on_pushButtonRadial_clicked(bool)
{
    m_mode = 2;
    update();
}

void DrawItemWidget::on_pushButtonConical_clicked(bool)
{
    m_mode = 3;
    update();
}

// Draws only the sample the last button chose; any other mode paints nothing.
void DrawItemWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    switch (m_mode) {
    case 1: {
        QLinearGradient linear(QPointF(40, 190), QPointF(70, 190));
        linear.setColorAt(0.0, Qt::yellow);
        linear.setColorAt(0.5, Qt::red);
        linear.setColorAt(1.0, Qt::green);
        linear.setSpread(QGradient::RepeatSpread);
        painter.setBrush(linear);
        painter.drawRect(10, 170, 90, 40);
        painter.setPen(QPen(QBrush(linear), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(0, 280, 100, 280);
        painter.drawText(QPointF(150.0, 280.0), QStringLiteral("Qt真不赖， 好好学习，天天向上！"));
        break;
    }
    case 2: {
        QRadialGradient radial(QPointF(200, 190), 50, QPointF(275, 190));
        radial.setColorAt(0.0, QColor(255, 255, 100, 150));
        radial.setColorAt(1.0, QColor(0, 0, 0, 50));
        painter.setPen(Qt::NoPen);
        painter.setBrush(radial);
        painter.drawEllipse(QRectF(150.0, 140.0, 100.0, 100.0));
        break;
    }
    case 3: {
        QConicalGradient conical(QPointF(350, 190), 60);
        conical.setColorAt(0.2, Qt::cyan);
        conical.setColorAt(0.8, Qt::white);
        painter.setBrush(conical);
        painter.drawEllipse(QRectF(300.0, 140.0, 100.0, 100.0));
        break;
    }
    default:
        break;
    }
}
