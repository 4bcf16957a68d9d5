#pragma once

#include "model/SavedSession.h"
#include "store/SessionFolder.h"
#include "store/SessionSummary.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include "platform/SharedResult.h"

#include <QCoroTask>
#endif
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class SerialWorker;
class SessionSync;

// The saved sessions of this machine: one JSON file per session in the sessions folder.
// Lists the signed-in account's sessions for the views, writes finished sessions, moves
// deleted ones to the Trash, keeps the folder in step with the account on the service
// (SessionSync decides what to upload, claim and remove), and runs the debrief. It follows
// the signed-in account: when the e-mail changes, it reloads for the new one.
//
// The main thread never waits here for the disk. It keeps a summary of each session in
// memory (SessionSummary); read() brings a whole session back from its file on a worker
// thread. The folder is read on a worker thread, and the main thread takes in what it found
// in one step when the read hands it over. Files are written, rewritten and moved to the
// Trash on one worker thread of their own, in the order asked, and what this process
// changed is listed from what that worker did. A call that needs the first read of the
// folder (which takes seconds for thousands of sessions) waits for it without holding the
// thread. Everything here runs on the main thread.
class SessionStore : public QObject {
    Q_OBJECT
    // The signed-in account's sessions, newest first; empty while signed out. Each change is
    // told precisely (sessionInserted, sessionChanged, …) for views that follow it row by
    // row, such as SessionListModel; sessionsChanged follows only a reload that changed it.
    Q_PROPERTY(QList<SessionSummary> sessions READ sessions NOTIFY sessionsChanged)
    // Every readable session of the folder, newest first, whatever its account.
    Q_PROPERTY(QList<SessionSummary> all READ all NOTIFY allChanged)
    // The session saved last by this process; null until the first save. Notified at every
    // save, also of the same session again; a save whose write fails gives it back.
    Q_PROPERTY(QUuid lastSavedID READ lastSavedID NOTIFY lastSavedIDChanged)
    // The sessions whose debrief request runs.
    Q_PROPERTY(QSet<QUuid> analysing READ analysing NOTIFY analysingChanged)
    // The text of the last failed debrief per session.
    Q_PROPERTY(QHash<QUuid, QString> feedbackErrors READ feedbackErrors NOTIFY feedbackErrorsChanged)
    // True while the first read of the folder runs in the background; sessions and all are
    // empty until it ends (sessionsReset then follows).
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // True while a read of the folder asked for (the first included) has not been taken in.
    Q_PROPERTY(bool reloading READ isReloading NOTIFY reloadingChanged)

public:
    // The outcome of save().
    struct SaveResult {
        enum class Status {
            // Written, listed and (when signed in) being uploaded.
            saved,
            // Nothing was said or answered: nothing written, nothing changed.
            nothingToSave,
            // Not written; the store took back what it listed and the caller still holds the
            // session.
            failed,
        };
        Status status = Status::nothingToSave;
        // Why it failed: the text to show.
        QString error;
        // The file written.
        QString path;

        bool saved() const { return status == Status::saved; }
    };

    static SessionStore& shared();

    const QList<SessionSummary>& sessions() const { return m_sessions; }
    const QList<SessionSummary>& all() const { return m_all; }
    QUuid lastSavedID() const { return m_lastSavedID; }
    const QSet<QUuid>& analysing() const { return m_analysing; }
    const QHash<QUuid, QString>& feedbackErrors() const { return m_feedbackErrors; }
    bool isLoading() const;
    bool isReloading() const { return m_scan != nullptr; }

    // The sessions folder.
    QString folder() const { return m_files.path(); }
    // Points the store at another folder and forgets what it knew in memory (lists, last
    // saved id, debrief state), then reads it at once, on the calling thread. Writes still
    // under way land in the folder they were meant for, unlisted. For tests and benchmarks.
    void setFolder(const QString& folder);

    // Re-reads the folder on a worker thread and returns at once: every session file in it,
    // reading again only the files that are new or changed since the last read. Files that
    // cannot be read or decoded are skipped without a word. When the read ends, the main
    // thread takes in what it found in one step, telling each change of the list. While a
    // read runs, it asks for another one once that has ended; a read that began before this
    // process changed the folder is dropped and made again.
    void reload();

    // Forgets what was read and reads the whole folder again on a worker thread, as the
    // store does when it is created: a folder of a thousand long sessions takes seconds.
    // Until the read ends, loading is true; every call that needs the folder's content
    // (save, read, delete, fileURL, the account sync) waits for it, without holding the
    // thread.
    void loadInBackground();
    // Waits, without holding the thread, until the first read of the folder is in.
    QCoro::Task<void> whenLoaded();

