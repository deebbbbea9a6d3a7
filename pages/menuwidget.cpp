/*
 * Forwards each of the menu's three buttons to the command object commandsOf finds for it. The
 * about and fault check entries then hide the menu, while leaving the program does not. With no
 * command object, each button does nothing.
 */
#include "menuwidget.h"
#include "ui_menuwidget.h"

#include "commands/commands.h"

MenuWidget::MenuWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::MenuWidget)
{
    ui->setupUi(this);
}

MenuWidget::~MenuWidget()
{
    delete ui;
}

void MenuWidget::on_pushButtonAbout_clicked(bool)
{
    MainCommands* commands = commandsOf(this);
    if (!commands)
        return;
    // The about box comes up first, so exactly one pop-up is left on screen.
    commands->showAboutWidget();
    hide();
}

void MenuWidget::on_pushButtonCheck_clicked(bool)
{
    MainCommands* commands = commandsOf(this);
    if (!commands)
        return;
    commands->showFaultDetectWidget();
    hide();
}

void MenuWidget::on_pushButtonExit_clicked(bool)
{
    if (MainCommands* commands = commandsOf(this))
        commands->exitApp();
}
