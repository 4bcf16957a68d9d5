#include "store/SessionStore.h"

#include "model/Error.h"
#include "model/ValueText.h"
#include "platform/BackgroundPriority.h"
#include "platform/Detach.h"
#include "platform/Log.h"
#include "service/Account.h"
#include "store/FeedbackService.h"
#include "store/SessionFiles.h"
#include "store/SessionSync.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>
#include <algorithm>
#include <limits>
#include <thread>
#include <unistd.h>
#include <vector>

// ---- The store ----

SessionStore& SessionStore::shared() {
    // Lives until the process ends, like the tasks that refer to it.
    static SessionStore* store = new SessionStore;
    return *store;
}

struct SessionStore::Scan {
    quint64 generation = 0;
    bool first = false;
    // SessionStore::m_changes when it began.
    quint64 changesAtStart = 0;
    SessionFolder folder;
    Listing listing;
    std::thread thread;
};

SessionStore::SessionStore()
    : m_files(SessionFiles::folder())
    , m_sync(new SessionSync(*this, this)) {
    loadInBackground();
    // Another account's sessions must not stay listed until a window thinks of reloading.
    connect(&Account::shared(), &Account::emailChanged, this, [this] {
        if (accountEmail() == m_listedFor)
            return;
        // The first read lists for whoever is signed in when it ends.
        if (!isLoading())
            listForAccount();
        reload();
    });
    // The store outlives the event loop; a read still running at quit must end before the
    // process tears down what it uses. The first one is taken in: a last save at quit needs
    // to know the session's file.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            const bool wasLoading = isLoading();
            const bool wasReloading = isReloading();
            finishLoading();
            stopScan();
            tellScanState(wasLoading, wasReloading);
        });
}

SessionStore::~SessionStore() {
    stopScan();
}

bool SessionStore::isLoading() const {
    return m_scan && m_scan->first;
}

void SessionStore::loadInBackground() {
    const bool wasLoading = isLoading();
    const bool wasReloading = isReloading();
    stopScan();
    m_files.forget();
    m_resetNextListing = true;
    startScan(true);
    tellScanState(wasLoading, wasReloading);
}

void SessionStore::startScan(bool first) {
    auto scan = std::make_unique<Scan>();
    scan->generation = ++m_scans;
    scan->first = first;
    scan->changesAtStart = m_changes;
    scan->folder = m_files;
    Scan* running = scan.get();
    QPointer<SessionStore> self(this);
    scan->thread = std::thread([this, self, running] {
        // A later read runs beside the window, which has the list already: it only waits for
        // processor time nothing else wants. The first one is what the window waits for.
        if (!running->first)
            runAtBackgroundPriority();
        running->listing = listingOf(running->folder.read());
        const quint64 generation = running->generation;
        QMetaObject::invokeMethod(
            this,
            [self, generation] {
                if (self)
                    self->scanEnded(generation);
            },
            Qt::QueuedConnection);
    });
    m_scan = std::move(scan);
}

void SessionStore::scanEnded(quint64 generation) {
    // A wait on the main thread may have taken or dropped it already.
    if (!m_scan || m_scan->generation != generation)
        return;
    const bool wasLoading = isLoading();
    takeScan();
    tellScanState(wasLoading, true);
}

void SessionStore::takeScan() {
    const std::unique_ptr<Scan> scan = std::move(m_scan);
    scan->thread.join();
    // What it knows of each file holds even when its listing is dropped.
    m_files = std::move(scan->folder);
    if (scan->changesAtStart == m_changes)
        apply(std::move(scan->listing));
    else
        m_scanAgain = true;
    // A handler of the changes above may have asked for a read already.
    if (std::exchange(m_scanAgain, false) && !m_scan)
        startScan(false);
}

void SessionStore::stopScan() {
    if (!m_scan)
        return;
    m_scan->thread.join();
    m_scan.reset();
    m_scanAgain = false;
}

