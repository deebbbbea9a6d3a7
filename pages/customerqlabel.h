#pragma once

#include <QLabel>

// A gallery thumbnail: any mouse release on it is a click.
class CustomerQlabel : public QLabel {
    Q_OBJECT
public:
    explicit CustomerQlabel(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    explicit CustomerQlabel(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~CustomerQlabel() override;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
