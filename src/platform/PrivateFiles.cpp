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

void writePrivateFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Unbuffered, so that a write that stops short (disk full, quota, file-size limit) shows in
    // its count: through the buffer, Qt 6.4 commits the truncated file and reports success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("Couldn't write %1: %2").arg(path, file.errorString()));
    // The temporary file becomes the file: restrict it before any byte is written.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        throw FileError(QStringLiteral("Couldn't write %1: %2").arg(path, reason));
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(QStringLiteral("Couldn't write %1: %2").arg(path, reason));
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
