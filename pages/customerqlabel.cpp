/*
 * Passes both QLabel constructors through and emits clicked on every mouse release, whatever the
 * button.
 */
#include "customerqlabel.h"

CustomerQlabel::CustomerQlabel(QWidget* parent, Qt::WindowFlags f) : QLabel(parent, f) {}

CustomerQlabel::CustomerQlabel(const QString& text, QWidget* parent, Qt::WindowFlags f) : QLabel(text, parent, f) {}

CustomerQlabel::~CustomerQlabel() = default;

void CustomerQlabel::mouseReleaseEvent(QMouseEvent*)
{
    emit clicked();
}
