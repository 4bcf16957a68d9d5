/*
 * Checks how the session files on disk are kept in step with the signed-in account's sessions on
 * the service: uploads, claims of files without an account, removals after a listing, and the
 * record of what was uploaded. The usual path is to write files and the record, sign in, reload
 * the store, script the fake service's answers, and then run one coroutine to its end. Results are
 * read from four places: the requests the service received, the files left, the store's list and
 * record, and the log. The store is shared by all the tests, so each one starts by pointing it at
 * its folder again.
 */
#include "FakeStream.h"
#include "Gate.h"
#include "LogRecorder.h"
#include "MainThread.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "SessionSamples.h"
#include "SessionStoreTestSeam.h"
#include "TestEnv.h"

#include "model/ValueText.h"
#include "platform/Defaults.h"
#include "service/Account.h"
#include "service/SessionUpload.h"
#include "store/SessionFiles.h"
#include "store/SessionStore.h"
#include "store/SessionSync.h"
#include "store/UploadedSessions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace SessionSamples;

namespace {

// The account that signIn() gives when called without an argument: files written for this address
// count as the signed-in user's own.
const QString kAda = QStringLiteral("ada@example.com");

FakeReply listing(const QStringList& ids) {
    return FakeReply::json(200, QJsonObject{{"ids", QJsonArray::fromStringList(ids)}});
}

// The same body as listing(), for tests that hold the answer back in a FakeStream and send it by
// hand.
QByteArray listingBytes(const QStringList& ids) {
    return QJsonDocument(QJsonObject{{"ids", QJsonArray::fromStringList(ids)}}).toJson();
}

// Only the id matters to the record, so session(n) is passed without its account. The calls are
// not awaited; a later uploadedIds() of the store still sees them.
void recordUploaded(const QList<int>& numbers) {
    for (int n : numbers)
        SessionStore::shared().markUploaded(session(n));
}

// Where earlier versions recorded the uploads.
const QString kSettingsKey = QStringLiteral("sessions.uploadedIDs");

// Compares the settings file byte for byte, so a write to any key would show. A file that cannot
// be opened reads as empty.
QByteArray settingsBytes() {
    QFile file(Defaults::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ids as they were sent, with repeats and in the order of the requests, so a test can check the
// order of uploads too.
QStringList uploadedIds(const FakeService& service) {
    QStringList ids;
    for (const FakeRequest& request : service.requests("POST", "/api/sessions"))
        ids << request.json().value("id").toString();
    return ids;
}

} // namespace

// A test with a _data slot runs once for each row, with init() and cleanup() around each run, so
// rows share no files or requests.
class TestSync : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<SessionSync> m_sync;
    SessionStore& store() { return SessionStore::shared(); }
    SessionSync& sync() { return *m_sync; }
    // Counts requests rather than good answers: a listing refused with 500 counts as well.
    int listings() { return fx->service().count("GET", "/api/sessions"); }
    bool synced() { return Defaults::boolean(SessionSync::syncedKey(kAda)); }

private Q_SLOTS:
    // The environment is reset before anything is built on it. The store is the same object from
    // test to test, so it gets its folder anew before the sync is made on it.
    void init() {
        TestEnv::reset();
        fx = std::make_unique<ServiceFixture>();
        store().setFolder(SessionFiles::folder());
        m_sync = std::make_unique<SessionSync>(store());
    }
    // Gives work still under way 100 ms of the event loop to end, then lets go of the sync before
    // the service it talks to.
    void cleanup() {
        QTest::qWait(100);
        m_sync.reset();
        fx.reset();
    }

    // ---- the one-time upload of an account ----

    void everySessionOfTheAccountIsUploadedOnce() {
        // Two files belong to the account, one to somebody else and one to nobody; only the first
        // two may go up.
        writeFile("1.json", session(1, kAda, 1));
        writeFile("2.json", session(2, kAda, 2));
        writeFile("3.json", session(3, "bob@example.com", 3));
        writeFile("4.json", session(4, std::nullopt, 4));
        fx->signIn();
        reloadStore();
        LogRecorder log;

        runTask(sync().syncAll());
        // Session 2 goes up before session 1, and the ids are sent in small letters.
        QCOMPARE(uploadedIds(fx->service()), (QStringList{uuidLower(id(2)), uuidLower(id(1))}));
        QVERIFY(synced());
        QCOMPARE(runTask(store().uploadedIds()), (QSet<QString>{uuidLower(id(1)), uuidLower(id(2))}));
        QCOMPARE(log.matching("[Kestrova] synced 2 sessions (0 failed)").size(), 1);

        // The second run finds the synced key set and both ids recorded, so the count of uploads
        // stays at 2.
        runTask(sync().syncAll());
        QCOMPARE(fx->service().count("POST", "/api/sessions"), 2);
    }

    // The store keeps only summaries; what goes up is the whole session from its file.
    void theSyncUploadsWholeSessions() {
        // Turns and answers are added because a body built from a summary would lack them and
        // differ from sessionUploadBody(full).
        SavedSession full = session(1, kAda, 1);
        full.turns.append({QStringLiteral("Panel"), QStringLiteral("And why this team?"), full.startedAt});
        full.answers.append({QStringLiteral("And why this team?"), QStringLiteral("Because it ships."),
                             full.startedAt, std::nullopt, QStringLiteral("pause"), 800, 1200});
        writeFile("1.json", full);
        fx->signIn();
        reloadStore();

        runTask(sync().syncAll());
        const QList<FakeRequest> sent = fx->service().requests("POST", "/api/sessions");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json(), sessionUploadBody(full));
    }

