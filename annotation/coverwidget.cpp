#include "coverwidget.h"
#include "ui_coverwidget.h"

CoverWidget::CoverWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::CoverWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    setWindowOpacity(0.01);
}

CoverWidget::~CoverWidget()
{
    delete ui;
}