void SessionStore::tellScanState(bool wasLoading, bool wasReloading) {
    if (isLoading() != wasLoading)
        Q_EMIT loadingChanged();
    if (isReloading() != wasReloading)
        Q_EMIT reloadingChanged();
}

void SessionStore::finishLoading() {
    if (!isLoading())
        return;
    takeScan();
    tellScanState(true, true);
}

void SessionStore::setFolder(const QString& folder) {
    const bool wasLoading = isLoading();
    const bool wasReloading = isReloading();
    stopScan();
    m_files = SessionFolder(folder);
    m_resetNextListing = true;
    m_trashed.clear();
    m_lastSavedID = QUuid();
    Q_EMIT lastSavedIDChanged();
    if (!m_analysing.isEmpty()) {
        m_analysing.clear();
        Q_EMIT analysingChanged();
    }
    if (!m_feedbackErrors.isEmpty()) {
        m_feedbackErrors.clear();
        Q_EMIT feedbackErrorsChanged();
    }
    apply(listingOf(m_files.read()));
    tellScanState(wasLoading, wasReloading);
}

QString SessionStore::accountEmail() {
    return Account::shared().email().toLower();
}

void SessionStore::reload() {
    if (m_scan) {
        // The folder may have changed after the running read listed it.
        m_scanAgain = true;
        return;
    }
    startScan(false);
    tellScanState(false, false);
}

