/*
 * Carries sessions and settings over from the folders and settings files of earlier names. The two
 * steps are independent: the folder move is guarded by the target's existence, the settings copy
 * by a flag stored in the new settings. Both walk the same list of names, but the move stops at
 * the first folder found while the copy reads them all.
 */
#include "app/EarlierNames.h"

#include "platform/Defaults.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>

namespace {
const QString kMigratedKey = QStringLiteral("migratedFromEarlierNames");
const QStringList kCopiedPrefixes = {QStringLiteral("assist."), QStringLiteral("account.")};

// Anything at the path, a dangling link included: a folder move never replaces it.
bool occupied(const QString& path) {
    // exists() follows a link and is false when its target is gone, hence the second test.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isCopied(const QString& key) {
    for (const QString& prefix : kCopiedPrefixes)
        if (key.startsWith(prefix, Qt::CaseSensitive))
            return true;
    return false;
}
} // namespace

const QStringList EarlierNames::names = {QStringLiteral("Ostrel"), QStringLiteral("Thistlon")};

void EarlierNames::migrate() {
    moveSavedSessions();
    copyPreferences();
}

void EarlierNames::moveSavedSessions() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString target = data + QStringLiteral("/Kestrova");
    // Without a data folder the paths would start at the file system's root.
    if (data.isEmpty() || occupied(target))
        return;
    for (const QString& name : names) {
        const QString source = data + QLatin1Char('/') + name;
        if (!occupied(source))
            continue;
        if (const auto failure = rename(source, target))
            klog("couldn't move saved sessions from %s: %s", qUtf8Printable(name), qUtf8Printable(*failure));
        else
            klog("moved saved sessions from %s", qUtf8Printable(name));
        // Ends the search even when the move failed: a later name's folder must not take the
        // target's place, and the next start can try this one again.
        return;
    }
}

void EarlierNames::copyPreferences() {
    if (Defaults::boolean(kMigratedKey))
        return;
    for (const QString& name : names) {
        // The earlier products kept their settings as Kestrova keeps its own, under their name.
        const QSettings earlier(name, name);
        const QStringList keys = earlier.allKeys();
        // Checked after the keys are read; a file with an access or format error lends nothing,
        // and the next name still gets its turn.
        if (earlier.status() != QSettings::NoError)
            continue;
        // A key copied from the first name is already present when the second is read, so the
        // first name's value stays.
        for (const QString& key : keys)
            if (isCopied(key) && !Defaults::contains(key))
                Defaults::setValue(key, earlier.value(key));
    }
    // Also when nothing was found: an unreadable earlier installation is not tried again.
    Defaults::setValue(kMigratedKey, true);
    Defaults::sync();
}

std::optional<QString> EarlierNames::rename(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return std::nullopt;
    return qt_error_string(errno);
}

void migrateEarlierNames() {
    EarlierNames().migrate();
}
