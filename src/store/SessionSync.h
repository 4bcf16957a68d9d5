#pragma once

#include "model/SavedSession.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

class SessionStore;

// Keeps the sessions folder in step with the signed-in account on the service: uploads a
// saved session, deletes on the service what the user deleted here, claims the sessions
// saved before any account signed in, uploads every session of an account once, and moves
// to the Trash what was deleted on the web. It decides from the store's lists and the
// service's replies; the files themselves, and the record of what was uploaded from this
// machine, change only through the store. It keeps nothing in memory: the lists, that record
// and the preference keys are read afresh each time. Main thread only.
class SessionSync : public QObject {
    Q_OBJECT
public:
    // The service's listing of the account's session ids ("api/sessions?fields=id").
    struct IDs {
        QSet<QUuid> ids;

        // Nothing unless the body is an object whose "ids" is a list of session ids; one
        // entry that is not an id spoils the whole listing, so that nothing is acted on
        // a misreading. Ids compare whatever the case of their text.
        static std::optional<IDs> fromJson(const QByteArray& body);
        bool contains(const QUuid& id) const { return ids.contains(id); }
    };

    explicit SessionSync(SessionStore& store, QObject* parent = nullptr);

    // Uploads the session; on success records it as uploaded (SessionStore::markUploaded).
    // Failures are logged.
    QCoro::Task<void> upload(SavedSession session);
    // Deletes the session on the service; every failure is ignored.
    QCoro::Task<void> deleteRemote(QUuid id);

    // When sessions without an account exist and the service lists one of them, they all
    // become the signed-in account's. Never throws; failures change nothing.
    QCoro::Task<void> claimEarlierSessions();
    // Once per account: uploads every session of the account; the account counts as synced
    // only when every upload succeeded. Afterwards it uploads only the account's sessions
    // that were never uploaded.
    QCoro::Task<void> syncAll();
    // Moves to the Trash every session uploaded from this machine that the service no
    // longer lists.
    QCoro::Task<void> pruneDeleted();

    // The preference key of an account's one-time sync.
    static QString syncedKey(const QString& email);

private:
    // The account's id listing, once the folder's first read is in; nothing when it cannot
    // be had or read, or when another account signed in meanwhile.
    QCoro::Task<std::optional<IDs>> fetchIds(QString email);

    SessionStore& m_store;
};
