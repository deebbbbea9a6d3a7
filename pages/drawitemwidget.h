#pragma once

#include <QPixmap>
#include <QWidget>

class QPaintEvent;
class QTimer;

namespace Ui {
class DrawItemWidget;
}

// The fault check's radar: every 30 ms while started it draws the next picture of a sweep turning
// clockwise and hands it out. The fault check never shows the widget itself; shown, it paints
// the gradient sample its buttons choose.
class DrawItemWidget : public QWidget {
    Q_OBJECT
public:
    explicit DrawItemWidget(QWidget* parent = nullptr);
    ~DrawItemWidget() override;

    // Both put the sweep back to 270 degrees, so every run begins with the same picture.
    void start();
    void stop();
    bool isRunning() const;
    int angle() const { return m_angle; }
    int mode() const { return m_mode; }

    // One radar picture, 100 x 100; it depends only on angle modulo 360.
    static QPixmap drawRadar(int angle);

signals:
    // The widget's own last picture: a receiver that keeps it copies it.
    void pixupdate(QPixmap& pix);

public slots:
    void onTimer();
    void on_pushButtonLinear_clicked(bool b);
    void on_pushButtonRadial_clicked(bool b);
    void on_pushButtonConical_clicked(bool b);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_mode = 0;
    QTimer* m_timer;
    int m_angle = 270;
    QPixmap m_pixmap;
    Ui::DrawItemWidget* ui;
};
