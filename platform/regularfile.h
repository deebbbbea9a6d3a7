#pragma once

// Opens a file for reading only when it is a regular file, without ever waiting in open(): a
// FIFO would block the open until a writer came (for ever, if none does), and a path checked
// before opening could be swapped meanwhile, so the type is taken from the open file itself.
// Header-only: the program and the camera library it loads both read picture files this way.

#include <QFile>
#include <QFileInfo>
#include <QString>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace regularfile {

// Opens path read-only into file; false with the reason in why ("cannot be opened (...)" or "is
// not a regular file") when it is not opened.
inline bool open(QFile& file, const QString& path, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
#ifdef _WIN32
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("is not a regular file"));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot be opened (%1)").arg(file.errorString()));
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("cannot be opened (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("is not a regular file"));
    }
    // Reads of a regular file wait for the disk as usual: no file system is asked to answer
    // "try again" instead.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(fd);
        return fail(QStringLiteral("cannot be opened (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("cannot be opened (%1)").arg(file.errorString()));
    }
#endif
    return true;
}

} // namespace regularfile