    // Writes the session to its file (stamped with the signed-in account when it has none)
    // on the store's writing thread, after every write asked before. Once the first read of
    // the folder is in, the session is listed and made the last saved before the write
    // starts, so before save() returns; the task ends when the file is written, and then,
    // when its owner is signed in, its upload starts and the folder is read again for changes
    // made elsewhere. A session without turns and answers is not written. A failure is
    // returned and logged, and what the save listed is taken back. The write may end before
    // save() returns (its thread ran first on a busy machine): save() then returns with the
    // task ended, and a failed save has taken its listing back already.
    [[nodiscard]] QCoro::Task<SaveResult> save(SavedSession session);

    // The whole session of a listed one, read from its file on a worker thread while the
    // main thread goes on (or as it is being written); nothing when no listed session has
    // that id, or its file is gone or no longer holds it. For showing, reporting and
    // uploading a session.
    QCoro::Task<std::optional<SavedSession>> read(QUuid id);

    // Moves the session's file to the Trash, after every write asked before, takes it off the
    // lists, reloads and, when signed in, starts the deletion on the service. Gives the text
    // to show when the Trash refused the file; the session then stays, here and on the
    // service.
    [[nodiscard]] QCoro::Task<std::optional<QString>> deleteSession(SessionSummary session);

    // The location of the session's file, as a file URL (for showing it in the file
    // manager): the file it was read from; for a session read from no file, the new name its
    // start time and id give, in the folder.
    QCoro::Task<QUrl> fileURL(SessionSummary session);

    // Starts the debrief of a session that needs one (SavedSession::needsDebrief), unless
    // one of the same session runs, and returns at once. On success the session is saved
    // again with its debrief; a failure's text lands in feedbackErrors.
    void analyse(const SavedSession& session);

    // Account sync (SessionSync), as the home window runs it.
    // When sessions without an account exist and the service lists one of them, they all
    // become the signed-in account's. Never throws; failures change nothing.
    QCoro::Task<void> claimEarlierSessions();
    // Once per account: uploads every session of the account in the background. Returns at
    // once.
    void syncAllOnce();
    // In the background: moves to the Trash every session uploaded from this machine that
    // the service no longer lists. Returns at once.
    void pruneDeletedOnWeb();

    // For the account sync: rewrites the files of these listed sessions with the account
    // (an e-mail address in lower case), each only while its file still holds the session
    // as listed, and lists them; gives how many were rewritten.
    QCoro::Task<qsizetype> claim(QList<SessionSummary> sessions, QString email);
    // For the account sync: moves the files of these listed sessions to the Trash, without
    // a word about any the Trash refuses, and takes them off the lists.
    QCoro::Task<void> trash(QList<SessionSummary> sessions);
    // For the account sync: counts setFolder(). Work the sync began for one folder stops
    // once another is set, as the store's own work does.
    quint64 folderGeneration() const { return m_folderGeneration; }
    // For the account sync: records the session as uploaded from this machine
    // (UploadedSessions), on the writing thread after every write asked before. Returns at
    // once; a failure is logged.
    void markUploaded(const SavedSession& session);
    // For the account sync: the lower-case ids recorded as uploaded from this machine, read
    // on the writing thread after every record asked before.
    QCoro::Task<QSet<QString>> uploadedIds();

    // The signed-in e-mail in lower case, as sessions carry it; empty while signed out.
    static QString accountEmail();

Q_SIGNALS:
    // The list of sessions, change by change. An "about to" signal comes before sessions()
    // changes, the other one after. A reload that finds the list as it was emits nothing.
    void sessionAboutToBeInserted(int row);
    void sessionInserted(int row);
    void sessionAboutToBeRemoved(int row);
    void sessionRemoved(int row);
    // The session at row was rewritten (its debrief, a claim, its file written, …).
    void sessionChanged(int row);
    // The whole list is replaced: the first read of a folder, another account signed in.
    void sessionsAboutToBeReset();
    void sessionsReset();
    // Once after the signals above, when a reload changed the list.
    void sessionsChanged();
    void allChanged();
    void lastSavedIDChanged();
    void analysingChanged();
    void feedbackErrorsChanged();
    void loadingChanged();
    void reloadingChanged();

private:
    friend class SessionStoreTestSeam;
    struct Scan;
    // What the store lists of the folder's files.
    struct Listing {
        // In the order of file names, as SessionFolder::read gives them.
        QList<SessionFolder::Entry> entries;
        // Newest first; equal start times in the order of their file names.
        QList<SessionSummary> all;
        // The file of each session of `all`, row by row.
        QList<QString> allPaths;
        // The file of each id; of two files with one id, the later name.
        QHash<QUuid, QString> fileFor;
    };
    // A file this process wrote (the summary of what it holds now) or moved away (none).
    struct FileChange {
        QString path;
        std::optional<SessionSummary> summary;
    };
    // A save whose file is being written: the session last asked for and how it is listed.
    struct Writing {
        SavedSession session;
        SessionSummary summary;
        // The writes of that file still under way.
        int count = 0;
    };
    // Test seam: called on the thread that reads the folder, before it reads and after it
    // has handed over what it found.
    struct ReadHooks {
        std::function<void()> before;
        std::function<void()> after;
    };

