#include "iconbutton.h"

#include <QDebug>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>

namespace {

// The tool bar's height at 1440 lines (a thirteenth of the screen): up to it icon and caption keep
// their drawn sizes (about 41 pixels, the font two points up); a taller bar scales both from there,
// so nothing jumps at one pixel more.
constexpr int kDrawnBarHeight = 110;

} // namespace

IconButton::IconButton(QWidget* parent)
    : QPushButton(parent)
{
    m_timer.setInterval(1000);
    m_timer.setSingleShot(false);
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(ontimer()));
}

IconButton::~IconButton()
{
    m_timer.stop();
}

void IconButton::setIconPath(const QString& path)
{
    m_iconPath = path;
}

void IconButton::setCheckedIconPath(const QString& path)
{
    m_checkedIconPath = path;
}

QString IconButton::currentIconPath() const
{
    return m_checkedLook && !m_checkedIconPath.isEmpty() ? m_checkedIconPath : m_iconPath;
}

qreal IconButton::scaleFor(int h)
{
    return h > kDrawnBarHeight ? qreal(h) / kDrawnBarHeight : 1.0;
}

QRect IconButton::iconRect(int w, int h)
{
    const int t = (2 * h) / 3;
    // On a bar taller than at 1440 lines the icon grows with it (60 for the 166 of 2160 lines):
    // kept at 40 it would shrink to a quarter of the bar.
    const int n = h > kDrawnBarHeight ? (40 * h) / kDrawnBarHeight : 40;
    if (t > n) {
        const int left = (w - n) / 2;
        const int right = w + (n - w) / 2;
        return QRect(QPoint(left, (t - n) / 2), QPoint(right, t + (n - t) / 2));
    }
    // A short bar (under 62 pixels, screens under about 800 lines) would leave the icon a strip
    // a few rows high: the icon fills the upper two thirds instead, square, 2 pixels from the top.
    const int side = qMax(t - 4, 1);
    return QRect((w - side) / 2, 2, side, side);
}

QFont IconButton::captionFont() const
{
    QFont font = this->font();
    if (font.pointSize() > 0)
        font.setPointSize(font.pointSize() + 2);
    font.setFamily(QStringLiteral("黑体"));
    // With the icon, the caption grows with a bar taller than at 1440 lines.
    const qreal scale = scaleFor(height());
    if (scale > 1.0) {
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * scale);
        else if (font.pixelSize() > 0)
            font.setPixelSize(qRound(font.pixelSize() * scale));
    }
    return font;
}

QSize IconButton::minimumSizeHint() const
{
    // The caption and the widest icon side by side with a little room: the style's own minimum
    // (about 80 pixels) would not let 18 buttons fit across 1366 pixels.
    const int caption = QFontMetrics(captionFont()).horizontalAdvance(text());
    const int icon = iconRect(0, height()).width();
    return QSize(qMax(caption, icon) + 8, QPushButton::sizeHint().height());
}

QSize IconButton::sizeHint() const
{
    // QPushButton's minimumSizeHint asks sizeHint: both go to the base class's sizeHint. On a
    // taller bar the button widens with its icon, as the bar at 1440 lines has it.
    QSize hint = QPushButton::sizeHint();
    hint.setWidth(qRound(hint.width() * scaleFor(height())));
    return hint.expandedTo(minimumSizeHint());
}

QRect IconButton::captionRect(int w, int h)
{
    return QRect(QPoint(0, (2 * h) / 3), QPoint(w, h));
}

void IconButton::ontimer()
{
    ++m_heldSeconds;
    emit longPress(m_heldSeconds);
}

void IconButton::mousePressEvent(QMouseEvent*)
{
    m_heldSeconds = 0;
    m_timer.stop();
    m_timer.start(1000);
    m_pressed = true;
    update();
}

void IconButton::mouseReleaseEvent(QMouseEvent*)
{
    m_timer.stop();
    m_pressed = false;
    m_checkedLook = !m_checkedLook;
    update();
    emit clicked(true);
}

void IconButton::mouseDoubleClickEvent(QMouseEvent*)
{
    qDebug() << "IconButton::mouseDoubleClickEvent  " << text();
    emit dbclick();
}

void IconButton::mouseMoveEvent(QMouseEvent*) {}

void IconButton::paintEvent(QPaintEvent*)
{
    // The tool bar lies over the live picture and is painted again with every camera frame: what
    // it shows is drawn once into a pixmap and only blended after that.
    const Look look{size(), devicePixelRatioF(), m_pressed, isChecked(), currentIconPath(), text(), captionFont(),
                    palette().color(foregroundRole())};
    if (m_lookPixmap.isNull() || !(look == m_look)) {
        m_look = look;
        m_lookPixmap = drawLook(look);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_lookPixmap);
}

QPixmap IconButton::drawLook(const Look& look)
{
    const int w = look.size.width();
    const int h = look.size.height();
    QPixmap pixmap(look.size * look.dpr);
    pixmap.setDevicePixelRatio(look.dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(look.textColour);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, w, h), 4.0, 4.0, Qt::AbsoluteSize);
    painter.fillPath(tile, look.pressed ? QColor(120, 126, 120, 190) : QColor(190, 196, 190, 190));
    if (look.checked)
        painter.fillPath(tile, QColor(0, 196, 190, 190));

    const QPixmap icon(look.iconPath);
    if (!icon.isNull())
        painter.drawPixmap(iconRect(w, h), icon);

    painter.setFont(look.font);
    painter.drawText(captionRect(w, h), Qt::AlignHCenter, look.text);
    return pixmap;
}

bool IconButton::Look::operator==(const Look& o) const
{
    return size == o.size && dpr == o.dpr && pressed == o.pressed && checked == o.checked && iconPath == o.iconPath
        && text == o.text && font == o.font && textColour == o.textColour;
}

void IconButton::resizeEvent(QResizeEvent* event)
{
    qDebug() << "IconButton::resizeEvent  " << text() << "      e = " << event;
    // The width the button asks for follows its height (icon and caption scale with the bar).
    if (event->oldSize().height() != event->size().height())
        updateGeometry();
}

void IconButton::setCheckedLook(bool on)
{
    m_checkedLook = on;
    update();
}
