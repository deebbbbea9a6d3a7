#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The web link one line of a scanned text stands for, or an empty URL. Whether a line is a link
// is decided on its lower-cased text: only lines that start with an http or https link, or with
// "www" (taken as http), are links, so a code held under the camera cannot open files, shares or
// scripts. The link itself is the line as it was read: paths and queries are case-sensitive
// (short links, shared documents); only the scheme and host, which are not, come out lower-case.
QUrl scanLinkOf(const QString& line);

// The links of a scanned text, one per link line, in the order of the lines.
QList<QUrl> scanLinks(const QString& text);

// How many links one scanned code opens at most: a printed code must not flood the machine with
// browser windows. The text still shows every line.
constexpr int kMaxScanLinks = 3;
