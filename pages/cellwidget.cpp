/*
 * Builds the cell's form and turns a press anywhere on it into press; selection lives in a flag
 * and shows as a 3 px border.
 */
#include "cellwidget.h"
#include "ui_cellwidget.h"

CellWidget::CellWidget(QWidget* parent) : QWidget(parent), ui(new Ui::CellWidget)
{
    ui->setupUi(this);
}

CellWidget::~CellWidget()
{
    delete ui;
}

void CellWidget::setSelected(bool selected)
{
    m_selected = selected;
    setStyleSheet(selected ? "border:  3px solid rgba(207, 209, 208, 170);"
                           : "border:  0px solid rgba(207, 209, 208, 170);");
}

void CellWidget::mousePressEvent(QMouseEvent*)
{
    emit press();
}
