#pragma once

#include "model/SavedSession.h"
#include "store/SessionSummary.h"

#include <QList>
#include <QString>
#include <optional>

// The sessions folder and its files: one JSON file per session.
namespace SessionFiles {

// "Kestrova/Sessions" under the user's data folder (GenericDataLocation).
QString folder();
// Creates the folder and its missing parents, owner-only (0700). Throws FileError.
void makeFolder(const QString& path = folder());

// The name of a new session file: the start time as "yyyy-MM-dd-HHmmss" in the local time
// zone, "-", the first 8 characters of the upper-case id, ".json".
QString newFileName(const SavedSession& session);
QString newFileName(const QUuid& id, const QDateTime& startedAt);

// Whether a folder entry is a session file: its extension is exactly "json".
bool isSessionFileName(const QString& name);

// The session in a file, or nothing when the file cannot be read or does not decode.
// Never changes the file.
std::optional<SavedSession> read(const QString& path);
// The summary of the session in a file, on the same terms as read().
std::optional<SessionSummary> readSummary(const QString& path);
// The summary of the session in a file's bytes; nothing when they do not decode.
std::optional<SessionSummary> summaryOf(const QByteArray& bytes);

// The session in a file with its summary, on the same terms as read().
struct Loaded {
    SavedSession session;
    SessionSummary summary;
};
std::optional<Loaded> readWithSummary(const QString& path);

struct Entry {
    QString path;
    SavedSession session;
};
// Every readable session directly inside the folder, in the order of file names (hidden
// entries included, subfolders not entered); unreadable files are skipped silently. A folder
// that is missing or cannot be listed gives nothing.
QList<Entry> readFolder(const QString& path = folder());

// Moves a file to the user's Trash; the text to show when it cannot (the file then stays).
// Any thread.
std::optional<QString> moveToTrash(const QString& path);

// Writes the session to the file, replacing it atomically, owner-only (0600), and returns
// the bytes written. The file's folder must exist. Throws FileError.
QByteArray write(const SavedSession& session, const QString& path);

} // namespace SessionFiles
