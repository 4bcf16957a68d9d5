#include "AccountTestSeam.h"
#include "LogRecorder.h"
#include "MainThread.h"
#include "RunTask.h"
#include "SessionSamples.h"
#include "ViewFixture.h"
#include "ViewTest.h"

#include "app/HomeGate.h"
#include "app/HomeModel.h"
#include "app/HomeView.h"
#include "app/LinkInbox.h"
#include "app/SessionList.h"
#include "app/SessionReview.h"
#include "app/SessionsPane.h"
#include "app/SignInFlow.h"
#include "app/SignInView.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "platform/Constants.h"
#include "platform/Defaults.h"
#include "platform/SecretStoreError.h"
#include "platform/SingleInstance.h"
#include "service/Account.h"
#include "service/LibraryStore.h"
#include "store/SessionListModel.h"
#include "store/SessionStore.h"
#include "store/SessionSync.h"
#include "ui/FillButton.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/Sheet.h"
#include "ui/Windows.h"
#include "wizard/WizardDrafts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

using Kind = HomeView::SheetKind;
using SessionSamples::session;

namespace {
const QString kAda = QStringLiteral("ada@example.com");
const QString kRole = QStringLiteral("3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f708192");

SessionSetup liveSetup() {
    SessionSetup setup;
    setup.roleId = QUuid::fromString(QStringLiteral("6f1c2b1e-0a4d-4c8e-9b1a-2d3e4f5a6b7c"));
    setup.roleTitle = QStringLiteral("Staff Engineer");
    return setup;
}
} // namespace

