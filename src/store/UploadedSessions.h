#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The sessions uploaded from this machine, by lower-case id: a file of their own beside the
// sessions folder ("Kestrova/uploaded-sessions" in the user's data folder, one id a line), to
// which recording an upload adds a line, so that it costs the same with 5,000 sessions
// recorded as with one. An id may stand
// on more lines than one (a session saved again is uploaded again); a read that finds the
// file mostly repeats writes it again once, whole.
//
// Earlier versions kept the list in the settings ("sessions.uploadedIDs"), rewriting the
// whole settings file at each upload. The first add or read moves that list into the file
// and only then removes the key: a run that ends in between finds the key still there and
// moves it again.
//
// Blocking file work: call it off the main thread, one call at a time (the store's writing
// thread).
namespace UploadedSessions {

// The file: "uploaded-sessions" beside SessionFiles::folder().
QString filePath();
// Records the ids (lower case), making the folder when it is missing; false (logged) when
// they could not be written.
bool add(const QStringList& ids);
// Every id recorded; none for a missing or unreadable file.
QSet<QString> read();

} // namespace UploadedSessions
