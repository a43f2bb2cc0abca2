#include "CheckedRead.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

CheckedRead::Result failed(CheckedRead::Problem problem, const QString &fault)
{
    CheckedRead::Result result;
    result.problem = problem;
    result.fault = fault;
    return result;
}

#ifdef Q_OS_UNIX
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

// Opened without blocking, so a named pipe with no writer cannot hold the open,
// and judged by the descriptor itself, so nothing can be swapped in between.
int openRegularFile(const QString &path, qint64 largest, CheckedRead::Result &result)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            result = failed(CheckedRead::Problem::missing, QStringLiteral("the file is missing"));
        else if (error == ELOOP)
            result = failed(CheckedRead::Problem::unreadable,
                            QStringLiteral("the file cannot be read (its links lead in a circle)"));
        else
            result =
                failed(CheckedRead::Problem::unreadable,
                       QStringLiteral("the file cannot be read (%1)").arg(QString::fromLocal8Bit(strerror(error))));
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        result = failed(CheckedRead::Problem::notAFile, kindOf(status.st_mode));
        ::close(fd);
        return -1;
    }
    // A size above the bound is believed at once; one below it is not, since
    // the file may grow while it is read.
    if (status.st_size > largest) {
        result =
            failed(CheckedRead::Problem::tooLarge, QStringLiteral("the file is larger than %1 bytes").arg(largest));
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never wait; blocking mode is only restored for tidiness.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
#endif

} // namespace

CheckedRead::Result CheckedRead::whole(const QString &path, qint64 largest)
{
    Result result;
    QFile file;
#ifdef Q_OS_UNIX
    const int fd = openRegularFile(path, largest, result);
    if (fd < 0)
        return result;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(Problem::unreadable, QStringLiteral("the file cannot be read (%1)").arg(file.errorString()));
    }
#else
    const QFileInfo info(path);
    if (!info.exists())
        return failed(Problem::missing, QStringLiteral("the file is missing"));
    if (info.isDir())
        return failed(Problem::notAFile, QStringLiteral("it is a folder, not a file"));
    if (!info.isFile())
        return failed(Problem::notAFile, QStringLiteral("it is not a regular file"));
    if (info.size() > largest)
        return failed(Problem::tooLarge, QStringLiteral("the file is larger than %1 bytes").arg(largest));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(Problem::unreadable, QStringLiteral("the file cannot be read (%1)").arg(file.errorString()));
#endif
    // In pieces, whatever size the file claims: one byte beyond the bound is
    // enough to know the file is too large.
    constexpr qint64 piece = 1 << 16;
    while (result.bytes.size() <= largest) {
        const QByteArray chunk = file.read(std::min(piece, largest + 1 - result.bytes.size()));
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return failed(Problem::unreadable,
                              QStringLiteral("the file cannot be read (%1)").arg(file.errorString()));
            break;
        }
        result.bytes += chunk;
    }
    if (result.bytes.size() > largest)
        return failed(Problem::tooLarge, QStringLiteral("the file is larger than %1 bytes").arg(largest));
    return result;
}