    void anAccountWithoutSessionsIsSynced() {
        fx->signIn();
        reloadStore();
        LogRecorder log;
        // syncAllOnce() hands back no task to wait for, so the test polls the synced key instead.
        store().syncAllOnce();
        QTRY_VERIFY(synced());
        QCOMPARE(log.matching("[Kestrova] synced 0 sessions (0 failed)").size(), 1);
    }

    // The synced key is set only by a run without failures. Until then each run sends the
    // account's sessions again.
    void oneFailedUploadMeansAnotherRun() {
        for (int n = 1; n <= 3; ++n)
            writeFile(QString("%1.json").arg(n), session(n, kAda, n));
        fx->signIn();
        reloadStore();
        // The queued answer serves one request only: the first upload, session 3, gets the 500,
        // and the two after it succeed.
        fx->service().enqueue("POST", "/api/sessions",
                              FakeReply::json(500, QJsonObject{{"error", "Storage is down."}}));
        LogRecorder log;

        runTask(sync().syncAll());
        QVERIFY(!synced());
        QCOMPARE(log.matching("[Kestrova] synced 2 sessions (1 failed)").size(), 1);
        // A refused upload must not enter the record, or later runs would take session 3 for
        // uploaded.
        QVERIFY(!runTask(store().uploadedIds()).contains(uuidLower(id(3))));

        runTask(sync().syncAll());
        // Three uploads in each run make 6: without the synced key, even the two sessions already
        // recorded are sent again.
        QCOMPARE(fx->service().count("POST", "/api/sessions"), 6);
        QVERIFY(synced());
    }

    void afterTheSyncOnlySessionsNeverUploadedGoUp() {
        // The second was saved while its owner was signed out: no save uploaded it.
        writeFile("1.json", session(1, kAda, 1));
        writeFile("2.json", session(2, kAda, 2));
        // With the key set by hand, the run goes by the record: session 1 is in it and is skipped,
        // session 2 is not and goes up.
        Defaults::setValue(SessionSync::syncedKey(kAda), true);
        recordUploaded({1});
        fx->signIn();
        reloadStore();

        runTask(sync().syncAll());
        QCOMPARE(uploadedIds(fx->service()), (QStringList{uuidLower(id(2))}));
        // The first run recorded session 2, so this one has nothing left to send.
        runTask(sync().syncAll());
        QCOMPARE(fx->service().count("POST", "/api/sessions"), 1);
    }

    // The key must stay unset here, or the account's first signed-in run would skip its full
    // upload.
    void nothingIsSyncedSignedOut() {
        writeFile("1.json", session(1, kAda));
        reloadStore();
        runTask(sync().syncAll());
        QCOMPARE(fx->service().count("POST", "/api/sessions"), 0);
        QVERIFY(!synced());
    }

    // ---- claiming earlier sessions ----

