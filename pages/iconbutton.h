#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QTimer>

// A tool bar button: paints itself as a translucent rounded tile with an icon above its caption,
// shows a second icon in its checked look, and reports once a second how long it is held down.
// Its own press and release handling replaces QAbstractButton's: a release always counts as a
// click, also after a long press, and the checked state changes only through setChecked.
class IconButton : public QPushButton {
    Q_OBJECT
public:
    explicit IconButton(QWidget* parent = nullptr);
    ~IconButton() override;

    void setIconPath(const QString& path);
    void setCheckedIconPath(const QString& path);

    // The path that paintEvent draws: the checked icon while the checked look is on and one is set.
    QString currentIconPath() const;
    bool checkedLook() const { return m_checkedLook; }
    // For a button whose state the program changes back (a recording that failed).
    void setCheckedLook(bool on);
    bool isHeld() const { return m_pressed; }
    const QTimer& holdTimer() const { return m_timer; }

    // Where the icon goes on a button of w x h: x centred about 41 pixels wide, y in the upper
    // two thirds (the corners, inclusive); on a short button a square filling those two thirds,
    // on a button taller than the bar at 1440 lines (110) a square grown in proportion.
    static QRect iconRect(int w, int h);
    // The caption's area below the icon.
    static QRect captionRect(int w, int h);
    // The caption's font: the button's, two points larger, in the family "黑体"; on a button
    // taller than the bar at 1440 lines, larger in proportion.
    QFont captionFont() const;
    // How much larger than at 1440 lines icon, caption and width are on a button h high.
    static qreal scaleFor(int h);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void longPress(int seconds);
    void dbclick();

public slots:
    void ontimer();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Everything paintEvent's picture depends on.
    struct Look {
        QSize size;
        qreal dpr = 1.0;
        bool pressed = false;
        bool checked = false;
        QString iconPath;
        QString text;
        QFont font;
        QColor textColour;
        bool operator==(const Look& o) const;
    };
    static QPixmap drawLook(const Look& look);

    Look m_look;
    QPixmap m_lookPixmap;
    QString m_iconPath;
    QString m_checkedIconPath;
    bool m_pressed = false;
    // Flipped by every release; picks the icon.
    bool m_checkedLook = false;
    QTimer m_timer;
    int m_heldSeconds = 0;
};
