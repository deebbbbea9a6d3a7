#include "pictureloader.h"

#include <QDebug>
#include <QImageReader>

namespace pictureloader {

QSize fittedSize(QSize picture, QSize box)
{
    if (picture.width() > box.width() || picture.height() > box.height())
        return picture.scaled(box, Qt::KeepAspectRatio);
    return picture;
}

QImage load(const QString& path, QSize box)
{
    QImageReader reader(path);
    const QSize declared = reader.size();
    // A format that cannot tell its size before decoding is not read: nothing would bound it.
    if (!declared.isValid() || declared.isEmpty() || box.isEmpty())
        return QImage();
    const QSize target = fittedSize(declared, box);
    if (target.isEmpty())
        return QImage();
    if (target != declared)
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image)) {
        qDebug() << "pictureloader::load" << path << reader.errorString();
        return QImage();
    }
    return image;
}

} // namespace pictureloader
