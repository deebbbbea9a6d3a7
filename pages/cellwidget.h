#pragma once

#include <QWidget>

namespace Ui {
class CellWidget;
}

// One cell of the compare page: a dark frame that holds a view 3 px inside its edge and reports
// a press anywhere on it (the views pass their presses on to it).
class CellWidget : public QWidget {
    Q_OBJECT
public:
    explicit CellWidget(QWidget* parent = nullptr);
    ~CellWidget() override;

    // Shown by the cell's border; the style sheet is replaced whole.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

signals:
    void press();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Ui::CellWidget* ui;
    bool m_selected = false;
};
