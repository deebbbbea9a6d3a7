#pragma once

#include <QColor>
#include <QPoint>
#include <QTimer>
#include <QWidget>

class QLabel;

// The slide-to-clear control: a rounded grey track with a round white knob. Dragging the knob
// past four fifths of its travel and letting go hides the control and emits clearMark(); an
// earlier release lets the knob slide back with a step that grows by one pixel every tick.
class SliderButton : public QWidget {
    Q_OBJECT
public:
    explicit SliderButton(QWidget* parent = nullptr);
    ~SliderButton() override;

    // True when a knob at knobX has travelled far enough from startX towards endX to clear.
    static bool beyondThreshold(int knobX, int startX, int endX);

    int knobX() const { return m_knobX; }
    int knobY() const { return m_knobY; }
    int startX() const { return m_startX; }
    int endX() const { return m_endX; }
    int knobRadius() const { return m_radius; }
    bool isDragging() const { return m_dragging; }
    bool isReturning() const { return m_timer->isActive(); }
    int returnStep() const { return m_step; }
    QString hintText() const;

signals:
    void clearMark();

public slots:
    // One step of the slide back.
    void OnTimer();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint knobCentre() const;
    void updateHint();

    int m_radius = 25;
    int m_trackLeft = 25;
    int m_trackTop = 20;
    int m_straight = 100;
    int m_inset = 2;
    QColor m_knobColor{255, 255, 255};
    int m_knobX = 27;
    int m_knobY = 22;
    bool m_dragging = false;
    QPoint m_lastPos{0, 0};
    int m_startX = 27;
    int m_endX = 179;
    QTimer* m_timer = nullptr;
    int m_step = 2;
    QLabel* m_label = nullptr;
};
