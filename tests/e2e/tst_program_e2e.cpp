// The whole program as a user meets it: Kestrova's shell with its real windows, the real
// session engine on the run's sound server and the on-device recognizer, against the fake
// service running as its own program. The test signs in with the code that program prints,
// runs a mock interview of two listed questions, answers them aloud through the test
// microphone (flite's voice into "micfeed"), then finds the new session selected in the
// home window, its review with both questions and the debrief the service wrote; a second interview is
// running when the user quits, and the program ends only once that session is saved. Screenshots of each
// stage go to "program_e2e-shots" in the test's working folder.
#include "PulseTestServer.h"
#include "SpeechFixture.h"
#include "TestAudio.h"
#include "TestEnv.h"
#include "ViewTest.h"

#include "app/KestrovaApp.h"
#include "app/SessionsPane.h"
#include "app/ShellCommands.h"
#include "engine/Coach.h"
#include "engine/MockInterview.h"
#include "engine/SessionModel.h"
#include "model/SavedSession.h"
#include "platform/Defaults.h"
#include "service/LibraryStore.h"
#include "store/SessionFiles.h"
#include "ui/Windows.h"
#include "wizard/WizardDrafts.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
const QStringList kQuestions = {QStringLiteral("Tell me about a project you are proud of"),
                                QStringLiteral("Why do you want to work here")};
// Words pocketsphinx hears reliably in flite's "rms" voice.
const QStringList kAnswers = {QStringLiteral("I led the billing migration last year"),
                              QStringLiteral("I like the team and the product")};

QString visible(QWidget* root) {
    return ViewTest::visibleTexts(root).join(QLatin1Char('\n'));
}
} // namespace

