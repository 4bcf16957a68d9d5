#include "store/SessionStore.h"

#include "model/Error.h"
#include "model/ValueText.h"
#include "platform/BackgroundPriority.h"
#include "platform/Detach.h"
#include "platform/LetGo.h"
#include "platform/Log.h"
#include "platform/SerialWorker.h"
#include "service/Account.h"
#include "store/FeedbackService.h"
#include "store/SessionFiles.h"
#include "store/SessionSync.h"
#include "store/UploadedSessions.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <limits>
#include <stop_token>
#include <thread>
#include <vector>

// ---- The store ----

SessionStore& SessionStore::shared() {
    // Lives until the process ends, like the tasks that refer to it.
    static SessionStore* store = new SessionStore;
    return *store;
}

// One read of the folder, shared by the main thread and the thread that reads. That thread
// fills `folder` and `listing` and then hands the read over; from then on only the main
// thread touches them.
struct SessionStore::Scan {
    quint64 generation = 0;
    bool first = false;
    // SessionStore::m_changes and m_listings when it began.
    quint64 changesAtStart = 0;
    quint64 listingAtStart = 0;
    SessionFolder folder;
    // A later read: what the store listed when it began, until the read has told what
    // changed since in `changes`.
    QList<SessionFolder::Entry> entriesAtStart;
    QList<FileChange> changes;
    Listing listing;
    std::stop_source stop;
};

SessionStore::SessionStore()
    : m_files(SessionFiles::folder())
    , m_writer(std::make_unique<SerialWorker>())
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
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SessionStore::quitting);
}

SessionStore::~SessionStore() {
    stopScan();
}

void SessionStore::quitting() {
    // A read of the folder runs at the lowest priority: waiting for it to notice its stop
    // could hold the end of the program for as long as other work keeps the processor. Its
    // thread reads only what it owns and ends by itself.
    const bool wasLoading = isLoading();
    const bool wasReloading = isReloading();
    stopScan();
    tellScanState(wasLoading, wasReloading);
    // A session written at the end (the deferred quit waited for its save, or a debrief
    // came in) must be on disk before the process goes.
    m_writer->waitForDone();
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
    // Whoever waits for a first read that was stopped waits for this one.
    if (m_loaded.isDone())
        m_loaded = SharedResult<bool>();
    startScan(true);
    tellScanState(wasLoading, wasReloading);
}

QCoro::Task<void> SessionStore::whenLoaded() {
    if (m_loaded.isDone())
        co_return;
    const SharedResult<bool> loaded = m_loaded;
    co_await loaded;
}

void SessionStore::startScan(bool first) {
    auto scan = std::make_shared<Scan>();
    scan->generation = ++m_scans;
    scan->first = first;
    scan->changesAtStart = m_changes;
    scan->listingAtStart = m_listings;
    scan->folder = m_files;
    if (!first)
        scan->entriesAtStart = m_entries;
    QPointer<SessionStore> self(this);
    // Never joined: the main thread takes the result when it is handed over, and a read
    // that is stopped ends by itself.
    std::thread([this, self, scan, hooks = m_readHooks] {
        // A later read runs beside the window, which has the list already: it only waits for
        // processor time nothing else wants. The first one is what the window waits for.
        if (!scan->first)
            runAtBackgroundPriority();
        if (hooks.before)
            hooks.before();
        const std::stop_token stop = scan->stop.get_token();
        QList<SessionFolder::Entry> entries = scan->folder.read(stop);
        if (stop.stop_requested())
            return;
        if (!scan->first) {
            scan->changes = differences(scan->entriesAtStart, entries);
            // Left shared, the store's own listing would be copied whole at its next change.
            scan->entriesAtStart = {};
        }
        scan->listing = listingOf(std::move(entries));
        const quint64 generation = scan->generation;
        QMetaObject::invokeMethod(
            this,
            [self, generation] {
                if (self)
                    self->scanEnded(generation);
            },
            Qt::QueuedConnection);
        if (hooks.after)
            hooks.after();
    }).detach();
    m_scan = std::move(scan);
}

