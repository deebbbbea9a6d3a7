#pragma once

#include <QLabel>

// A label that reports a left-button press with its text read as a decimal number (0 when the
// text is not one).
class clickLabel : public QLabel {
    Q_OBJECT
public:
    explicit clickLabel(QWidget* parent = nullptr);
    ~clickLabel() override;

signals:
    void clicked(int n);

protected:
    void mousePressEvent(QMouseEvent* e) override;
};
