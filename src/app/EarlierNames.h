#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Takes over what installations under the product's earlier names (Ostrel, then Thistlon)
// left behind, so that nobody loses their sessions or settings with the new name:
// - the earlier sessions folder under the data folder (~/.local/share/Ostrel) becomes
//   ~/.local/share/Kestrova, at every start until Kestrova's own folder exists;
// - once per user, the earlier settings files (~/.config/Ostrel/Ostrel.conf) lend their
//   "assist." and "account." keys to Kestrova's settings, never replacing a value that is
//   already there.
// It must run before anything reads the sessions folder, the settings or the keyring.
// Nothing here fails: problems are logged, or end their step silently.
class EarlierNames {
public:
    // In the order they are tried: the first one found wins.
    static const QStringList names;

    virtual ~EarlierNames() = default;

    // Moves the sessions folder, then copies the settings once.
    void migrate();
    void moveSavedSessions();
    void copyPreferences();

protected:
    // Renames a folder; the system's reason when it could not.
    virtual std::optional<QString> rename(const QString& from, const QString& to);
};

// EarlierNames().migrate(): what the program runs first.
void migrateEarlierNames();
