#pragma once

#include "model/SavedSession.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

// Saved sessions for the store's tests, and their files.
namespace SessionSamples {

// 1 March 2025, 14:00 UTC, plus the given seconds.
QDateTime at(double seconds = 0);
// A stable id per number.
QUuid id(int n);
// A finished live session: one interviewer turn and one of the user's, started at
// at(hour * 3600), ending ten minutes later.
SavedSession session(int n = 1, std::optional<QString> account = std::nullopt, int hour = 0);

// Writes the session into the sessions folder under that file name (the folder is made).
QString writeFile(const QString& name, const SavedSession& session);
// Writes raw bytes there.
QString writeRaw(const QString& name, const QByteArray& bytes);
// The session in that file of the sessions folder, if it decodes.
std::optional<SavedSession> readFile(const QString& name);
// The names of the entries of the sessions folder, sorted.
QStringList fileNames();

// Asks the shared store to read its folder again and waits until it has taken in what it
// found (the read runs on a worker thread).
void reloadStore();

} // namespace SessionSamples
