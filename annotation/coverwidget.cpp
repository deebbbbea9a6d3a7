#include "coverwidget.h"
#include "ui_coverwidget.h"

#include <QPalette>

CoverWidget::CoverWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::CoverWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    setWindowOpacity(0.01);
    // Inside a parent the cover is no window of its own and the window opacity does not reach it:
    // its background carries that opacity instead, so what lies under it stays seen.
    QPalette faint = palette();
    QColor background = faint.color(QPalette::Window);
    background.setAlphaF(0.01);
    faint.setColor(QPalette::Window, background);
    setPalette(faint);
}

CoverWidget::~CoverWidget()
{
    delete ui;
}
