/*
 * A pop-up bubble built from two grid cells, an arrow strip and a content widget, whose order
 * setDirection chooses from the arrow's side. paintEvent draws the arrow triangle over the strip
 * in the same colour as the content's background. setArrowSize goes through setDirection, so the
 * strip's thickness follows the new arrow height, while setArrowPos only repaints.
 */
#include "qwidgetbubble.h"

#include <QGridLayout>
#include <QPainter>

namespace {

// %1 takes the colour string, used both for the content's rounded background and for the arrow's
// brush.
const char* const kContentStyle = "QWidget{background: %1;border-radius: 4px;}";

} // namespace

QWidgetBubble::QWidgetBubble(QWidget* parent, int direction, int arrowPosition, int arrowWidth, int arrowHeight)
    : QWidget(parent), m_arrowPos(arrowPosition), m_arrowWidth(arrowWidth), m_arrowHeight(arrowHeight),
      m_direction(direction)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // With a translucent background and transparent style sheets, the part of the strip outside
    // the triangle shows what lies beneath the bubble.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowModal);

    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setHorizontalSpacing(0);
    m_layout->setVerticalSpacing(0);

    m_arrowStrip = new QWidget(this);
    m_content = new QWidget(this);
    m_content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_content->setMinimumSize(0, 0);
    m_content->setMaximumSize(2000, 2000);

    setStyleSheet("background: transparent;");
    m_arrowStrip->setStyleSheet("background: transparent;");
    m_content->setStyleSheet(QString(kContentStyle).arg(m_colour));
    setDirection(m_direction);
}

QWidgetBubble::~QWidgetBubble() = default;

void QWidgetBubble::setDirection(int direction)
{
    m_direction = direction;
    // The widgets stay the bubble's children; only their cells change.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);

    const int h = m_arrowHeight;
    switch (direction) {
    case 0:
    case 1:
        // For a left or right arrow, the strip is fixed at the arrow's height in width and free in
        // height, up to 2000.
        m_arrowStrip->setMinimumSize(h, 0);
        m_arrowStrip->setMaximumSize(h, 2000);
        m_layout->addWidget(direction == 0 ? m_arrowStrip : m_content, 0, 0);
        m_layout->addWidget(direction == 0 ? m_content : m_arrowStrip, 0, 1);
        break;
    case 2:
    case 3:
        m_arrowStrip->setMinimumSize(0, h);
        m_arrowStrip->setMaximumSize(2000, h);
        m_layout->addWidget(direction == 2 ? m_arrowStrip : m_content, 0, 0);
        m_layout->addWidget(direction == 2 ? m_content : m_arrowStrip, 1, 0);
        break;
    default:
        break;
    }
    // Invalidated so that the new cells take effect at the next layout pass.
    m_layout->invalidate();
}

void QWidgetBubble::setArrowPos(int position)
{
    m_arrowPos = position;
    // repaint() paints at once, rather than at the next event loop turn as update() would.
    repaint();
}

void QWidgetBubble::setArrowSize(int width, int height)
{
    m_arrowWidth = width;
    m_arrowHeight = height;
    setDirection(m_direction);
}

void QWidgetBubble::setColor(const QString& colour)
{
    m_colour = colour;
    m_content->setStyleSheet(QString(kContentStyle).arg(m_colour));
}

QPolygon QWidgetBubble::arrowTriangle(int direction, int p, int w, int h, QPoint strip)
{
    const int ax = strip.x();
    const int ay = strip.y();
    switch (direction) {
    case 0:
        // For directions 0 and 2, the strip sits at the origin, so the triangle needs no offset.
        // For example, direction 2 with p 24, w 24 and h 12 gives a base from (24,12) to (48,12)
        // and a tip at (36,0).
        return QPolygon({QPoint(h, p), QPoint(h, p + w), QPoint(0, p + w / 2)});
    case 1:
        // For directions 1 and 3, the strip follows the content, so the triangle is offset by the
        // strip's position.
        return QPolygon({QPoint(ax, p), QPoint(ax, p + w), QPoint(ax + h, p + w / 2)});
    case 2:
        return QPolygon({QPoint(p, h), QPoint(p + w, h), QPoint(p + w / 2, 0)});
    case 3:
        return QPolygon({QPoint(p, ay), QPoint(p + w, ay), QPoint(p + w / 2, ay + h)});
    default:
        return QPolygon();
    }
}

void QWidgetBubble::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    const QPolygon arrow =
        arrowTriangle(m_direction, m_arrowPos, m_arrowWidth, m_arrowHeight, m_arrowStrip->pos());
    if (arrow.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor colour;
    colour.setNamedColor(m_colour);
    painter.setBrush(colour);
    painter.drawPolygon(arrow, Qt::OddEvenFill);
}
