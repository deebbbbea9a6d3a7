#pragma once

#include <QString>
#include <QWidget>

class QTimer;

namespace Ui {
class TimerCapWidget;
}

// The capture countdown: a caption over the seconds still to go, counted down once a second;
// at zero it hides and asks the main window for a capture. Its timer runs only while it counts.
class TimerCapWidget : public QWidget {
    Q_OBJECT
public:
    explicit TimerCapWidget(QWidget* parent = nullptr);
    ~TimerCapWidget() override;

    // Counts down from seconds; 0 or less changes nothing.
    void start(int seconds);

    int count() const { return m_count; }
    const QTimer* timer() const { return m_timer; }

    // The painter opacity of pixel column i on a countdown W wide: clear at both edges, 0.6 in
    // the middle.
    static float shadeOpacity(int i, int W);
    // The caption strip and the rectangle the number is drawn in, on a countdown W x H.
    static QRect captionRect(int W);
    static QRect numberRect(int W, int H);
    static int numberPixelSize(int H) { return H - 120; }
    static QString caption();

public slots:
    void onTimer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::TimerCapWidget* ui;
    // Made on the first start; a child, so it goes with the widget.
    QTimer* m_timer = nullptr;
    int m_count = 0;
};
