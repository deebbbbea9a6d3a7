#include "timerlabel.h"

#include <QDebug>
#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

timerLabel::timerLabel(QWidget* parent)
    : QLabel(parent)
{
    m_ticks = 0;
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Scanned texts are shown as they are: markup in a code must not be rendered (nor fetch a
    // picture it names).
    setTextFormat(Qt::PlainText);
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

namespace {

// Room left and right of the text inside the label.
const int kPadding = 10;
const QChar kEllipsis(0x2026);

// paragraph broken into lines no wider than width, at word boundaries where it can, anywhere
// where it must (a long code has no blanks).
QStringList wrapParagraph(const QString& paragraph, const QFont& font, int width)
{
    QStringList lines;
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString text = paragraph.mid(line.textStart(), line.textLength());
        while (!text.isEmpty() && QChar(text.back()).isSpace())
            text.chop(1);
        lines << text;
    }
    layout.endLayout();
    return lines;
}

// line shortened until it fits width with an ellipsis after it, which says that more follows.
QString withEllipsis(QString line, const QFontMetrics& metrics, int width)
{
    while (!line.isEmpty() && metrics.horizontalAdvance(line + kEllipsis) > width) {
        line.chop(1);
        if (!line.isEmpty() && QChar(line.back()).isHighSurrogate())
            line.chop(1);
    }
    return line + kEllipsis;
}

} // namespace

timerLabel::Fitted timerLabel::fitText(const QString& text, const QFont& font, QSize area)
{
    if (!area.isValid())
        return {text, textSize(text)};
    const QFontMetrics metrics(font);
    const int wrapWidth = qMax(1, area.width() - 2 * kPadding);
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(paragraph) <= wrapWidth)
            lines << paragraph;
        else
            lines << wrapParagraph(paragraph, font, wrapWidth);
    }
    // Each line takes 20 px by the label's own rule, or the font's line spacing if that is more.
    const int spacing = metrics.lineSpacing();
    const int fit = qMax(1, qMin((area.height() - 10) / 20, area.height() / qMax(1, spacing)));
    if (lines.size() > fit) {
        lines = lines.mid(0, fit);
        lines.last() = withEllipsis(lines.last(), metrics, wrapWidth);
    }
    int longest = 0, widest = 0;
    for (const QString& line : lines) {
        longest = qMax(longest, line.length());
        widest = qMax(widest, metrics.horizontalAdvance(line));
    }
    const int n = lines.size();
    const QSize size(qMin(area.width(), qMax(20 * (longest + 1), widest + 2 * kPadding)),
                     qMin(area.height(), qMax(20 * n + 10, n * spacing)));
    return {lines.join(QLatin1Char('\n')), size};
}

void timerLabel::showText(const QString& text, QSize area)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QFont f = font();
    f.setPixelSize(20);
    qDebug() << " sl.count() = " << lines.count();
    const Fitted fitted = fitText(text, f, area);
    resize(fitted.size);
    setFont(f);
    setText(fitted.text);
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
