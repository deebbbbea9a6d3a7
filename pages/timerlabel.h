#pragma once

#include <QLabel>
#include <QTimer>

// The short message over the lower middle of the window. It hides itself on the fifth tick of a
// one-second timer started when it is shown, so a message stays five seconds; a new text given
// while it is up keeps the count running.
class timerLabel : public QLabel {
    Q_OBJECT
public:
    explicit timerLabel(QWidget* parent = nullptr);
    ~timerLabel() override;

    // Sizes the label for text and sets it; does not show it.
    void showText(const QString& text);
    // The size showText gives a text: 20 px per character of the longest line plus one, 20 px
    // per line plus 10.
    static QSize textSize(const QString& text);

    int ticks() const { return m_ticks; }
    const QTimer& timer() const { return m_timer; }

public slots:
    void ontimer();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_ticks = 0;
};
