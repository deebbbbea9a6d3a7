/*
 * Colours its three buttons from buttonColor when built, and on a click hands that button's colour
 * to the MainCommands that commandsOf finds for the picker.
 */
#include "bbclrwidget.h"
#include "ui_bbclrwidget.h"

#include "commands/commands.h"

#include <QDebug>

BBClrWidget::BBClrWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::BBClrWidget)
{
    ui->setupUi(this);
    QPushButton* buttons[] = {ui->pushButtonClr1, ui->pushButtonClr2, ui->pushButtonClr3};
    // buttonColor counts from 1, so button i shows colour i + 1.
    for (int i = 0; i < 3; ++i) {
        const QColor c = buttonColor(i + 1);
        buttons[i]->setStyleSheet(
            QStringLiteral("background-color:rgb(%1, %2, %3);").arg(c.red()).arg(c.green()).arg(c.blue()));
    }
}

BBClrWidget::~BBClrWidget()
{
    delete ui;
}

QColor BBClrWidget::buttonColor(int index)
{
    switch (index) {
    case 1:
        return QColor(9, 96, 57);
    case 2:
        return QColor(0, 0, 0);
    case 3:
        return QColor(160, 160, 160);
    default:
        // Any index outside 1 to 3 yields an invalid QColor.
        return QColor();
    }
}

// Does nothing when commandsOf finds no window.
void BBClrWidget::pick(int index)
{
    // The window keeps the colour and repaints the live view with it.
    if (MainCommands* window = commandsOf(this))
        window->setBackColor(buttonColor(index));
}

void BBClrWidget::on_pushButtonClr1_clicked(bool)
{
    qDebug() << "BBClrWidget::on_pushButtonClr1_clicked";
    pick(1);
}

void BBClrWidget::on_pushButtonClr2_clicked(bool)
{
    qDebug() << "BBClrWidget::on_pushButtonClr2_clicked";
    pick(2);
}

void BBClrWidget::on_pushButtonClr3_clicked(bool)
{
    qDebug() << "BBClrWidget::on_pushButtonClr3_clicked";
    pick(3);
}
