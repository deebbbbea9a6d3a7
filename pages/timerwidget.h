#pragma once

#include <QWidget>

namespace Ui {
class TimerWidget;
}

// The timed-capture chooser: two delays with up and down buttons; a left press on either number
// closes it and starts the countdown with that many seconds. The delays last until the program
// exits.
class TimerWidget : public QWidget {
    Q_OBJECT
public:
    explicit TimerWidget(QWidget* parent = nullptr);
    ~TimerWidget() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Asks the main window for the countdown; nothing without one.
    void startCountdown(int seconds);

    int seconds1() const { return m_seconds1; }
    int seconds2() const { return m_seconds2; }

    // The delays' limits: the first from 1 to 9, the second from 5 to 30.
    static int firstUp(int s) { return qMin(s + 1, 9); }
    static int firstDown(int s) { return s - 1 <= 0 ? 1 : s - 1; }
    static int secondUp(int s) { return qMin(s + 1, 30); }
    static int secondDown(int s) { return qMax(s - 1, 5); }

public slots:
    void on_pushButtonUp_clicked(bool b);
    void on_pushButtonDown_clicked(bool b);
    void on_pushButtonUp2_clicked(bool b);
    void on_pushButtonDown2_clicked(bool b);
    void onClickLabel(int n);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::TimerWidget* ui;
    int m_seconds1 = 5;
    int m_seconds2 = 10;
};
