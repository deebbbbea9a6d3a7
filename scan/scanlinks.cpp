/*
 * Turns scanned text into web links, line by line, keeping only lines that parse as http or https
 * with a host.
 */
#include "scanlinks.h"

#include <QStringList>

QUrl scanLinkOf(const QString& line)
{
    // Codes often end their lines with "\r\n"; the blanks are no part of a link.
    QString link = line.trimmed();
    const QString lower = link.toLower();
    if (lower.startsWith(QLatin1String("www")))
        link.prepend(QLatin1String("http://"));
    else if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return QUrl();
    const QUrl url(link, QUrl::TolerantMode);
    // A line holding only a scheme, or one QUrl rejects, has no host or is invalid and gives no
    // link.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QUrl();
    return url;
}

QList<QUrl> scanLinks(const QString& text)
{
    QList<QUrl> links;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QUrl url = scanLinkOf(line);
        if (!url.isEmpty())
            links << url;
    }
    return links;
}