    void allEarlierSessionsAreClaimedWhenOneIsListed() {
        // One match is enough: the listing names session 2, and sessions 1 and 3 are claimed along
        // with it. Id 77 matches no file and changes nothing.
        for (int n = 1; n <= 3; ++n)
            writeFile(QString("%1.json").arg(n), session(n, std::nullopt, n));
        writeFile("4.json", session(4, "bob@example.com", 4));
        fx->signIn();
        reloadStore();
        // The service may spell an id in capitals; it is still that session.
        fx->service().on("GET", "/api/sessions", listing({uuidUpper(id(2)), uuidLower(id(77))}));
        LogRecorder log;

        runTask(store().claimEarlierSessions());
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(readFile(QString("%1.json").arg(n))->account, std::optional<QString>(kAda));
        QCOMPARE(*readFile("4.json")->account, QString("bob@example.com"));
        QCOMPARE(log.matching("[Kestrova] claimed 3 earlier sessions for this account").size(), 1);
        // The three claimed sessions are shown, while the fourth file, owned by another account,
        // stays out of the list.
        QCOMPARE(store().sessions().size(), 3);
        // Claiming uploads nothing.
        QCOMPARE(fx->service().count("POST", "/api/sessions"), 0);
    }

    void nothingIsClaimedWhenNoneIsListed() {
        writeFile("1.json", session(1));
        fx->signIn();
        reloadStore();
        // The listing is good but names none of the files here, so nothing ties the earlier
        // session to this account.
        fx->service().on("GET", "/api/sessions", listing({uuidLower(id(77))}));
        LogRecorder log;
        runTask(sync().claimEarlierSessions());
        QVERIFY(!readFile("1.json")->account);
        QVERIFY(log.matching("claimed").isEmpty());
    }