class TestProgramE2E : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // A sound server of this test's own: what other tests play is not heard here.
    std::unique_ptr<PulseTestServer> m_sound;
    QStringList m_answerSpeech;
    QProcess m_service;
    QString m_address;
    QString m_code;
    QString m_shots;
    std::unique_ptr<KestrovaApp> m_app;
    int m_ended = 0;

    QWidget* home() const { return m_app->windows().window(QStringLiteral("home")); }
    QWidget* panel() const { return m_app->windows().window(QStringLiteral("live")); }
    SessionModel& session() const { return m_app->session(); }

    void shot(QWidget* window, const QString& name) {
        QVERIFY(window->grab().save(QDir(m_shots).filePath(name + QStringLiteral(".png"))));
    }

    template <typename T = QWidget> T* waitFind(QWidget* root, const QString& name) {
        T* found = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    found = ViewTest::find<T>(root, name);
                    return found && found->isVisible();
                },
                20000))
            return nullptr;
        return found;
    }

    // Reads the fake service's address and code from what it prints.
    bool startService() {
        m_service.setProgram(QCoreApplication::applicationDirPath() +
                             QStringLiteral("/kestrova-fake-service"));
        m_service.setProcessChannelMode(QProcess::SeparateChannels);
        m_service.start();
        if (!m_service.waitForStarted(10000))
            return false;
        static const QRegularExpression address(QStringLiteral("listening on (http://\\S+)"));
        static const QRegularExpression code(QStringLiteral("One-time code: (\\S+)"));
        QString printed;
        return QTest::qWaitFor(
            [&] {
                printed += QString::fromUtf8(m_service.readAllStandardOutput());
                const auto a = address.match(printed);
                const auto c = code.match(printed);
                if (a.hasMatch() && c.hasMatch()) {
                    m_address = a.captured(1);
                    m_code = c.captured(1);
                    return true;
                }
                return false;
            },
            10000);
    }

    void signIn() {
        QWidget* window = home();
        auto* email = waitFind<QLineEdit>(window, QStringLiteral("emailField"));
        QVERIFY2(email, "the sign-in screen shows");
        shot(window, QStringLiteral("01-sign-in"));
        QTest::keyClicks(email, QStringLiteral("ada@example.com"));
        ViewTest::click(ViewTest::find(window, QStringLiteral("sendCode")));
        auto* code = waitFind<QLineEdit>(window, QStringLiteral("codeField"));
        QVERIFY2(code, "the code step shows");
        QTest::keyClicks(code, m_code);
        shot(window, QStringLiteral("02-code"));
        ViewTest::click(ViewTest::find(window, QStringLiteral("verify")));
        QVERIFY2(waitFind(window, QStringLiteral("newSession")), qPrintable(visible(window)));
    }

    // The wizard with a mock interview of the two questions, from the type step to the start.
    void startMockInterview(bool withScreenshots) {
        // The role, resume and question choices a user made in an earlier wizard, so that the
        // steps open with them.
        QTRY_VERIFY_WITH_TIMEOUT(
            !LibraryStore::shared().roles().isEmpty() && !LibraryStore::shared().resumes().isEmpty(), 20000);
        SessionSetup earlier = WizardDrafts::loadLastSetup();
        earlier.roleId = LibraryStore::shared().roles().first().id;
        earlier.roleTitle = LibraryStore::shared().roles().first().title;
        earlier.resumeId = LibraryStore::shared().resumes().first().id;
        earlier.resumeName = LibraryStore::shared().resumes().first().name;
        earlier.questionSource = SessionSetup::QuestionSource::list;
        earlier.questionsText = kQuestions.join(QLatin1Char('\n'));
        earlier.english = SessionSetup::English::american;
        WizardDrafts::saveLastSetup(earlier);

        ViewTest::click(ViewTest::find(home(), QStringLiteral("newSession")));
        QWidget* wizard = waitFind(home(), QStringLiteral("NewSessionWizard"));
        QVERIFY2(wizard, "the wizard opens");
        ViewTest::click(waitFind(wizard, QStringLiteral("Mock interview")));
        if (withScreenshots)
            shot(wizard->window(), QStringLiteral("04-wizard-type"));
        for (int step = 0; step < 8; ++step) {
            QWidget* start = ViewTest::find(wizard, QStringLiteral("Start session"));
            if (start && start->isVisible())
                break;
            QWidget* next = ViewTest::find(wizard, QStringLiteral("Next"));
            QVERIFY(next);
            QTRY_VERIFY2_WITH_TIMEOUT(next->isEnabled(), qPrintable(visible(wizard)), 20000);
            ViewTest::click(next);
        }
        QWidget* start = waitFind(wizard, QStringLiteral("Start session"));
        QVERIFY2(start, qPrintable(visible(wizard)));
        if (withScreenshots)
            shot(wizard->window(), QStringLiteral("05-wizard-sound-check"));
        ViewTest::click(start);
        QTRY_VERIFY2_WITH_TIMEOUT(session().isRunning(), qPrintable(session().status()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->windows().isOpen(QStringLiteral("live")), 10000);
        QVERIFY(session().isMock());
    }

    // Waits until the question has been read and the microphone listens, answers it aloud,
    // and waits for the answer's text.
    void answer(int index) {
        QTRY_COMPARE_WITH_TIMEOUT(session().questionIndex(), index, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!session().isSpeakingQuestion(), 40000);
        QTest::qWait(int(MockInterview::micMuteAfterQuestionMs) + 300);
        const qsizetype before = session().segments().size();
        QProcess player;
        QVERIFY(
            TestAudio::play(player, QStringLiteral("micfeed"), m_answerSpeech.at(index), m_sound->address()));
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<Segment>& segments = session().segments();
                for (qsizetype i = before; i < segments.size(); ++i)
                    if (segments.at(i).speaker == Speaker::me && segments.at(i).isFinal &&
                        !segments.at(i).text.isEmpty())
                        return true;
                return false;
            }(),
            30000);
    }

    void pressNext() {
        QWidget* next = ViewTest::find(panel(), QStringLiteral("next"));
        QVERIFY(next && next->isEnabled());
        ViewTest::click(next);
    }

