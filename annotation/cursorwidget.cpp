#include "cursorwidget.h"

#include <QPainter>

CursorWidget::CursorWidget(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CursorWidget"));
    resize(175, 239);
    setWindowTitle(QStringLiteral("Form"));
}

CursorWidget::~CursorWidget() = default;

void CursorWidget::setType(int type)
{
    // No repaint here: the owner's resize, move and show that follow bring the picture up.
    m_type = type;
}

QString CursorWidget::imagePathFor(int type)
{
    return type == 1 ? QStringLiteral(":/image/eraser.png") : QStringLiteral(":/image/pencil.png");
}

QString CursorWidget::imagePath() const
{
    return imagePathFor(m_type);
}

void CursorWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_pixmap.load(imagePath());
    // Stretched, not aspect-kept: the owner chooses the shape of the cursor.
    painter.drawPixmap(QRect(0, 0, width(), height()), m_pixmap);
}
