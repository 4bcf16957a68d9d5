#pragma once

#include "model/Error.h"

#include <QByteArray>
#include <QString>

// A file or folder of the user's data that could not be created or written.
class FileError : public Error {
public:
    explicit FileError(QString text)
        : m_text(std::move(text)) {}
    QString description() const override { return m_text; }

private:
    QString m_text;
};

// Creates the folder and any missing parents, each new one readable by the owner only (0700).
// Folders that exist already keep their permissions. Throws FileError.
void makePrivateFolder(const QString& path);

// Whether the folder exists, belongs to this user and nobody else may enter it. A folder of
// theirs that others could enter (made by an earlier version) is made private (0700) first;
// a folder of another user is never theirs alone.
bool keepFolderPrivate(const QString& path);

// Replaces the file with bytes atomically: readers see the old file or the new one, never a
// part. The file is readable and writable by the owner only (0600). Its folder must exist.
// Throws FileError, whose text gives the system's reason (for example "No space left on
// device"); a failed write leaves the old file as it was.
void writePrivateFile(const QString& path, const QByteArray& bytes);