private Q_SLOTS:
    void initTestCase() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        if (!TestEnv::hasTestDisplay())
            QSKIP("needs the test display of scripts/test");
        KESTROVA_REQUIRE_SPEECH_TOOLS();
        for (int i = 0; i < kAnswers.size(); ++i) {
            const QString file =
                TestAudio::makeSpeech(m_dir.path(), QStringLiteral("answer%1").arg(i), kAnswers.at(i));
            QVERIFY(!file.isEmpty());
            m_answerSpeech << file;
        }
        m_shots = QDir::current().filePath(QStringLiteral("program_e2e-shots"));
        QDir(m_shots).removeRecursively();
        QVERIFY(QDir().mkpath(m_shots));
        qInfo("screenshots in %s", qPrintable(m_shots));
        m_sound = std::make_unique<PulseTestServer>(PulseTestServer::callAndMicrophone());
        QVERIFY2(m_sound->start(), qPrintable(m_sound->errorString()));
        m_sound->use();
        QVERIFY(m_sound->useCallAndMicrophone());
        QVERIFY2(startService(), qPrintable(m_service.errorString()));
        TestEnv::reset();
        Defaults::setValue(QStringLiteral("account.server"), m_address);
        Defaults::setValue(QStringLiteral("updates.automaticChecks"), false);
        m_app = std::make_unique<KestrovaApp>(nullptr, [this] { ++m_ended; });
        m_app->show();
    }

    void cleanupTestCase() {
        m_app.reset();
        m_service.kill();
        m_service.waitForFinished();
        m_sound.reset();
    }

    void aMockInterviewFromSignInToDebrief() {
        signIn();
        shot(home(), QStringLiteral("03-home-signed-in"));
        startMockInterview(true);
        QVERIFY(!m_app->windows().isOpen(QStringLiteral("home")));
        shot(panel(), QStringLiteral("06-panel-question-1"));
        answer(0);
        shot(panel(), QStringLiteral("07-panel-answer-1"));
        pressNext();
        answer(1);
        shot(panel(), QStringLiteral("08-panel-answer-2"));
        pressNext(); // Finish

        QTRY_VERIFY_WITH_TIMEOUT(!session().isRunning() && !session().isStopping(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->windows().isOpen(QStringLiteral("home")), 10000);
        QVERIFY(!m_app->windows().isOpen(QStringLiteral("live")));
        const QList<SessionFiles::Entry> saved = SessionFiles::readFolder();
        QCOMPARE(saved.size(), 1);
        QString heard;
        for (const SavedSession::Turn& turn : saved.first().session.turns)
            if (turn.speaker == QStringLiteral("You"))
                heard += turn.text + QLatin1Char(' ');
        QVERIFY2(SpeechFixture::wordRecall(kAnswers.join(QLatin1Char(' ')), heard) >= 0.5, qPrintable(heard));

        // The new session is selected: its review shows both questions, and the debrief
        // the service wrote arrives in it.
        auto* pane = ViewTest::find<SessionsPane>(home(), QStringLiteral("sessionsPane"));
        QVERIFY(pane);
        QTRY_COMPARE_WITH_TIMEOUT(pane->selection(), saved.first().session.id, 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(visible(home()).contains(kQuestions.at(0)) &&
                                      visible(home()).contains(kQuestions.at(1)),
                                  qPrintable(visible(home())), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(SessionFiles::readFolder().first().session.feedback.has_value(),
                                  "the debrief is saved", 30000);
        const SessionFeedback feedback = *SessionFiles::readFolder().first().session.feedback;
        QCOMPARE(feedback.items.size(), kQuestions.size());
        const QString tip = feedback.items.first().tip;
        QVERIFY(!tip.isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(visible(home()).contains(tip), qPrintable(visible(home())), 20000);
        shot(home(), QStringLiteral("09-home-review-debrief"));
    }

    void quitDuringASessionWaitsForItsSave() {
        startMockInterview(false);
        answer(0);
        shot(panel(), QStringLiteral("10-panel-second-session"));
        m_app->commands().quit()->trigger();
        QVERIFY(session().isStopping());
        QCOMPARE(m_ended, 0); // the program waits for the save
        QTRY_COMPARE_WITH_TIMEOUT(m_ended, 1, 20000);
        QCOMPARE(SessionFiles::readFolder().size(), 2);
    }
};

KESTROVA_VIEW_TEST_MAIN_WITH_DISPLAY(TestProgramE2E)
#include "tst_program_e2e.moc"
