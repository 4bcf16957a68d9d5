#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <functional>

// The user's preferences (QSettings, organisation and application "Kestrova").
// Keys are the lower-camel-case names with their dotted area prefix, e.g. "account.server".
//
// They hold the wizard's draft and last setup, so the folder is kept to the user alone (0700)
// and the file too (0600), also when an earlier version made them readable by others. A
// settings file that is not a regular file (a FIFO, a folder) is never opened: the program
// runs on defaults, keeps what it writes in memory for this run, and logs it once.
namespace Defaults {
QVariant value(const QString& key, const QVariant& fallback = {});
// The value as text; absent when the key is missing or does not hold text.
std::optional<QString> string(const QString& key);
bool boolean(const QString& key, bool fallback = false);
bool contains(const QString& key);
// Both store at once and return whether the file now holds the change; a failure is logged
// and handed to the write-failure handler.
bool setValue(const QString& key, const QVariant& value);
bool remove(const QString& key);
void sync();

// The settings file: Kestrova/Kestrova.conf in the user's configuration folder.
QString filePath();
// Called on the main thread after the first write of this run that could not be stored,
// once; the application tells the user there.
void setWriteFailureHandler(std::function<void()> handler);
} // namespace Defaults
