#include "store/SessionSync.h"

#include "model/Error.h"
#include "model/ValueText.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "service/Account.h"
#include "store/SessionStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>
#include <algorithm>

// ---- The id listing ----

std::optional<SessionSync::IDs> SessionSync::IDs::fromJson(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QLatin1String("ids"));
    if (!list.isArray())
        return std::nullopt;
    IDs listing;
    for (const QJsonValue& element : list.toArray()) {
        if (!element.isString())
            return std::nullopt;
        const auto id = uuidFromText(element.toString());
        if (!id)
            return std::nullopt;
        listing.ids.insert(*id);
    }
    return listing;
}

SessionSync::SessionSync(SessionStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store) {}

// ---- Uploads and deletions ----

QCoro::Task<void> SessionSync::upload(SavedSession session) {
    QPointer<SessionSync> self(this);
    const quint64 folder = m_store.folderGeneration();
    try {
        co_await Account::shared().uploadSession(session);
    } catch (...) {
        klog("session upload failed: %s", qUtf8Printable(describe(std::current_exception())));
        co_return;
    }
    if (self && m_store.folderGeneration() == folder)
        m_store.markUploaded(session);
}

QCoro::Task<void> SessionSync::deleteRemote(QUuid id) {
    try {
        const QString path = QStringLiteral("api/sessions/") + uuidLower(id);
        ServiceRequest request = co_await Account::shared().authorizedRequest(path, "DELETE");
        co_await Account::shared().send(std::move(request));
    } catch (...) {
        // The web keeps the session; nothing to tell the user about.
    }
}

// ---- Account sync ----

QString SessionSync::syncedKey(const QString& email) {
    return QStringLiteral("sessions.syncedV2.") + email.toLower();
}

QCoro::Task<std::optional<SessionSync::IDs>> SessionSync::fetchIds(QString email) {
    QPointer<SessionSync> self(this);
    std::optional<IDs> listing;
    try {
        const QString path = QStringLiteral("api/sessions?fields=id");
        ServiceRequest request = co_await Account::shared().authorizedRequest(path, "GET");
        const QByteArray body = co_await Account::shared().send(std::move(request));
        listing = IDs::fromJson(body);
    } catch (...) {
        co_return std::nullopt;
    }
    // The listing speaks for the account that asked; another one may be signed in now.
    if (!self || !listing || SessionStore::accountEmail() != email)
        co_return std::nullopt;
    co_await m_store.whenLoaded();
    if (!self)
        co_return std::nullopt;
    co_return listing;
}

QCoro::Task<void> SessionSync::claimEarlierSessions() {
    QPointer<SessionSync> self(this);
    const QString email = SessionStore::accountEmail();
    if (email.isEmpty())
        co_return;
    co_await m_store.whenLoaded();
    if (!self)
        co_return;
    const QList<SessionSummary>& all = m_store.all();
    if (std::none_of(all.cbegin(), all.cend(),
                     [](const SessionSummary& session) { return !session.account; }))
        co_return;

    const std::optional<IDs> listing = co_await fetchIds(email);
    if (!self || !listing)
        co_return;

    QList<SessionSummary> unclaimed;
    for (const SessionSummary& session : m_store.all())
        if (!session.account)
            unclaimed.append(session);
    const bool anyListed =
        std::any_of(unclaimed.cbegin(), unclaimed.cend(),
                    [&](const SessionSummary& session) { return listing->contains(session.id); });
    if (!anyListed)
        co_return;

    const qsizetype claimed = co_await m_store.claim(unclaimed, email);
    if (!self)
        co_return;
    klog("claimed %lld earlier sessions for this account", static_cast<long long>(claimed));
}

QCoro::Task<void> SessionSync::syncAll() {
    QPointer<SessionSync> self(this);
    const quint64 folder = m_store.folderGeneration();
    // Whether this sync still speaks for the store's folder.
    const auto current = [self, folder] { return self && self->m_store.folderGeneration() == folder; };
    const QString email = SessionStore::accountEmail();
    if (email.isEmpty())
        co_return;
    const QString key = syncedKey(email);
    // Once the account is synced, only its sessions that never reached it go up: one that
    // was saved while its owner was signed out, say, which no save uploads again.
    const bool everything = !Defaults::boolean(key);
    co_await m_store.whenLoaded();
    if (!current())
        co_return;
    QSet<QString> uploadedBefore;
    if (!everything) {
        uploadedBefore = co_await m_store.uploadedIds();
        if (!current())
            co_return;
    }

    // Only this account's sessions, whatever account the list was last loaded for.
    QList<QUuid> mine;
    for (const SessionSummary& session : m_store.sessions())
        if (session.belongsTo(email) && !uploadedBefore.contains(uuidLower(session.id)))
            mine.append(session.id);
    if (!everything && mine.isEmpty())
        co_return;

    int uploaded = 0;
    int failed = 0;
    for (const QUuid& id : std::as_const(mine)) {
        // One at a time: only the session on its way up is in memory.
        const std::optional<SavedSession> session = co_await m_store.read(id);
        if (!current())
            co_return;
        // Deleted meanwhile: it has nothing left to upload.
        if (!session)
            continue;
        try {
            co_await Account::shared().uploadSession(*session);
            if (!current())
                co_return;
            m_store.markUploaded(*session);
            ++uploaded;
        } catch (...) {
            ++failed;
        }
        if (!current())
            co_return;
    }
    if (failed == 0)
        Defaults::setValue(key, true);
    klog("synced %d sessions (%d failed)", uploaded, failed);
}

QCoro::Task<void> SessionSync::pruneDeleted() {
    QPointer<SessionSync> self(this);
    const quint64 folder = m_store.folderGeneration();
    const auto current = [self, folder] { return self && self->m_store.folderGeneration() == folder; };
    const QString email = SessionStore::accountEmail();
    if (email.isEmpty())
        co_return;
    // Taken before the listing is asked for: an upload recorded while the request is in
    // flight cannot be in the listing, so it must not count as deleted on the web.
    const QSet<QString> uploaded = co_await m_store.uploadedIds();
    if (!current())
        co_return;

    const std::optional<IDs> listing = co_await fetchIds(email);
    if (!current() || !listing)
        co_return;

    QList<SessionSummary> gone;
    for (const SessionSummary& session : m_store.sessions()) {
        if (!session.belongsTo(email))
            continue;
        if (uploaded.contains(uuidLower(session.id)) && !listing->contains(session.id))
            gone.append(session);
    }
    if (gone.isEmpty())
        co_return;
    // Counted whether the Trash took each file or not.
    co_await m_store.trash(gone);
    if (!current())
        co_return;
    klog("removed %lld sessions deleted on the web", static_cast<long long>(gone.size()));
}
