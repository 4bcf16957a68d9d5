#include "Gate.h"
#include "LogRecorder.h"
#include "MainThread.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "SessionSamples.h"
#include "SessionStoreTestSeam.h"
#include "TestEnv.h"

#include "model/ValueText.h"
#include "service/Account.h"
#include "store/SessionFiles.h"
#include "store/SessionListModel.h"
#include "store/SessionStore.h"
#include "store/SessionSync.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <chrono>
#include <thread>

using namespace SessionSamples;

namespace {

QStringList idsOf(const QList<SessionSummary>& sessions) {
    QStringList ids;
    for (const SessionSummary& s : sessions)
        ids << uuidLower(s.id).right(2);
    return ids;
}

QString trashFiles() {
    return TestEnv::dataDir() + QStringLiteral("/Trash/files");
}

// A call that needs the folder's first read, as a test starts it while the read is held;
// `outcome` tells what came of it where that is not in the folder or at the service.
QCoro::Task<void> callDuringTheFirstRead(QString call, SavedSession s, SessionSync* sync,
                                         std::shared_ptr<QString> outcome) {
    SessionStore& store = SessionStore::shared();
    if (call == "save") {
        s.turns.append(SavedSession::Turn{"You", "And one more point.", at(40)});
        const SessionStore::SaveResult saved = co_await store.save(s);
        *outcome = saved.saved() ? QStringLiteral("saved") : saved.error;
    } else if (call == "read") {
        const std::optional<SavedSession> read = co_await store.read(s.id);
        *outcome = read && *read == s ? QStringLiteral("the session") : QStringLiteral("not the session");
    } else if (call == "file") {
        const QUrl file = co_await store.fileURL(SessionSummary::of(s));
        *outcome = file.toString();
    } else if (call == "delete") {
        const std::optional<QString> refusal = co_await store.deleteSession(SessionSummary::of(s));
        *outcome = refusal.value_or(QStringLiteral("deleted"));
    } else if (call == "claim") {
        co_await store.claimEarlierSessions();
    } else if (call == "sync") {
        co_await sync->syncAll();
    } else if (call == "prune") {
        co_await sync->pruneDeleted();
    }
}

// How long a test waits for the store's threads: generous, as the reads run at the lowest
// priority and a busy machine may give them little time.
constexpr int kStoreWaitMs = 60000;

// Lets queued work and replies of the fake service run for a moment.
void settle() {
    QTest::qWait(150);
}

} // namespace

class TestSessionStore : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    SessionStore& store() { return SessionStore::shared(); }
    int uploads() { return fx->service().count("POST", "/api/sessions"); }

