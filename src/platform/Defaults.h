#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// The user's preferences (QSettings, organisation and application "Kestrova").
// Keys are the lower-camel-case names with their dotted area prefix, e.g. "account.server".
namespace Defaults {
QVariant value(const QString& key, const QVariant& fallback = {});
// The value as text; absent when the key is missing or does not hold text.
std::optional<QString> string(const QString& key);
bool boolean(const QString& key, bool fallback = false);
bool contains(const QString& key);
void setValue(const QString& key, const QVariant& value);
void remove(const QString& key);
void sync();
} // namespace Defaults