    // Each row leaves one reason not to ask: the first has a session to claim but no account, the
    // second an account but nothing to claim.
    void noListingIsAskedForWithoutCause_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("earlier");
        QTest::newRow("signed out") << false << true;
        QTest::newRow("every session has an account") << true << false;
    }
    void noListingIsAskedForWithoutCause() {
        QFETCH(bool, signedIn);
        QFETCH(bool, earlier);
        writeFile("1.json", session(1, earlier ? std::nullopt : std::optional(kAda)));
        if (signedIn)
            fx->signIn();
        reloadStore();
        runTask(sync().claimEarlierSessions());
        QCOMPARE(listings(), 0);
    }

    // ---- removing sessions deleted on the web ----

    void uploadedSessionsTheServiceNoLongerListsGoToTheTrash() {
        writeFile("1.json", session(1, kAda, 1)); // uploaded, deleted on the web
        writeFile("2.json", session(2, kAda, 2)); // uploaded, still listed
        writeFile("3.json", session(3, kAda, 3)); // never uploaded from here
        writeFile("4.json", session(4, "bob@example.com", 4));
        // Session 4 is recorded as uploaded and missing from the listing, so only its owner keeps
        // it from being removed. Session 3 is kept because it is not in the record.
        recordUploaded({1, 2, 4});
        fx->signIn();
        reloadStore();
        fx->service().on("GET", "/api/sessions", listing({uuidUpper(id(2))}));
        LogRecorder log;

        runTask(sync().pruneDeleted());
        QCOMPARE(fileNames(), (QStringList{"2.json", "3.json", "4.json"}));
        QCOMPARE(log.matching("[Kestrova] removed 1 sessions deleted on the web").size(), 1);
        // Sessions 2 and 3 remain in view; the file of the other account is on disk but not in the
        // list.
        QCOMPARE(store().sessions().size(), 2);
        // Removing a file does not shorten the record: 1, 2 and 4 are still in it.
        QCOMPARE(runTask(store().uploadedIds()).size(), 3);
    }

    void anEmptyListingRemovesEveryUploadedSession() {
        writeFile("1.json", session(1, kAda, 1));
        writeFile("2.json", session(2, kAda, 2));
        writeFile("3.json", session(3, kAda, 3));
        recordUploaded({1, 2});
        fx->signIn();
        reloadStore();
        // A well-formed list with no ids is a real answer, meaning that everything uploaded is
        // gone, unlike the malformed ones tested below.
        fx->service().on("GET", "/api/sessions", listing({}));
        runTask(sync().pruneDeleted());
        QCOMPARE(fileNames(), QStringList{"3.json"});
    }

    void aSessionDeletedOnTheWebGoesHereToo() {
        fx->signIn();
        QVERIFY(runTask(store().save(session(1))).saved());
        // save() reports success before its upload is recorded. Without this wait, the check below
        // could pass merely because the session is not in the record yet.
        QTRY_VERIFY(runTask(store().uploadedIds()).contains(uuidLower(id(1))));
        // The service still lists the session, so this first check must leave it alone.
        runTask(sync().pruneDeleted());
        QCOMPARE(store().sessions().size(), 1);

        // Deleted on the web (the service forgets it); the next check removes it here.
        runTask(sync().deleteRemote(session(1).id));
        QCOMPARE(fx->service().count("DELETE", "/api/sessions/*"), 1);
        store().pruneDeletedOnWeb();
        QTRY_VERIFY(store().sessions().isEmpty());
        QVERIFY(fileNames().isEmpty());
    }

    void aListingThatIsNotOneRemovesNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << 500 << QByteArray("{\"error\": \"down\"}");
        QTest::newRow("not JSON") << 200 << QByteArray("ids: none");
        QTest::newRow("not an object") << 200 << QByteArray("[]");
        QTest::newRow("no ids") << 200 << QByteArray("{\"items\": []}");
        QTest::newRow("ids not a list") << 200 << QByteArray("{\"ids\": \"all\"}");
        // One bad entry spoils the whole listing. Skipping just that entry would make a session it
        // stood for look deleted.
        QTest::newRow("a number among the ids")
            << 200 << QByteArray("{\"ids\": [\"e621e1f8-c36c-495a-93fc-000000000002\", 7]}");
        QTest::newRow("a text that is no id")
            << 200 << QByteArray("{\"ids\": [\"e621e1f8-c36c-495a-93fc-000000000002\", \"session-3\"]}");
    }
    void aListingThatIsNotOneRemovesNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        writeFile("1.json", session(1, kAda, 1));
        // A session without an account is needed for claimEarlierSessions() to ask for a listing
        // at all.
        writeFile("9.json", session(9, std::nullopt, 2));
        recordUploaded({1});
        fx->signIn();
        reloadStore();
        fx->service().on("GET", "/api/sessions", FakeReply::raw(status, body, "application/json"));
        LogRecorder log;
        runTask(sync().pruneDeleted());
        runTask(sync().claimEarlierSessions());
        QCOMPARE(fileNames(), (QStringList{"1.json", "9.json"}));
        QVERIFY(!readFile("9.json")->account);
        QVERIFY(log.lines().isEmpty());
        // One request from each call shows that both asked and turned the answer down, rather than
        // never asking.
        QCOMPARE(listings(), 2);
    }

    // The listing can be older than the upload, so an id recorded after the request went out must
    // not count as deleted. Judged by the record as it stands at the end, session 1 would be
    // uploaded but unlisted, and its file would go.
    void anUploadDuringTheListingIsNotRemoved() {
        writeFile("1.json", session(1, kAda, 1));
        fx->signIn();
        reloadStore();
        auto stream = std::make_shared<FakeStream>();
        fx->service().on("GET", "/api/sessions", FakeReply::stream(stream, 200, "application/json"));

        // The coroutine starts running when called, so its request goes out while the test keeps
        // the task to finish later.
        QCoro::Task<void> prune = sync().pruneDeleted();
        QVERIFY(stream->waitForRequest());
        // The upload completes and is recorded while the listing is on its way.
        runTask(sync().upload(session(1, kAda, 1)));
        QVERIFY(runTask(store().uploadedIds()).contains(uuidLower(id(1))));
        stream->send(listingBytes({}));
        stream->finish();
        runTask(std::move(prune));
        QCOMPARE(fileNames(), QStringList{"1.json"});
    }

    void aListingForAnotherAccountRemovesNothing() {
        writeFile("1.json", session(1, kAda, 1));
        writeFile("2.json", session(2, "bob@example.com", 2));
        // Both sessions are recorded and the listing will be empty, so applying it to either
        // account would remove a file.
        recordUploaded({1, 2});
        fx->signIn();
        reloadStore();
        auto stream = std::make_shared<FakeStream>();
        fx->service().on("GET", "/api/sessions", FakeReply::stream(stream, 200, "application/json"));

        QCoro::Task<void> prune = sync().pruneDeleted();
        QVERIFY(stream->waitForRequest());
        // The account changes between the request and its answer, so the listing describes an
        // account no longer signed in.
        fx->signIn("bob@example.com");
        reloadStore();
        stream->send(listingBytes({}));
        stream->finish();
        runTask(std::move(prune));
        QCOMPARE(fileNames(), (QStringList{"1.json", "2.json"}));
    }

    // ---- the record of uploads ----

    // Recording an upload appends to a small file of its own on the store's writing thread:
    // the settings are left alone, and the main thread goes on while the record is held.
    void anUploadIsRecordedOffTheMainThread() {
        fx->signIn();
        // Holding back the upload's answer lets the test put the gate in place before there is
        // anything to record.
        auto stream = std::make_shared<FakeStream>();
        fx->service().enqueue("POST", "/api/sessions", FakeReply::stream(stream, 200, "application/json"));
        QVERIFY(runTask(store().save(session(1, kAda))).saved());
        QVERIFY(stream->waitForRequest());
        // Taken once the session is saved and before its upload is recorded, so a difference later
        // could come only from the recording.
        const QByteArray settings = settingsBytes();
        SessionStoreTestSeam seam(store());
        const auto gate = std::make_shared<Gate>();
        seam.holdWrites(gate);
        stream->send(R"({"ok":true})");
        stream->finish();
        // One arrival means the recording has reached the writing thread and is held there.
        QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, 30000);
        QVERIFY(MainThread::answersWhile([&] { return gate->waiting() == 1; }));
        QCOMPARE(settingsBytes(), settings);
        // The record can be read only after the gate opens, as the id is still waiting to be
        // written until then.
        gate->open();
        QCOMPARE(runTask(store().uploadedIds()), QSet<QString>{uuidLower(id(1))});
        QCOMPARE(settingsBytes(), settings);
        QVERIFY(QFile::exists(UploadedSessions::filePath()));
    }

    // What an earlier version recorded in the settings stays recorded: the first use moves it
    // into the file and only then removes the key; when the file cannot take it, the key
    // stays, and its ids still count.
    void uploadsRecordedInTheSettingsStaySo_data() {
        QTest::addColumn<bool>("fileUsable");
        QTest::newRow("moved") << true;
        QTest::newRow("the file cannot be written") << false;
    }
    void uploadsRecordedInTheSettingsStaySo() {
        QFETCH(bool, fileUsable);
        Defaults::setValue(kSettingsKey, QStringList{uuidLower(id(1)), uuidLower(id(2))});
        // A folder stands where the file belongs.
        if (!fileUsable)
            QVERIFY(QDir().mkpath(UploadedSessions::filePath()));
        // This is the first use of the record in the test, and so the one that has to move the old
        // ids.
        store().markUploaded(session(3));
        const QSet<QString> recorded = runTask(store().uploadedIds());
        if (fileUsable) {
            QCOMPARE(recorded, (QSet<QString>{uuidLower(id(1)), uuidLower(id(2)), uuidLower(id(3))}));
            QVERIFY(!Defaults::contains(kSettingsKey));
        } else {
            // Session 3 is absent because the file could not take it; the two old ids are still
            // read from the settings.
            QCOMPARE(recorded, (QSet<QString>{uuidLower(id(1)), uuidLower(id(2))}));
            QCOMPARE(Defaults::value(kSettingsKey).toStringList(),
                     (QStringList{uuidLower(id(1)), uuidLower(id(2))}));
        }
    }

    // The file as a run may leave it: an id cut short by the end of a run spoils no id
    // recorded after it, and an id recorded many times is written once again whole.
    void theRecordHoldsWhatWasWrittenWhole() {
        const QString path = UploadedSessions::filePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Leaves one whole line and then the first 20 of an id's 36 characters without a line end,
        // as if writing had stopped midway.
        file.write(uuidLower(id(1)).toLatin1() + "\n" + uuidLower(id(2)).left(20).toLatin1());
        file.close();
        for (int i = 0; i < 200; ++i)
            store().markUploaded(session(3));
        // Session 2 does not count, as its id is incomplete. Reading the record also waits for the
        // 200 markings before the file is opened below.
        QCOMPARE(runTask(store().uploadedIds()), (QSet<QString>{uuidLower(id(1)), uuidLower(id(3))}));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // One line each for sessions 1 and 3: the 200 markings leave a single line, and the cut id
        // has none of its own.
        QCOMPARE(file.readAll().count('\n'), 2);
    }

    void nothingIsCheckedSignedOut() {
        writeFile("1.json", session(1, kAda));
        // The session is recorded and has an owner, so being signed out is the only reason not to
        // ask for a listing.
        recordUploaded({1});
        reloadStore();
        runTask(sync().pruneDeleted());
        QCOMPARE(listings(), 0);
        QCOMPARE(fileNames(), QStringList{"1.json"});
    }
};

KESTROVA_TEST_MAIN(TestSync)
#include "tst_sync.moc"
