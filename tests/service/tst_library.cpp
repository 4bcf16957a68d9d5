/*
 * Drives a LibraryStore through replies from a fake service and checks what it sends, what it
 * publishes and what it leaves alone. A typical test signs in through the fixture, queues replies
 * by method and path, runs the store's coroutine to its end with runTask or errorOf, then compares
 * the store's values, its signals and the recorded requests. A reply given with enqueue is used up
 * by one request, while one given with on keeps answering; requests without either are answered
 * from the canned library. Replies must therefore be queued before the call that is to meet them,
 * and in the order in which they are to be used.
 */
#include "CannedLibrary.h"
#include "CannedReplies.h"
#include "FakeStream.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "TestEnv.h"

#include "model/Error.h"
#include "platform/Defaults.h"
#include "service/Account.h"
#include "service/LibraryStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {

// Both ids are written in lower case without braces, the form the store is expected to put into
// request paths and bodies. Tests pass the upper-case form in to show that ids are compared as
// values and not as text.
const QString kRoleId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kResumeId = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");

// Builds a role with the fields that decoding requires. The archived argument has four useful
// states: left out, the key is missing; otherwise null, true or false is written as given. The
// activeRoles test uses all four.
QJsonObject roleJson(const QString& id, const QString& title,
                     const QJsonValue& archived = QJsonValue::Undefined) {
    QJsonObject role{{"id", id}, {"company", "Acme"}, {"title", title}, {"description", "Build things."}};
    if (!archived.isUndefined())
        role.insert("archived", archived);
    return role;
}

QJsonObject resumeJson(const QString& id, const QString& name) {
    return QJsonObject{{"id", id}, {"name", name}, {"content", "Eight years of backend work."}};
}

// Wraps a list in the "items" envelope that the list reads expect; item() below does the same for
// the "item" envelope of a single saved object. Swapping the two makes a 200 reply undecodable,
// which aFailedSaveChangesNothing uses on purpose.
FakeReply items(const QJsonArray& list) {
    return FakeReply::json(200, QJsonObject{{"items", list}});
}

FakeReply item(const QJsonObject& object) {
    return FakeReply::json(200, QJsonObject{{"item", object}});
}

// The "default" key is written only when a fallback is passed, so a test can tell a profile
// without a default model from one that names it.
FakeReply profileReply(const QJsonObject& models, const QJsonArray& available,
                       const QJsonValue& fallback = QJsonValue::Undefined) {
    QJsonObject body{{"models", models}, {"available", available}};
    if (!fallback.isUndefined())
        body.insert("default", fallback);
    return FakeReply::json(200, body);
}

// A complete plan, which the decoding tests take apart field by field. The second question has a
// null reason to cover the optional field, and the counts add up: 1 strong, 2 good, 1 needsWork
// and 4 notPractised make the total of 8.
QJsonObject planJson() {
    return QJsonObject{
        {"questions", QJsonArray{QJsonObject{{"text", "Why us?"}, {"reason", "Always asked."}},
                                 QJsonObject{{"text", "A conflict?"}, {"reason", QJsonValue::Null}}}},
        {"progress", QJsonObject{{"total", 8},
                                 {"strong", 1},
                                 {"good", 2},
                                 {"needsWork", 1},
                                 {"notPractised", 4},
                                 {"prepared", 3}}},
        {"readiness", QJsonObject{{"score", 58}, {"band", "Getting there"}}},
    };
}

} // namespace

// Qt Test calls init and cleanup around each test function, and once more for each row that a
// matching _data function supplies, so rows share no store. Tests that need earlier state, such as
// a loaded library or an old error, have to create it themselves.
class TestLibrary : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    // Declared after the fixture so that it is also destroyed before it, in the same order that
    // cleanup follows.
    std::unique_ptr<LibraryStore> store;

    FakeService& service() { return fx->service(); }

    // Empty library on the fake for accounts it has not seen yet.
    std::shared_ptr<CannedLibrary> emptyLibrary() { return CannedReplies::library(service(), false); }

