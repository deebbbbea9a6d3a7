#pragma once

#include <QPixmap>
#include <QWidget>

class QPaintEvent;
class QTimer;

namespace Ui {
class DrawWaitWidget;
}

// The fault check's spinner: every 30 ms while started it draws a green arc a step further
// clockwise and hands the picture out. A new start goes on from where the last run stopped.
class DrawWaitWidget : public QWidget {
    Q_OBJECT
public:
    explicit DrawWaitWidget(QWidget* parent = nullptr);
    ~DrawWaitWidget() override;

    void start();
    void stop();
    bool isRunning() const;
    int angle() const { return m_angle; }

    // One spinner picture, 30 x 30; it depends only on angle modulo 360.
    static QPixmap drawWait(int angle);

signals:
    void itemupdate(QPixmap& pix);

public slots:
    void onTimer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    int m_angle = 270;
    QPixmap m_pixmap;
    Ui::DrawWaitWidget* ui;
};
