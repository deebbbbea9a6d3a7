#include "freename.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <stdio.h>
#endif

namespace {

enum class Claim { Taken, Claimed, Unsupported, Failed };

// One try at giving the file from the name to, never replacing a file there.
Claim tryClaim(const QByteArray& from, const QByteArray& to, NameClaim method)
{
#ifdef Q_OS_LINUX
    switch (method) {
    case NameClaim::Rename:
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return Claim::Claimed;
        break;
    case NameClaim::Link:
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return Claim::Claimed;
        }
        if (errno == EPERM)
            return Claim::Unsupported; // a file system without hard links
        break;
    case NameClaim::Placeholder: {
        const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            break;
        ::close(fd);
        // Over the placeholder made just now, which is ours.
        if (::rename(from.constData(), to.constData()) == 0)
            return Claim::Claimed;
        const int error = errno;
        ::unlink(to.constData());
        errno = error;
        return Claim::Failed;
    }
    }
    if (errno == EEXIST)
        return Claim::Taken;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
        return Claim::Unsupported;
    return Claim::Failed;
#else
    Q_UNUSED(method);
    // Qt's rename refuses an existing target.
    const QString target = QFile::decodeName(to);
    if (QFile::rename(QFile::decodeName(from), target))
        return Claim::Claimed;
    return QFileInfo::exists(target) ? Claim::Taken : Claim::Failed;
#endif
}

} // namespace

QString claimFreeName(const QString& temporary, const QString& folder, const QString& name, const QString& suffix,
                      NameClaim method)
{
    const QByteArray from = QFile::encodeName(temporary);
    // Plenty for the files one second can give; a bound so a broken folder cannot loop.
    for (int n = 0; n < 100000;) {
        const QString path = folder + "/" + name + (n ? "-" + QString::number(n) : QString()) + suffix;
        switch (tryClaim(from, QFile::encodeName(path), method)) {
        case Claim::Claimed:
            return path;
        case Claim::Taken:
            ++n;
            break;
        case Claim::Unsupported:
            // The same name again the next way.
            if (method == NameClaim::Placeholder)
                return QString();
            method = method == NameClaim::Rename ? NameClaim::Link : NameClaim::Placeholder;
            break;
        case Claim::Failed:
            return QString();
        }
    }
    return QString();
}

bool openTemporary(QFile& file, const QString& folder, const QString& name, const QString& suffix)
{
    for (;;) {
        const QString temporary = folder + "/." + name + "-"
            + QString::number(QRandomGenerator::global()->generate64(), 36) + suffix + ".part";
        file.setFileName(temporary);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        // Only a clash with another temporary file is worth another try.
        if (!QFileInfo::exists(temporary))
            return false;
    }
}