SessionStore::Listing SessionStore::listingOf(QList<SessionFolder::Entry> entries) {
    Listing listing;
    listing.fileFor.reserve(entries.size());
    // Sorted by start as numbers, then copied once: thousands of summaries sort in a blink.
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const SessionFolder::Entry& entry = entries.at(i);
        // A later file with the same id wins: that is the one a save or delete acts on.
        listing.fileFor.insert(entry.summary.id, entry.path);
        const QDateTime& start = entry.summary.startedAt;
        order.emplace_back(start.isValid() ? start.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                           i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    listing.all.reserve(entries.size());
    for (const auto& [start, i] : order)
        listing.all.append(entries.at(i).summary);
    listing.entries = std::move(entries);
    return listing;
}

void SessionStore::apply(Listing listing) {
    m_entries = std::move(listing.entries);
    m_fileFor = std::move(listing.fileFor);
    const bool allChanged = listing.all != m_all;
    m_all = std::move(listing.all);
    listForAccount();
    if (allChanged)
        Q_EMIT this->allChanged();
}

void SessionStore::listForAccount() {
    QList<SessionSummary> mine;
    const QString email = accountEmail();
    if (!email.isEmpty()) {
        for (const SessionSummary& session : std::as_const(m_all))
            if (session.belongsTo(email))
                mine.append(session);
    }
    const bool reset = std::exchange(m_resetNextListing, false) || email != m_listedFor;
    m_listedFor = email;
    listSessions(std::move(mine), reset);
}

void SessionStore::takeIn(const QList<FileChange>& changes) {
    if (!changes.isEmpty()) {
        QList<SessionFolder::Entry> entries = m_entries;
        for (const FileChange& change : changes) {
            // The entries stand in the order of their paths (one folder, names in order).
            const auto at = std::lower_bound(
                entries.begin(), entries.end(), change.path,
                [](const SessionFolder::Entry& entry, const QString& path) { return entry.path < path; });
            const bool listed = at != entries.end() && at->path == change.path;
            std::optional<SessionSummary> summary =
                change.bytes ? SessionFiles::summaryOf(*change.bytes) : std::nullopt;
            if (summary && listed)
                at->summary = std::move(*summary);
            else if (summary)
                entries.insert(at, SessionFolder::Entry{change.path, std::move(*summary)});
            else if (listed)
                entries.erase(at);
        }
        ++m_changes;
        apply(listingOf(std::move(entries)));
    }
    // Other programs may have changed the folder too.
    reload();
}

namespace {

// A session's place in a list for telling changes apart: its id and how many sessions with
// the same id come before it (two files may hold one id).
using ListKey = std::pair<QUuid, int>;

QList<ListKey> listKeys(const QList<SessionSummary>& sessions) {
    QList<ListKey> keys;
    keys.reserve(sessions.size());
    QHash<QUuid, int> seen;
    for (const SessionSummary& session : sessions)
        keys.append({session.id, seen[session.id]++});
    return keys;
}

} // namespace

void SessionStore::listSessions(QList<SessionSummary> sessions, bool reset) {
    const QList<ListKey> newKeys = listKeys(sessions);
    QList<ListKey> keys = listKeys(m_sessions);
    const QSet<ListKey> newKeySet(newKeys.cbegin(), newKeys.cend());

    // The sessions kept must keep their order; otherwise (a start time rewritten) the list
    // is replaced whole.
    if (!reset) {
        QList<ListKey> kept;
        for (const ListKey& key : std::as_const(keys))
            if (newKeySet.contains(key))
                kept.append(key);
        const QSet<ListKey> keySet(keys.cbegin(), keys.cend());
        QList<ListKey> keptInNewOrder;
        for (const ListKey& key : newKeys)
            if (keySet.contains(key))
                keptInNewOrder.append(key);
        reset = kept != keptInNewOrder;
    }
    if (reset) {
        if (m_sessions.isEmpty() && sessions.isEmpty())
            return;
        Q_EMIT sessionsAboutToBeReset();
        m_sessions = std::move(sessions);
        Q_EMIT sessionsReset();
        Q_EMIT sessionsChanged();
        return;
    }

    bool changed = false;
    for (qsizetype row = keys.size() - 1; row >= 0; --row) {
        if (newKeySet.contains(keys.at(row)))
            continue;
        Q_EMIT sessionAboutToBeRemoved(int(row));
        m_sessions.removeAt(row);
        keys.removeAt(row);
        Q_EMIT sessionRemoved(int(row));
        changed = true;
    }
    // What is left stands in the new order, so every gap is a new session.
    for (qsizetype row = 0; row < newKeys.size(); ++row) {
        if (row < keys.size() && keys.at(row) == newKeys.at(row))
            continue;
        Q_EMIT sessionAboutToBeInserted(int(row));
        m_sessions.insert(row, sessions.at(row));
        keys.insert(row, newKeys.at(row));
        Q_EMIT sessionInserted(int(row));
        changed = true;
    }
    for (qsizetype row = 0; row < sessions.size(); ++row) {
        if (m_sessions.at(row) == sessions.at(row))
            continue;
        m_sessions[row] = sessions.at(row);
        Q_EMIT sessionChanged(int(row));
        changed = true;
    }
    if (changed)
        Q_EMIT sessionsChanged();
}

QUrl SessionStore::fileURL(const SessionSummary& session) {
    return QUrl::fromLocalFile(filePath(session.id, session.startedAt));
}

QString SessionStore::filePath(const QUuid& id, const QDateTime& startedAt) {
    finishLoading();
    const auto it = m_fileFor.constFind(id);
    if (it != m_fileFor.constEnd())
        return *it;
    return QDir(m_files.path()).filePath(SessionFiles::newFileName(id, startedAt));
}

QCoro::Task<std::optional<SavedSession>> SessionStore::read(QUuid id) {
    finishLoading();
    const auto it = m_fileFor.constFind(id);
    if (it == m_fileFor.constEnd())
        co_return std::nullopt;
    // A long session takes milliseconds to decode, and a sync reads hundreds in a row.
    auto promise = std::make_shared<QPromise<std::optional<SavedSession>>>();
    QFuture<std::optional<SavedSession>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path = *it] {
        promise->addResult(SessionFiles::read(path));
        promise->finish();
    });
    std::optional<SavedSession> session = co_await future;
    // The file may have been rewritten with another session meanwhile.
    if (session && session->id != id)
        co_return std::nullopt;
    co_return session;
}

