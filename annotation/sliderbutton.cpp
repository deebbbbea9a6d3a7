/*
 * Draws a slide-to-clear control and drives its knob from mouse events. A press strictly inside
 * the knob starts a drag. Each move shifts the knob by the pointer's horizontal motion, clamped
 * between m_startX and m_endX, and switches the hint text at the threshold. A release past the
 * threshold hides the control and emits clearMark. Any release after a drag starts the timer that
 * slides the knob back with a growing step.
 */
#include "sliderbutton.h"

#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// kSlideText shows before the threshold, kReleaseText once the knob is past it.
const QString kSlideText = QStringLiteral("滑动以清除笔迹");
const QString kReleaseText = QStringLiteral("松开以清除笔迹");
constexpr int kReturnInterval = 80;
} // namespace

SliderButton::SliderButton(QWidget* parent)
    : QWidget(parent)
{
    m_knobX = m_trackLeft + m_inset;
    m_knobY = m_trackTop + m_inset;
    m_startX = m_trackLeft + m_inset;
    // With the defaults, knob and start sit at 25 + 2 = 27, the knob top at 22, and the end at 2 +
    // 27 + 100 + 50 = 179: a travel of 152 pixels.
    m_endX = m_inset + m_startX + m_straight + 2 * m_radius;

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    m_label = new QLabel(kSlideText, this);
    m_label->move(m_knobX + 45, m_knobY + 2 * m_radius + 10);
    m_label->show();

    m_timer = new QTimer(this);
    connect(m_timer, SIGNAL(timeout()), this, SLOT(OnTimer()));
}

SliderButton::~SliderButton() = default;

bool SliderButton::beyondThreshold(int knobX, int startX, int endX)
{
    // With the defaults the limit is 0.8 × 152 = 121.6, so knobX 149 clears and 148 does not.
    return (knobX - startX) > 0.8 * (endX - startX);
}

QString SliderButton::hintText() const
{
    return m_label->text();
}

QPoint SliderButton::knobCentre() const
{
    return QPoint(m_knobX + m_radius, m_knobY + m_radius);
}

void SliderButton::updateHint()
{
    m_label->setText(beyondThreshold(m_knobX, m_startX, m_endX) ? kReleaseText : kSlideText);
}

void SliderButton::mousePressEvent(QMouseEvent* event)
{
    const QPoint c = knobCentre();
    qDebug() << "SliderButton::mousePress x = " << c.x() << "         y = " << c.y();

    const QPoint p = event->localPos().toPoint();
    const int dx = p.x() - c.x();
    const int dy = p.y() - c.y();
    // Strictly inside: a press on the rim itself does not grab the knob.
    if (dx * dx + dy * dy < m_radius * m_radius)
        m_dragging = true;
    m_lastPos = p;
}

void SliderButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPoint p = event->localPos().toPoint();
    const int xoff = p.x() - m_lastPos.x();
    qDebug() << "xoff = " << xoff;

    // E.g. knobX 170 moved by 20 stops at 179.
    m_knobX = qMin(qMax(m_knobX + xoff, m_startX), m_endX);
    updateHint();
    update();
    // Stored even when the knob is held at an end, so motion beyond the ends is forgotten.
    m_lastPos = p;
}

void SliderButton::mouseReleaseEvent(QMouseEvent*)
{
    if (m_dragging) {
        if (beyondThreshold(m_knobX, m_startX, m_endX)) {
            m_knobX = m_startX;
            m_timer->stop();
            m_label->setText(kSlideText);
            hide();
            emit clearMark();
        } else {
            m_label->setText(kSlideText);
        }
        // In the clearing branch the knob already sits at m_startX, so the first tick has nothing
        // to slide and stops the timer.
        m_timer->start(kReturnInterval);
        m_step = 2;
    }
    m_dragging = false;
}

void SliderButton::OnTimer()
{
    // From knobX 100 the knob goes to 98, 95, 91, 86 and so on, until a step would reach m_startX;
    // it is then set to m_startX exactly.
    const int x = m_knobX - m_step;
    if (x > m_startX) {
        m_knobX = x;
    } else {
        m_knobX = m_startX;
        m_timer->stop();
        m_label->setText(kSlideText);
    }
    ++m_step;
    update();
}

void SliderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The track: a half circle on the left, a straight run, a half circle on the right.
    const int h = 2 * m_radius + 2 * m_inset;
    // By default h is 54, and the right half circle starts at x = 179.
    const int rightX = m_trackLeft + h + m_straight;
    QPainterPath track;
    track.moveTo(m_trackLeft + m_radius + m_inset, m_trackTop);
    track.arcTo(QRectF(m_trackLeft, m_trackTop, h + 1, h + 1), 90, 180);
    track.lineTo(rightX, m_trackTop + h);
    track.arcTo(QRectF(rightX, m_trackTop, 2 * m_radius + m_inset + 1, h + 1), 270, 180);
    track.lineTo(m_trackLeft + m_radius + m_inset, m_trackTop);
    painter.fillPath(track, QColor(192, 192, 192));

    painter.setPen(Qt::NoPen);
    painter.setBrush(m_knobColor);
    painter.drawEllipse(QRect(m_knobX, m_knobY, 2 * m_radius, 2 * m_radius));

    // The grip, in the painter's initial pen.
    painter.setPen(QPen());
    const QPoint c = knobCentre();
    painter.drawLine(c.x(), c.y() - 16, c.x(), c.y() + 16);
    painter.drawLine(c.x() + 10, c.y() - 10, c.x() + 10, c.y() + 10);
    painter.drawLine(c.x() - 10, c.y() - 10, c.x() - 10, c.y() + 10);
}
