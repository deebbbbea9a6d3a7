#pragma once

#include <QWidget>

namespace Ui {
class MenuWidget;
}

// The tool bar's small menu: the about box, the fault check and leaving the program. Each entry
// is one command of the main window; without a parent the entries do nothing.
class MenuWidget : public QWidget {
    Q_OBJECT
public:
    explicit MenuWidget(QWidget* parent = nullptr);
    ~MenuWidget() override;

private slots:
    void on_pushButtonAbout_clicked(bool);
    void on_pushButtonCheck_clicked(bool);
    void on_pushButtonExit_clicked(bool);

private:
    Ui::MenuWidget* ui;
};
