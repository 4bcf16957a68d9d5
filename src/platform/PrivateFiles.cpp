#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

void makePrivateFolder(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return;
    // Walk up to the deepest existing folder, then create the rest one by one.
    QStringList missing;
    QString current = absolute;
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    if (!QFileInfo(current).isDir())
        throw FileError(QStringLiteral("%1 is not a folder.").arg(current));
    for (const QString& folder : missing) {
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST)
            throw FileError(QStringLiteral("Couldn't create the folder %1: %2")
                                .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        if (!QFileInfo(folder).isDir())
            throw FileError(QStringLiteral("%1 is not a folder.").arg(folder));
    }
}

bool keepFolderPrivate(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return false;
    return (info.st_mode & 0077) == 0 || ::chmod(name.constData(), S_IRWXU) == 0;
}

void writePrivateFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Unbuffered, and every byte goes through the checked writes below: through Qt's buffer, a
    // write that stops short (disk full, quota, file-size limit) goes unseen and Qt 6.4
    // commits the truncated file, reporting success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("Couldn't write %1: %2").arg(path, file.errorString()));
    // The temporary file becomes the file: restrict it before any byte is written.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        throw FileError(QStringLiteral("Couldn't write %1: %2").arg(path, reason));
    }
    // Written by hand: after a write that stops short (disk full, quota, file-size limit),
    // Qt reports no error at all ("Unknown error"); the next write tells the system's reason.
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file.handle(), data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const QString reason = written < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                               : QStringLiteral("nothing more could be written");
            file.cancelWriting();
            throw FileError(QStringLiteral("Couldn't write %1: %2").arg(path, reason));
        }
        data += written;
        left -= written;
    }
    // The data reaches the disk before the rename makes it the file.
    if (::fsync(file.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        throw FileError(QStringLiteral("Couldn't write %1: %2").arg(path, reason));
    }
    if (!file.commit())
        throw FileError(QStringLiteral("Couldn't write %1: %2").arg(path, file.errorString()));
}
