// A live session on recorded human speech through the real recognizer: the five LibriVox
// sentences of pocketsphinx-testdata, each an interviewer turn of its own, played into the
// call audio through stand-in captures, transcribed by the call side's AnalyzerTranscriber on
// pocketsphinx, answered by the fake service. pocketsphinx revises what it first heard once
// an utterance ends; each turn must still bring exactly one answer.
#include "CannedReplies.h"
#include "FakeCapture.h"
#include "FakeClock.h"
#include "HumanSpeech.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "SpeechFixture.h"
#include "TestEnv.h"

#include "audio/AnalyzerTranscriber.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "engine/SessionPlatform.h"
#include "model/Words.h"
#include "platform/PocketSphinxEngine.h"
#include "store/SessionStore.h"

#include <QDir>
#include <QFile>
#include <deque>
#include <mutex>

namespace {

constexpr int rate = 48000;

// The real engine, some buffers behind the audio as it is live when the machine is busy: a
// pause of the speaker is noticed before the engine has heard the end of the speech. It
// decodes what it is given before each buffer is appended (waitUntilDecoded), so the test
// hears the same words every run.
class LaggingEngine final : public SpeechEngine {
public:
    LaggingEngine(std::shared_ptr<PocketSphinxEngine> engine, std::size_t lag)
        : m_engine(std::move(engine))
        , m_lag(lag) {}

    double sampleRate() const override { return m_engine->sampleRate(); }
    void setHandlers(ResultHandler onResult, FailureHandler onFailure) override {
        m_engine->setHandlers(std::move(onResult), std::move(onFailure));
    }
    QCoro::Task<void> prepare() override { return m_engine->prepare(); }
    void write(std::vector<qint16> samples) override {
        std::lock_guard lock(m_mutex);
        m_held.push_back(std::move(samples));
        while (m_held.size() > m_lag)
            pass();
    }
    void finalize(Completion done) override {
        flush();
        m_engine->finalize(std::move(done));
    }
    void finishThroughEndOfInput(Completion done) override {
        flush();
        m_engine->finishThroughEndOfInput(std::move(done));
    }

private:
    void flush() {
        std::lock_guard lock(m_mutex);
        while (!m_held.empty())
            pass();
    }
    void pass() {
        m_engine->write(std::move(m_held.front()));
        m_held.pop_front();
    }

    std::shared_ptr<PocketSphinxEngine> m_engine;
    const std::size_t m_lag;
    std::mutex m_mutex;
    std::deque<std::vector<qint16>> m_held;
};

// The session's machine: stand-in captures the test plays, every permission granted, and
// the real analyzer transcribers on lagging engines.
class RecordedSpeechPlatform final : public SessionPlatform {
public:
    CaptureSource& callCapture() override { return call; }
    CaptureSource& microphone() override { return mic; }
    QCoro::Task<bool> isGranted(Permissions::Kind) override { co_return true; }
    QCoro::Task<QList<Permissions::Kind>> missing() override { co_return QList<Permissions::Kind>(); }
    QCoro::Task<Permissions::Outcome> request(Permissions::Kind) override {
        co_return Permissions::Outcome{true};
    }
    bool openSettings(Permissions::Kind) override { return false; }
    bool canOpenSettings(Permissions::Kind) const override { return false; }
    bool isAnalyzerAvailable() const override { return true; }
    std::shared_ptr<LiveTranscriber> makeRecognizer(Speaker, const QString&) override { return nullptr; }
    std::shared_ptr<LiveTranscriber> makeAnalyzer(Speaker speaker, const QString& localeId,
                                                  std::optional<double> silenceToEndTurn) override {
        auto engine = std::make_shared<PocketSphinxEngine>();
        engines.push_back(engine);
        auto transcriber = AnalyzerTranscriber::create(speaker, localeId, [engine](const QString&) {
            return std::make_unique<LaggingEngine>(engine, 3);
        });
        if (silenceToEndTurn)
            transcriber->silenceToEndTurn = *silenceToEndTurn;
        return transcriber;
    }
    void waitUntilDecoded() const {
        for (const auto& engine : engines)
            engine->waitUntilDecoded();
    }

    FakeCapture call;
    FakeCapture mic;
    std::vector<std::shared_ptr<PocketSphinxEngine>> engines;
};

} // namespace

