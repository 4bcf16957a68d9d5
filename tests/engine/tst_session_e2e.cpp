// A live session on the real machine: the sound server's captures and the on-device
// transcribers, against the fake service. flite speaks an interview question into the
// call's speakers; the interviewers' finished turn brings one streamed answer, and Stop
// saves a session file with the spoken turn and the answer.
#include "FakeService.h"
#include "LogRecorder.h"
#include "PulseTestServer.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "SessionModelTestSeam.h"
#include "SpeechFixture.h"
#include "TestAudio.h"
#include "TestEnv.h"

#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "store/SessionStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {
// Seven words that pocketsphinx hears reliably in flite's "rms" voice.
const QString kQuestion = QStringLiteral("What is your biggest strength at work?");
// An interview's questions, each long enough to be answered at the interviewers' first pause.
// pocketsphinx's final reading of the last two differs from what it first heard in more words
// than the coach takes for the same question.
const QStringList kInterview{
    QStringLiteral("Tell me about a time you had to learn a new technology quickly for a project."),
    QStringLiteral("How do you handle a disagreement with a colleague about the design of a system?"),
    QStringLiteral("What would you like to achieve in your first three months if you joined our team?"),
    QStringLiteral("How do you make sure the code you ship is reliable and easy for others to maintain?"),
    QStringLiteral("Tell me about a time you mentored a junior colleague and what the result was."),
};

// The texts of the saved session's turns of the interviewers.
QString panelText(const SavedSession& saved) {
    QString panel;
    for (const SavedSession::Turn& turn : saved.turns)
        if (turn.speaker == QStringLiteral("Panel"))
            panel += turn.text + QLatin1Char(' ');
    return panel;
}
} // namespace

class TestSessionE2E : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_speech;
    std::unique_ptr<PulseTestServer> m_server;
    std::unique_ptr<ServiceFixture> m_fixture;
    std::unique_ptr<LogRecorder> m_log;

    // A live session in American English, not started.
    static void prepareLiveSession(SessionModel& model) {
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::live;
        setup.english = SessionSetup::English::american;
        model.coach().setSetup(setup);
        model.clear();
    }

