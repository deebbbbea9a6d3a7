#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

// The picture that follows the pointer while the user erases: a pencil (type 0) or an eraser
// (type 1), stretched over the whole widget. The owner picks the type, then resizes, moves and
// shows it; it repaints only when the owner does so.
class CursorWidget : public QWidget {
    Q_OBJECT
public:
    explicit CursorWidget(QWidget* parent = nullptr);
    ~CursorWidget() override;

    void setType(int type);
    int type() const { return m_type; }
    // The bundle's picture for the stored type; unknown types fall back to the pencil.
    QString imagePath() const;
    static QString imagePathFor(int type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixmap;
    int m_type = 0;
};