class TestRecordedSpeechE2E : public QObject {
    Q_OBJECT

    std::vector<std::vector<float>> m_turns;
    QStringList m_said;

private Q_SLOTS:
    void initTestCase() {
        KESTROVA_REQUIRE_SPEECH_TOOLS();
        for (const HumanSpeech::Utterance& utterance : HumanSpeech::utterances()) {
            if (!utterance.file.startsWith(QLatin1String("librivox/")))
                continue;
            const QString path = QDir(HumanSpeech::testData).filePath(utterance.file);
            QVERIFY2(QFile::exists(path), "recorded speech is needed (package pocketsphinx-testdata)");
            m_turns.push_back(SpeechFixture::readSamples(path, rate));
            QVERIFY(!m_turns.back().empty());
            m_said << utterance.said;
        }
        QCOMPARE(m_turns.size(), std::size_t(5));
    }

    void init() { TestEnv::reset(); }

    // Each sentence is a question by the coach's rule (6 words or more); the three of 10 words
    // or more are answered at the interviewers' pause, the others at the turn's end. None is
    // answered a second time when the recognizer's final reading of it comes.
    void eachTurnIsAnsweredOnce() {
        ServiceFixture fixture;
        fixture.signIn();
        CannedReplies::answers(fixture.service(), 1);
        FakeClock clock;
        SessionStore::shared().setFolder(SessionStore::shared().folder());
        auto owned = std::make_unique<RecordedSpeechPlatform>();
        RecordedSpeechPlatform* platform = owned.get();
        SessionModel model(std::move(owned));
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::live;
        setup.english = SessionSetup::English::american;
        model.coach().setSetup(setup);
        model.clear();
        runTask(model.start());
        QVERIFY2(model.isRunning(), qPrintable(model.status()));

        // 0.5 s of quiet, the sentence, 2 s of quiet, in the call capture's 100 ms buffers,
        // the clock moving with each; then 9 s, so that the next turn is a question of its own.
        const auto play = [&](const std::vector<float>& samples) {
            for (const AudioBuffer& buffer : SpeechFixture::buffers(samples, rate, rate / 10)) {
                platform->call.deliver(buffer);
                platform->waitUntilDecoded();
                clock.advance(100);
                QCoreApplication::processEvents();
            }
        };
        QList<int> answersPerTurn;
        for (const std::vector<float>& turn : m_turns) {
            const qsizetype before = fixture.service().count("POST", "/api/answer");
            play(std::vector<float>(rate / 2, 0.0f));
            play(turn);
            play(std::vector<float>(rate * 2, 0.0f));
            QTRY_VERIFY(!model.coach().suggestion() || !model.coach().suggestion()->isStreaming);
            clock.advance(9000);
            answersPerTurn << int(fixture.service().count("POST", "/api/answer") - before);
        }
        model.stop();
        clock.advance(SessionModel::stopWaitMs);
        QVERIFY(!model.isStopping());

        QCOMPARE(answersPerTurn, QList<int>(m_turns.size(), 1));
        const QList<SavedSession::Answer> answers = model.coach().answersSince(*model.startedAt());
        QCOMPARE(answers.size(), qsizetype(m_turns.size()));
        // The question each answer shows is the interviewers' turn as saved, answered at the
        // pause when it has 10 words or more.
        QStringList panel;
        for (const Segment& segment : model.segments())
            if (segment.speaker == Speaker::them)
                panel << segment.text;
        QCOMPARE(panel.size(), qsizetype(m_turns.size()));
        int atPause = 0;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            QCOMPARE(answers.at(i).question, panel.at(i));
            const bool pause = wordCount(panel.at(i)) >= 10;
            QCOMPARE(answers.at(i).trigger,
                     std::optional<QString>(pause ? Coach::triggerPause : Coach::triggerTurnEnd));
            atPause += pause ? 1 : 0;
        }
        QVERIFY(atPause >= 3);
        QVERIFY2(HumanSpeech::wordErrorRate(m_said.join(' '), panel.join(' ')) < 0.35,
                 qPrintable(panel.join('\n')));
    }
};

KESTROVA_TEST_MAIN(TestRecordedSpeechE2E)
#include "tst_recordedspeech_e2e.moc"