    SessionStore();
    ~SessionStore() override;

    static Listing listingOf(QList<SessionFolder::Entry> entries);
    // The entries with the changes made.
    static QList<SessionFolder::Entry> changed(QList<SessionFolder::Entry> entries,
                                               const QList<FileChange>& changes);
    // Starts a read of the folder on a worker thread (none may run); `first` reads every
    // file again and counts as loading.
    void startScan(bool first);
    // The worker's read of that generation has handed over what it found: takes it in,
    // unless the read was stopped; drops it when this process changed the folder since it
    // began. The worker is never waited for.
    void scanEnded(quint64 generation);
    // Stops the running read, if any, without waiting for it: what it finds is dropped.
    void stopScan();
    // Emits loadingChanged and reloadingChanged for what differs from the states before.
    void tellScanState(bool wasLoading, bool wasReloading);
    // At the end of the program: reads still running are left behind; writes land first.
    void quitting();
    // Makes the listing the store's, telling each change.
    void apply(Listing listing);
    // The changes that make `from` into `to` (both in the order of their paths).
    static QList<FileChange> differences(const QList<SessionFolder::Entry>& from,
                                         const QList<SessionFolder::Entry>& to);
    // Lists changes at once, as they will be or are on disk.
    void list(const QList<FileChange>& changes);
    // Lists the change of one file by moving its rows alone, telling each change as a full
    // listing would; false, with nothing changed, when only a full listing can tell it (a
    // file whose session id another file holds too, the list due to be replaced whole).
    bool listInPlace(const FileChange& change);
    // The row of all() at which a session of that start and file stands or would stand.
    qsizetype allRowFor(const QDateTime& startedAt, const QString& path) const;
    // The row of sessions() at which the session at that row of all() stands or would stand.
    qsizetype sessionRowFor(qsizetype allRow) const;
    // Lists this process's own changes of the folder, then reloads.
    void takeIn(const QList<FileChange>& changes);
    // Makes sessions() the signed-in account's sessions of all().
    void listForAccount();
    // Makes sessions() the new list, telling each change; the whole list is replaced when
    // `reset` or when the sessions kept changed their order.
    void listSessions(QList<SessionSummary> sessions, bool reset);
    // One write of the file ended.
    void wrote(const QString& path);

    QCoro::Task<void> debrief(SavedSession session);
    // The path of the session's file (fileURL's location); the first read must be in.
    QString filePath(const QUuid& id, const QDateTime& startedAt) const;
    // What the lists show of that file now.
    std::optional<SessionSummary> listedAt(const QString& path) const;
    // Rewrites the file with the account when it still holds the session as listed; the
    // summary of what it holds then, or nothing when it was left alone. Any thread.
    static std::optional<SessionSummary> claimFile(const QString& path, const SessionSummary& listed,
                                                   const QString& email);

    void setAnalysing(const QUuid& id, bool running);
    void setFeedbackError(const QUuid& id, const std::optional<QString>& text);

    // The folder as last read; a running read works on a copy and hands it back.
    SessionFolder m_files;
    // The read of the folder under way, shared with its thread, which ends on its own.
    std::shared_ptr<Scan> m_scan;
    quint64 m_scans = 0;
    bool m_scanAgain = false;
    ReadHooks m_readHooks;
    // Done once the first read of the folder is in.
    SharedResult<bool> m_loaded;
    // Counts this process's changes of the folder: a read that began before one may have
    // missed it.
    quint64 m_changes = 0;
    // Counts setFolder(): what was under way for another folder is not listed here.
    quint64 m_folderGeneration = 0;
    // Writes, rewrites and moves to the Trash, one after another.
    std::unique_ptr<SerialWorker> m_writer;
    // The files being written by a save, by path; a read of the folder lists them as they
    // will be.
    QHash<QString, Writing> m_writing;
    QList<SessionFolder::Entry> m_entries;
    QList<SessionSummary> m_sessions;
    QList<SessionSummary> m_all;
    QList<QString> m_allPaths;
    // Counts the changes of m_entries: a read of the folder whose listing began at the same
    // count hands over the few changes it found instead of a new listing.
    quint64 m_listings = 0;
    // The account sessions() was last listed for (lower case, empty: nobody), and whether
    // the next listing replaces the whole list (a folder read afresh).
    QString m_listedFor;
    bool m_resetNextListing = true;
    QHash<QUuid, QString> m_fileFor;
    QUuid m_lastSavedID;
    // Counts saves: a failed write gives lastSavedID back only when no save came after it.
    quint64 m_saves = 0;
    QSet<QUuid> m_analysing;
    QHash<QUuid, QString> m_feedbackErrors;
    SessionSync* m_sync;
    // Sessions this process moved to the Trash; a debrief that ends after its session went
    // there leaves it there.
    QSet<QUuid> m_trashed;
};