SessionStore::SaveResult SessionStore::save(const SavedSession& session) {
    finishLoading();
    SaveResult result;
    if (session.turns.isEmpty() && session.answers.isEmpty()) {
        result.status = SaveResult::Status::nothingToSave;
        return result;
    }
    SavedSession copy = session;
    const QString email = accountEmail();
    if (!copy.account && !email.isEmpty())
        copy.account = email;

    const QString path = filePath(copy.id, copy.startedAt);
    QByteArray written;
    try {
        SessionFiles::makeFolder(m_files.path());
        written = SessionFiles::write(copy, path);
    } catch (const std::exception& e) {
        result.status = SaveResult::Status::failed;
        result.error = describe(e);
        klog("couldn't save session: %s", qUtf8Printable(result.error));
        return result;
    }

    takeIn({FileChange{path, written}});
    m_lastSavedID = copy.id;
    Q_EMIT lastSavedIDChanged();
    // A session goes to its owner's account only, never to whoever signed in after it
    // started.
    const QString signedIn = accountEmail();
    if (!signedIn.isEmpty() && copy.account == signedIn)
        detach(this, m_sync->upload(copy));
    result.status = SaveResult::Status::saved;
    result.path = path;
    return result;
}

namespace {

// Whether a file moved to the Trash landed in a trash folder: the user's own under the data
// folder, or a volume's ".Trash/<uid>" or ".Trash-<uid>".
bool isInATrash(const QString& placed) {
    const QFileInfo files(QFileInfo(placed).absolutePath());
    if (files.fileName() != QLatin1String("files"))
        return false;
    const QFileInfo trash(files.absolutePath());
    const QString uid = QString::number(::getuid());
    const QString home =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    return trash.canonicalFilePath() == QFileInfo(home).canonicalFilePath() ||
           trash.fileName() == QStringLiteral(".Trash-") + uid ||
           (trash.fileName() == uid && QFileInfo(trash.absolutePath()).fileName() == QLatin1String(".Trash"));
}

} // namespace

std::optional<QString> SessionStore::trashFile(const QString& path) {
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.moveToTrash())
        return QStringLiteral("Couldn't move %1 to the Trash: %2").arg(name, file.errorString());
    const QString placed = file.fileName();
    if (isInATrash(placed))
        return std::nullopt;
    // When no trash folder can be made, Qt 6.4 puts the file under "files" in the current
    // folder, where nobody would look for it. It goes back where it was.
    const QFileInfo files(QFileInfo(placed).absolutePath());
    const QDir top(files.absolutePath());
    const bool restored = QFile::rename(placed, path);
    QFile::remove(
        top.filePath(QStringLiteral("info/") + QFileInfo(placed).fileName() + QStringLiteral(".trashinfo")));
    top.rmdir(QStringLiteral("info"));
    top.rmdir(QStringLiteral("files"));
    if (!restored)
        klog("couldn't put back a session the Trash did not take: %s", qUtf8Printable(placed));
    return QStringLiteral("Couldn't move %1 to the Trash: there is no Trash folder.").arg(name);
}

std::optional<QString> SessionStore::deleteSession(const SessionSummary& session) {
    finishLoading();
    const QString path = filePath(session.id, session.startedAt);
    const std::optional<QString> refusal = trashFile(path);
    if (refusal) {
        // The session stays, so it must stay on the service too.
        klog("couldn't delete session: %s", qUtf8Printable(*refusal));
        reload();
        return refusal;
    }
    m_trashed.insert(session.id);
    takeIn({FileChange{path, std::nullopt}});
    if (!accountEmail().isEmpty())
        detach(this, m_sync->deleteRemote(session.id));
    return std::nullopt;
}

// ---- Debrief ----

