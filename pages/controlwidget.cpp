/*
 * Builds the four-panel form and frees it with the widget.
 */
#include "controlwidget.h"
#include "ui_controlwidget.h"

ControlWidget::ControlWidget(QWidget* parent) : QWidget(parent), ui(new Ui::ControlWidget)
{
    ui->setupUi(this);
}

ControlWidget::~ControlWidget()
{
    delete ui;
}
