#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// The fake service's library: every account's resumes and roles, as the service stores them
// (ids in lower case, roles with "resume_id" and "archived"). An account seen for the first
// time finds a small starter library, unless the library was made empty.
class CannedLibrary {
public:
    explicit CannedLibrary(bool starterLibrary = true);

    QList<QJsonObject>& resumes(const QString& email);
    QList<QJsonObject>& roles(const QString& email);
    // The role with that id (lower case), or an empty object.
    QJsonObject role(const QString& email, const QString& id);
    // The id (lower case) the open starter role of every account seen from now on takes, the
    // same for all, so that one mock-interview link fits any account; a new id each when empty.
    void setStarterRoleId(const QString& id) { m_starterRoleId = id; }

private:
    struct Shelf {
        QList<QJsonObject> resumes;
        QList<QJsonObject> roles;
    };
    Shelf& shelf(const QString& email);

    bool m_starterLibrary;
    QString m_starterRoleId;
    QHash<QString, Shelf> m_shelves;
};
