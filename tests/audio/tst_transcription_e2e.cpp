// Live transcription of real audio through the sound server: flite speaks questions into
// the call's speakers or into the virtual microphone of a private PulseAudio, and the
// captures feed the analyzer transcriber, as in a session.
#include "PulseTestServer.h"
#include "RunTask.h"
#include "SpeechFixture.h"
#include "TestAudio.h"
#include "TestEnv.h"
#include "TranscriptRecorder.h"

#include "audio/AnalyzerTranscriber.h"
#include "audio/AudioLevel.h"
#include "audio/MicCapture.h"
#include "audio/SystemAudioCapture.h"

#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>

namespace {
// Phrases that pocketsphinx hears reliably, also after the sound server's resampling.
const QString firstQuestion = QStringLiteral("How do you handle a disagreement with your manager?");
const QString secondQuestion = QStringLiteral("Tell me about a project that you are proud of.");

// What the capture handed over: the number of buffers, and when speech was first heard.
struct Feed {
    std::atomic<int> buffers{0};
    std::atomic<bool> heardSpeech{false};
    QMutex mutex;
    QStringList stops;
};

// Hands each captured buffer to the transcriber as the session engine does: measured on the
// capture's thread and appended there; the handler holds the transcriber weakly.
std::function<void(const AudioBuffer&)> handler(const std::shared_ptr<LiveTranscriber>& transcriber,
                                                Feed& feed) {
    std::weak_ptr<LiveTranscriber> weak = transcriber;
    return [weak, &feed](const AudioBuffer& buffer) {
        const float level = audioLevel(buffer);
        ++feed.buffers;
        if (level >= 0.35f)
            feed.heardSpeech = true;
        if (auto target = weak.lock())
            target->append(buffer, level);
    };
}
} // namespace

class TestTranscriptionE2E : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_twoQuestions;
    QString m_oneQuestion;
    std::unique_ptr<PulseTestServer> m_server;

    // An analyzer transcriber for the speaker, started, reporting to the recorder.
    static std::shared_ptr<AnalyzerTranscriber> startedTranscriber(Speaker speaker, double silenceToEndTurn,
                                                                   TranscriptRecorder& recorder) {
        auto transcriber = AnalyzerTranscriber::create(speaker, QStringLiteral("en-US"));
        transcriber->silenceToEndTurn = silenceToEndTurn;
        recorder.attach(*transcriber);
        runTask(transcriber->start());
        return transcriber;
    }

    // Captures, transcribes and plays the two questions; checks the two turns.
    template <typename Capture>
    void twoQuestions(Speaker speaker, const QString& sink, double silenceToEndTurn) {
        TranscriptRecorder recorder;
        auto transcriber = startedTranscriber(speaker, silenceToEndTurn, recorder);

        Feed feed;
        Capture capture;
        capture.onBuffer = handler(transcriber, feed);
        runTask(capture.start());
        // An idle monitor may begin a little late: play once buffers flow.
        QTRY_VERIFY_WITH_TIMEOUT(feed.buffers > 0, 5000);
        QTest::qWait(500);

        QProcess player;
        QVERIFY(TestAudio::play(player, sink, m_twoQuestions, m_server->address()));
        // The hand-over waits run on this thread: keep its event loop going.
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 60000);
        QCOMPARE(player.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.finals().size() >= 2, 15000);
        QTest::qWait(1500); // nothing more comes
        capture.stop();
        transcriber->stop();
        QTest::qWait(500);

        const QStringList finals = recorder.finals();
        QCOMPARE(finals.size(), 2);
        QVERIFY2(SpeechFixture::wordRecall(firstQuestion, finals[0]) >= 0.7, qPrintable(finals[0]));
        QVERIFY2(SpeechFixture::wordRecall(secondQuestion, finals[1]) >= 0.7, qPrintable(finals[1]));
        QVERIFY2(finals[0].endsWith('?'), qPrintable(finals[0]));
        QVERIFY(recorder.partialsBeforeEachFinal());
        QCOMPARE(recorder.indexOf("error:"), -1);
    }

