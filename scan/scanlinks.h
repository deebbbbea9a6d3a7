#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The web link one line of a scanned text stands for, lower-cased, or an empty URL. Only lines
// that start with an http or https link, or with "www" (taken as http), are links: a code held
// under the camera must not open files, shares or scripts.
QUrl scanLinkOf(const QString& line);

// The links of a scanned text, one per link line, in the order of the lines.
QList<QUrl> scanLinks(const QString& text);
