/*
 * Sets up the designer form and frees it on destruction.
 */
#include "curtainwidget.h"
#include "ui_curtainwidget.h"

CurtainWidget::CurtainWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::CurtainWidget)
{
    ui->setupUi(this);
}

CurtainWidget::~CurtainWidget()
{
    delete ui;
}
