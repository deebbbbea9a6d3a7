#pragma once

#include <QWidget>

namespace Ui {
class ControlWidget;
}

// A form of four empty panels; nothing creates it yet.
class ControlWidget : public QWidget {
    Q_OBJECT
public:
    explicit ControlWidget(QWidget* parent = nullptr);
    ~ControlWidget() override;

private:
    Ui::ControlWidget* ui;
};
