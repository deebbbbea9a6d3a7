#pragma once

#include <QWidget>

namespace Ui {
class AboutWidget;
}

// The about box: the program's title, its version and the device maker. The main window shows
// and hides it; it has no controls of its own.
class AboutWidget : public QWidget {
    Q_OBJECT
public:
    explicit AboutWidget(QWidget* parent = nullptr);
    ~AboutWidget() override;

private:
    Ui::AboutWidget* ui;
};
