#pragma once

#include <QPolygon>
#include <QString>
#include <QWidget>

class QGridLayout;
class QPaintEvent;

// A speech-bubble pop-up: a rounded coloured content area with a small triangular arrow on one
// side. Callers put their own widgets into contentWidget().
class QWidgetBubble : public QWidget {
    Q_OBJECT
public:
    // direction: the arrow's side, 0 left, 1 right, 2 top, 3 bottom. arrowPosition: its offset
    // along that side from the bubble's left (top, bottom) or top (left, right) edge.
    QWidgetBubble(QWidget* parent, int direction, int arrowPosition, int arrowWidth, int arrowHeight);
    ~QWidgetBubble() override;

    void setDirection(int direction);
    void setArrowPos(int position);
    void setArrowSize(int width, int height);
    void setColor(const QString& colour);
    QWidget* contentWidget() const { return m_content; }
    QWidget* arrowStrip() const { return m_arrowStrip; }
    int direction() const { return m_direction; }

    // The arrow for an arrow strip at strip: its base on the edge between strip and content, its
    // tip on the bubble's outer edge. Empty for an unknown direction.
    static QPolygon arrowTriangle(int direction, int position, int width, int height, QPoint strip);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_arrowPos;
    int m_arrowWidth;
    int m_arrowHeight;
    int m_direction;
    QString m_colour = "#FFE144";
    QGridLayout* m_layout;
    QWidget* m_arrowStrip;
    QWidget* m_content;
};
