#pragma once

#include <QWidget>

namespace Ui {
class CoverWidget;
}

// A frameless sub-window that is all but transparent (opacity 0.01): it takes the input over what
// it covers while letting it show through.
class CoverWidget : public QWidget {
    Q_OBJECT
public:
    explicit CoverWidget(QWidget* parent = nullptr);
    ~CoverWidget() override;

private:
    Ui::CoverWidget* ui;
};
