#include "timerlabel.h"

#include <QDebug>
#include <QStringList>

timerLabel::timerLabel(QWidget* parent)
    : QLabel(parent)
{
    m_ticks = 0;
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Qt reads eight-digit colours as #AARRGGBB: a light grey gradient, two thirds opaque.
    setStyleSheet(QStringLiteral("QLabel{border:0px solid #8f8f91;border-radius:6px;"
                                 "background:qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                 "stop:0 #aaf6f7fa, stop:1 #aadadbde);min-width:80px;}"));
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(ontimer()));
    m_timer.setInterval(1000);
}

timerLabel::~timerLabel()
{
    m_timer.stop();
}

QSize timerLabel::textSize(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    int longest = 0;
    for (const QString& line : lines)
        longest = qMax(longest, line.length());
    return QSize(20 * (longest + 1), 20 * lines.count() + 10);
}

void timerLabel::showText(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QFont f = font();
    f.setPixelSize(20);
    qDebug() << " sl.count() = " << lines.count();
    resize(textSize(text));
    setFont(f);
    setText(text);
}

void timerLabel::showEvent(QShowEvent*)
{
    m_ticks = 0;
    // The clock runs only while a message is up, so an idle program is never woken.
    m_timer.start();
}

void timerLabel::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void timerLabel::ontimer()
{
    ++m_ticks;
    if (m_ticks > 4)
        hide();
}