// The home window on the fake service and machine: the sign-in gate, the refresh each time it
// opens, its sheets, the link and the start of a session.
class TestHomeView : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<Windows> windows;
    std::unique_ptr<LinkInbox> links;
    std::unique_ptr<HomeView> home;

    SessionStore& store() { return SessionStore::shared(); }
    FakeService& service() { return fx->service(); }
    FakeSessionPlatform& machine() { return fx->platform(); }
    HomeModel& model() { return home->model(); }

    void makeHome() {
        home = std::make_unique<HomeView>(fx->session(), *windows, Account::shared(), store(), fx->library(),
                                          *links);
    }
    // Opens the home window and waits for its refresh to end.
    void openHome() {
        if (!home)
            makeHome();
        QVERIFY(ViewTest::showAndWait(home.get()));
        if (Account::shared().isSignedIn())
            QTRY_VERIFY(home->isSignedInShown());
        QTRY_VERIFY(!model().isRefreshing());
    }
    void storeDraft() {
        SessionSetup setup;
        setup.roleTitle = QStringLiteral("Draft role");
        WizardDrafts::saveDraft(setup, WizardStep::role);
    }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ViewFixture>();
        store().setFolder(store().folder());
        windows = std::make_unique<Windows>();
        links = std::make_unique<LinkInbox>(Account::shared());
    }
    void cleanup() {
        home.reset();
        QTest::qWait(50);
        links.reset();
        windows.reset();
        fx.reset();
    }

    // ---- the gate ----

    void signInGivesWayToTheSignedInContent() {
        Account::shared().signOut();
        openHome();
        QVERIFY(home->signInView());
        QVERIFY(home->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!ViewTest::find(home.get(), "newSession"));
        QCOMPARE(machine().missingCalls, 0);

        fx->services().signIn(kAda);
        QTRY_VERIFY(home->isSignedInShown());
        QVERIFY(!home->signInView());
        QTRY_VERIFY(!home->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(home->isVisible());
        auto* account = ViewTest::find<PlainButton>(home.get(), "account");
        QCOMPARE(account->text(), kAda);
        QCOMPARE(account->symbol(), QString("person.crop.circle"));
        QTRY_COMPARE(machine().missingCalls, 1);
        QVERIFY(service().waitForRequest("GET", "/api/resumes"));
    }

    // Sign-out closes the sheet without its Cancel (the draft stays) and starts afresh.
    void signOutClosesSheetsAndStartsFresh() {
        storeDraft();
        openHome();
        QTRY_COMPARE(home->sheetKind(), std::optional(Kind::wizard));
        QPointer<Sheet> wizard = home->sheet();
        Account::shared().signOut();
        QTRY_VERIFY(!wizard || !wizard->isVisible());
        QVERIFY(WizardDrafts::hasDraft());
        QVERIFY(home->signInView());
        QVERIFY(home->signInView()->flow().email().isEmpty());
        QVERIFY(!home->sheet());
    }

    void noScreenWhileTheSignInIsRead() {
        fx->services().keychain().hold();
        AccountTestSeam(Account::shared()).restart();
        QVERIFY(Account::shared().isRestoring());
        openHome();
        QVERIFY(!home->signInView());
        QVERIFY(!home->isSignedInShown());
        fx->services().keychain().release();
        QTRY_VERIFY(home->isSignedInShown());
    }

    // A keyring that does not answer (locked, nobody at its unlock prompt) is no sign-out. The
    // window says soon what it waits for, then that the keyring did not answer, with a way to
    // try again; the main thread never waits, and the stored sign-in stays as it is until the
    // keyring answers and it shows.
    void aKeyringThatDoesNotAnswerIsSaidSo() {
        MemorySecretStore& keyring = fx->services().keychain();
        const std::optional<QString> stored = keyring.item(Constants::keychainService, "account-tokens");
        QVERIFY(stored);
        const int writes = keyring.writeCalls();
        keyring.hold();
        AccountTestSeam(Account::shared()).restart();
        makeHome();
        QVERIFY(ViewTest::showAndWait(home.get()));
        // A keyring that answers at once shows no screen in between.
        QVERIFY(!home->signInView());
        fx->clock().advance(HomeGate::keyringGraceMs);
        QVERIFY(home->signInView());
        SignInFlow& flow = home->signInView()->flow();
        QCOMPARE(flow.keyring(), SignInFlow::Keyring::reading);
        QVERIFY(ViewTest::visibleTexts(home.get()).contains("Opening your sign-in"));
        QVERIFY(!ViewTest::find(home.get(), "emailField")->isVisible());

        // From here the window only waits for the keyring, never the main thread.
        QVERIFY(MainThread::answersWhile([&] { return keyring.waitingCalls() == 1; }));
        fx->clock().advance(Account::keyringWaitMs);
        QTRY_COMPARE(flow.keyring(), SignInFlow::Keyring::unanswered);
        QVERIFY(ViewTest::visibleTexts(home.get()).contains("The keyring did not answer"));
        auto* tryAgain = ViewTest::find<FillButton>(home.get(), "tryKeyringAgain");
        QVERIFY(tryAgain->isVisible());
        QVERIFY(!ViewTest::find(home.get(), "emailField")->isVisible());
        QVERIFY(!Account::shared().isSignedIn());
        // No sign-in over the one that may be stored.
        flow.setEmail(kAda);
        QVERIFY(!flow.canSendCode());

        // Still locked: trying again waits again, and the keyring does not answer again.
        ViewTest::click(tryAgain);
        QCOMPARE(flow.keyring(), SignInFlow::Keyring::reading);
        QVERIFY(MainThread::answersWhile([&] { return keyring.waitingCalls() == 1; }));
        fx->clock().advance(Account::keyringWaitMs);
        QTRY_COMPARE(flow.keyring(), SignInFlow::Keyring::unanswered);
        QCOMPARE(keyring.item(Constants::keychainService, "account-tokens"), stored);

        // Unlocked, however late: the answer of the read under way shows without another try.
        fx->clock().advance(10 * Account::keyringWaitMs);
        keyring.release();
        QTRY_VERIFY(home->isSignedInShown());
        QCOMPARE(Account::shared().email(), kAda);
        QCOMPARE(keyring.item(Constants::keychainService, "account-tokens"), stored);
        QCOMPARE(keyring.writeCalls(), writes);
    }

    // A keyring that fails (no keyring here) is no sign-out either: the window says what went
    // wrong, offers to try again, and takes no sign-in over the stored one; once the keyring
    // runs, Return tries again and the stored sign-in shows.
    void aKeyringThatFailsIsSaidSo() {
        MemorySecretStore& keyring = fx->services().keychain();
        const std::optional<QString> stored = keyring.item(Constants::keychainService, "account-tokens");
        QVERIFY(stored);
        const int writes = keyring.writeCalls();
        keyring.setFailure(SecretStoreError::Kind::unavailable);
        AccountTestSeam(Account::shared()).restart();
        openHome();
        QTRY_VERIFY(home->signInView());
        SignInFlow& flow = home->signInView()->flow();
        QCOMPARE(flow.keyring(), SignInFlow::Keyring::failed);
        const QStringList texts = ViewTest::visibleTexts(home.get());
        QVERIFY(texts.contains("Your sign-in can't be read"));
        const QString what = SecretStoreError(SecretStoreError::Kind::unavailable).description();
        QVERIFY2(
            std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.contains(what); }),
            qPrintable(texts.join('\n')));
        auto* tryAgain = ViewTest::find<FillButton>(home.get(), "tryKeyringAgain");
        QVERIFY(tryAgain->isVisible());
        QVERIFY(!ViewTest::find(home.get(), "emailField")->isVisible());
        flow.setEmail(kAda);
        QVERIFY(!flow.canSendCode());

        keyring.setFailure(std::nullopt);
        QTest::keyClick(tryAgain, Qt::Key_Return);
        QTRY_VERIFY(home->isSignedInShown());
        QCOMPARE(Account::shared().email(), kAda);
        QCOMPARE(keyring.item(Constants::keychainService, "account-tokens"), stored);
        QCOMPARE(keyring.writeCalls(), writes);
    }

    // The settings are reachable while signed out; the other sheets are not.
    // A first start takes typing at once: the e-mail field has the focus, and the code field
    // once the code is sent.
    void firstStartTypesIntoTheEmailField() {
        Account::shared().signOut();
        openHome();
        home->activateWindow();
        QTRY_VERIFY(home->isActiveWindow());
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("emailField"));
        QTest::keyClicks(QApplication::focusWidget(), kAda);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        SignInFlow& flow = home->signInView()->flow();
        QTRY_VERIFY(flow.codeSent());
        QCOMPARE(flow.sentTo(), kAda);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QString("codeField"));
        QTest::keyClicks(QApplication::focusWidget(), service().expectedCode());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(home->isSignedInShown());
        // Nothing in the new content has the focus yet: Ctrl+N still opens the wizard.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        QTest::keyClick(home.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(home->sheetKind(), std::optional(Kind::wizard));
    }

    // Right after a sign-in nothing in the new content has the focus: the window's commands
    // work all the same, and so does the sign-in screen's Ctrl+, with nothing focused.
    void windowCommandsWithNothingFocused_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("sheet");
        QTest::newRow("signed in, Ctrl+N") << true << int(Qt::Key_N) << int(Kind::wizard);
        QTest::newRow("signed in, Ctrl+,") << true << int(Qt::Key_Comma) << int(Kind::settings);
        QTest::newRow("sign-in screen, Ctrl+,") << false << int(Qt::Key_Comma) << int(Kind::settings);
    }
    void windowCommandsWithNothingFocused() {
        QFETCH(bool, signedIn);
        QFETCH(int, key);
        QFETCH(int, sheet);
        Account::shared().signOut();
        openHome();
        home->activateWindow();
        QTRY_VERIFY(home->isActiveWindow());
        if (signedIn) {
            fx->services().signIn(kAda);
            QTRY_VERIFY(home->isSignedInShown());
            QTRY_VERIFY(!model().isRefreshing());
            QVERIFY(!home->sheet());
        }
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        QTest::keyClick(home.get(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(home->sheetKind(), std::optional(Kind(sheet)));
    }

    void settingsWhileSignedOut() {
        Account::shared().signOut();
        openHome();
        home->present(Kind::wizard);
        QVERIFY(!home->sheet());
        QTest::keyClick(home->signInView(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(home->sheetKind(), std::optional(Kind::settings));
    }

    // As the content of the shell's window: the window's frame follows the gate, and closing
    // and opening that window ends and starts the content.
    void asContentOfAWindow() {
        Account::shared().signOut();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* content =
            new HomeView(fx->session(), *windows, Account::shared(), store(), fx->library(), *links);
        layout->addWidget(content);
        window.resize(900, 640);
        // The sign-in screen styles the window it went into before that window first shows.
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(ViewTest::showAndWait(&window));
        QTRY_VERIFY(content->signInView());
        QTRY_VERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        fx->services().signIn(kAda);
        QTRY_VERIFY(content->isSignedInShown());
        QTRY_VERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QTRY_VERIFY(!content->model().isRefreshing());
        QCOMPARE(machine().missingCalls, 1);
        window.close();
        QVERIFY(!content->isSignedInShown());
        QVERIFY(ViewTest::showAndWait(&window));
        QTRY_VERIFY(content->isSignedInShown());
        QTRY_COMPARE(machine().missingCalls, 2);
    }

    // ---- the refresh when the window opens ----

    void refreshOpensWhatIsWanted_data() {
        QTest::addColumn<bool>("permissionMissing");
        QTest::addColumn<bool>("draft");
        QTest::addColumn<std::optional<Kind>>("sheet");
        QTest::newRow("nothing wanted") << false << false << std::optional<Kind>();
        QTest::newRow("draft reopens") << false << true << std::optional(Kind::wizard);
        QTest::newRow("permissions first") << true << true << std::optional(Kind::permissions);
        QTest::newRow("permissions") << true << false << std::optional(Kind::permissions);
    }
    void refreshOpensWhatIsWanted() {
        QFETCH(bool, permissionMissing);
        QFETCH(bool, draft);
        QFETCH(std::optional<Kind>, sheet);
        machine().granted.insert(Permissions::Kind::screenRecording, !permissionMissing);
        if (draft)
            storeDraft();
        openHome();
        QCOMPARE(home->sheetKind(), sheet);
        // The refresh asks once; an open permissions sheet starts its own polling.
        QCOMPARE(machine().missingCalls, sheet == Kind::permissions ? 2 : 1);
        // Dismissing the permissions reopens a stored draft, and only then.
        if (sheet == Kind::permissions) {
            home->sheet()->close();
            QTRY_COMPARE(home->sheetKind(), draft ? std::optional(Kind::wizard) : std::optional<Kind>());
            QTest::qWait(20);
            QCOMPARE(home->sheetKind(), draft ? std::optional(Kind::wizard) : std::optional<Kind>());
        }
    }

    // The selection: the session saved last in this process, else the newest, else none.
    void refreshSelects() {
        openHome();
        QCOMPARE(model().selection(), std::nullopt);
        QVERIFY(ViewTest::visibleTexts(home.get()).contains("Your sessions appear here."));
        QVERIFY(ViewTest::find(home.get(), "welcome")->isVisible());
        home->close();

        SessionSamples::writeFile("1.json", session(1, kAda, 1));
        SessionSamples::writeFile("2.json", session(2, kAda, 2));
        // Written behind the store's back: the window opens once the store has listed them.
        store().reload();
        QTRY_COMPARE_WITH_TIMEOUT(store().sessions().size(), 2, 30000);
        openHome();
        QTRY_COMPARE_WITH_TIMEOUT(model().selection(), std::optional(SessionSamples::id(2)), 30000);
        QVERIFY(ViewTest::find(home.get(), "sessionReview")->isVisible());
        home->close();

        SavedSession saved = session(3, kAda, 0);
        QVERIFY(runTask(store().save(saved)).saved());
        openHome();
        QTRY_COMPARE_WITH_TIMEOUT(model().selection(), std::optional(saved.id), 30000);
    }

    // Claim, sync and prune, each under its own condition.
    void refreshBringsTheSessionsInStep() {
        SessionSamples::writeFile("1.json", session(1, std::nullopt, 1));
        SessionSamples::writeFile("2.json", session(2, kAda, 2));
        service().on(
            "GET", "/api/sessions",
            FakeReply::json(
                200, QJsonObject{{"ids", QJsonArray{SessionSamples::id(1).toString(QUuid::WithoutBraces)}}}));
        // Written behind the store's back: the window opens once the store has listed them, as
        // it has at a start, where the account sync waits for the folder's first read.
        store().reload();
        QTRY_COMPARE_WITH_TIMEOUT(store().all().size(), 2, 30000);
        openHome();
        QTRY_COMPARE_WITH_TIMEOUT(store().sessions().size(), 2, 30000);
        for (const SessionSummary& listed : store().sessions())
            QCOMPARE(listed.account, std::optional(kAda));
        QTRY_VERIFY_WITH_TIMEOUT(Defaults::boolean(SessionSync::syncedKey(kAda)), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(service().count("POST", "/api/sessions"), 2, 30000);
        QCOMPARE(service().count("GET", "/api/resumes"), 1);
    }

    // Minimising and restoring is no opening: nothing runs twice.
    void restoreFromMinimisedRunsNothing() {
        storeDraft();
        openHome();
        home->sheet()->close();
        QTRY_VERIFY(!home->sheet());
        const int libraryReads = service().count("GET", "/api/resumes");
        home->showMinimized();
        QTest::qWait(20);
        home->showNormal();
        QTest::qWait(20);
        QCOMPARE(machine().missingCalls, 1);
        QCOMPARE(service().count("GET", "/api/resumes"), libraryReads);
        QVERIFY(!home->sheet());
    }

    // A refresh asked for while one runs waits for it: the library is never asked twice at once.
    void oneRefreshAtATime() {
        service().on("GET", "/api/profile", FakeReply::json(200, QJsonObject()).delayed(200));
        makeHome();
        QVERIFY(ViewTest::showAndWait(home.get()));
        QVERIFY(service().waitForRequest("GET", "/api/profile"));
        QVERIFY(model().isRefreshing());
        fx->services().signIn(QStringLiteral("bob@example.com"));
        QCOMPARE(model().selection(), std::nullopt);
        QTest::qWait(50);
        QCOMPARE(service().count("GET", "/api/profile"), 1);
        QTRY_COMPARE(service().count("GET", "/api/profile"), 2);
        QTRY_VERIFY(!model().isRefreshing());
        // The account change does not ask for the permissions again.
        QCOMPARE(machine().missingCalls, 1);
        QCOMPARE(ViewTest::find<PlainButton>(home.get(), "account")->text(), QString("bob@example.com"));
    }

    // The selection follows a save of another session, not a later save of the same one.
    void selectionFollowsTheSessionSaved() {
        SessionSamples::writeFile("1.json", session(1, kAda, 1));
        openHome();
        SavedSession fresh = session(2, kAda, 3);
        QVERIFY(runTask(store().save(fresh)).saved());
        QCOMPARE(model().selection(), std::optional(fresh.id));
        model().setSelection(SessionSamples::id(1));
        QVERIFY(runTask(store().save(fresh)).saved());
        QCOMPARE(model().selection(), std::optional(SessionSamples::id(1)));
    }

    // ---- one sheet at a time ----

    void secondSheetRequestRaisesTheFirst() {
        openHome();
        home->present(Kind::settings);
        QPointer<Sheet> settings = home->sheet();
        home->present(Kind::wizard);
        QTest::keyClick(home.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(home->sheet(), settings.data());
        QCOMPARE(home->sheetKind(), std::optional(Kind::settings));
    }

    void newSessionOpensTheWizard_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("Ctrl+N") << "ctrl+n";
        QTest::newRow("Return on the welcome panel") << "return";
    }
    void newSessionOpensTheWizard() {
        QFETCH(QString, how);
        openHome();
        home->activateWindow();
        QTRY_VERIFY(home->isActiveWindow());
        if (how == "button")
            ViewTest::click(ViewTest::find(home.get(), "newSession"));
        else if (how == "ctrl+n")
            QTest::keyClick(home.get(), Qt::Key_N, Qt::ControlModifier);
        else
            QTest::keyClick(home.get(), Qt::Key_Return);
        QCOMPARE(home->sheetKind(), std::optional(Kind::wizard));
    }

    // ---- links ----

    void linkPreparesAMockInterview() {
        openHome();
        home->present(Kind::wizard);
        QPointer<Sheet> before = home->sheet();
        links->receive({"kestrova", "kestrova://mock?role=" + kRole}, LinkInbox::From::laterStart);
        QTRY_VERIFY(!before);
        QTRY_COMPARE(home->sheetKind(), std::optional(Kind::wizard));
        const std::optional<SessionSetup> draft = WizardDrafts::loadDraft();
        QVERIFY(draft);
        QCOMPARE(draft->kind, SessionSetup::Kind::mock);
        QCOMPARE(draft->roleId, std::optional(QUuid(kRole)));
        QCOMPARE(draft->resumeId, std::nullopt);
        QCOMPARE(draft->questionSource, SessionSetup::QuestionSource::coach);
        QVERIFY(draft->questionsText.isEmpty());
        QCOMPARE(WizardDrafts::initialStep(), WizardStep::questions);
    }

    // A link's draft replaces the one before it whole: an editor an earlier wizard kept open
    // does not come back in the link's wizard.
    void linkLeavesNoEditorOfAnEarlierDraft() {
        WizardDrafts::saveDraft(SessionSetup(), WizardStep::role);
        JobRole half;
        half.id = QUuid::createUuid();
        half.title = QStringLiteral("Half typed");
        WizardDrafts::saveDraftEditors(
            QJsonObject{{"role", QJsonObject{{"isNew", true}, {"item", half.toJson()}}}});
        QVERIFY(!WizardDrafts::loadDraftEditors().isEmpty());
        openHome();
        links->receive({"kestrova", "kestrova://mock?role=" + kRole}, LinkInbox::From::laterStart);
        QTRY_COMPARE(home->sheetKind(), std::optional(Kind::wizard));
        QCOMPARE(WizardDrafts::loadDraft()->roleId, std::optional(QUuid(kRole)));
        QVERIFY(WizardDrafts::loadDraftEditors().isEmpty());
    }

    // A link while the settings are up waits behind them: their closing opens its wizard.
    void linkBehindSettingsOpensWhenTheyClose() {
        openHome();
        home->present(Kind::settings);
        links->receive({"kestrova", "kestrova://mock?role=" + kRole}, LinkInbox::From::laterStart);
        QTest::qWait(20);
        QCOMPARE(home->sheetKind(), std::optional(Kind::settings));
        QVERIFY(WizardDrafts::hasDraft());
        home->sheet()->close();
        QTRY_COMPARE(home->sheetKind(), std::optional(Kind::wizard));
        // Settings closed later without a link open nothing.
        home->sheet()->close();
        QTRY_VERIFY(!home->sheet());
        home->present(Kind::settings);
        home->sheet()->close();
        QTest::qWait(20);
        QVERIFY(!home->sheet());
    }

    void linksThatDoNothing_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("other host") << "kestrova://live?role=" + kRole << true;
        QTest::newRow("braced id") << "kestrova://mock?role={" + kRole + "}" << true;
        QTest::newRow("signed out") << "kestrova://mock?role=" + kRole << false;
    }
    void linksThatDoNothing() {
        QFETCH(QString, link);
        QFETCH(bool, signedIn);
        if (!signedIn)
            Account::shared().signOut();
        openHome();
        LogRecorder log;
        links->receive({"kestrova", link}, LinkInbox::From::laterStart);
        QTest::qWait(20);
        QVERIFY(!WizardDrafts::hasDraft());
        QVERIFY(!home->sheet());
        QVERIFY(!log.lines().join('\n').contains(kRole));
        // A sign-in later does not bring it back.
        if (!signedIn) {
            fx->services().signIn(kAda);
            QTRY_VERIFY(home->isSignedInShown());
            QTest::qWait(20);
            QVERIFY(!WizardDrafts::hasDraft());
        }
    }

    // A link given with the start waits for the signed-in home window.
    void startLinkWaitsForTheHomeWindow() {
        links->receive({"kestrova", "kestrova://mock?role=" + kRole}, LinkInbox::From::thisStart);
        QVERIFY(links->hasLink());
        openHome();
        QTRY_COMPARE(home->sheetKind(), std::optional(Kind::wizard));
        QCOMPARE(WizardDrafts::loadDraft()->roleId, std::optional(QUuid(kRole)));
        QVERIFY(!links->hasLink());
    }

    // A link given with the start is no link of a signed-out user while the keyring does not
    // answer: it waits, and opens once the stored sign-in is read.
    void startLinkWaitsForAKeyringThatDoesNotAnswer() {
        MemorySecretStore& keyring = fx->services().keychain();
        keyring.hold();
        AccountTestSeam(Account::shared()).restart();
        links->receive({"kestrova", "kestrova://mock?role=" + kRole}, LinkInbox::From::thisStart);
        fx->clock().advance(Account::keyringWaitMs);
        QTRY_VERIFY(Account::shared().keyringUnanswered());
        QVERIFY(links->hasLink());
        keyring.release();
        Account::shared().readStoredSignInAgain();
        QTRY_VERIFY(Account::shared().isSignedIn());
        openHome();
        QTRY_COMPARE(home->sheetKind(), std::optional(Kind::wizard));
        QCOMPARE(WizardDrafts::loadDraft()->roleId, std::optional(QUuid(kRole)));
    }

    // A later start's link reaches the running program's home window.
    void laterStartHandsItsLinkOver() {
        QTemporaryDir folder;
        SingleInstance running(folder.filePath("kestrova.socket"));
        QVERIFY(links->start(running, {"kestrova"}));
        QSignalSpy activation(links.get(), &LinkInbox::activationRequested);
        openHome();
        SingleInstance later(folder.filePath("kestrova.socket"));
        QCOMPARE(later.claim({"kestrova", "kestrova://mock?role=" + kRole}),
                 SingleInstance::Claim::handedOver);
        QTRY_COMPARE(home->sheetKind(), std::optional(Kind::wizard));
        QCOMPARE(WizardDrafts::loadDraft()->roleId, std::optional(QUuid(kRole)));
        QCOMPARE(activation.count(), 1);
    }

    // ---- starting a session ----

    void startOpensThePanelAndClosesHome() {
        openHome();
        QSignalSpy dismissed(windows.get(), &Windows::dismissed);
        QVERIFY(runTask(home->startSession(liveSetup())));
        QCOMPARE(windows->openCount("live"), 1);
        QCOMPARE(dismissed.count(), 1);
        QCOMPARE(dismissed.first().first().toString(), QString("home"));
        QCOMPARE(fx->coach().setup().roleTitle, QString("Staff Engineer"));

        // A second start while the session runs changes nothing.
        SessionSetup other = liveSetup();
        other.roleTitle = QStringLiteral("Other");
        QVERIFY(!runTask(home->startSession(other)));
        QCOMPARE(fx->coach().setup().roleTitle, QString("Staff Engineer"));
        QCOMPARE(windows->openCount("live"), 1);
    }

    // The panel brings the home window back when the session stops; the save that follows
    // selects the session just finished.
    void stopSelectsTheSessionJustSaved() {
        SessionSamples::writeFile("1.json", session(1, kAda, 1));
        // Written behind the store's back: the window opens once the store has listed it.
        store().reload();
        QTRY_COMPARE_WITH_TIMEOUT(store().sessions().size(), 1, 30000);
        openHome();
        QVERIFY(runTask(home->startSession(liveSetup())));
        home->close();
        machine().transcriber(Speaker::them)->final(QStringLiteral("Tell me about a time you led a team?"));
        machine().transcriber(Speaker::me)->final(QStringLiteral("I led the billing migration last year"));
        fx->session().stop();
        QTRY_VERIFY(!fx->session().isRunning());
        openHome();
        QCOMPARE(model().selection(), std::optional(fx->session().sessionBeingSaved()->id));
        fx->clock().advance(SessionModel::stopWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!store().lastSavedID().isNull(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(model().selection(), std::optional(store().lastSavedID()), 30000);
        auto* pane = ViewTest::find<SessionsPane>(home.get(), "sessionsPane");
        QTRY_COMPARE_WITH_TIMEOUT(pane->selection(), store().lastSavedID(), 30000);
        QTRY_VERIFY(pane->review() && pane->review()->isVisible());
    }

    // The home window the panel brings back while the session is still being saved shows
    // that session from its first frame: listed at the top, selected, its row marked as
    // saving, and no welcome; once saved it is the same row, unmarked, with its review.
    void reopenedWhileSavingShowsTheSession() {
        SessionSamples::writeFile("1.json", session(1, kAda, 1));
        // Listed now: a later read of the folder waits for processor time nothing else wants,
        // so on a busy machine the stored session could still be unlisted when the window
        // reopens, and the list would rightly show the saving one alone.
        store().setFolder(store().folder());
        QCOMPARE(store().all().size(), 1);
        openHome();
        QVERIFY(runTask(home->startSession(liveSetup())));
        home.reset();
        machine().transcriber(Speaker::them)->final(QStringLiteral("Tell me about a time you led a team?"));
        machine().transcriber(Speaker::me)->final(QStringLiteral("I led the billing migration last year"));
        fx->session().stop();
        QTRY_VERIFY(!fx->session().isRunning());
        QVERIFY(fx->session().isStopping());
        // The last words reach the engine while it waits for them.
        QTRY_VERIFY(fx->session().sessionBeingSaved().has_value());
        const QUuid saving = fx->session().sessionBeingSaved()->id;

        makeHome();
        QVERIFY(ViewTest::showAndWait(home.get()));
        QTRY_VERIFY(home->isSignedInShown());
        auto* pane = ViewTest::find<SessionsPane>(home.get(), "sessionsPane");
        QListView* list = pane->list()->view();
        // What the first frame shows: nothing has been written yet.
        QVERIFY(store().lastSavedID().isNull());
        QCOMPARE(list->model()->rowCount(), 2);
        const QModelIndex top = list->model()->index(0, 0);
        QCOMPARE(top.data(SessionListModel::IdRole).toUuid(), saving);
        QCOMPARE(pane->selection(), saving);
        QVERIFY(list->selectionModel()->isSelected(top));
        QVERIFY(list->viewport()->rect().contains(list->visualRect(top)));
        QVERIFY(!ViewTest::find(home.get(), "welcome")->isVisible());
        QVERIFY(ViewTest::find(home.get(), "savingSession")->isVisible());
        const auto markedRows = [&] {
            // The saving mark is the accent's soft colour on the detail line.
            const QImage image = list->viewport()->grab().toImage();
            QList<int> rows;
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QRect rect = list->visualRect(list->model()->index(row, 0));
                int matching = 0;
                for (int y = rect.center().y(); y < rect.bottom(); ++y)
                    for (int x = rect.left(); x < rect.right(); ++x) {
                        const QColor c =
                            image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
                        const QColor soft = Palette::accentSoft();
                        if (std::abs(c.red() - soft.red()) + std::abs(c.green() - soft.green()) +
                                std::abs(c.blue() - soft.blue()) <
                            60)
                            ++matching;
                    }
                if (matching > 10)
                    rows << row;
            }
            return rows;
        };
        QCOMPARE(markedRows(), QList<int>{0});

        // The store lists it: the same row, still marked until the file is written.
        fx->clock().advance(SessionModel::stopWaitMs);
        QTRY_COMPARE(store().lastSavedID(), saving);
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(list->model()->index(0, 0).data(SessionListModel::IdRole).toUuid(), saving);
        QCOMPARE(pane->selection(), saving);
        QTRY_VERIFY(!fx->session().isStopping());
        QTRY_VERIFY(pane->review() && pane->review()->isVisible());
        QCOMPARE(list->model()->rowCount(), 2);
        QVERIFY(list->selectionModel()->isSelected(list->model()->index(0, 0)));
        QTRY_COMPARE(markedRows(), QList<int>());
    }

    void failedStartLeavesBothWindows() {
        openHome();
        machine().granted.insert(Permissions::Kind::microphone, false);
        QSignalSpy dismissed(windows.get(), &Windows::dismissed);
        QVERIFY(!runTask(home->startSession(liveSetup())));
        QCOMPARE(windows->openCount("live"), 0);
        QCOMPARE(dismissed.count(), 0);
    }
};

KESTROVA_VIEW_TEST_MAIN(TestHomeView)
#include "tst_homeview.moc"
