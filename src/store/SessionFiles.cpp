/*
 * Names, reads, writes and trashes the JSON files that hold one session each, keeping no state
 * between calls. Each read takes the file's whole bytes and then decodes them. A failure in either
 * step gives an empty optional, so a caller can't tell an unreadable file from a malformed one.
 * Writing reports failure by throwing instead, and trashing by returning the text to show.
 */
#include "store/SessionFiles.h"

#include "model/ValueText.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <unistd.h>

namespace SessionFiles {

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Kestrova/Sessions");
}

void makeFolder(const QString& path) {
    makePrivateFolder(path);
}

QString newFileName(const SavedSession& session) {
    return newFileName(session.id, session.startedAt);
}

QString newFileName(const QUuid& id, const QDateTime& startedAt) {
    static const QLocale posix = QLocale::c();
    // The C locale keeps the digits the same whatever the user's language. A session started on 5
    // March 2025 at 14:07:09 local time, with an id beginning 3f2a9c1e, becomes
    // "2025-03-05-140709-3F2A9C1E.json".
    return posix.toString(startedAt.toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmmss")) + QLatin1Char('-') +
           uuidUpper(id).left(8) + QStringLiteral(".json");
}

bool isSessionFileName(const QString& name) {
    // A leading dot marks a hidden name, not an extension: ".json" alone has none.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1 and a lone leading dot gives 0, so both fail the first test. The comparison
    // is case-sensitive and sees the last extension only: "a.JSON" and "a.json.bak" are refused.
    return dot > 0 && QStringView(name).mid(dot + 1) == QLatin1String("json");
}

namespace {

std::optional<QByteArray> fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own: after a read error it returns whatever it got,
    // which could pass for the file's content.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<SavedSession> decoded(const QByteArray& bytes) {
    try {
        return SavedSession::decode(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<SavedSession> read(const QString& path) {
    const std::optional<QByteArray> bytes = fileBytes(path);
    return bytes ? decoded(*bytes) : std::nullopt;
}

std::optional<SessionSummary> readSummary(const QString& path) {
    const std::optional<QByteArray> bytes = fileBytes(path);
    return bytes ? summaryOf(*bytes) : std::nullopt;
}

std::optional<SessionSummary> summaryOf(const QByteArray& bytes) {
    const std::optional<SavedSession> session = decoded(bytes);
    if (!session)
        return std::nullopt;
    return SessionSummary::of(*session, bytes);
}

std::optional<Loaded> readWithSummary(const QString& path) {
    const std::optional<QByteArray> bytes = fileBytes(path);
    if (!bytes)
        return std::nullopt;
    std::optional<SavedSession> session = decoded(*bytes);
    if (!session)
        return std::nullopt;
    // The summary must be made before the next line moves the session away.
    SessionSummary summary = SessionSummary::of(*session, *bytes);
    return Loaded{std::move(*session), std::move(summary)};
}

QList<Entry> readFolder(const QString& path) {
    QList<Entry> entries;
    const QDir dir(path);
    if (!dir.exists())
        return entries;
    // Hidden and System widen the listing to dot files and to entries such as dangling links;
    // those that can't be read drop out in the loop below.
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!isSessionFileName(name))
            continue;
        const QString file = dir.filePath(name);
        if (auto session = read(file))
            entries.append(Entry{file, std::move(*session)});
    }
    return entries;
}

namespace {

// Whether a file moved to the Trash landed in a trash folder: the user's own under the data
// folder, or a volume's ".Trash/<uid>" or ".Trash-<uid>".
bool isInATrash(const QString& placed) {
    // For ".../Trash/files/a.json" this is the "files" folder, and its parent below is the trash
    // folder itself.
    const QFileInfo files(QFileInfo(placed).absolutePath());
    if (files.fileName() != QLatin1String("files"))
        return false;
    const QFileInfo trash(files.absolutePath());
    const QString uid = QString::number(::getuid());
    const QString home =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    // Canonical paths let the home trash match even when it is reached through a symbolic link.
    return trash.canonicalFilePath() == QFileInfo(home).canonicalFilePath() ||
           trash.fileName() == QStringLiteral(".Trash-") + uid ||
           (trash.fileName() == uid && QFileInfo(trash.absolutePath()).fileName() == QLatin1String(".Trash"));
}

} // namespace

std::optional<QString> moveToTrash(const QString& path) {
    QFile file(path);
    // Taken before the move, because a successful moveToTrash() makes the QFile point at the new
    // place, where the name may differ.
    const QString name = QFileInfo(path).fileName();
    if (!file.moveToTrash())
        return QStringLiteral("Couldn't move %1 to the Trash: %2").arg(name, file.errorString());
    const QString placed = file.fileName();
    if (isInATrash(placed))
        return std::nullopt;
    // When no trash folder can be made, Qt 6.4 puts the file under "files" in the current
    // folder, where nobody would look for it. It goes back where it was.
    const QFileInfo files(QFileInfo(placed).absolutePath());
    const QDir top(files.absolutePath());
    // QFile::rename() never overwrites: if something new stands at the old path by now, this fails
    // and the file stays where it was placed.
    const bool restored = QFile::rename(placed, path);
    QFile::remove(
        top.filePath(QStringLiteral("info/") + QFileInfo(placed).fileName() + QStringLiteral(".trashinfo")));
    // rmdir() removes empty folders only, so a "files" or "info" folder holding anything else
    // survives, as does "files" when the rename failed.
    top.rmdir(QStringLiteral("info"));
    top.rmdir(QStringLiteral("files"));
    if (!restored)
        klog("couldn't put back a session the Trash did not take: %s", qUtf8Printable(placed));
    return QStringLiteral("Couldn't move %1 to the Trash: there is no Trash folder.").arg(name);
}

QByteArray write(const SavedSession& session, const QString& path) {
    // Encoded before the file is touched, so an encoding that throws leaves the old file as it
    // was. SessionStore::save() builds its summary from the returned bytes without reading the
    // file back.
    QByteArray bytes = session.encode();
    writePrivateFile(path, bytes);
    return bytes;
}

} // namespace SessionFiles