private Q_SLOTS:
    void initTestCase() {
        if (!TestAudio::servicesAvailable())
            return;
        KESTROVA_REQUIRE_SPEECH_TOOLS();
        m_speech = m_dir.filePath(QStringLiteral("question.wav"));
        QVERIFY(SpeechFixture::speak(kQuestion, m_speech, 0.5, 2.0));
    }

    void init() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        TestEnv::reset();
        m_log = std::make_unique<LogRecorder>();
        // A sound server of this test's own, like the run's: nothing another test plays is
        // heard here.
        m_server = std::make_unique<PulseTestServer>(PulseTestServer::callAndMicrophone());
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_server->use();
        QVERIFY(m_server->useCallAndMicrophone());
        m_fixture = std::make_unique<ServiceFixture>();
        m_fixture->signIn();
        SessionStore::shared().setFolder(SessionStore::shared().folder());
    }

    void cleanup() {
        m_log.reset();
        m_fixture.reset();
        m_server.reset();
    }

    void spokenQuestionIsAnsweredAndSaved() {
        FakeService& service = m_fixture->service();
        SessionModel model;
        prepareLiveSession(model);

        runTask(model.start());
        QVERIFY2(model.isRunning(), qPrintable(model.status()));
        QCOMPARE(model.status(), QStringLiteral("Listening · on-device"));
        QVERIFY(SessionModelTestSeam(model).themTranscriber() && SessionModelTestSeam(model).meTranscriber());
        // An idle monitor may begin a little late.
        QTest::qWait(1500);

        QProcess player;
        QVERIFY(TestAudio::play(player, QStringLiteral("speakers"), m_speech, m_server->address()));
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 30000);
        QCOMPARE(player.exitCode(), 0);

        // The interviewers' turn ends and brings one answer, streamed from the service.
        QVERIFY2(service.waitForRequest("POST", "/api/answer", 20000), qPrintable(m_log->lines().join('\n')));
        QTRY_VERIFY_WITH_TIMEOUT(model.coach().suggestion() && !model.coach().suggestion()->isStreaming,
                                 20000);
        QVERIFY(!model.coach().suggestion()->text.isEmpty());
        QTest::qWait(1000);
        QCOMPARE(service.count("POST", "/api/answer"), 1);

        runTask(model.stop());
        QVERIFY(!model.isRunning());
        QVERIFY2(model.status().startsWith(QStringLiteral("Saved · 1 answer, ")), qPrintable(model.status()));

        const QStringList files =
            QDir(SessionStore::shared().folder()).entryList({QStringLiteral("*.json")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(QDir(SessionStore::shared().folder()).filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const SavedSession saved = SavedSession::decode(file.readAll());
        QCOMPARE(saved.id, SessionModelTestSeam(model).sessionId().value());
        QString panel;
        for (const SavedSession::Turn& turn : saved.turns)
            if (turn.speaker == QStringLiteral("Panel"))
                panel += turn.text + QLatin1Char(' ');
        QVERIFY2(SpeechFixture::wordRecall(kQuestion, panel) >= 0.7, qPrintable(panel));
        QCOMPARE(saved.answers.size(), 1);
        QCOMPARE(saved.answers.first().text, model.coach().suggestion()->text);
        QVERIFY2(SpeechFixture::wordRecall(kQuestion, saved.answers.first().question) >= 0.7,
                 qPrintable(saved.answers.first().question));
    }

    // Five questions, each answered while the interviewers pause: the saved session holds
    // every question as it was heard, above the answer that answers it.
    void everyQuestionIsSavedAboveItsAnswer() {
        FakeService& service = m_fixture->service();
        QStringList files;
        for (qsizetype i = 0; i < kInterview.size(); ++i) {
            files << m_dir.filePath(QStringLiteral("interview%1.wav").arg(i));
            QVERIFY(SpeechFixture::speak(kInterview.at(i), files.last(), 0.5, 4.0));
        }
        const QString interview = m_dir.filePath(QStringLiteral("interview.wav"));
        QVERIFY(SpeechFixture::concatenate(files, interview));
        SessionModel model;
        prepareLiveSession(model);
        runTask(model.start());
        QVERIFY2(model.isRunning(), qPrintable(model.status()));
        QTest::qWait(1500); // an idle monitor may begin a little late

        QProcess player;
        QVERIFY(TestAudio::play(player, QStringLiteral("speakers"), interview, m_server->address()));
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 60000);
        QCOMPARE(player.exitCode(), 0);
        // On a busy machine the recognizer finishes the last question well after the audio
        // has played: every question's turn has ended (an answer at a turn's end starts with
        // it) and no answer streams before the session stops.
        const auto turnsEnded = [&model] {
            qsizetype ended = 0;
            for (const Segment& segment : model.segments())
                if (segment.speaker == Speaker::them) {
                    if (!segment.isFinal)
                        return false;
                    ++ended;
                }
            return ended >= kInterview.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            turnsEnded() && model.coach().suggestion() && !model.coach().suggestion()->isStreaming, 60000);
        QTest::qWait(500);
        runTask(model.stop());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRunning(), 5000);
        const QStringList saved =
            QDir(SessionStore::shared().folder()).entryList({QStringLiteral("*.json")}, QDir::Files);
        QCOMPARE(saved.size(), 1);
        QFile file(QDir(SessionStore::shared().folder()).filePath(saved.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const SavedSession session = SavedSession::decode(file.readAll());
        const QString log = m_log->lines().join(QLatin1Char('\n'));
        const QString panel = panelText(session);
        for (const QString& question : kInterview)
            QVERIFY2(SpeechFixture::wordRecall(question, panel) >= 0.7, qPrintable(panel + '\n' + log));
        QCOMPARE(session.answers.size(), kInterview.size());
        // One answer a question: one answered at the interviewers' pause is not answered
        // again when their turn ends.
        QCOMPARE(service.count("POST", "/api/answer"), kInterview.size());
        for (const SavedSession::Answer& answer : session.answers) {
            // The turns the interviewers began before the answer hold what it answers.
            QString before;
            for (const SavedSession::Turn& turn : session.turns)
                if (turn.speaker == QStringLiteral("Panel") && turn.at <= answer.at)
                    before += turn.text + QLatin1Char(' ');
            QVERIFY2(!before.isEmpty(), qPrintable(answer.question));
            QVERIFY2(SpeechFixture::wordRecall(answer.question, before) >= 0.9,
                     qPrintable(answer.question + QStringLiteral(" | ") + panel + '\n' + log));
        }
    }

    // Headphones plugged in mid-session: the call goes on from the new default output, and a
    // question asked there is still heard and answered. The captures and the permission
    // probes (the permissions sheet asks every second) share one connection to the server.
    void questionOnANewDefaultOutputIsStillHeard() {
        FakeService& service = m_fixture->service();
        SessionModel model;
        prepareLiveSession(model);

        runTask(model.start());
        QVERIFY2(model.isRunning(), qPrintable(model.status()));
        const QList<int> connection = m_server->clientsOfThisProcess();
        QCOMPARE(connection.size(), 1);

        QVERIFY(m_server->loadModule(QStringLiteral("module-null-sink sink_name=headphones")) >= 0);
        QVERIFY(m_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_log->contains(QStringLiteral("[Kestrova] Call audio now records headphones.monitor")), 5000);
        for (int poll = 0; poll < 3; ++poll)
            QCOMPARE(runTask(model.platform().missing()), QList<Permissions::Kind>{});
        QCOMPARE(m_server->clientsOfThisProcess(), connection);
        // An idle monitor may begin a little late.
        QTest::qWait(1500);

        QProcess player;
        QVERIFY(TestAudio::play(player, QStringLiteral("headphones"), m_speech, m_server->address()));
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 30000);
        QCOMPARE(player.exitCode(), 0);

        QVERIFY2(service.waitForRequest("POST", "/api/answer", 20000), qPrintable(m_log->lines().join('\n')));
        QTRY_VERIFY_WITH_TIMEOUT(model.coach().suggestion() && !model.coach().suggestion()->isStreaming,
                                 20000);
        QString panel;
        for (const Segment& segment : model.segments())
            if (segment.speaker == Speaker::them)
                panel += segment.text + QLatin1Char(' ');
        QVERIFY2(SpeechFixture::wordRecall(kQuestion, panel) >= 0.7, qPrintable(panel));
        runTask(model.stop());
    }
};

KESTROVA_TEST_MAIN(TestSessionE2E)
#include "tst_session_e2e.moc"