void SessionStore::scanEnded(quint64 generation) {
    // A read that was stopped since is not this store's any more.
    if (!m_scan || m_scan->generation != generation)
        return;
    const bool wasLoading = isLoading();
    const std::shared_ptr<Scan> scan = std::move(m_scan);
    // What it knows of each file holds even when its listing is dropped.
    letGoElsewhere(std::exchange(m_files, std::move(scan->folder)));
    bool loaded = false;
    if (scan->changesAtStart == m_changes) {
        // Saves still being written are listed as they will be.
        QList<FileChange> writing;
        for (auto it = m_writing.cbegin(); it != m_writing.cend(); ++it)
            writing.append(FileChange{it.key(), it->summary});
        bool listed = false;
        const bool sameAccount = !m_resetNextListing && accountEmail() == m_listedFor;
        if (!scan->first && scan->listingAtStart == m_listings && sameAccount) {
            // The read began from the listing as it stands: the file or two it found
            // changed (the one just saved, one another program wrote) move into place, as at
            // a save, instead of thousands of sessions being listed again.
            QList<FileChange> changes;
            for (const FileChange& change : std::as_const(scan->changes))
                if (!m_writing.contains(change.path))
                    changes.append(change);
            changes.append(writing);
            changes.removeIf(
                [this](const FileChange& change) { return listedAt(change.path) == change.summary; });
            listed = changes.isEmpty() || (changes.size() == 1 && listInPlace(changes.first()));
        }
        if (listed) {
            letGoElsewhere(std::move(scan->listing));
        } else {
            Listing listing = std::move(scan->listing);
            if (!writing.isEmpty())
                listing = listingOf(changed(std::move(listing.entries), writing));
            apply(std::move(listing));
        }
        loaded = scan->first;
    } else if (scan->first) {
        // The first read must be taken in whole.
        startScan(true);
    } else {
        m_scanAgain = true;
    }
    // A handler of the changes above may have asked for a read already.
    if (std::exchange(m_scanAgain, false) && !m_scan)
        startScan(false);
    tellScanState(wasLoading, true);
    // Last: whoever waited for the first read goes on from a store in order.
    if (loaded && !m_loaded.isDone())
        m_loaded.complete(true);
}

void SessionStore::stopScan() {
    if (!m_scan)
        return;
    m_scan->stop.request_stop();
    m_scan.reset();
    m_scanAgain = false;
}

void SessionStore::tellScanState(bool wasLoading, bool wasReloading) {
    if (isLoading() != wasLoading)
        Q_EMIT loadingChanged();
    if (isReloading() != wasReloading)
        Q_EMIT reloadingChanged();
}

