/*
 * Turns a left press into clicked with the text as a number, then lets QLabel handle the press as
 * usual.
 */
#include "clicklabel.h"

#include <QDebug>
#include <QMouseEvent>

clickLabel::clickLabel(QWidget* parent)
    : QLabel(parent)
{
}

clickLabel::~clickLabel() = default;

void clickLabel::mousePressEvent(QMouseEvent* e)
{
    qDebug() << "clickLabel::mousePressEvent";
    if (e->button() == Qt::LeftButton)
        emit clicked(text().toInt(nullptr, 10));
    QLabel::mousePressEvent(e);
}
