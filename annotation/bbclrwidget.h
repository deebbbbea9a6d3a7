#pragma once

#include <QColor>
#include <QWidget>

namespace Ui {
class BBClrWidget;
}

// The blackboard colour picker: three buttons, each handing its colour to the main window (the
// picker's parent) as the live view's background.
class BBClrWidget : public QWidget {
    Q_OBJECT
public:
    explicit BBClrWidget(QWidget* parent = nullptr);
    ~BBClrWidget() override;

    // The colour of button 1 to 3.
    static QColor buttonColor(int index);

private slots:
    void on_pushButtonClr1_clicked(bool b);
    void on_pushButtonClr2_clicked(bool b);
    void on_pushButtonClr3_clicked(bool b);

private:
    void pick(int index);

    Ui::BBClrWidget* ui;
};
