// The wizard's rules without its pixels: which steps a session shows and in which order,
// when the user may go on, Return and Escape, the consent before the first live interview,
// the drafts written after every change, and the start.
#include "RunTask.h"
#include "StartGate.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "engine/SessionModel.h"
#include "platform/Defaults.h"
#include "service/LibraryStore.h"
#include "wizard/WizardDrafts.h"
#include "wizard/WizardFlow.h"

#include <QSignalSpy>

namespace {

using S = WizardStep;

} // namespace

class TestFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<StartGate> starter;

    std::unique_ptr<WizardFlow> makeFlow() {
        return std::make_unique<WizardFlow>(fx->session(), Account::shared(), fx->library(),
                                            starter->function());
    }
    JobRole role(const QString& title) {
        for (const JobRole& role : fx->library().roles())
            if (role.title == title)
                return role;
        return {};
    }
    // A setup that can start: the linked role and its resume.
    void chooseLinkedRole(WizardFlow& flow) {
        const QUuid id = role(QStringLiteral("Senior Backend Engineer")).id;
        flow.setup().edit([id](SessionSetup& s) { s.roleId = id; });
    }
    // Walks with Next to the sound check.
    void walkToCheck(WizardFlow& flow) {
        while (flow.step() != S::check && flow.isNextEnabled())
            flow.move(1);
        QCOMPARE(flow.step(), S::check);
    }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ViewFixture>();
        starter = std::make_unique<StartGate>();
        runTask(fx->library().refresh());
        QVERIFY(!fx->library().roles().isEmpty());
    }
    void cleanup() {
        // A refresh the wizard started must not end under a library being destroyed.
        QTRY_VERIFY(!fx->library().isLoading());
        starter.reset();
        fx.reset();
    }

    void stepsFollowTheKind_data() {
        QTest::addColumn<SessionSetup::Kind>("kind");
        QTest::addColumn<QList<S>>("walk");
        QTest::newRow("live") << SessionSetup::Kind::live
                              << QList<S>{S::type, S::role, S::resume, S::style, S::context, S::check};
        QTest::newRow("mock") << SessionSetup::Kind::mock
                              << QList<S>{S::type,  S::role,    S::resume, S::questions,
                                          S::style, S::context, S::check};
    }
    void stepsFollowTheKind() {
        QFETCH(SessionSetup::Kind, kind);
        QFETCH(QList<S>, walk);
        auto flow = makeFlow();
        flow->setup().edit([kind](SessionSetup& s) {
            s.kind = kind;
            s.questionsText = QStringLiteral("Why us?");
        });
        chooseLinkedRole(*flow);
        QCOMPARE(flow->steps(), walk);
        QList<S> visited{flow->step()};
        while (flow->step() != S::check) {
            QVERIFY(flow->isNextEnabled());
            flow->move(1);
            visited.append(flow->step());
        }
        QCOMPARE(visited, walk);
        flow->move(1);
        QCOMPARE(flow->step(), S::check);
        for (qsizetype i = 0; i < walk.size(); ++i)
            QCOMPARE(flow->chipState(walk[i]),
                     i + 1 == walk.size() ? WizardFlow::ChipState::current : WizardFlow::ChipState::before);
    }

    void nextNeedsWhatTheStepAsksFor_data() {
        QTest::addColumn<S>("step");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("linkedResume");
        QTest::addColumn<QString>("questions");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("enabled");
        const QString lines = QStringLiteral("Why us?");
        QTest::newRow("type") << S::type << QString() << false << QString() << true << true;
        QTest::newRow("type signed out") << S::type << QString() << false << QString() << false << false;
        QTest::newRow("role none") << S::role << QString() << false << QString() << true << false;
        QTest::newRow("role unknown")
            << S::role << QStringLiteral("unknown") << false << QString() << true << false;
        QTest::newRow("role held") << S::role << QStringLiteral("Platform Engineer") << false << QString()
                                   << true << true;
        QTest::newRow("resume none") << S::resume << QStringLiteral("Platform Engineer") << false << QString()
                                     << true << false;
        QTest::newRow("resume held") << S::resume << QStringLiteral("Platform Engineer") << true << QString()
                                     << true << true;
        QTest::newRow("questions blank")
            << S::questions << QString() << false << QStringLiteral(" \n\t\n") << true << false;
        QTest::newRow("questions one line") << S::questions << QString() << false << lines << true << true;
        QTest::newRow("style") << S::style << QString() << false << QString() << true << true;
    }
    void nextNeedsWhatTheStepAsksFor() {
        QFETCH(S, step);
        QFETCH(QString, role);
        QFETCH(bool, linkedResume);
        QFETCH(QString, questions);
        QFETCH(bool, signedIn);
        QFETCH(bool, enabled);
        WizardDrafts::saveDraft({}, step);
        auto flow = makeFlow();
        const QUuid resumeId = fx->library().resumes().first().id;
        flow->setup().edit([&](SessionSetup& s) {
            s.kind = SessionSetup::Kind::mock;
            if (role == QStringLiteral("unknown"))
                s.roleId = QUuid::createUuid();
            else if (!role.isEmpty())
                s.roleId = this->role(role).id;
            if (linkedResume)
                s.resumeId = resumeId;
            s.questionsText = questions;
        });
        if (!signedIn)
            Account::shared().signOut();
        QCOMPARE(flow->isNextEnabled(), enabled);
        flow->pressReturn();
        QCOMPARE(flow->step() != step, enabled);
    }

    // A draft stored at a step the kind does not visit shows that step with no chip
    // current; Next goes to the role step and Back does nothing.
    void stepOutsideTheListInForce() {
        WizardDrafts::saveDraft({}, S::questions);
        auto flow = makeFlow();
        QCOMPARE(flow->step(), S::questions);
        for (S step : flow->steps())
            QCOMPARE(flow->chipState(step), WizardFlow::ChipState::after);
        flow->move(-1);
        QCOMPARE(flow->step(), S::questions);
        flow->setup().edit([](SessionSetup& s) { s.questionsText = QStringLiteral("Why?"); });
        flow->move(1);
        QCOMPARE(flow->step(), S::role);
    }

    // A role with a linked resume brings it; one without keeps the chosen resume; a role
    // chosen before the library loaded gets its resume once both lists are there.
    void linkedResumeIsChosen() {
        auto flow = makeFlow();
        const JobRole linked = role(QStringLiteral("Senior Backend Engineer"));
        const QUuid other = QUuid::createUuid();
        flow->setup().edit([other](SessionSetup& s) { s.resumeId = other; });
        flow->setup().edit([&](SessionSetup& s) { s.roleId = role(QStringLiteral("Platform Engineer")).id; });
        QCOMPARE(flow->value().resumeId, other);
        flow->setup().edit([&](SessionSetup& s) { s.roleId = linked.id; });
        QCOMPARE(flow->value().resumeId, linked.resumeId);

        SessionSetup fromLink;
        fromLink.kind = SessionSetup::Kind::mock;
        fromLink.roleId = linked.id;
        WizardDrafts::saveDraft(fromLink, S::questions);
        LibraryStore fresh;
        WizardFlow opened(fx->session(), Account::shared(), fresh, starter->function());
        QVERIFY(!opened.value().resumeId);
        opened.open();
        QTRY_COMPARE(opened.value().resumeId, linked.resumeId);
        QCOMPARE(WizardDrafts::loadDraft()->resumeId, linked.resumeId);
    }

    // A resume chosen by hand stays when other resumes are saved or deleted; only the roles
    // (and the library's first load) bring the linked one.
    void handChosenResumeOutlivesResumeChanges() {
        auto flow = makeFlow();
        chooseLinkedRole(*flow);
        const Resume mine =
            runTask(fx->library().saveResume(std::nullopt, QStringLiteral("Mine"), QStringLiteral("SQL")));
        flow->setup().edit([&](SessionSetup& s) { s.resumeId = mine.id; });
        const Resume other =
            runTask(fx->library().saveResume(std::nullopt, QStringLiteral("Other"), QStringLiteral("Go")));
        QCOMPARE(flow->value().resumeId, mine.id);
        runTask(fx->library().deleteResume(other));
        QCOMPARE(flow->value().resumeId, mine.id);
    }

    // Every change of the setup or the step is stored with both; a new wizard opens on it.
    void draftFollowsEveryChange() {
        auto flow = makeFlow();
        QVERIFY(!WizardDrafts::hasDraft());
        flow->setup().edit([](SessionSetup& s) { s.kind = SessionSetup::Kind::mock; });
        QCOMPARE(WizardDrafts::loadDraft()->kind, SessionSetup::Kind::mock);
        QCOMPARE(WizardDrafts::initialStep(), S::type);
        flow->move(1);
        QCOMPARE(WizardDrafts::initialStep(), S::role);
        chooseLinkedRole(*flow);
        flow.reset();

        auto again = makeFlow();
        QCOMPARE(again->step(), S::role);
        QCOMPARE(again->value(), *WizardDrafts::loadDraft());
        QVERIFY(again->isNextEnabled());
    }

    // Cancel forgets the draft but not the last setup; closing otherwise keeps it; either
    // way nothing the wizard started writes a draft afterwards.
    void cancelForgetsAndCloseKeeps_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancel") << true;
        QTest::newRow("close box") << false;
    }
    void cancelForgetsAndCloseKeeps() {
        QFETCH(bool, cancel);
        WizardDrafts::saveLastSetup({});
        auto flow = makeFlow();
        QSignalSpy dismiss(flow.get(), &WizardFlow::dismissRequested);
        flow->move(1);
        if (cancel)
            flow->cancel();
        else
            flow->close();
        QCOMPARE(WizardDrafts::hasDraft(), !cancel);
        QCOMPARE(dismiss.count(), cancel ? 1 : 0);
        QVERIFY(Defaults::contains(WizardDrafts::lastSetupKey));
        const std::optional<SessionSetup> before = WizardDrafts::loadDraft();
        flow->setup().edit([](SessionSetup& s) { s.questionsText = QStringLiteral("A late reply"); });
        flow->move(1);
        QCOMPARE(WizardDrafts::loadDraft().has_value(), before.has_value());
        if (before)
            QCOMPARE(*WizardDrafts::loadDraft(), *before);
    }

    // The first live start asks for consent; accepting stores it and starts; a later live
    // start and every mock start go at once; declining leaves everything as it was.
    void consentBeforeTheFirstLiveInterview() {
        auto flow = makeFlow();
        QSignalSpy asked(flow.get(), &WizardFlow::liveNoticeRequested);
        chooseLinkedRole(*flow);
        walkToCheck(*flow);
        flow->pressReturn();
        QCOMPARE(asked.count(), 1);
        QVERIFY(starter->calls.isEmpty());
        QVERIFY(!flow->isStarting());

        flow->acceptLiveNotice();
        QVERIFY(WizardFlow::liveNoticeAccepted());
        QCOMPARE(starter->calls.size(), 1);
        QVERIFY(flow->isStarting());
        starter->finish(false);
        QTRY_VERIFY(!flow->isStarting());

        flow->startPressed();
        QCOMPARE(asked.count(), 1);
        QCOMPARE(starter->calls.size(), 2);

        Defaults::remove(WizardFlow::liveNoticeKey);
        auto mock = makeFlow();
        QSignalSpy mockAsked(mock.get(), &WizardFlow::liveNoticeRequested);
        mock->setup().edit([](SessionSetup& s) {
            s.kind = SessionSetup::Kind::mock;
            s.questionsText = QStringLiteral("Why us?");
        });
        chooseLinkedRole(*mock);
        walkToCheck(*mock);
        mock->startPressed();
        QCOMPARE(mockAsked.count(), 0);
        QCOMPARE(starter->calls.size(), 3);
    }

    // The start fills in the role's and resume's names, stores the last setup first, and
    // on success forgets the draft and asks to close; a failed start keeps both.
    void startStoresTheLastSetupAndEndsTheDraft_data() {
        QTest::addColumn<bool>("started");
        QTest::newRow("started") << true;
        QTest::newRow("failed") << false;
    }
    void startStoresTheLastSetupAndEndsTheDraft() {
        QFETCH(bool, started);
        Defaults::setValue(WizardFlow::liveNoticeKey, true);
        auto flow = makeFlow();
        QSignalSpy dismiss(flow.get(), &WizardFlow::dismissRequested);
        chooseLinkedRole(*flow);
        walkToCheck(*flow);
        flow->startPressed();
        QCOMPARE(starter->calls.size(), 1);
        const SessionSetup sent = starter->calls.first();
        QCOMPARE(sent.roleTitle, QStringLiteral("Senior Backend Engineer at Northwind Analytics"));
        QCOMPARE(sent.resumeName, QStringLiteral("Backend resume"));
        QCOMPARE(WizardDrafts::loadLastSetup().roleTitle, sent.roleTitle);
        flow->startPressed();
        QCOMPARE(starter->calls.size(), 1);

        starter->finish(started);
        QTRY_VERIFY(!flow->isStarting());
        QCOMPARE(WizardDrafts::hasDraft(), !started);
        QCOMPARE(dismiss.count(), started ? 1 : 0);
        QCOMPARE(flow->step(), S::check);
    }

    // A start that succeeds after the user cancelled and opened a new wizard leaves the new
    // wizard's draft alone, and touches a wizard that is gone not at all.
    void lateStartLeavesANewerDraft() {
        Defaults::setValue(WizardFlow::liveNoticeKey, true);
        auto flow = makeFlow();
        chooseLinkedRole(*flow);
        walkToCheck(*flow);
        flow->startPressed();
        flow->cancel();
        flow.reset();
        auto newer = makeFlow();
        newer->setup().edit([](SessionSetup& s) { s.kind = SessionSetup::Kind::mock; });
        starter->finish(true);
        QCoreApplication::processEvents();
        QVERIFY(WizardDrafts::hasDraft());
        QCOMPARE(WizardDrafts::loadDraft()->kind, SessionSetup::Kind::mock);
        QVERIFY(!newer->isClosed());
    }

    // A role the library no longer holds sends Start back to the role step.
    void startWithoutTheRoleGoesBackToIt() {
        Defaults::setValue(WizardFlow::liveNoticeKey, true);
        auto flow = makeFlow();
        chooseLinkedRole(*flow);
        walkToCheck(*flow);
        flow->setup().edit([](SessionSetup& s) { s.roleId = QUuid::createUuid(); });
        flow->startPressed();
        QVERIFY(starter->calls.isEmpty());
        QCOMPARE(flow->step(), S::role);
    }

    // The sound check runs only on its step: reaching it starts it, Back and closing stop it.
    void soundCheckRunsOnlyOnItsStep() {
        auto flow = makeFlow();
        chooseLinkedRole(*flow);
        walkToCheck(*flow);
        QTRY_VERIFY(fx->session().isChecking());
        flow->move(-1);
        QTRY_VERIFY(!fx->session().isChecking());
        flow->move(1);
        QTRY_VERIFY(fx->session().isChecking());
        flow.reset();
        auto reopened = makeFlow();
        QCOMPARE(reopened->step(), S::check);
        QTRY_VERIFY(!fx->session().isChecking());
        reopened->open();
        QTRY_VERIFY(fx->session().isChecking());
        reopened->close();
        QTRY_VERIFY(!fx->session().isChecking());
        QVERIFY(WizardDrafts::hasDraft());
    }
};

KESTROVA_VIEW_TEST_MAIN(TestFlow)
#include "tst_flow.moc"
