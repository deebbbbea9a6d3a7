#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Every picture file the program reads (gallery thumbnails, the still view, compare cells) goes
// through here. The file's header is read first and the picture is decoded straight to a bounded
// size, so a small file that declares a huge picture cannot make the program allocate it (Qt 5
// has no allocation limit of its own).
namespace pictureloader {

// The largest side a picture is shown with; larger ones are scaled down as they are read.
constexpr int kMaxSide = 8192;

// The size of a picture fitted into box, proportions kept; a picture that fits is left as it is.
QSize fittedSize(QSize picture, QSize box);
// The picture at path no larger than box; null for a missing, empty, unreadable or non-picture file.
QImage load(const QString& path, QSize box = QSize(kMaxSide, kMaxSide));

} // namespace pictureloader