private Q_SLOTS:
    // Order matters: the environment is reset first, then the fixture is built, and the store
    // comes last so that it starts against both. The import tests rely on starting each row
    // without the "library.importedLegacyProfile" mark.
    void init() {
        TestEnv::reset();
        fx = std::make_unique<ServiceFixture>();
        store = std::make_unique<LibraryStore>();
    }
    // Takes down in the reverse order of init, so the store goes while the fixture whose service
    // it talks to still exists.
    void cleanup() {
        store.reset();
        fx.reset();
    }

    // ---- refresh ----

    void signedOutChangesNothing() {
        // The spies are attached before the calls, so even a loading flag that flicked on and off
        // again would be counted. Zero requests shows that being signed out stops both refreshes
        // before anything is sent.
        QSignalSpy loading(store.get(), &LibraryStore::isLoadingChanged);
        QSignalSpy error(store.get(), &LibraryStore::errorChanged);
        runTask(store->refresh());
        runTask(store->refreshModels());
        QCOMPARE(service().requests().size(), 0);
        QCOMPARE(loading.size(), 0);
        QCOMPARE(error.size(), 0);
        QVERIFY(store->resumes().isEmpty());
        QVERIFY(!store->defaultModel());
    }

    // No replies are queued here, so the values below are those of the canned library: one resume,
    // two roles of which one is active, and three providers.
    void refreshPublishesTheLibrary() {
        fx->signIn();
        QSignalSpy loading(store.get(), &LibraryStore::isLoadingChanged);
        QSignalSpy roles(store.get(), &LibraryStore::rolesChanged);
        runTask(store->refresh());
        // One change to loading and one back. A count of 1 would mean the flag was left set, and
        // more than 2 that the separate reads each toggled it.
        QCOMPARE(loading.size(), 2);
        QVERIFY(!store->isLoading());
        QCOMPARE(roles.size(), 1);
        QCOMPARE(store->resumes().size(), 1);
        QCOMPARE(store->roles().size(), 2);
        QCOMPARE(store->activeRoles().size(), 1);
        QCOMPARE(store->activeRoles().first().displayName(),
                 QString("Senior Backend Engineer at Northwind Analytics"));
        // Links between the lists have to survive decoding: the role's optional resumeId holds the
        // same id as the resume that was read by another request.
        QCOMPARE(store->roles().first().resumeId, std::optional(store->resumes().first().id));
        QCOMPARE(store->models().keys(), (QStringList{"anthropic", "openai", "xai"}));
        QCOMPARE(store->models().value("openai"), (QStringList{"gpt-4.1", "gpt-4.1-mini"}));
        QVERIFY(store->defaultModel());
        QCOMPARE(store->defaultModel()->provider, QString("anthropic"));
        QVERIFY(!store->error());

        // The same library again changes nothing that is published.
        runTask(store->refresh());
        // The spy has been listening since before the first refresh, so a total of 1 means that
        // the second one emitted nothing. Listeners can rely on rolesChanged standing for a real
        // difference.
        QCOMPARE(roles.size(), 1);
    }

    // Holds the resumes reply open and waits for the other two requests. If the reads ran one
    // after another, the roles and profile requests would not arrive while the first is
    // unanswered, and the waits would fail.
    void threeReadsRunAtOnce() {
        fx->signIn();
        auto resumes = std::make_shared<FakeStream>();
        service().enqueue("GET", "/api/resumes", FakeReply::stream(resumes, 200, "application/json"));
        // The task is kept instead of being run to its end, because the test has to act while the
        // refresh is under way. The coroutine starts at the call and goes on whenever the event
        // loop runs.
        auto refresh = store->refresh();
        // The other two arrive while the first is still unanswered.
        QVERIFY(service().waitForRequest("GET", "/api/roles"));
        QVERIFY(service().waitForRequest("GET", "/api/profile"));
        QVERIFY(store->isLoading());
        // An empty list is a valid answer, so the refresh succeeds and publishes no resumes, next
        // to the two roles of the canned library.
        resumes->send("{\"items\":[]}");
        resumes->finish();
        runTask(std::move(refresh));
        QVERIFY(!store->isLoading());
        QVERIFY(store->resumes().isEmpty());
        QCOMPARE(store->roles().size(), 2);
    }

    // Each row names the path that fails and the error the store must then show. The text after
    // "?" in two of the paths is a marker that the test body looks for and is not sent to the
    // service.
    void aFailureKeepsEverything_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("path2"); // a second failing read, or empty
        QTest::addColumn<QString>("error");
        QTest::newRow("roles refused") << "/api/roles"
                                       << ""
                                       << "Resting";
        QTest::newRow("profile refused") << "/api/profile"
                                         << ""
                                         << "Resting";
        // The first failure calls off the other reads: here the resumes fail first.
        QTest::newRow("resumes and roles refused, resumes told") << "/api/roles?later"
                                                                 << "/api/resumes"
                                                                 << "Resumes are resting";
        QTest::newRow("a role without a title") << "/api/roles?untitled"
                                                << ""
                                                << "\"title\" is missing.";
    }
    // A refresh is all or nothing: when one of the three reads fails or can't be decoded, the
    // lists, the models and the default stay as they were and only the error changes.
    void aFailureKeepsEverything() {
        QFETCH(QString, path);
        QFETCH(QString, path2);
        QFETCH(QString, error);
        fx->signIn();
        // Fills the store first. Without this the values kept for comparison would be empty, and a
        // store that wiped everything on failure would pass.
        runTask(store->refresh());
        const auto resumes = store->resumes();
        const auto roles = store->roles();
        const auto models = store->models();
        const auto fallback = store->defaultModel();

        if (path == "/api/roles?untitled") {
            QJsonObject untitled = roleJson(kRoleId, "x");
            untitled.remove("title");
            // The first role in the reply is valid and the second lacks its title. One bad entry
            // refuses the whole reply, so "Fine" must not show up in the published roles.
            service().enqueue("GET", "/api/roles", items({roleJson(kResumeId, "Fine"), untitled}));
        } else if (path == "/api/roles?later") {
            // The delay lets the resumes fail first, which settles whose message is reported:
            // "Resumes are resting" and not "Resting".
            service().enqueue("GET", "/api/roles",
                              FakeReply::json(503, QJsonObject{{"error", "Resting"}}).delayed(200));
        } else {
            service().enqueue("GET", path, FakeReply::json(503, QJsonObject{{"error", "Resting"}}));
        }
        if (!path2.isEmpty())
            service().enqueue("GET", path2,
                              FakeReply::json(500, QJsonObject{{"error", "Resumes are resting"}}));
        // A valid profile with no models, so that a store publishing each read on its own would
        // visibly lose its models. In the "profile refused" row it waits behind the 503 and is
        // what the last refresh receives.
        service().enqueue("GET", "/api/profile", profileReply({}, {}));

        // Attached after the first refresh, whose own rolesChanged would otherwise be counted.
        QSignalSpy rolesChanged(store.get(), &LibraryStore::rolesChanged);
        runTask(store->refresh());
        QCOMPARE(store->error(), std::optional(error));
        QVERIFY(!store->isLoading());
        QCOMPARE(store->resumes(), resumes);
        QCOMPARE(store->roles(), roles);
        QCOMPARE(store->models(), models);
        QCOMPARE(store->defaultModel(), fallback);
        QCOMPARE(rolesChanged.size(), 0);

        // The next good refresh clears the error.
        runTask(store->refresh());
        QVERIFY(!store->error());
    }

    // A failed read calls off the other two: the refresh reports it without waiting for them.
    void aFailureDoesNotWaitForTheSlowestRead() {
        fx->signIn();
        service().enqueue("GET", "/api/resumes", FakeReply::never());
        service().enqueue("GET", "/api/profile", FakeReply::never());
        service().enqueue("GET", "/api/roles", FakeReply::json(503, QJsonObject{{"error", "Resting"}}));
        // The empty string means that the task ended without an exception: refresh reports a
        // failed read through error() and doesn't throw it at the caller. With two reads that get
        // no answer, it can end only because the roles failure calls them off.
        QCOMPARE(errorOf(store->refresh(), 5000), QString());
        QCOMPARE(store->error(), std::optional<QString>("Resting"));
        QVERIFY(!store->isLoading());
    }

    // What a called-off read hears afterwards changes nothing: no update check for its 426,
    // no resend (and no sign-out) after the token refresh its 401 had started.
    void lateAnswersOfCalledOffReadsChangeNothing_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("426") << 426;
        QTest::newRow("401") << 401;
    }
    // The roles failure arrives after 100 and ends the refresh, while the other answer is still on
    // its way: the 426 comes at 400, and the token refresh started by the 401 is slowed by 300.
    // Both land after the store has already reported "Resting".
    void lateAnswersOfCalledOffReadsChangeNothing() {
        QFETCH(int, status);
        fx->signIn();
        QSignalSpy updateRequired(&Account::shared(), &Account::updateRequired);
        if (status == 426) {
            service().enqueue("GET", "/api/resumes", FakeReply::raw(426, "upgrade").delayed(400));
        } else {
            // The second 401 is there for a resend that must not happen. If the read were sent
            // again after the token refresh, it would meet this reply and the request count at the
            // end would be 2.
            service().enqueue("GET", "/api/profile", FakeReply::json(401, QJsonObject{}));
            service().enqueue("GET", "/api/profile", FakeReply::json(401, QJsonObject{}));
            fx->slowDownRefreshes(300);
        }
        service().enqueue("GET", "/api/roles",
                          FakeReply::json(503, QJsonObject{{"error", "Resting"}}).delayed(100));
        runTask(store->refresh());
        QCOMPARE(store->error(), std::optional<QString>("Resting"));
        // Runs the event loop long enough for the late answers to be delivered. Without the wait
        // the checks below would pass simply because nothing had arrived yet.
        QTest::qWait(500);
        QCOMPARE(updateRequired.size(), 0);
        QVERIFY(Account::shared().isSignedIn());
        QCOMPARE(service().count("GET", "/api/profile"), 1);
    }

    // A provider is published only if it is listed as available and has at least one model. Of a,
    // b and c, the empty list drops b, the missing entry in "available" drops c, and a remains
    // with its two models.
    void modelFilter() {
        fx->signIn();
        runTask(store->refresh());
        // Makes sure a default is set beforehand, so that its absence further down is the work of
        // the new reply.
        QVERIFY(store->defaultModel());
        const QJsonObject models{
            {"a", QJsonArray{"a-1", "a-2"}}, {"b", QJsonArray{}}, {"c", QJsonArray{"c-1"}}};
        service().enqueue("GET", "/api/profile", profileReply(models, {"a", "b"}));
        runTask(store->refresh());
        QCOMPARE(store->models().keys(), QStringList{"a"});
        QCOMPARE(store->models().value("a"), (QStringList{"a-1", "a-2"}));
        // A reply without a default leaves none.
        QVERIFY(!store->defaultModel());
        // The default is taken as given, available or not.
        service().enqueue("GET", "/api/profile",
                          profileReply(models, {"a"}, QJsonObject{{"provider", "c"}, {"model", "c-1"}}));
        // refreshModels reads the profile alone, yet replaces the models and the default just as a
        // full refresh does. Provider c is not available here and still becomes the default.
        runTask(store->refreshModels());
        QCOMPARE(store->defaultModel()->provider, QString("c"));
    }

    // The three rows that aren't published fail in different ways: an error status, a body of
    // null, and an object whose "models" is an array where an object is needed.
    void refreshModels_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("published");
        QTest::newRow("refused") << 500 << QByteArray("{}") << false;
        QTest::newRow("no profile") << 200 << QByteArray("null") << false;
        QTest::newRow("not a profile") << 200 << QByteArray("{\"models\":[]}") << false;
        QTest::newRow("a profile") << 200
                                   << QByteArray("{\"models\":{\"x\":[\"x-1\"]},\"available\":[\"x\"]}")
                                   << true;
    }
    // Unlike refresh, refreshModels is silent: it doesn't touch the loading flag, and neither
    // failure nor success changes the error. On failure the earlier models and default stay.
    void refreshModels() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, published);
        fx->signIn();
        runTask(store->refresh());
        QVERIFY(store->defaultModel());
        // Leaves an error in the store on purpose, so the checks below can show that refreshModels
        // neither clears it nor puts its own in its place.
        service().enqueue("GET", "/api/roles",
                          FakeReply::json(500, QJsonObject{{"error", "Earlier failure"}}));
        runTask(store->refresh());
        QCOMPARE(store->error(), std::optional<QString>("Earlier failure"));
        service().enqueue("GET", "/api/profile", FakeReply::raw(status, body, "application/json"));
        QSignalSpy loading(store.get(), &LibraryStore::isLoadingChanged);
        runTask(store->refreshModels());
        QCOMPARE(loading.size(), 0);
        QCOMPARE(store->error(), std::optional<QString>("Earlier failure"));
        QCOMPARE(store->models().keys() == QStringList{"x"}, published);
        // The valid profile in the last row names no default, so the default is gone exactly when
        // that reply was published and is still there when the reply was refused.
        QCOMPARE(store->defaultModel().has_value(), !published);
    }

    // ---- editing ----

    void save_data() {
        QTest::addColumn<bool>("isRole");
        QTest::addColumn<bool>("existing");
        QTest::newRow("new resume") << false << false;
        QTest::newRow("changed resume") << false << true;
        QTest::newRow("new role") << true << false;
        QTest::newRow("changed role") << true << true;
    }
    // Runs one flow over four cases, resume or role and new or changed: a refresh to fill the
    // list, a failed refresh to set an error, then the save. It checks the request, the returned
    // value, the new order of the list and that the error is gone.
    void save() {
        QFETCH(bool, isRole);
        QFETCH(bool, existing);
        fx->signIn();
        // The list holds the id in upper case while the save reply has it in lower case. The entry
        // is replaced only if the two are matched as ids; a text comparison would leave a
        // duplicate.
        const QString upperId = kRoleId.toUpper();
        const QString collection = isRole ? "/api/roles" : "/api/resumes";
        // The service lists two items; the second has the id that is changed.
        service().enqueue("GET", collection,
                          isRole ? items({roleJson(kResumeId, "First"), roleJson(upperId, "Second")})
                                 : items({resumeJson(kResumeId, "First"), resumeJson(upperId, "Second")}));
        runTask(store->refresh());
        // A failed refresh leaves an error that the save clears.
        service().enqueue("GET", "/api/roles", FakeReply::json(500, QJsonObject{}));
        runTask(store->refresh());
        QVERIFY(store->error());

        const QString newId = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
        // A changed item keeps its id and goes out as PUT to the item's own path; a new one goes
        // as POST to the collection and takes the id that the service gives it.
        const QString savedId = existing ? kRoleId : newId;
        const QString method = existing ? "PUT" : "POST";
        const QString path = existing ? collection + "/" + kRoleId : collection;
        service().enqueue(method.toUtf8(), path,
                          isRole ? item(roleJson(savedId, "Saved")) : item(resumeJson(savedId, "Saved")));
        const std::optional<QUuid> id = existing ? std::optional(QUuid(upperId)) : std::nullopt;
        QString firstTitle;
        QStringList ids;
        if (isRole) {
            const JobRole saved = runTask(store->saveRole(id, "Acme", "Saved", "The ad"));
            QCOMPARE(saved.id, QUuid(savedId));
            for (const JobRole& role : store->roles())
                ids << role.id.toString(QUuid::WithoutBraces);
            firstTitle = store->roles().first().title;
        } else {
            const Resume saved = runTask(store->saveResume(id, "Saved", "Text"));
            QCOMPARE(saved.id, QUuid(savedId));
            for (const Resume& resume : store->resumes())
                ids << resume.id.toString(QUuid::WithoutBraces);
            firstTitle = store->resumes().first().name;
        }
        const auto request = service().last(method.toUtf8(), path);
        QVERIFY(request);
        // The body holds just the edited fields. The id travels in the path of a PUT and is absent
        // from a POST.
        QCOMPARE(request->json(),
                 isRole ? (QJsonObject{{"company", "Acme"}, {"title", "Saved"}, {"description", "The ad"}})
                        : (QJsonObject{{"name", "Saved"}, {"content", "Text"}}));
        QCOMPARE(firstTitle, QString("Saved"));
        // A saved item moves to the front. Changing the second of two turns First, Second into
        // Saved, First, still two entries; a new one gives three, with the others in their old
        // order behind it.
        QCOMPARE(ids,
                 existing ? (QStringList{kRoleId, kResumeId}) : (QStringList{newId, kResumeId, kRoleId}));
        QVERIFY(!store->error());
    }

    // A failed save throws to its caller and leaves error() empty, the opposite of refresh, which
    // reports through error(). The published roles stay as they were.
    void aFailedSaveChangesNothing() {
        fx->signIn();
        runTask(store->refresh());
        const auto roles = store->roles();
        service().enqueue("POST", "/api/roles",
                          FakeReply::json(422, QJsonObject{{"error", "Title too long"}}));
        QCOMPARE(errorOf(store->saveRole(std::nullopt, "A", "B", "C")), QString("Title too long"));
        QCOMPARE(store->roles(), roles);
        QVERIFY(!store->error());
        // Status 200 isn't enough: the reply has the "items" envelope where a save expects "item",
        // so decoding fails and the caller hears about that.
        service().enqueue("POST", "/api/resumes", FakeReply::json(200, QJsonObject{{"items", QJsonArray{}}}));
        QCOMPARE(errorOf(store->saveResume(std::nullopt, "A", "B")), QString("\"item\" is missing."));
    }

    // The list may hold the same id more than once. Of Twice, Other, Twice, a successful delete
    // leaves only Other, while a refused one leaves all three.
    void deleteRemovesEveryEntryWithTheId() {
        fx->signIn();
        const QJsonObject twice = roleJson(kRoleId, "Twice");
        service().enqueue("GET", "/api/roles", items({twice, roleJson(kResumeId, "Other"), twice}));
        runTask(store->refresh());
        QCOMPARE(store->roles().size(), 3);
        // A copy, because the list it comes from changes when the delete succeeds.
        const JobRole role = store->roles().first();

        service().enqueue("DELETE", "/api/roles/" + kRoleId, FakeReply::json(500, QJsonObject{}));
        QVERIFY(!errorOf(store->deleteRole(role)).isEmpty());
        QCOMPARE(store->roles().size(), 3);

        service().enqueue("DELETE", "/api/roles/" + kRoleId, FakeReply::empty(204));
        runTask(store->deleteRole(role));
        QCOMPARE(store->roles().size(), 1);
        QCOMPARE(store->roles().first().title, QString("Other"));
        QCOMPARE(service().count("DELETE", "/api/roles/" + kRoleId), 2);
    }

    // Only a refresh that published the lists counts as loaded: an empty list before it is
    // no empty library.
    void loadedOnlyAfterARefresh() {
        fx->signIn();
        // The first refresh fails because of this reply, the second gets the canned library, so
        // hasLoaded goes from false to true only with the second.
        service().enqueue("GET", "/api/roles", FakeReply::json(500, QJsonObject{{"error", "Down"}}));
        runTask(store->refresh());
        QVERIFY(!store->hasLoaded());
        runTask(store->refresh());
        QVERIFY(store->hasLoaded());
        // Attached once the library is loaded, so the single change it counts is the one back to
        // false on signing out.
        QSignalSpy loaded(store.get(), &LibraryStore::hasLoadedChanged);
        Account::shared().signOut();
        QVERIFY(!store->hasLoaded());
        QCOMPARE(loaded.size(), 1);
    }

    // Two deletes of one role while the first runs (a second editor, a second press) send
    // one request and end together; a change of the role that was under way when it was
    // deleted does not put it back.
    void overlappingEditsOfADeletedRole() {
        fx->signIn();
        service().enqueue("GET", "/api/roles",
                          items({roleJson(kRoleId, "Gone"), roleJson(kResumeId, "Other")}));
        runTask(store->refresh());
        const JobRole role = store->roles().first();

        // The change is answered after 400 and the delete after 100, so the saved role comes back
        // when its entry has already been removed.
        service().enqueue("PUT", "/api/roles/" + kRoleId, item(roleJson(kRoleId, "Renamed")).delayed(400));
        QCoro::Task<JobRole> change = store->saveRole(role.id, "Acme", "Renamed", "Build things.");
        // The change has to be under way before the delete starts; otherwise the test would not
        // cover a save that is overtaken.
        QVERIFY(service().waitForRequest("PUT", "/api/roles/" + kRoleId));

        service().enqueue("DELETE", "/api/roles/" + kRoleId, FakeReply::empty(204).delayed(100));
        QCoro::Task<void> first = store->deleteRole(role);
        // Called while the first delete is still waiting for its reply, so it joins that one
        // instead of sending its own. The tasks are then awaited in reverse order, which shows
        // that the later caller ends without the earlier one being awaited first.
        QCoro::Task<void> second = store->deleteRole(role);
        runTask(std::move(second));
        runTask(std::move(first));
        QCOMPARE(service().count("DELETE", "/api/roles/" + kRoleId), 1);
        QCOMPARE(store->roles().size(), 1);

        // The caller still gets the saved role, since the service did accept the change. Only the
        // list ignores it, because the role was deleted in the meantime.
        QCOMPARE(runTask(std::move(change)).title, QString("Renamed"));
        QCOMPARE(store->roles().size(), 1);
        QCOMPARE(store->roles().first().title, QString("Other"));
    }

    // Callers that share one delete also share its failure: both get "Try later" from a single
    // request, and the role stays in the list.
    void failedDeleteFailsEveryWaiter() {
        fx->signIn();
        service().enqueue("GET", "/api/roles", items({roleJson(kRoleId, "Kept")}));
        runTask(store->refresh());
        const JobRole role = store->roles().first();
        service().enqueue("DELETE", "/api/roles/" + kRoleId,
                          FakeReply::json(500, QJsonObject{{"error", "Try later"}}).delayed(100));
        QCoro::Task<void> first = store->deleteRole(role);
        // The delay of the reply keeps the first delete running while this one is made. The final
        // count of 2 then covers this shared request and the later retry.
        QCOMPARE(errorOf(store->deleteRole(role)), QString("Try later"));
        QCOMPARE(errorOf(std::move(first)), QString("Try later"));
        QCOMPARE(store->roles().size(), 1);
        // Nothing runs any more: the next press asks again.
        service().enqueue("DELETE", "/api/roles/" + kRoleId, FakeReply::empty(204));
        runTask(store->deleteRole(role));
        QCOMPARE(service().count("DELETE", "/api/roles/" + kRoleId), 2);
        QVERIFY(store->roles().isEmpty());
    }

    // Creates, changes and deletes against canned replies that remember the edits, so the last
    // refresh reads back the result of the earlier calls.
    void editsAgainstTheCannedLibrary() {
        fx->signIn();
        runTask(store->refresh());
        const Resume created = runTask(store->saveResume(std::nullopt, "Short CV", "Two lines."));
        const Resume changed = runTask(store->saveResume(created.id, "Short CV", "Three lines."));
        QCOMPARE(changed.id, created.id);
        // The new resume was put at the front, so the last entry is the one the canned library
        // began with. After deleting it, the refresh has to return just the changed resume.
        runTask(store->deleteResume(store->resumes().last()));
        runTask(store->refresh());
        QCOMPARE(store->resumes().size(), 1);
        QCOMPARE(store->resumes().first().content, QString("Three lines."));
    }

    // ---- values ----

    void displayName_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded title alone") << "  Engineer\t"
                                            << ""
                                            << "Engineer";
        QTest::newRow("title at company") << "Engineer"
                                          << "Acme"
                                          << "Engineer at Acme";
        QTest::newRow("company alone") << " "
                                       << "Acme"
                                       << "Acme";
        // A tab, a space and a no-break space all count as blank, so neither part is left and the
        // fixed text is shown.
        QTest::newRow("only spaces") << "   "
                                     << "\t \u00A0"
                                     << "Untitled role";
        // Line breaks are not trimmed, unlike spaces and tabs. A title of one line break therefore
        // counts as a title and doesn't fall back to "Untitled role".
        QTest::newRow("a line break is shown") << "\n"
                                               << ""
                                               << "\n";
    }
    // Sets the two fields directly, without JSON, to test the joining alone: each part is trimmed,
    // " at " appears only when both have text, and one part alone stands by itself.
    void displayName() {
        QFETCH(QString, title);
        QFETCH(QString, company);
        QFETCH(QString, expected);
        JobRole role;
        role.title = title;
        role.company = company;
        QCOMPARE(role.displayName(), expected);
    }

    // Only archived set to true hides a role. A missing key, false and null all leave it active,
    // and the order of the reply is kept.
    void activeRoles() {
        fx->signIn();
        service().enqueue(
            "GET", "/api/roles",
            items({roleJson(QUuid::createUuid().toString(QUuid::WithoutBraces), "Open"),
                   roleJson(QUuid::createUuid().toString(QUuid::WithoutBraces), "Gone", true),
                   roleJson(QUuid::createUuid().toString(QUuid::WithoutBraces), "Kept", false),
                   roleJson(QUuid::createUuid().toString(QUuid::WithoutBraces), "Null", QJsonValue::Null)}));
        runTask(store->refresh());
        QStringList titles;
        for (const JobRole& role : store->activeRoles())
            titles << role.title;
        QCOMPARE(titles, (QStringList{"Open", "Kept", "Null"}));
    }

    // Covers decoding and encoding of a role together: which fields are required, which are
    // optional, and that an encoded role decodes to an equal one.
    void roleJsonForms() {
        QJsonObject json = roleJson(kRoleId.toUpper(), "T");
        json.insert("resume_id", QJsonValue::Null);
        JobRole role = JobRole::fromJson(json);
        QCOMPARE(role.id, QUuid(kRoleId));
        QVERIFY(!role.resumeId && !role.archived);
        // Optional fields without a value are left out when encoding, so the null resume_id from
        // the input doesn't come back as a key.
        QCOMPARE(role.toJson().keys(), (QStringList{"company", "description", "id", "title"}));
        json.insert("resume_id", kResumeId);
        json.insert("archived", false);
        role = JobRole::fromJson(json);
        QCOMPARE(role.resumeId, std::optional(QUuid(kResumeId)));
        // An archived value of false is still a value and is written out. Testing it for truth
        // instead of presence would lose the key and break the round trip below.
        QCOMPARE(role.toJson().keys(),
                 (QStringList{"archived", "company", "description", "id", "resume_id", "title"}));
        QCOMPARE(JobRole::fromJson(role.toJson()), role);
        // Removes one required key at a time from an otherwise good role. The missing title is
        // covered by aFailureKeepsEverything.
        for (const char* key : {"company", "description", "id"}) {
            QJsonObject broken = json;
            broken.remove(key);
            QVERIFY_THROWS_EXCEPTION(JsonError, JobRole::fromJson(broken));
        }
        // A missing or null resume_id means no resume, but text that isn't an id is an error and
        // is not quietly treated as none.
        json.insert("resume_id", "not an id");
        QVERIFY_THROWS_EXCEPTION(JsonError, JobRole::fromJson(json));
    }

    // ---- the earlier versions' profile ----

    void legacyImport_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("emptyAccount");
        // Each repeat is an e followed by a combining accent: two QChars, one visible character.
        // The line is thus 400 QChars long but counts as 200 characters.
        const QString longLine = QString("e\u0301").repeated(200);
        // The title is the first line of the trimmed text, so the leading line break is skipped
        // and the "\r" before the line end is not part of it.
        QTest::newRow("both texts") << "  My CV text \n"
                                    << "\nSenior Engineer\r\nWe build trains.\n  "
                                    << "Senior Engineer" << true;
        // The limit counts visible characters: 120 of them are 240 QChars here. Cutting at 120
        // QChars would leave only 60 characters.
        QTest::newRow("first line cut to 120 characters")
            << "" << longLine + "\nmore" << QString("e\u0301").repeated(120) << true;
        QTest::newRow("an account that has both") << "CV"
                                                  << "Role"
                                                  << "" << false;
        QTest::newRow("no texts") << " \n"
                                  << ""
                                  << "" << true;
    }
    // The first refresh of an empty account turns texts saved under "assist.profile" and
    // "assist.role" into a resume and a role. Blank texts and an account that already has content
    // create nothing, and the import is marked as done in each of these cases.
    void legacyImport() {
        QFETCH(QString, profile);
        QFETCH(QString, role);
        QFETCH(QString, title);
        QFETCH(bool, emptyAccount);
        // Has to come before signIn, because the empty library applies only to accounts that the
        // fake has not seen yet.
        if (emptyAccount)
            emptyLibrary();
        Defaults::setValue("assist.profile", profile);
        Defaults::setValue("assist.role", role);
        fx->signIn();
        runTask(store->refresh());

        // The expected results are worked out from the row: a text is imported when the account is
        // empty and something remains after trimming, each text on its own terms.
        const bool makesResume = emptyAccount && !profile.trimmed().isEmpty();
        const bool makesRole = emptyAccount && !role.trimmed().isEmpty();
        QCOMPARE(service().count("POST", "/api/resumes"), makesResume ? 1 : 0);
        QCOMPARE(service().count("POST", "/api/roles"), makesRole ? 1 : 0);
        if (makesResume) {
            QCOMPARE(service().last("POST", "/api/resumes")->json(),
                     (QJsonObject{{"name", "My resume"}, {"content", profile.trimmed()}}));
            QCOMPARE(store->resumes().first().name, QString("My resume"));
        }
        if (makesRole) {
            QCOMPARE(service().last("POST", "/api/roles")->json(),
                     (QJsonObject{{"company", ""}, {"title", title}, {"description", role.trimmed()}}));
            // The request carried the title with separate accents, but the published role holds
            // the composed form, so the expected text is normalized before comparing.
            QCOMPARE(store->roles().first().title, title.normalized(QString::NormalizationForm_C));
        }
        if (makesResume && makesRole) {
            // One copy of the request list serves both searches, since iterators can only be
            // compared within the same container. The counts checked above guarantee that both
            // requests are found. The resume has to be created before the role.
            const auto posts = service().requests();
            const auto resumeAt = std::find_if(posts.begin(), posts.end(), [](const FakeRequest& r) {
                return r.path == "/api/resumes" && r.method == "POST";
            });
            const auto roleAt = std::find_if(posts.begin(), posts.end(), [](const FakeRequest& r) {
                return r.path == "/api/roles" && r.method == "POST";
            });
            QVERIFY(resumeAt < roleAt);
        }
        // The mark is set even when there was nothing to import, so later refreshes don't try
        // again. The old text itself is left where it was.
        QVERIFY(Defaults::boolean("library.importedLegacyProfile"));
        QCOMPARE(Defaults::string("assist.role"), std::optional(role));
        QVERIFY(!store->error());
        QVERIFY(!store->isLoading());

        // Once per user of the computer.
        runTask(store->refresh());
        QCOMPARE(service().count("POST", "/api/resumes"), makesResume ? 1 : 0);
    }

    // A failed import stops at the first refused request, so no role is created, and the error is
    // published. As the mark stays unset, the next refresh starts the import again and ends with
    // one resume and one role.
    void legacyImportFailureIsTriedAgain() {
        emptyLibrary();
        Defaults::setValue("assist.profile", "CV");
        Defaults::setValue("assist.role", "Role");
        fx->signIn();
        service().enqueue("POST", "/api/resumes", FakeReply::json(500, QJsonObject{{"error", "Try later"}}));
        runTask(store->refresh());
        QCOMPARE(store->error(), std::optional<QString>("Try later"));
        QCOMPARE(service().count("POST", "/api/roles"), 0);
        QVERIFY(!Defaults::boolean("library.importedLegacyProfile"));
        QVERIFY(!store->isLoading());

        runTask(store->refresh());
        QVERIFY(!store->error());
        QCOMPARE(store->resumes().size(), 1);
        QCOMPARE(store->roles().size(), 1);
        QVERIFY(Defaults::boolean("library.importedLegacyProfile"));
    }

    // Two refreshes that both find an empty account must share one import. Using on for the resume
    // reply means a second POST would be answered too and would show up in the count instead of
    // failing in some other way.
    void overlappingRefreshesImportOnce() {
        emptyLibrary();
        Defaults::setValue("assist.profile", "CV");
        Defaults::setValue("assist.role", "Role");
        fx->signIn();
        // The resume is created slowly, so the second refresh finds the import running.
        service().on(
            "POST", "/api/resumes",
            FakeReply::json(200, QJsonObject{{"item", resumeJson(kResumeId, "My resume")}}).delayed(300));
        // Both are started before either is awaited, so they overlap. The loading flag must be off
        // once both have ended.
        auto first = store->refresh();
        auto second = store->refresh();
        runTask(std::move(first));
        runTask(std::move(second));
        QCOMPARE(service().count("POST", "/api/resumes"), 1);
        QCOMPARE(service().count("POST", "/api/roles"), 1);
        QVERIFY(!store->isLoading());
    }

    // ---- one account at a time ----

    void anotherAccountSeesNothing() {
        // Everything published belongs to one account. A loaded library and an error are set up
        // first, so that signing out has something of each kind to clear.
        fx->signIn("ada@example.com");
        runTask(store->refresh());
        QVERIFY(!store->roles().isEmpty());
        service().enqueue("GET", "/api/roles", FakeReply::json(500, QJsonObject{}));
        runTask(store->refresh());
        QVERIFY(store->error());

        QSignalSpy roles(store.get(), &LibraryStore::rolesChanged);
        // The effect is checked right after the call, without running the event loop: the lists
        // are emptied as part of signing out, and rolesChanged is emitted once.
        Account::shared().signOut();
        QCOMPARE(roles.size(), 1);
        QVERIFY(store->roles().isEmpty() && store->resumes().isEmpty() && store->models().isEmpty());
        QVERIFY(!store->defaultModel() && !store->error());
    }

    void aReplyForTheEarlierAccountIsDropped_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("refresh") << false;
        QTest::newRow("save") << true;
    }
    // The reply to a request made as one user is held back until another user has signed in. When
    // it then arrives it must not be published, be it a list that was read or a role that was
    // saved.
    void aReplyForTheEarlierAccountIsDropped() {
        QFETCH(bool, save);
        fx->signIn("ada@example.com");
        auto held = std::make_shared<FakeStream>();
        const QString path = save ? "/api/roles" : "/api/resumes";
        service().enqueue(save ? "POST" : "GET", path, FakeReply::stream(held, 200, "application/json"));
        // The lambda turns the role-returning save into the same task type as refresh. The store
        // is passed as a parameter and not captured, because parameters are copied into the
        // coroutine while the lambda object is gone after this statement.
        QCoro::Task<void> refresh = save ? QCoro::Task<void>([](LibraryStore* s) -> QCoro::Task<void> {
            co_await s->saveRole(std::nullopt, "Acme", "Ada's role", "Ad");
        }(store.get()))
                                         : store->refresh();
        // The request must have reached the service before the account changes; otherwise it could
        // be sent for the second account and the test would prove nothing.
        QVERIFY(held->waitForRequest());
        fx->signIn("grace@example.com");
        const QJsonObject adas = roleJson(kRoleId, "Ada's role");
        // Both replies are well formed, so an empty store at the end can't be put down to a
        // decoding error.
        held->send(save ? QJsonDocument(QJsonObject{{"item", adas}}).toJson() : QByteArray("{\"items\":[]}"));
        held->finish();
        // The held task still has to finish after its reply is dropped, and the loading flag must
        // not stay set because of it.
        runTask(std::move(refresh));
        QVERIFY(store->roles().isEmpty());
        QVERIFY(store->resumes().isEmpty());
        QVERIFY(store->models().isEmpty());
        QVERIFY(!store->isLoading());
    }

    // ---- practice ----

    void coachPlanRequest() {
        fx->signIn();
        // The wildcard answers both plan requests of this test. The exact path is checked on the
        // recorded request instead, where the upper-case id has to appear in lower case.
        service().on("POST", "/api/roles/*", FakeReply::json(200, planJson()));
        const CoachPlan plan = runTask(store->fetchCoachPlan(QUuid(kRoleId.toUpper()), 12, {}));
        const auto request = service().last("POST", "/api/roles/*");
        QCOMPARE(request->path, "/api/roles/" + kRoleId + "/plan");
        // The "skip" key is sent even when there is nothing to skip, as an empty array.
        QCOMPARE(request->json(), (QJsonObject{{"size", 12}, {"skip", QJsonArray()}}));
        QCOMPARE(plan.questions.size(), 2);
        QCOMPARE(plan.questions.at(0).reason, std::optional<QString>("Always asked."));
        QVERIFY(!plan.questions.at(1).reason);
        QCOMPARE(plan.progress->notPractised, 4);
        QCOMPARE(plan.readiness->band, QString("Getting there"));

        runTask(store->fetchCoachPlan(QUuid(kRoleId), 3, {"Why us?", "A conflict?"}));
        QCOMPARE(service().last("POST", "/api/roles/*")->json().value("skip"),
                 QJsonValue(QJsonArray{"Why us?", "A conflict?"}));
    }

    // With questions A, B and C in the first plan, asking again with A in the skip list must start
    // at B, so the skipped texts really reach the service and are matched there.
    void coachPlanAgainstTheCannedService() {
        fx->signIn();
        runTask(store->refresh());
        const JobRole role = store->activeRoles().first();
        const CoachPlan first = runTask(store->fetchCoachPlan(role.id, 3, {}));
        QCOMPARE(first.questions.size(), 3);
        const CoachPlan next = runTask(store->fetchCoachPlan(role.id, 2, {first.questions.at(0).text}));
        QCOMPARE(next.questions.at(0), first.questions.at(1));
    }

    // Progress and readiness may be missing or null as a whole, but once present they must be
    // complete. The questions list is required, and so is the text of each question, while its
    // reason isn't.
    void coachPlanDecoding_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("valid");
        QJsonObject questionsOnly{{"questions", QJsonArray{QJsonObject{{"text", "Q"}}}}};
        QJsonObject nulls = questionsOnly;
        nulls.insert("progress", QJsonValue::Null);
        nulls.insert("readiness", QJsonValue::Null);
        QJsonObject noText{{"questions", QJsonArray{QJsonObject{{"reason", "R"}}}}};
        QJsonObject noPrepared = planJson();
        // toObject returns a copy, so the shortened object has to be inserted again for the
        // removal to take effect.
        QJsonObject progress = noPrepared.value("progress").toObject();
        progress.remove("prepared");
        noPrepared.insert("progress", progress);
        QJsonObject noBand = planJson();
        noBand.insert("readiness", QJsonObject{{"score", 3}});
        QTest::newRow("whole plan") << planJson() << true;
        QTest::newRow("questions only") << questionsOnly << true;
        QTest::newRow("null progress and readiness") << nulls << true;
        QTest::newRow("no questions") << QJsonObject{{"progress", planJson().value("progress")}} << false;
        QTest::newRow("a question without text") << noText << false;
        QTest::newRow("progress without prepared") << noPrepared << false;
        QTest::newRow("readiness without band") << noBand << false;
    }
    void coachPlanDecoding() {
        QFETCH(QJsonObject, json);
        QFETCH(bool, valid);
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(JsonError, CoachPlan::fromJson(json));
            return;
        }
        const CoachPlan plan = CoachPlan::fromJson(json);
        // An absent or null part must decode to no value, and a present object to a value, so the
        // optional mirrors what the JSON holds.
        QCOMPARE(plan.progress.has_value(), json.value("progress").isObject());
        QCOMPARE(plan.readiness.has_value(), json.value("readiness").isObject());
    }

    // The keys column lists the exact fields expected in the request body, in the sorted order
    // that QJsonObject gives. The "-" marker leaves a setting unset, which differs from setting it
    // to a blank text.
    void generateQuestions_data() {
        QTest::addColumn<bool>("resume");
        QTest::addColumn<QString>("provider"); // "-" = not set
        QTest::addColumn<QString>("model");    // "-" = not set
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("role only") << false << "-"
                                   << "-" << QStringList{"count", "english", "roleId"};
        QTest::newRow("empty model is sent")
            << false << "openai"
            << "" << QStringList{"count", "english", "model", "provider", "roleId"};
        QTest::newRow("everything") << true << "xai"
                                    << "grok-3-mini" << QStringList{"count",    "english",  "model",
                                                                    "provider", "resumeId", "roleId"};
    }
    // Checks both directions of the question request: optional settings appear in the body only
    // when they are set, and the texts that come back are passed on unchanged.
    void generateQuestions() {
        QFETCH(bool, resume);
        QFETCH(QString, provider);
        QFETCH(QString, model);
        QFETCH(QStringList, keys);
        fx->signIn();
        // Padding, a double space and repeats are included to show that the store doesn't tidy the
        // list. There are also three texts for a count of 2, so the result isn't cut to the number
        // asked for.
        const QStringList sent = {" Why  us? ", "Why us?", "Why us?"};
        service().on("POST", "/api/questions",
                     FakeReply::json(200, QJsonObject{{"questions", QJsonArray::fromStringList(sent)}}));
        SessionSetup setup;
        setup.roleId = QUuid(kRoleId.toUpper());
        setup.questionCount = 2;
        setup.english = SessionSetup::English::canadian;
        if (resume)
            setup.resumeId = QUuid(kResumeId.toUpper());
        if (provider != "-")
            setup.provider = provider;
        if (model != "-")
            setup.model = model;

        QCOMPARE(runTask(store->generateQuestions(setup)), sent);
        const QJsonObject body = service().last("POST", "/api/questions")->json();
        QCOMPARE(body.keys(), keys);
        // The ids were set from upper-case text and must leave in lower case.
        QCOMPARE(body.value("roleId").toString(), kRoleId);
        QCOMPARE(body.value("count"), QJsonValue(2));
        QCOMPARE(body.value("english").toString(), QString("en-CA"));
        if (resume)
            QCOMPARE(body.value("resumeId").toString(), kResumeId);
        if (model == "")
            QVERIFY(!setup.payload().contains("model"));
    }

    // Questions no interview asks (one endless, thousands of them) come back within the
    // limits of a question list, from either request.
    void serviceQuestionsAreHeldToTheLimits() {
        fx->signIn();
        // One text of 100000 characters followed by 20 more than the maximum number of questions,
        // so the list breaks both limits at once. The extra ones are identical, and since the
        // result still reaches the maximum, repeats are not merged.
        QStringList sent(SessionSetup::maximumQuestions + 20, QStringLiteral("Why us?"));
        sent.prepend(QString(100000, 'q'));
        service().on("POST", "/api/questions",
                     FakeReply::json(200, QJsonObject{{"questions", QJsonArray::fromStringList(sent)}}));
        SessionSetup setup;
        setup.roleId = QUuid(kRoleId.toUpper());
        const QStringList written = runTask(store->generateQuestions(setup));
        QCOMPARE(written.size(), SessionSetup::maximumQuestions);
        QCOMPARE(written.first(), QString(SessionSetup::maximumQuestionLength, 'q'));

        // The same texts go through CoachPlan::fromJson, the other way in for questions, which
        // must apply the same limits: extra entries are dropped and the long text is cut, without
        // an error.
        QJsonArray planned;
        for (const QString& text : sent)
            planned.append(QJsonObject{{"text", text}});
        const CoachPlan plan = CoachPlan::fromJson(QJsonObject{{"questions", planned}});
        QCOMPARE(plan.questions.size(), SessionSetup::maximumQuestions);
        QCOMPARE(plan.questions.first().text, QString(SessionSetup::maximumQuestionLength, 'q'));
    }

    // Builds the request without sending it and looks at the timeout, which Qt counts in
    // milliseconds: 90000 is ninety seconds.
    void questionsWaitNinetySeconds() {
        fx->signIn();
        SessionSetup setup;
        setup.roleId = QUuid(kRoleId);
        const ServiceRequest request = runTask(LibraryStore::questionsRequest(setup));
        QCOMPARE(request.request.transferTimeout(), 90000);
        QCOMPARE(request.request.url().path(), QString("/api/questions"));
        QCOMPARE(request.method, QByteArray("POST"));
    }

    // Without a role the result is an empty list and no exception. The call is repeated after
    // signing in to show that the missing role alone is enough to stop the request.
    void noRoleNoQuestions() {
        SessionSetup setup;
        QCOMPARE(runTask(store->generateQuestions(setup)), QStringList());
        fx->signIn();
        QCOMPARE(runTask(store->generateQuestions(setup)), QStringList());
        QCOMPARE(service().count("POST", "/api/questions"), 0);
    }

    // The role id comes from the refreshed library, so the canned service can find the role and
    // use its title in the first question.
    void questionsFromTheCannedService() {
        fx->signIn();
        runTask(store->refresh());
        SessionSetup setup;
        setup.roleId = store->activeRoles().first().id;
        setup.questionCount = 3;
        const QStringList questions = runTask(store->generateQuestions(setup));
        QCOMPARE(questions.size(), 3);
        QVERIFY(questions.first().contains("Senior Backend Engineer"));
    }
};

// The class is declared in a .cpp file and uses Q_OBJECT, so the moc output has to be included
// here, after the class definition; without it the meta-object code would be missing when linking.
KESTROVA_TEST_MAIN(TestLibrary)
#include "tst_library.moc"