private Q_SLOTS:
    void initTestCase() {
        if (!TestAudio::servicesAvailable())
            return;
        KESTROVA_REQUIRE_SPEECH_TOOLS();
        const QString first = m_dir.filePath("first.wav");
        const QString second = m_dir.filePath("second.wav");
        // Two questions 2 s apart, after a second of silence.
        QVERIFY(SpeechFixture::speak(firstQuestion, first, 1.0, 2.0));
        QVERIFY(SpeechFixture::speak(secondQuestion, second, 0.0, 1.0));
        m_twoQuestions = m_dir.filePath("two.wav");
        QVERIFY(SpeechFixture::concatenate({first, second}, m_twoQuestions));
        m_oneQuestion = m_dir.filePath("one.wav");
        QVERIFY(SpeechFixture::speak(firstQuestion, m_oneQuestion, 0.5, 0.5));
    }

    void init() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        TestEnv::reset();
        // A server of this test's own, like the run's: tests here kill it.
        m_server = std::make_unique<PulseTestServer>(PulseTestServer::callAndMicrophone());
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_server->use();
        QVERIFY(m_server->useCallAndMicrophone());
    }

    void cleanup() { m_server.reset(); }

    void callAudioGivesTwoTurns() {
        twoQuestions<SystemAudioCapture>(Speaker::them, QStringLiteral("speakers"), 0.9);
    }

    void microphoneGivesTwoTurns() { twoQuestions<MicCapture>(Speaker::me, QStringLiteral("micfeed"), 1.2); }

    void stopOneSecondIntoSpeechStillGivesTheLastTurn() {
        TranscriptRecorder recorder;
        auto transcriber = startedTranscriber(Speaker::them, 0.9, recorder);
        Feed feed;
        SystemAudioCapture capture;
        capture.onBuffer = handler(transcriber, feed);
        runTask(capture.start());
        QTRY_VERIFY_WITH_TIMEOUT(feed.buffers > 0, 5000);

        QProcess player;
        QVERIFY(TestAudio::play(player, QStringLiteral("speakers"), m_oneQuestion, m_server->address()));
        QTRY_VERIFY_WITH_TIMEOUT(feed.heardSpeech, 5000);
        QTest::qWait(1000);
        capture.stop();
        transcriber->stop();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finals().size(), 1, 10000);
        player.kill();
        player.waitForFinished();
        QTest::qWait(1000);
        QCOMPARE(recorder.finals().size(), 1);
        QVERIFY2(SpeechFixture::wordRecall(QStringLiteral("how do you handle"), recorder.finals()[0]) >= 0.5,
                 qPrintable(recorder.finals()[0]));
    }

    void killingTheSoundServerCallsOnStop() {
        TranscriptRecorder recorder;
        auto transcriber = startedTranscriber(Speaker::them, 0.9, recorder);
        Feed feed;
        SystemAudioCapture capture;
        capture.onBuffer = handler(transcriber, feed);
        capture.onStop = [&feed](const QString& error) {
            QMutexLocker lock(&feed.mutex);
            feed.stops << error;
        };
        runTask(capture.start());
        QTRY_VERIFY_WITH_TIMEOUT(feed.buffers > 0, 5000);
        QProcess player;
        QVERIFY(TestAudio::play(player, QStringLiteral("speakers"), m_oneQuestion, m_server->address()));
        QTRY_VERIFY_WITH_TIMEOUT(feed.heardSpeech, 5000);
        QTest::qWait(1500);

        m_server->kill();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QMutexLocker lock(&feed.mutex);
                return !feed.stops.isEmpty();
            }(),
            10000);
        {
            QMutexLocker lock(&feed.mutex);
            QCOMPARE(feed.stops.size(), 1);
            QVERIFY(!feed.stops.first().isEmpty());
        }
        // The session then stops everything; what was heard still becomes a turn.
        capture.stop();
        transcriber->stop();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finals().size(), 1, 10000);
        player.kill();
        player.waitForFinished();
    }
};

KESTROVA_TEST_MAIN(TestTranscriptionE2E)
#include "tst_transcription_e2e.moc"
