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

    // Sizes the label for text and sets it; does not show it. Given an area (the room the label
    // has on screen), a text too wide or too tall for it is wrapped to the area's width and cut
    // to its height, the cut marked by an ellipsis, and the label never outgrows the area.
    void showText(const QString& text, QSize area = QSize());
    // The size showText gives a text: 20 px per character of the longest line plus one, 20 px
    // per line plus 10.
    static QSize textSize(const QString& text);

    // A text as the label shows it within area in font, and the label's size for it.
    struct Fitted {
        QString text;
        QSize size;
    };
    static Fitted fitText(const QString& text, const QFont& font, QSize area);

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