void SessionStore::setFolder(const QString& folder) {
    const bool wasLoading = isLoading();
    const bool wasReloading = isReloading();
    stopScan();
    m_files = SessionFolder(folder);
    ++m_folderGeneration;
    m_writing.clear();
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
    if (!m_loaded.isDone())
        m_loaded.complete(true);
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

namespace {

// A session's start as all() orders it: one with no valid start comes last.
qint64 orderOf(const QDateTime& startedAt) {
    return startedAt.isValid() ? startedAt.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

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
        order.emplace_back(orderOf(entry.summary.startedAt), i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    listing.all.reserve(entries.size());
    listing.allPaths.reserve(entries.size());
    for (const auto& [start, i] : order) {
        listing.all.append(entries.at(i).summary);
        listing.allPaths.append(entries.at(i).path);
    }
    listing.entries = std::move(entries);
    return listing;
}

void SessionStore::apply(Listing listing) {
    const bool allChanged = listing.all != m_all;
    letGoElsewhere(Listing{std::exchange(m_entries, std::move(listing.entries)),
                           std::exchange(m_all, std::move(listing.all)),
                           std::exchange(m_allPaths, std::move(listing.allPaths)),
                           std::exchange(m_fileFor, std::move(listing.fileFor))});
    ++m_listings;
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

QList<SessionFolder::Entry> SessionStore::changed(QList<SessionFolder::Entry> entries,
                                                  const QList<FileChange>& changes) {
    for (const FileChange& change : changes) {
        // The entries stand in the order of their paths (one folder, names in order).
        const auto at = std::lower_bound(
            entries.begin(), entries.end(), change.path,
            [](const SessionFolder::Entry& entry, const QString& path) { return entry.path < path; });
        const bool listed = at != entries.end() && at->path == change.path;
        if (change.summary && listed)
            at->summary = *change.summary;
        else if (change.summary)
            entries.insert(at, SessionFolder::Entry{change.path, *change.summary});
        else if (listed)
            entries.erase(at);
    }
    return entries;
}

QList<SessionStore::FileChange> SessionStore::differences(const QList<SessionFolder::Entry>& from,
                                                          const QList<SessionFolder::Entry>& to) {
    QList<FileChange> changes;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < from.size() || j < to.size()) {
        if (j == to.size() || (i < from.size() && from.at(i).path < to.at(j).path)) {
            changes.append(FileChange{from.at(i++).path, std::nullopt});
        } else if (i == from.size() || to.at(j).path < from.at(i).path) {
            changes.append(FileChange{to.at(j).path, to.at(j).summary});
            ++j;
        } else {
            if (!(from.at(i).summary == to.at(j).summary))
                changes.append(FileChange{to.at(j).path, to.at(j).summary});
            ++i;
            ++j;
        }
    }
    return changes;
}

void SessionStore::list(const QList<FileChange>& changes) {
    if (changes.isEmpty())
        return;
    // A save changes one file of thousands: listing them all again held the window.
    if (changes.size() == 1 && listInPlace(changes.first()))
        return;
    apply(listingOf(changed(m_entries, changes)));
}

qsizetype SessionStore::allRowFor(const QDateTime& startedAt, const QString& path) const {
    const qint64 start = orderOf(startedAt);
    qsizetype first = 0;
    qsizetype end = m_all.size();
    while (first < end) {
        const qsizetype middle = first + (end - first) / 2;
        const qint64 there = orderOf(m_all.at(middle).startedAt);
        if (there > start || (there == start && m_allPaths.at(middle) < path))
            first = middle + 1;
        else
            end = middle;
    }
    return first;
}

qsizetype SessionStore::sessionRowFor(qsizetype allRow) const {
    // sessions() is all() with the listed account's sessions alone, in the same order.
    return std::count_if(m_all.cbegin(), m_all.cbegin() + allRow,
                         [this](const SessionSummary& session) { return session.belongsTo(m_listedFor); });
}

bool SessionStore::listInPlace(const FileChange& change) {
    if (m_resetNextListing || accountEmail() != m_listedFor)
        return false;
    const auto at = std::lower_bound(
        m_entries.cbegin(), m_entries.cend(), change.path,
        [](const SessionFolder::Entry& entry, const QString& path) { return entry.path < path; });
    const qsizetype entryRow = at - m_entries.cbegin();
    const bool listed = at != m_entries.cend() && at->path == change.path;
    const std::optional<SessionSummary> old = listed ? std::optional(at->summary) : std::nullopt;
    if (old == change.summary)
        return true;
    // Of two files with one id, the full listing decides which row each one is.
    for (const SessionFolder::Entry& entry : std::as_const(m_entries)) {
        const bool sameId = (old && entry.summary.id == old->id) ||
                            (change.summary && entry.summary.id == change.summary->id);
        if (sameId && entry.path != change.path)
            return false;
    }
    const qsizetype oldAllRow = old ? allRowFor(old->startedAt, change.path) : -1;
    if (old && (oldAllRow == m_all.size() || m_allPaths.at(oldAllRow) != change.path))
        return false;

    // Signed out, sessions() stays empty.
    const bool anyone = !m_listedFor.isEmpty();
    const bool wasMine = anyone && old && old->belongsTo(m_listedFor);
    const bool isMine = anyone && change.summary && change.summary->belongsTo(m_listedFor);
    const qsizetype oldRow = wasMine ? sessionRowFor(oldAllRow) : -1;
    if (change.summary && listed)
        m_entries[entryRow].summary = *change.summary;
    else if (change.summary)
        m_entries.insert(entryRow, SessionFolder::Entry{change.path, *change.summary});
    else
        m_entries.removeAt(entryRow);
    ++m_listings;
    if (old) {
        m_all.removeAt(oldAllRow);
        m_allPaths.removeAt(oldAllRow);
        m_fileFor.remove(old->id);
    }
    qsizetype newRow = -1;
    if (change.summary) {
        const qsizetype allRow = allRowFor(change.summary->startedAt, change.path);
        m_all.insert(allRow, *change.summary);
        m_allPaths.insert(allRow, change.path);
        m_fileFor.insert(change.summary->id, change.path);
        if (isMine)
            newRow = sessionRowFor(allRow);
    }

    // As listSessions tells it.
    if (wasMine && isMine && oldRow == newRow) {
        m_sessions[oldRow] = *change.summary;
        Q_EMIT sessionChanged(int(oldRow));
    } else if (wasMine && isMine) {
        // Its start was rewritten: the sessions kept changed their order.
        Q_EMIT sessionsAboutToBeReset();
        m_sessions.removeAt(oldRow);
        m_sessions.insert(newRow, *change.summary);
        Q_EMIT sessionsReset();
    } else if (wasMine) {
        Q_EMIT sessionAboutToBeRemoved(int(oldRow));
        m_sessions.removeAt(oldRow);
        Q_EMIT sessionRemoved(int(oldRow));
    } else if (isMine) {
        Q_EMIT sessionAboutToBeInserted(int(newRow));
        m_sessions.insert(newRow, *change.summary);
        Q_EMIT sessionInserted(int(newRow));
    }
    if (wasMine || isMine)
        Q_EMIT sessionsChanged();
    Q_EMIT allChanged();
    return true;
}

void SessionStore::takeIn(const QList<FileChange>& changes) {
    if (!changes.isEmpty()) {
        ++m_changes;
        list(changes);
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

QCoro::Task<QUrl> SessionStore::fileURL(SessionSummary session) {
    QPointer<SessionStore> self(this);
    co_await whenLoaded();
    if (!self)
        co_return QUrl();
    co_return QUrl::fromLocalFile(filePath(session.id, session.startedAt));
}

QString SessionStore::filePath(const QUuid& id, const QDateTime& startedAt) const {
    const auto it = m_fileFor.constFind(id);
    if (it != m_fileFor.constEnd())
        return *it;
    return QDir(m_files.path()).filePath(SessionFiles::newFileName(id, startedAt));
}

std::optional<SessionSummary> SessionStore::listedAt(const QString& path) const {
    const auto at = std::lower_bound(
        m_entries.cbegin(), m_entries.cend(), path,
        [](const SessionFolder::Entry& entry, const QString& path) { return entry.path < path; });
    if (at == m_entries.cend() || at->path != path)
        return std::nullopt;
    return at->summary;
}

QCoro::Task<std::optional<SavedSession>> SessionStore::read(QUuid id) {
    QPointer<SessionStore> self(this);
    co_await whenLoaded();
    if (!self)
        co_return std::nullopt;
    const auto it = m_fileFor.constFind(id);
    if (it == m_fileFor.constEnd())
        co_return std::nullopt;
    // A session being written is what its file is about to hold.
    const auto writing = m_writing.constFind(*it);
    if (writing != m_writing.constEnd() && writing->session.id == id)
        co_return SavedSession(writing->session);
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

namespace {

// What the writing thread did with a save.
struct Written {
    // What the file holds now; nothing when it does not decode (it always should).
    std::optional<SessionSummary> summary;
    // Why it was not written.
    std::optional<QString> error;
};

} // namespace

QCoro::Task<SessionStore::SaveResult> SessionStore::save(SavedSession session) {
    QPointer<SessionStore> self(this);
    SaveResult result;
    if (session.turns.isEmpty() && session.answers.isEmpty()) {
        result.status = SaveResult::Status::nothingToSave;
        co_return result;
    }
    const QString email = accountEmail();
    if (!session.account && !email.isEmpty())
        session.account = email;
    // The file a session was read from is known once the folder is read.
    co_await whenLoaded();
    if (!self) {
        result.status = SaveResult::Status::failed;
        result.error = QStringLiteral("The sessions folder is closed.");
        co_return result;
    }

    const QString path = filePath(session.id, session.startedAt);
    try {
        SessionFiles::makeFolder(m_files.path());
    } catch (const std::exception& e) {
        result.status = SaveResult::Status::failed;
        result.error = describe(e);
        klog("couldn't save session: %s", qUtf8Printable(result.error));
        co_return result;
    }

    // Listed at once, as the file will hold it: the window shows and selects a session the
    // moment it is saved.
    const quint64 folder = m_folderGeneration;
    const std::optional<SessionSummary> before = listedAt(path);
    const SessionSummary unwritten = SessionSummary::unwritten(session);
    Writing& writing = m_writing[path];
    writing.session = session;
    writing.summary = unwritten;
    ++writing.count;
    list({FileChange{path, unwritten}});
    const QUuid savedBefore = m_lastSavedID;
    const quint64 save = ++m_saves;
    m_lastSavedID = session.id;
    Q_EMIT lastSavedIDChanged();

    // Named, not made inside the co_await: GCC 12 mishandles such temporaries.
    std::function<Written()> write = [session, path]() -> Written {
        try {
            return Written{SessionFiles::summaryOf(SessionFiles::write(session, path)), std::nullopt};
        } catch (const std::exception& e) {
            return Written{std::nullopt, describe(e)};
        }
    };
    const Written written = co_await m_writer->run<Written>(std::move(write));
    if (!self || folder != m_folderGeneration) {
        // Another folder is listed now; this one's lists are gone.
        result.status = written.error ? SaveResult::Status::failed : SaveResult::Status::saved;
        result.error = written.error.value_or(QString());
        result.path = path;
        co_return result;
    }
    wrote(path);
    const auto stillWriting = m_writing.constFind(path);
    if (written.error) {
        result.status = SaveResult::Status::failed;
        result.error = *written.error;
        klog("couldn't save session: %s", qUtf8Printable(result.error));
        // The file is as it was: so are the lists, unless a later save of it is under way.
        if (stillWriting == m_writing.constEnd())
            list({FileChange{path, before}});
        if (m_saves == save && m_lastSavedID == session.id) {
            m_lastSavedID = savedBefore;
            Q_EMIT lastSavedIDChanged();
        }
        reload();
        co_return result;
    }
    // A later save of the same file stays listed as it will be.
    takeIn(
        {FileChange{path, stillWriting != m_writing.constEnd() ? stillWriting->summary : written.summary}});
    // A session goes to its owner's account only, never to whoever signed in after it
    // started.
    const QString signedIn = accountEmail();
    if (!signedIn.isEmpty() && session.account == signedIn)
        detach(this, m_sync->upload(session));
    result.status = SaveResult::Status::saved;
    result.path = path;
    co_return result;
}

void SessionStore::wrote(const QString& path) {
    const auto it = m_writing.find(path);
    if (it != m_writing.end() && --it->count <= 0)
        m_writing.erase(it);
}

QCoro::Task<std::optional<QString>> SessionStore::deleteSession(SessionSummary session) {
    QPointer<SessionStore> self(this);
    co_await whenLoaded();
    if (!self)
        co_return std::nullopt;
    const QString path = filePath(session.id, session.startedAt);
    const quint64 folder = m_folderGeneration;
    // After the writes asked before: a session saved a moment ago goes to the Trash whole.
    std::function<std::optional<QString>()> move = [path] { return SessionFiles::moveToTrash(path); };
    const std::optional<QString> refusal = co_await m_writer->run<std::optional<QString>>(std::move(move));
    if (!self || folder != m_folderGeneration)
        co_return refusal;
    if (refusal) {
        // The session stays, so it must stay on the service too.
        klog("couldn't delete session: %s", qUtf8Printable(*refusal));
        reload();
        co_return refusal;
    }
    m_trashed.insert(session.id);
    takeIn({FileChange{path, std::nullopt}});
    if (!accountEmail().isEmpty())
        detach(this, m_sync->deleteRemote(session.id));
    co_return std::nullopt;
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
        const SaveResult saved = co_await save(session);
        if (!self)
            co_return;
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

std::optional<SessionSummary> SessionStore::claimFile(const QString& path, const SessionSummary& listed,
                                                      const QString& email) {
    // Only as the file holds it now: a session deleted or rewritten since it was listed is
    // not brought back or overwritten with an older copy.
    std::optional<SessionFiles::Loaded> file = SessionFiles::readWithSummary(path);
    if (!file || file->summary != listed || file->session.account)
        return std::nullopt;
    file->session.account = email;
    try {
        return SessionSummary::of(file->session, SessionFiles::write(file->session, path));
    } catch (...) {
        // It stays unclaimed on disk; the next claim tries again.
        return std::nullopt;
    }
}

QCoro::Task<qsizetype> SessionStore::claim(QList<SessionSummary> sessions, QString email) {
    QPointer<SessionStore> self(this);
    co_await whenLoaded();
    if (!self)
        co_return 0;
    const quint64 folder = m_folderGeneration;
    QList<FileChange> claimed;
    // One file at a time, so that a save asked meanwhile waits for one file only.
    for (const SessionSummary& listed : std::as_const(sessions)) {
        const QString path = filePath(listed.id, listed.startedAt);
        std::function<std::optional<SessionSummary>()> rewrite = [path, listed, email] {
            return claimFile(path, listed, email);
        };
        const std::optional<SessionSummary> written =
            co_await m_writer->run<std::optional<SessionSummary>>(std::move(rewrite));
        if (!self || folder != m_folderGeneration)
            co_return 0;
        if (!written)
            continue;
        claimed.append(FileChange{path, written});
        // A read of the folder that began before this write must not be taken in.
        ++m_changes;
    }
    takeIn(claimed);
    co_return claimed.size();
}

QCoro::Task<void> SessionStore::trash(QList<SessionSummary> sessions) {
    QPointer<SessionStore> self(this);
    co_await whenLoaded();
    if (!self)
        co_return;
    const quint64 folder = m_folderGeneration;
    QStringList paths;
    for (const SessionSummary& session : std::as_const(sessions))
        paths.append(filePath(session.id, session.startedAt));
    std::function<QList<bool>()> move = [paths] {
        QList<bool> moved;
        for (const QString& path : paths)
            moved.append(!SessionFiles::moveToTrash(path));
        return moved;
    };
    const QList<bool> moved = co_await m_writer->run<QList<bool>>(std::move(move));
    if (!self || folder != m_folderGeneration)
        co_return;
    QList<FileChange> trashed;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        if (!moved.at(i))
            continue;
        m_trashed.insert(sessions.at(i).id);
        trashed.append(FileChange{paths.at(i), std::nullopt});
    }
    takeIn(trashed);
}

void SessionStore::markUploaded(const SavedSession& session) {
    std::function<bool()> record = [ids = QStringList{uuidLower(session.id)}] {
        return UploadedSessions::add(ids);
    };
    detach(this, m_writer->run<bool>(std::move(record)));
}

QCoro::Task<QSet<QString>> SessionStore::uploadedIds() {
    std::function<QSet<QString>()> read = [] { return UploadedSessions::read(); };
    const QSet<QString> ids = co_await m_writer->run<QSet<QString>>(std::move(read));
    co_return ids;
}