void SessionStore::setAnalysing(const QUuid& id, bool running) {
    const bool changed = running ? !m_analysing.contains(id) : m_analysing.contains(id);
    if (!changed)
        return;
    if (running)
        m_analysing.insert(id);
    else
        m_analysing.remove(id);
    Q_EMIT analysingChanged();
}

void SessionStore::setFeedbackError(const QUuid& id, const std::optional<QString>& text) {
    if (!text) {
        if (m_feedbackErrors.remove(id) > 0)
            Q_EMIT feedbackErrorsChanged();
        return;
    }
    const auto it = m_feedbackErrors.constFind(id);
    if (it != m_feedbackErrors.constEnd() && *it == *text)
        return;
    m_feedbackErrors.insert(id, *text);
    Q_EMIT feedbackErrorsChanged();
}

void SessionStore::analyse(const SavedSession& session) {
    if (!session.needsDebrief())
        return;
    if (m_analysing.contains(session.id))
        return;
    setAnalysing(session.id, true);
    setFeedbackError(session.id, std::nullopt);
    detach(this, debrief(session));
}

QCoro::Task<void> SessionStore::debrief(SavedSession session) {
    QPointer<SessionStore> self(this);
    const QUuid id = session.id;
    std::optional<SessionFeedback> feedback;
    std::optional<QString> failure;
    try {
        feedback = co_await FeedbackService::requestFeedback(session);
    } catch (...) {
        failure = describe(std::current_exception());
    }
    if (!self)
        co_return;

    if (failure) {
        setFeedbackError(id, failure);
        klog("feedback failed: %s", qUtf8Printable(*failure));
    } else if (m_trashed.contains(id) && !m_fileFor.contains(id)) {
        // Deleted while the service worked on it: writing it back would undo the delete.
        klog("feedback arrived for a deleted session; not kept");
    } else {
        session.feedback = std::move(feedback);
        const SaveResult saved = save(session);
        if (saved.status == SaveResult::Status::failed)
            setFeedbackError(id, saved.error);
    }
    setAnalysing(id, false);
}

// ---- Account sync ----

QCoro::Task<void> SessionStore::claimEarlierSessions() {
    return m_sync->claimEarlierSessions();
}

void SessionStore::syncAllOnce() {
    detach(this, m_sync->syncAll());
}

void SessionStore::pruneDeletedOnWeb() {
    detach(this, m_sync->pruneDeleted());
}

QCoro::Task<void> SessionStore::whenLoaded() {
    finishLoading();
    co_return;
}

QCoro::Task<qsizetype> SessionStore::claim(QList<SessionSummary> sessions, QString email) {
    QPointer<SessionStore> self(this);
    QList<FileChange> claimed;
    for (const SessionSummary& summary : std::as_const(sessions)) {
        std::optional<SavedSession> session = co_await read(summary.id);
        if (!self)
            co_return 0;
        // Only as the folder holds it now: a session deleted or rewritten meanwhile is not
        // brought back or overwritten with an older copy.
        const bool unchanged = std::any_of(m_all.cbegin(), m_all.cend(), [&](const SessionSummary& now) {
            return now.id == summary.id && now.content == summary.content;
        });
        if (!session || !unchanged || session->account)
            continue;
        session->account = email;
        const QString path = filePath(session->id, session->startedAt);
        try {
            claimed.append(FileChange{path, SessionFiles::write(*session, path)});
            // A read of the folder that began before this write must not be taken in.
            ++m_changes;
        } catch (...) {
            // It stays unclaimed on disk; the next claim tries again.
        }
    }
    takeIn(claimed);
    co_return claimed.size();
}

QCoro::Task<void> SessionStore::trash(QList<SessionSummary> sessions) {
    QList<FileChange> trashed;
    for (const SessionSummary& session : std::as_const(sessions)) {
        const QString path = filePath(session.id, session.startedAt);
        if (!trashFile(path)) {
            m_trashed.insert(session.id);
            trashed.append(FileChange{path, std::nullopt});
        }
    }
    takeIn(trashed);
    co_return;
}