private Q_SLOTS:
    void init() {
        TestEnv::reset();
        fx = std::make_unique<ServiceFixture>();
        store().setFolder(SessionFiles::folder());
    }
    void cleanup() {
        settle();
        fx.reset();
    }

    // ---- listing ----

    void signedOutListsNothingOfAnAccount() {
        writeFile("a.json", session(1, "ada@example.com"));
        writeFile("b.json", session(2));
        reloadStore();
        QVERIFY(store().sessions().isEmpty());
        QCOMPARE(store().all().size(), 2);

        const SessionStore::SaveResult saved = runTask(store().save(session(3)));
        QVERIFY(saved.saved());
        QVERIFY(!readFile(QFileInfo(saved.path).fileName())->account);
        settle();
        QCOMPARE(uploads(), 0);
        QVERIFY(store().sessions().isEmpty());
        QCOMPARE(store().all().size(), 3);
    }

    void onlyTheAccountsOwnSessions_data() {
        QTest::addColumn<QString>("signedInAs");
        QTest::addColumn<QString>("account"); // "-": none
        QTest::addColumn<bool>("listed");
        QTest::newRow("same address") << "ada@example.com"
                                      << "ada@example.com" << true;
        QTest::newRow("another account") << "ada@example.com"
                                         << "bob@example.com" << false;
        QTest::newRow("upper-case letters in the file") << "ada@example.com"
                                                        << "Ada@Example.com" << false;
        QTest::newRow("no account") << "ada@example.com"
                                    << "-" << false;
        QTest::newRow("signed in with capitals") << "Ada@Example.com"
                                                 << "ada@example.com" << true;
    }
    void onlyTheAccountsOwnSessions() {
        QFETCH(QString, signedInAs);
        QFETCH(QString, account);
        QFETCH(bool, listed);
        fx->signIn(signedInAs);
        writeFile("s.json", session(1, account == "-" ? std::nullopt : std::optional(account)));
        reloadStore();
        QCOMPARE(store().all().size(), 1);
        QCOMPARE(store().sessions().size(), listed ? 1 : 0);
    }

    void newestFirstAndEqualTimesInListingOrder() {
        writeFile("1.json", session(1, "ada@example.com", 1));
        writeFile("2.json", session(2, "ada@example.com", 3));
        writeFile("3.json", session(3, "ada@example.com", 2));
        writeFile("4.json", session(4, "ada@example.com", 2));
        fx->signIn();
        reloadStore();
        const QStringList expected{"02", "03", "04", "01"};
        QCOMPARE(idsOf(store().all()), expected);
        QCOMPARE(idsOf(store().sessions()), expected);
    }

    void onlyReadableJsonFilesAreListed() {
        writeFile("good.json", session(1));
        writeFile(".hidden.json", session(2));
        writeFile("upper.JSON", session(3));
        writeFile("noextension", session(4));
        writeRaw("broken.json", "{\"id\": ");
        QDir(SessionFiles::folder()).mkdir("folder.json");
        reloadStore();
        // Equal start times: listing order.
        QCOMPARE(idsOf(store().all()), (QStringList{"02", "01"}));
        // Skipped files are left as they were.
        QCOMPARE(QFile(SessionFiles::folder() + "/broken.json").size(), qint64(7));
    }

    void sessionsAreAnnouncedOnlyWhenTheyChange() {
        fx->signIn();
        writeFile("a.json", session(1, "ada@example.com"));
        reloadStore();
        QSignalSpy spy(&store(), &SessionStore::sessionsChanged);
        QSignalSpy all(&store(), &SessionStore::allChanged);
        reloadStore();
        reloadStore();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(all.count(), 0);
        writeFile("b.json", session(2, "ada@example.com", 1));
        reloadStore();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(all.count(), 1);
        // Another account's session changes the folder, not this account's list.
        writeFile("c.json", session(3, "bob@example.com", 2));
        reloadStore();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(all.count(), 2);
    }

    // Each change of the list is told with its row, so that the home window's list moves
    // only the rows that changed; SessionListModel follows it row by row.
    void theListTellsEachChange_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("ids"); // afterwards, newest first

        // Listed at first: 03, 02, 01 (hour 2, 1, 0).
        QTest::newRow("nothing") << "nothing" << QStringList{} << QStringList{"03", "02", "01"};
        QTest::newRow("a new session is the newest")
            << "save newest" << QStringList{"about to insert 0", "inserted 0", "*"}
            << QStringList{"04", "03", "02", "01"};
        QTest::newRow("an older one appears in its place")
            << "write older" << QStringList{"about to insert 2", "inserted 2", "*"}
            << QStringList{"03", "02", "05", "01"};
        QTest::newRow("a debrief rewrites one")
            << "rewrite" << QStringList{"changed 1", "*"} << QStringList{"03", "02", "01"};
        QTest::newRow("one is deleted")
            << "delete" << QStringList{"about to remove 1", "removed 1", "*"} << QStringList{"03", "01"};
        QTest::newRow("another account's session")
            << "other account" << QStringList{} << QStringList{"03", "02", "01"};
        QTest::newRow("a second file with one id")
            << "duplicate" << QStringList{"about to insert 2", "inserted 2", "*"}
            << QStringList{"03", "02", "02", "01"};
        QTest::newRow("a start time rewritten: replaced whole")
            << "reorder" << QStringList{"about to reset", "reset", "*"} << QStringList{"02", "03", "01"};
        QTest::newRow("another account signs in")
            << "sign in" << QStringList{"about to reset", "reset", "*"} << QStringList{"06"};
    }
    void theListTellsEachChange() {
        QFETCH(QString, change);
        QFETCH(QStringList, events);
        QFETCH(QStringList, ids);
        fx->signIn();
        const QString ada = QStringLiteral("ada@example.com");
        for (int n = 1; n <= 3; ++n)
            writeFile(QStringLiteral("s%1.json").arg(n), session(n, ada, n - 1));
        writeFile("bob.json", session(6, "bob@example.com", 5));
        reloadStore();
        QCOMPARE(idsOf(store().sessions()), (QStringList{"03", "02", "01"}));

        // Connections of this test alone: the store outlives it.
        QObject context;
        SessionListModel rows(store());
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList seen;
        const auto note = [&seen](const char* what) {
            return [&seen, what](int row) { seen << QStringLiteral("%1 %2").arg(what).arg(row); };
        };
        connect(&store(), &SessionStore::sessionAboutToBeInserted, &context, note("about to insert"));
        connect(&store(), &SessionStore::sessionInserted, &context, note("inserted"));
        connect(&store(), &SessionStore::sessionAboutToBeRemoved, &context, note("about to remove"));
        connect(&store(), &SessionStore::sessionRemoved, &context, note("removed"));
        connect(&store(), &SessionStore::sessionChanged, &context, note("changed"));
        connect(&store(), &SessionStore::sessionsAboutToBeReset, &context,
                [&seen] { seen << QStringLiteral("about to reset"); });
        connect(&store(), &SessionStore::sessionsReset, &context,
                [&seen] { seen << QStringLiteral("reset"); });
        connect(&store(), &SessionStore::sessionsChanged, &context, [&seen] { seen << QStringLiteral("*"); });
        // Each "about to" comes before sessions() changes, the other after.
        int before = -1;
        connect(&store(), &SessionStore::sessionAboutToBeInserted, &context,
                [&before, this] { before = int(store().sessions().size()); });
        connect(&store(), &SessionStore::sessionInserted, &context,
                [&before, this] { QCOMPARE(int(store().sessions().size()), before + 1); });

        // A save lists its session before it returns; its file is written afterwards.
        std::optional<QCoro::Task<SessionStore::SaveResult>> saving;
        if (change == "save newest") {
            saving = store().save(session(4, std::nullopt, 3));
        } else if (change == "write older") {
            SavedSession older = session(5, ada);
            older.startedAt = at(1800);
            writeFile("s5.json", older);
        } else if (change == "rewrite") {
            SavedSession debriefed = session(2, ada, 1);
            debriefed.turns.append(SavedSession::Turn{"You", "One more thing.", at(3600 + 60)});
            writeFile("s2.json", debriefed);
        } else if (change == "delete") {
            QVERIFY(!runTask(store().deleteSession(store().sessions().at(1))));
        } else if (change == "other account") {
            writeFile("bob2.json", session(7, "bob@example.com", 4));
        } else if (change == "duplicate") {
            writeFile("s2-copy.json", session(2, ada, 1));
        } else if (change == "reorder") {
            writeFile("s2.json", session(2, ada, 3));
        } else if (change == "sign in") {
            // The store follows the account by itself.
            fx->signIn(QStringLiteral("bob@example.com"));
        }
        if (change != "sign in" && change != "save newest" && change != "delete")
            reloadStore();
        QCOMPARE(seen, events);
        QCOMPARE(idsOf(store().sessions()), ids);
        QCOMPARE(rows.rowCount(), int(ids.size()));
        for (int row = 0; row < rows.rowCount(); ++row) {
            const SessionSummary& session = store().sessions().at(row);
            const QModelIndex index = rows.index(row);
            QCOMPARE(index.data(SessionListModel::IdRole).toUuid(), session.id);
            QCOMPARE(index.data(SessionListModel::StartedAtRole).toDateTime(), session.startedAt);
            QVERIFY(index.data(SessionListModel::SessionRole).value<SessionSummary>() == session);
            QCOMPARE(index.data().toString(), session.title);
        }
        if (saving)
            QVERIFY(runTask(std::move(*saving)).saved());
    }

    // A save, a delete or a file changed elsewhere moves the rows of its own session alone;
    // the lists must come out as a fresh read of the folder gives them: newest first, equal
    // starts in the order of their files, other accounts' sessions in all() only, each id
    // acting on its file.
    void aChangeListsAsAFreshReadDoes_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("a new session is saved") << "save newest";
        QTest::newRow("a save among equal starts") << "save tie";
        QTest::newRow("a save with no start") << "save no start";
        QTest::newRow("another account's save") << "save other";
        QTest::newRow("a listed session saved again") << "save again";
        QTest::newRow("a session deleted") << "delete";
        QTest::newRow("a file written elsewhere among equal starts") << "write tie";
        QTest::newRow("a start time rewritten elsewhere") << "write later start";
        QTest::newRow("a file given to another account elsewhere") << "write other";
        QTest::newRow("a file removed elsewhere") << "remove";
    }
    void aChangeListsAsAFreshReadDoes() {
        QFETCH(QString, change);
        fx->signIn();
        const QString ada = QStringLiteral("ada@example.com");
        writeFile("a.json", session(1, ada, 0));
        writeFile("b.json", session(2, ada, 1));
        writeFile("d.json", session(3, ada, 1));
        writeFile("f.json", session(4, "bob@example.com", 1));
        writeFile("g.json", session(5, ada, 2));
        reloadStore();

        if (change == "save newest") {
            QVERIFY(runTask(store().save(session(6, ada, 3))).saved());
        } else if (change == "save tie") {
            QVERIFY(runTask(store().save(session(6, ada, 1))).saved());
        } else if (change == "save no start") {
            SavedSession unstarted = session(6, ada);
            unstarted.startedAt = QDateTime();
            QVERIFY(runTask(store().save(unstarted)).saved());
        } else if (change == "save other") {
            QVERIFY(runTask(store().save(session(6, "bob@example.com", 1))).saved());
        } else if (change == "save again") {
            SavedSession again = session(3, ada, 1);
            again.turns.append(SavedSession::Turn{"You", "One more thing.", at(3600 + 60)});
            QVERIFY(runTask(store().save(again)).saved());
        } else if (change == "delete") {
            QVERIFY(!runTask(store().deleteSession(store().sessions().at(2))));
        } else if (change == "write tie") {
            writeFile("c.json", session(6, ada, 1));
        } else if (change == "write later start") {
            writeFile("b.json", session(2, ada, 4));
        } else if (change == "write other") {
            writeFile("d.json", session(3, "bob@example.com", 1));
        } else if (change == "remove") {
            QVERIFY(QFile::remove(SessionFiles::folder() + "/b.json"));
        }
        reloadStore();
        const QList<SessionSummary> all = store().all();
        const QList<SessionSummary> sessions = store().sessions();
        QStringList files;
        for (const SessionSummary& session : all)
            files << runTask(store().fileURL(session)).fileName();

        store().setFolder(SessionFiles::folder());
        QCOMPARE(idsOf(all), idsOf(store().all()));
        QVERIFY(all == store().all());
        QCOMPARE(idsOf(sessions), idsOf(store().sessions()));
        QVERIFY(sessions == store().sessions());
        QStringList filesNow;
        for (const SessionSummary& session : store().all())
            filesNow << runTask(store().fileURL(session)).fileName();
        QCOMPARE(files, filesNow);
    }

    void theListFollowsTheAccount() {
        writeFile("a.json", session(1, "ada@example.com"));
        writeFile("b.json", session(2, "bob@example.com"));
        reloadStore();
        QVERIFY(store().sessions().isEmpty());
        QSignalSpy reset(&store(), &SessionStore::sessionsReset);
        fx->signIn();
        QCOMPARE(idsOf(store().sessions()), QStringList{"01"});
        Account::shared().signOut();
        QVERIFY(store().sessions().isEmpty());
        fx->signIn(QStringLiteral("bob@example.com"));
        QCOMPARE(idsOf(store().sessions()), QStringList{"02"});
        QCOMPARE(reset.count(), 3);
    }

    // A session goes to its owner's account only, never to another one signed in later.
    void aSessionOfAnotherAccountIsNotUploaded() {
        fx->signIn(QStringLiteral("bob@example.com"));
        QVERIFY(runTask(store().save(session(1, "ada@example.com"))).saved());
        QVERIFY(runTask(store().save(session(2))).saved());
        QVERIFY(fx->service().waitForCount("POST", "/api/sessions", 1));
        settle();
        QCOMPARE(uploads(), 1);
        QCOMPARE(fx->service().last("POST", "/api/sessions")->json().value("id").toString(),
                 uuidLower(id(2)));
    }

    // The folder is read on a worker thread: reload() returns before it is read, and what
    // the read found comes in later, in one step, change by change.
    void aReloadReadsTheFolderInTheBackground() {
        fx->signIn();
        writeFile("a.json", session(1, "ada@example.com"));
        reloadStore();
        writeFile("b.json", session(2, "ada@example.com", 1));
        QSignalSpy inserted(&store(), &SessionStore::sessionInserted);
        store().reload();
        QCOMPARE(idsOf(store().sessions()), QStringList{"01"});
        QVERIFY(store().isReloading());
        QTRY_COMPARE_WITH_TIMEOUT(idsOf(store().sessions()), (QStringList{"02", "01"}), kStoreWaitMs);
        QCOMPARE(inserted.count(), 1);
        QVERIFY(!store().isReloading());
    }

    // A read that began before this process wrote the folder may have missed the write; it
    // is read again rather than taking the session off the list for a moment.
    void aReadThatBeganBeforeASaveIsMadeAgain() {
        fx->signIn();
        writeFile("a.json", session(1, "ada@example.com"));
        reloadStore();
        QSignalSpy removed(&store(), &SessionStore::sessionRemoved);
        store().reload();
        QVERIFY(runTask(store().save(session(2, "ada@example.com", 1))).saved());
        QCOMPARE(idsOf(store().sessions()), (QStringList{"02", "01"}));
        QTRY_VERIFY_WITH_TIMEOUT(!store().isReloading(), kStoreWaitMs);
        QCOMPARE(idsOf(store().sessions()), (QStringList{"02", "01"}));
        QCOMPARE(removed.count(), 0);
    }

    // ---- saving ----

    // A save lists its own session at once without reading the folder on the main thread;
    // what another program changed there comes in with the read that follows.
    void aSaveListsItsSessionAtOnceAndReadsTheRestLater() {
        fx->signIn();
        writeFile("a.json", session(1, "ada@example.com"));
        reloadStore();
        writeFile("b.json", session(2, "ada@example.com", 1));
        QCoro::Task<SessionStore::SaveResult> saving = store().save(session(3, "ada@example.com", 2));
        QCOMPARE(idsOf(store().sessions()), (QStringList{"03", "01"}));
        QCOMPARE(store().lastSavedID(), id(3));
        QVERIFY(runTask(std::move(saving)).saved());
        QTRY_COMPARE_WITH_TIMEOUT(idsOf(store().sessions()), (QStringList{"03", "02", "01"}), kStoreWaitMs);
    }

    void saveStampsTheAccountAndUploads() {
        fx->signIn();
        const SavedSession s = session(1);
        const SessionStore::SaveResult saved = runTask(store().save(s));
        QVERIFY(saved.saved());
        QCOMPARE(QFileInfo(saved.path).fileName(), SessionFiles::newFileName(s));
        QCOMPARE(*readFile(SessionFiles::newFileName(s))->account, QString("ada@example.com"));
        QCOMPARE(store().lastSavedID(), s.id);
        QCOMPARE(store().sessions().size(), 1);
        QVERIFY(fx->service().waitForRequest("POST", "/api/sessions"));
        QCOMPARE(fx->service().last("POST", "/api/sessions")->json().value("id").toString(), uuidLower(s.id));
        QTRY_VERIFY_WITH_TIMEOUT(runTask(store().uploadedIds()).contains(uuidLower(s.id)), kStoreWaitMs);
    }

    void anotherAccountIsKept() {
        fx->signIn();
        QVERIFY(runTask(store().save(session(1, "bob@example.com"))).saved());
        QCOMPARE(*readFile(SessionFiles::newFileName(session(1)))->account, QString("bob@example.com"));
        QVERIFY(store().sessions().isEmpty());
    }

    void emptySessionWritesNothing() {
        fx->signIn();
        SavedSession empty = session(1);
        empty.turns.clear();
        QSignalSpy spy(&store(), &SessionStore::lastSavedIDChanged);
        const SessionStore::SaveResult result = runTask(store().save(empty));
        QCOMPARE(result.status, SessionStore::SaveResult::Status::nothingToSave);
        QVERIFY(!result.saved());
        QVERIFY(result.error.isEmpty());
        QVERIFY(fileNames().isEmpty());
        QVERIFY(store().lastSavedID().isNull());
        QCOMPARE(spy.count(), 0);
        settle();
        QCOMPARE(uploads(), 0);
    }

    void answersAloneAreWorthSaving() {
        SavedSession s = session(1);
        s.turns.clear();
        s.answers << SavedSession::Answer{"Why us?", "Because.", at(3), {}, {}, {}, {}};
        QVERIFY(runTask(store().save(s)).saved());
        QCOMPARE(fileNames().size(), 1);
    }

    void lastSavedIsAnnouncedAtEverySave() {
        QSignalSpy spy(&store(), &SessionStore::lastSavedIDChanged);
        QVERIFY(runTask(store().save(session(1))).saved());
        QVERIFY(runTask(store().save(session(1))).saved());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(store().lastSavedID(), id(1));
    }

    void aFailedSaveIsReportedAndChangesNothing() {
        fx->signIn();
        LogRecorder log;
        // Something that is not a folder stands where the sessions folder belongs.
        QDir().mkpath(TestEnv::dataDir() + "/Kestrova");
        QFile blocker(SessionFiles::folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSignalSpy spy(&store(), &SessionStore::lastSavedIDChanged);

        const SavedSession s = session(1);
        const SessionStore::SaveResult result = runTask(store().save(s));
        QCOMPARE(result.status, SessionStore::SaveResult::Status::failed);
        QVERIFY(!result.saved());
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(log.matching("[Kestrova] couldn't save session: " + result.error).size(), 1);
        QCOMPARE(spy.count(), 0);
        QVERIFY(store().lastSavedID().isNull());
        QVERIFY(store().all().isEmpty());
        settle();
        QCOMPARE(uploads(), 0);

        // The caller still has the session and can save it once the way is clear.
        QVERIFY(QFile::remove(SessionFiles::folder()));
        QVERIFY(runTask(store().save(s)).saved());
        QCOMPARE(store().lastSavedID(), s.id);
    }

    void aLoadedSessionKeepsItsFile() {
        SavedSession s = session(1);
        writeFile("from-an-earlier-version.json", s);
        reloadStore();
        s.turns.append(SavedSession::Turn{"You", "One more thing.", at(30)});
        QVERIFY(runTask(store().save(s)).saved());
        QCOMPARE(fileNames(), QStringList{"from-an-earlier-version.json"});
        QCOMPARE(readFile("from-an-earlier-version.json")->turns.size(), 3);
    }

    void twoFilesWithOneIdActOnTheLater() {
        fx->signIn();
        writeFile("a.json", session(1, "ada@example.com"));
        writeFile("b.json", session(1, "ada@example.com"));
        reloadStore();
        QCOMPARE(store().all().size(), 2);
        QCOMPARE(store().sessions().size(), 2);
        QCOMPARE(runTask(store().fileURL(SessionSummary::of(session(1)))),
                 QUrl::fromLocalFile(SessionFiles::folder() + "/b.json"));

        QVERIFY(!runTask(store().deleteSession(SessionSummary::of(session(1)))));
        QCOMPARE(fileNames(), QStringList{"a.json"});
        QCOMPARE(store().all().size(), 1);
        QCOMPARE(runTask(store().fileURL(SessionSummary::of(session(1)))),
                 QUrl::fromLocalFile(SessionFiles::folder() + "/a.json"));
    }

    void aNewSessionGetsTheNameOfItsStart() {
        const SavedSession s = session(7, std::nullopt, 2);
        QCOMPARE(runTask(store().fileURL(SessionSummary::of(s))),
                 QUrl::fromLocalFile(SessionFiles::folder() + "/" + SessionFiles::newFileName(s)));
    }

    // ---- deleting ----

    void deleteMovesToTheTrashAndDeletesOnTheService() {
        fx->signIn();
        const SavedSession s = session(1);
        QVERIFY(runTask(store().save(s)).saved());
        QTRY_VERIFY_WITH_TIMEOUT(runTask(store().uploadedIds()).contains(uuidLower(s.id)), kStoreWaitMs);
        const QString name = SessionFiles::newFileName(s);

        QVERIFY(!runTask(store().deleteSession(SessionSummary::of(s))));
        QVERIFY(fileNames().isEmpty());
        QVERIFY(QFileInfo::exists(trashFiles() + "/" + name));
        QVERIFY(store().sessions().isEmpty());
        QVERIFY(fx->service().waitForRequest("DELETE", "/api/sessions/*"));
        QCOMPARE(fx->service().last("DELETE", "/api/sessions/*")->path, "/api/sessions/" + uuidLower(s.id));
        // The record of uploads only grows.
        QVERIFY(runTask(store().uploadedIds()).contains(uuidLower(s.id)));
    }

    void deleteWhileSignedOutStaysLocal() {
        QVERIFY(runTask(store().save(session(1))).saved());
        QVERIFY(!runTask(store().deleteSession(SessionSummary::of(session(1)))));
        QVERIFY(fileNames().isEmpty());
        settle();
        QCOMPARE(fx->service().count("DELETE", "/api/sessions/*"), 0);
    }

    void aSessionTheTrashRefusesStaysEverywhere() {
        fx->signIn();
        const SavedSession s = session(1);
        QVERIFY(runTask(store().save(s)).saved());
        // The Trash cannot be made: a file stands where it belongs.
        QFile blocker(TestEnv::dataDir() + "/Trash");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to establish trash directory"));
        const std::optional<QString> refusal = runTask(store().deleteSession(SessionSummary::of(s)));
        QVERIFY(refusal);
        QCOMPARE(*refusal, "Couldn't move " + SessionFiles::newFileName(s) +
                               " to the Trash: there is no Trash folder.");
        QCOMPARE(fileNames(), QStringList{SessionFiles::newFileName(s)});
        // Nothing was left behind in the working folder either.
        QVERIFY(!QFileInfo::exists("files"));
        QVERIFY(!QFileInfo::exists("info"));
        QCOMPARE(store().sessions().size(), 1);
        settle();
        QCOMPARE(fx->service().count("DELETE", "/api/sessions/*"), 0);
    }

    void savingATrashedSessionWritesItAgain() {
        const SavedSession s = session(1);
        QVERIFY(runTask(store().save(s)).saved());
        QVERIFY(!runTask(store().deleteSession(SessionSummary::of(s))));
        QVERIFY(store().all().isEmpty());
        QVERIFY(runTask(store().save(s)).saved());
        QCOMPARE(fileNames(), QStringList{SessionFiles::newFileName(s)});
        QCOMPARE(store().all().size(), 1);
    }

    // ---- the first read in the background ----

    void theFirstReadRunsInTheBackground() {
        fx->signIn();
        for (int n = 1; n <= 40; ++n)
            writeFile(QString("s%1.json").arg(n, 2, 10, QLatin1Char('0')), session(n, "ada@example.com", n));
        QSignalSpy loading(&store(), &SessionStore::loadingChanged);
        store().loadInBackground();
        QVERIFY(store().isLoading());
        // Written after the read may have listed the folder; the reload asked for meanwhile
        // brings it in.
        writeFile("s41.json", session(41, "ada@example.com", 41));
        reloadStore();
        QTRY_VERIFY_WITH_TIMEOUT(!store().isLoading(), kStoreWaitMs);
        QCOMPARE(loading.count(), 2);
        QCOMPARE(store().all().size(), 41);
        QCOMPARE(store().sessions().size(), 41);
        QCOMPARE(store().sessions().first().id, id(41));
    }

    void aSaveDuringTheFirstReadWaitsForIt() {
        SavedSession s = session(1);
        writeFile("kept-name.json", s);
        store().loadInBackground();
        s.turns.append(SavedSession::Turn{"You", "And one more point.", at(40)});
        QVERIFY(runTask(store().save(s)).saved());
        QVERIFY(!store().isLoading());
        QCOMPARE(fileNames(), QStringList{"kept-name.json"});
        QCOMPARE(readFile("kept-name.json")->turns.size(), 3);
    }

    // ---- the main thread never waits for the disk ----

    // A call that needs the folder's content waits for the first read without holding the
    // main thread, however long the read takes, and then acts on what the read found.
    void callsDuringTheFirstReadDoNotHoldTheWindow_data() {
        QTest::addColumn<QString>("call");
        QTest::newRow("save") << "save";
        QTest::newRow("read") << "read";
        QTest::newRow("file location") << "file";
        QTest::newRow("delete") << "delete";
        QTest::newRow("claim") << "claim";
        QTest::newRow("one-time sync") << "sync";
        QTest::newRow("web check") << "prune";
    }
    void callsDuringTheFirstReadDoNotHoldTheWindow() {
        QFETCH(QString, call);
        fx->signIn();
        const QString ada = QStringLiteral("ada@example.com");
        // Under a name its start would not give: only the read knows its file.
        const SavedSession s = session(1, call == "claim" ? std::nullopt : std::optional(ada));
        writeFile("kept-name.json", s);
        store().markUploaded(s);
        const QStringList listed = call == "claim" ? QStringList{uuidLower(s.id)} : QStringList{};
        fx->service().on("GET", "/api/sessions",
                         FakeReply::json(200, QJsonObject{{"ids", QJsonArray::fromStringList(listed)}}));
        SessionSync sync(store());
        SessionStoreTestSeam seam(store());
        const auto gate = std::make_shared<Gate>();
        seam.holdReadsBefore(gate);
        store().loadInBackground();
        seam.release();

        auto outcome = std::make_shared<QString>();
        QCoro::Task<void> task = callDuringTheFirstRead(call, s, &sync, outcome);
        // Long enough for the service's reply to come in and be handled meanwhile.
        QTest::qWait(300);
        // The read is still held, and the main thread answers all the same: nothing waited
        // for the read on it (a wait there would have outlasted the read's hold).
        QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, kStoreWaitMs);
        QVERIFY(MainThread::answersWhile([&] { return gate->waiting() == 1; }));
        QVERIFY(store().isLoading());

        gate->open();
        runTask(std::move(task));
        const QString kept = SessionFiles::folder() + "/kept-name.json";
        if (call == "save") {
            QCOMPARE(fileNames(), QStringList{"kept-name.json"});
            QCOMPARE(readFile("kept-name.json")->turns.size(), 3);
        } else if (call == "read") {
            QCOMPARE(*outcome, QStringLiteral("the session"));
        } else if (call == "file") {
            QCOMPARE(*outcome, QUrl::fromLocalFile(kept).toString());
        } else if (call == "delete" || call == "prune") {
            QVERIFY(fileNames().isEmpty());
            QVERIFY(QFileInfo::exists(trashFiles() + "/kept-name.json"));
        } else if (call == "claim") {
            QCOMPARE(readFile("kept-name.json")->account, std::optional(ada));
        } else if (call == "sync") {
            QCOMPARE(uploads(), 1);
        }
    }

    // A read of the folder runs at the lowest priority, so its thread may take long to end
    // after it has handed over what it found: the main thread takes the result without
    // waiting for that thread.
    void aReadIsTakenInWithoutWaitingForItsThread() {
        fx->signIn();
        writeFile("a.json", session(1, "ada@example.com"));
        reloadStore();
        writeFile("b.json", session(2, "ada@example.com", 1));
        SessionStoreTestSeam seam(store());
        const auto gate = std::make_shared<Gate>();
        seam.holdReadsAfter(gate);
        store().reload();
        QTRY_VERIFY_WITH_TIMEOUT(!store().isReloading(), kStoreWaitMs);
        QCOMPARE(idsOf(store().sessions()), (QStringList{"02", "01"}));
        // Taken in while the read's thread still waits to end.
        QCOMPARE(gate->arrivals(), 1);
        QVERIFY(MainThread::answersWhile([&] { return gate->waiting() == 1; }));
        gate->open();
    }

    // A read under way that is no longer wanted (the end of the program, the folder read
    // afresh or another folder) is left behind, not waited for; what it would find is
    // dropped.
    void aReadUnderWayIsLeftBehind_data() {
        QTest::addColumn<QString>("stop");
        QTest::newRow("the program ends") << "quit";
        QTest::newRow("the folder read afresh") << "afresh";
        QTest::newRow("another folder") << "folder";
    }
    void aReadUnderWayIsLeftBehind() {
        QFETCH(QString, stop);
        writeFile("a.json", session(1));
        reloadStore();
        writeFile("b.json", session(2, std::nullopt, 1));
        const QString other = TestEnv::dataDir() + "/Other";
        QVERIFY(QDir().mkpath(other));
        QVERIFY(QFile::copy(SessionFiles::folder() + "/a.json", other + "/a.json"));
        SessionStoreTestSeam seam(store());
        const auto gate = std::make_shared<Gate>();
        seam.holdReadsBefore(gate);
        store().reload();
        seam.release();
        QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, kStoreWaitMs);

        if (stop == "quit")
            seam.quit();
        else if (stop == "afresh")
            store().loadInBackground();
        else
            store().setFolder(other);
        // The held read still waits: the stop did not wait for it.
        QCOMPARE(gate->waiting(), 1);
        QCOMPARE(store().isReloading(), stop == "afresh");
        gate->open();
        QTRY_VERIFY_WITH_TIMEOUT(!store().isReloading(), kStoreWaitMs);
        // A chance for what the read left behind found to show, which it must not.
        QTest::qWait(100);
        QCOMPARE(idsOf(store().all()), stop == "afresh" ? (QStringList{"02", "01"}) : QStringList{"01"});
        if (stop == "folder")
            store().setFolder(SessionFiles::folder());
    }

    // The file is written on the store's own thread: save() lists the session and makes it
    // the last saved at once while the write goes on; the task ends once it is written, and
    // the upload starts then.
    void aSaveWritesOffTheMainThread() {
        fx->signIn();
        SessionStoreTestSeam seam(store());
        const auto gate = std::make_shared<Gate>();
        seam.holdWrites(gate);
        SavedSession s = session(1);
        QSignalSpy saved(&store(), &SessionStore::lastSavedIDChanged);
        QCoro::Task<SessionStore::SaveResult> task = store().save(s);
        QCOMPARE(idsOf(store().sessions()), QStringList{"01"});
        QCOMPARE(store().lastSavedID(), s.id);
        QCOMPARE(saved.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, kStoreWaitMs);
        QVERIFY(fileNames().isEmpty());
        // What is being written is what a read gives meanwhile.
        s.account = QStringLiteral("ada@example.com");
        QCOMPARE(runTask(store().read(s.id)), std::optional(s));
        QCOMPARE(uploads(), 0);
        QVERIFY(MainThread::answersWhile([&] { return gate->waiting() == 1; }));

        gate->open();
        const SessionStore::SaveResult result = runTask(std::move(task));
        QVERIFY(result.saved());
        QCOMPARE(fileNames(), QStringList{SessionFiles::newFileName(s)});
        QCOMPARE(idsOf(store().sessions()), QStringList{"01"});
        QVERIFY(fx->service().waitForRequest("POST", "/api/sessions"));
    }

    // Writes land in the order they were asked: a file saved twice holds the second save,
    // and a delete after a save moves what was saved to the Trash.
    void writesLandInTheOrderAsked() {
        SessionStoreTestSeam seam(store());
        const auto gate = std::make_shared<Gate>();
        seam.holdWrites(gate);
        SavedSession first = session(1);
        SavedSession second = first;
        second.turns.append(SavedSession::Turn{"You", "And one more point.", at(40)});
        QCoro::Task<SessionStore::SaveResult> one = store().save(first);
        QCoro::Task<SessionStore::SaveResult> two = store().save(second);
        const SessionSummary other = SessionSummary::of(session(2, std::nullopt, 1));
        QCoro::Task<SessionStore::SaveResult> three = store().save(session(2, std::nullopt, 1));
        QCoro::Task<std::optional<QString>> trashed = store().deleteSession(other);
        QCOMPARE(runTask(store().read(first.id))->turns, second.turns);
        gate->open();
        QVERIFY(runTask(std::move(one)).saved());
        QVERIFY(runTask(std::move(two)).saved());
        QVERIFY(runTask(std::move(three)).saved());
        QCOMPARE(runTask(std::move(trashed)), std::nullopt);
        QCOMPARE(fileNames(), QStringList{SessionFiles::newFileName(first)});
        QCOMPARE(readFile(SessionFiles::newFileName(first))->turns, second.turns);
        QVERIFY(
            QFileInfo::exists(trashFiles() + "/" + SessionFiles::newFileName(session(2, std::nullopt, 1))));
        QCOMPARE(idsOf(store().all()), QStringList{"01"});
    }

    // A write that fails on the writing thread takes back what its save listed at once, and
    // the last saved session. The failing write is held: it would otherwise end at once, and
    // on a busy machine before save() returns, with the listing taken back already.
    void aWriteThatFailsTakesItsListingBack() {
        fx->signIn();
        QVERIFY(runTask(store().save(session(1))).saved());
        QVERIFY(fx->service().waitForRequest("POST", "/api/sessions"));
        // A folder stands where the file belongs: it cannot become the file.
        const SavedSession s = session(2, std::nullopt, 1);
        QVERIFY(QDir(SessionFiles::folder()).mkdir(SessionFiles::newFileName(s)));
        LogRecorder log;
        QSignalSpy saved(&store(), &SessionStore::lastSavedIDChanged);
        SessionStoreTestSeam seam(store());
        const auto gate = std::make_shared<Gate>();
        seam.holdWrites(gate);

        QCoro::Task<SessionStore::SaveResult> task = store().save(s);
        QCOMPARE(idsOf(store().sessions()), (QStringList{"02", "01"}));
        QCOMPARE(store().lastSavedID(), s.id);
        gate->open();
        const SessionStore::SaveResult result = runTask(std::move(task));
        QCOMPARE(result.status, SessionStore::SaveResult::Status::failed);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(log.matching("[Kestrova] couldn't save session: " + result.error).size(), 1);
        QCOMPARE(idsOf(store().sessions()), QStringList{"01"});
        QCOMPARE(store().lastSavedID(), id(1));
        QCOMPARE(saved.count(), 2);
        settle();
        QCOMPARE(uploads(), 1);
    }

    // At the end of the program a write under way lands before the store lets it end.
    void aWriteUnderWayLandsBeforeTheProgramEnds() {
        SessionStoreTestSeam seam(store());
        const auto gate = std::make_shared<Gate>();
        seam.holdWrites(gate);
        const SavedSession s = session(1);
        QCoro::Task<SessionStore::SaveResult> task = store().save(s);
        QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, kStoreWaitMs);
        std::thread opener([gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gate->open();
        });
        seam.quit();
        opener.join();
        QCOMPARE(fileNames(), QStringList{SessionFiles::newFileName(s)});
        QVERIFY(runTask(std::move(task)).saved());
    }

    // The list holds summaries; the whole session comes from its file, read on a worker
    // thread, and only while it is the session listed under that id.
    void theWholeSessionIsReadFromItsFile_data() {
        QTest::addColumn<QString>("afterListing");
        QTest::addColumn<bool>("found");
        QTest::newRow("as listed") << "nothing" << true;
        QTest::newRow("file gone") << "remove" << false;
        QTest::newRow("file holds another session") << "overwrite" << false;
        QTest::newRow("never listed") << "unknown id" << false;
    }
    void theWholeSessionIsReadFromItsFile() {
        QFETCH(QString, afterListing);
        QFETCH(bool, found);
        SavedSession full = session(1);
        full.turns.append({QStringLiteral("You"), QStringLiteral("I led the migration."), full.startedAt});
        writeFile("s.json", full);
        reloadStore();
        QUuid asked = full.id;
        if (afterListing == "remove")
            QVERIFY(QFile::remove(SessionFiles::folder() + "/s.json"));
        else if (afterListing == "overwrite")
            writeFile("s.json", session(2));
        else if (afterListing == "unknown id")
            asked = id(9);

        const std::optional<SavedSession> read = runTask(store().read(asked));
        QCOMPARE(read.has_value(), found);
        if (found)
            QVERIFY(*read == full);
    }

    // A change that the summary does not show (a turn, a debrief) still changes the row, so
    // that a review on show reads the session again.
    void aChangeOutsideTheSummaryIsTold() {
        fx->signIn();
        SavedSession s = session(1, "ada@example.com");
        writeFile("s.json", s);
        reloadStore();
        QSignalSpy changed(&store(), &SessionStore::sessionChanged);
        s.turns.append({QStringLiteral("Panel"), QStringLiteral("One more question."), s.startedAt});
        writeFile("s.json", s);
        reloadStore();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(runTask(store().read(s.id))->turns, s.turns);
    }

    void aChangedFileIsReadAgain() {
        writeFile("s.json", session(1));
        reloadStore();
        QVERIFY(!store().all().first().account);
        writeFile("s.json", session(1, "ada@example.com"));
        reloadStore();
        QCOMPARE(*store().all().first().account, QString("ada@example.com"));
        writeRaw("s.json", "not a session any more");
        reloadStore();
        QVERIFY(store().all().isEmpty());
    }
};

KESTROVA_TEST_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
