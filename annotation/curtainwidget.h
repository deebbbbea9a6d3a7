#pragma once

#include <QWidget>

namespace Ui {
class CurtainWidget;
}

// A plain widget that fills itself with its background colour.
class CurtainWidget : public QWidget {
    Q_OBJECT
public:
    explicit CurtainWidget(QWidget* parent = nullptr);
    ~CurtainWidget() override;

private:
    Ui::CurtainWidget* ui;
};
