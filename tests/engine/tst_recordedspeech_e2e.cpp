// A live session on recorded human speech through the real recognizer: the five LibriVox
// sentences of pocketsphinx-testdata, each an interviewer turn of its own, played into the
// call audio through stand-in captures, transcribed by the call side's AnalyzerTranscriber on
// pocketsphinx, answered by the fake service. pocketsphinx revises what it first heard once
// an utterance ends; each turn must still bring exactly one answer, also when the turns come
// close together, when a turn ends with a few more words after its pause, and after long
// talk of two voices at once.
#include "CannedReplies.h"
#include "FakeClock.h"
#include "HumanSpeech.h"
#include "RealTranscriberPlatform.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "SessionModelTestSeam.h"
#include "SpeechFixture.h"
#include "TestEnv.h"

#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "model/Words.h"
#include "store/FeedbackService.h"
#include "store/SessionStore.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>

namespace {
constexpr int rate = 48000;

std::vector<float> quiet(double seconds) {
    return std::vector<float>(std::size_t(seconds * rate), 0.0f);
}

std::vector<float> clip(const QString& file) {
    const std::vector<qint16> samples =
        HumanSpeech::readSamples(QDir(HumanSpeech::testData).filePath(file), rate);
    std::vector<float> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [](qint16 s) { return float(s) / 32768.0f; });
    return out;
}

// One live session in American English on the real recognizer, its engine three buffers
// behind the audio as live on a busy machine, which decodes what it was given before the next
// buffer comes, so that every run hears the same words. The fake clock moves 100 ms with each
// 100 ms buffer of the call capture.
class RecordedSession {
public:
    explicit RecordedSession(FakeClock& clock)
        : m_clock(clock) {
        auto owned = std::make_unique<RealTranscriberPlatform>(3);
        m_platform = owned.get();
        model = std::make_unique<SessionModel>(std::move(owned));
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::live;
        setup.english = SessionSetup::English::american;
        model->coach().setSetup(setup);
        model->clear();
        runTask(model->start());
    }

    void play(const std::vector<float>& samples) {
        for (const AudioBuffer& buffer : SpeechFixture::buffers(samples, rate, rate / 10)) {
            m_platform->call.deliver(buffer);
            m_platform->waitUntilDecoded();
            m_clock.advance(100);
            QCoreApplication::processEvents();
        }
    }

    // Stops, waits for the session's file and reads it back.
    SavedSession stopAndRead() {
        model->stop();
        m_clock.advance(SessionModel::stopWaitMs);
        // The stop ends once the session's file is written, on the store's own thread.
        if (!QTest::qWaitFor([this] { return !model->isStopping(); }, 10000))
            return SavedSession();
        const QDir folder(SessionStore::shared().folder());
        for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const SavedSession saved = SavedSession::decode(file.readAll());
            if (saved.id == SessionModelTestSeam(*model).sessionId())
                return saved;
        }
        return SavedSession();
    }

    // The interviewers' segments.
    QStringList panel() const {
        QStringList texts;
        for (const Segment& segment : model->segments())
            if (segment.speaker == Speaker::them)
                texts << segment.text;
        return texts;
    }

    std::unique_ptr<SessionModel> model;

private:
    FakeClock& m_clock;
    RealTranscriberPlatform* m_platform = nullptr;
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
        // The engine three buffers behind the audio, as live on a busy machine: the pause is
        // noticed before the engine has heard the end of the speech. It decodes what it was
        // given before the next buffer comes, so that every run hears the same words.
        auto owned = std::make_unique<RealTranscriberPlatform>(3);
        RealTranscriberPlatform* platform = owned.get();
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
        // The stop ends once the session's file is written, on the store's own thread.
        QTRY_VERIFY(!model.isStopping());

        QCOMPARE(answersPerTurn, QList<int>(m_turns.size(), 1));
        const QList<SavedSession::Answer> answers = model.coach().answersSince(*model.startedAt());
        QCOMPARE(answers.size(), qsizetype(m_turns.size()));
        // The question each answer shows is the interviewers' turn as saved; the long
        // sentences were answered at the pause.
        QStringList panel;
        for (const Segment& segment : model.segments())
            if (segment.speaker == Speaker::them)
                panel << segment.text;
        QCOMPARE(panel.size(), qsizetype(m_turns.size()));
        int atPause = 0;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            QCOMPARE(answers.at(i).question, panel.at(i));
            atPause += answers.at(i).trigger == Coach::triggerPause ? 1 : 0;
        }
        QVERIFY(atPause >= 3);
        QVERIFY2(HumanSpeech::wordErrorRate(m_said.join(' '), panel.join(' ')) < 0.35,
                 qPrintable(panel.join('\n')));
    }

    // Questions close together: each sentence starts so many seconds after the one before
    // (or 1.5 s after its end, when it is longer). A turn's pause may then come within the
    // continuation window of the turn before while its end comes after it; the turn is still
    // answered once, as the question decided at its first answer.
    void closeQuestionsAreAnsweredOnce_data() {
        QTest::addColumn<int>("onsetMs");
        QTest::newRow("7.0 s") << 7000;
        QTest::newRow("7.5 s") << 7500;
        QTest::newRow("7.8 s") << 7800;
        QTest::newRow("8.0 s") << 8000;
    }
    void closeQuestionsAreAnsweredOnce() {
        QFETCH(int, onsetMs);
        ServiceFixture fixture;
        fixture.signIn();
        CannedReplies::answers(fixture.service(), 1);
        FakeClock clock;
        SessionStore::shared().setFolder(SessionStore::shared().folder());
        RecordedSession session(clock);
        QVERIFY2(session.model->isRunning(), qPrintable(session.model->status()));

        QList<int> answersPerTurn;
        const auto requests = [&fixture] { return int(fixture.service().count("POST", "/api/answer")); };
        session.play(quiet(0.5));
        for (std::size_t i = 0; i < m_turns.size(); ++i) {
            const int before = requests();
            session.play(m_turns.at(i));
            const double length = double(m_turns.at(i).size()) / rate;
            const double until =
                i + 1 < m_turns.size() ? std::max(onsetMs / 1000.0, length + 1.5) : length + 9.0;
            session.play(quiet(until - length));
            QTRY_VERIFY(!session.model->coach().suggestion() ||
                        !session.model->coach().suggestion()->isStreaming);
            answersPerTurn << requests() - before;
        }
        const QStringList panel = session.panel();
        const SavedSession saved = session.stopAndRead();
        QCOMPARE(answersPerTurn, QList<int>(m_turns.size(), 1));
        QCOMPARE(panel.size(), qsizetype(m_turns.size()));
        // Each answer's question is its turn as saved, alone or led in by the turns just
        // before it, as far as a lead-in goes.
        QCOMPARE(saved.answers.size(), qsizetype(m_turns.size()));
        for (qsizetype i = 0; i < saved.answers.size(); ++i) {
            const QString question = saved.answers.at(i).question;
            bool found = false;
            for (qsizetype first = i; first >= 0 && !found; --first) {
                const QStringList leadIn = panel.mid(first, i - first);
                if (wordCount(leadIn.join(' ')) > Coach::longestLeadInWords)
                    break;
                found = question == panel.mid(first, i - first + 1).join(' ');
            }
            QVERIFY2(found, qPrintable(question + QStringLiteral(" | ") + panel.join(QStringLiteral(" | "))));
        }
        QVERIFY2(HumanSpeech::wordErrorRate(m_said.join(' '), panel.join(' ')) < 0.35,
                 qPrintable(panel.join('\n')));
    }

    // A question answered at the interviewers' pause whose turn ends with a few more words
    // that make no question ("four queen of clubs" after a sentence of 14 words): one answer,
    // whose question is the whole turn.
    void aFewWordsAfterThePauseAreNoNewQuestion() {
        ServiceFixture fixture;
        fixture.signIn();
        CannedReplies::answers(fixture.service(), 1);
        FakeClock clock;
        SessionStore::shared().setFolder(SessionStore::shared().folder());
        RecordedSession session(clock);
        QVERIFY2(session.model->isRunning(), qPrintable(session.model->status()));

        session.play(quiet(0.5));
        session.play(clip(QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0890.wav")));
        // Long enough for a pause, too short to end the turn.
        session.play(quiet(0.4));
        session.play(clip(QStringLiteral("cards/002.wav")));
        session.play(quiet(9.0));
        QTRY_VERIFY(!session.model->coach().suggestion() ||
                    !session.model->coach().suggestion()->isStreaming);
        const QStringList panel = session.panel();
        session.stopAndRead();
        QCOMPARE(panel.size(), qsizetype(1));
        QCOMPARE(fixture.service().count("POST", "/api/answer"), 1);
        const QList<SavedSession::Answer> answers =
            session.model->coach().answersSince(*session.model->startedAt());
        QCOMPARE(answers.size(), qsizetype(1));
        QCOMPARE(answers.first().trigger, Coach::triggerPause);
        // The answer keeps the question as the turn is saved, its few last words included.
        QCOMPARE(answers.first().question, panel.first());
        // The turn's end added a few words to what was asked at the pause, and no question mark.
        const QString asked = fixture.service()
                                  .last("POST", "/api/answer")
                                  ->json()
                                  .value(QStringLiteral("question"))
                                  .toString();
        const int added = wordCount(panel.first()) - wordCount(asked);
        QVERIFY2(added >= 1 && added < 6 && !hasQuestionMark(panel.first()),
                 qPrintable(asked + QStringLiteral(" | ") + panel.first()));
    }

    // Two voices talking at once for 20 s (the reader's sentences over the card names, the
    // robot command and the digits), then, 2 s later, a question: the question is answered
    // as the interviewers asked it, without the talk in front of it, and the debrief sends
    // it so.
    void longTalkIsNotGluedOntoTheNextQuestion() {
        std::vector<float> first;
        for (std::size_t i = 0; i < 4; ++i) {
            first.insert(first.end(), m_turns.at(i).begin(), m_turns.at(i).end());
            const std::vector<float> gap = quiet(0.3);
            first.insert(first.end(), gap.begin(), gap.end());
        }
        std::vector<float> second;
        for (const HumanSpeech::Utterance& utterance : HumanSpeech::utterances()) {
            if (utterance.file.startsWith(QLatin1String("librivox/")))
                continue;
            const std::vector<float> samples = clip(utterance.file);
            QVERIFY(!samples.empty());
            second.insert(second.end(), samples.begin(), samples.end());
        }
        std::vector<float> talk(first.size());
        for (std::size_t i = 0; i < talk.size(); ++i)
            talk[i] = 0.6f * first[i] + 0.6f * second[i % second.size()];

        ServiceFixture fixture;
        fixture.signIn();
        CannedReplies::answers(fixture.service(), 1);
        FakeClock clock;
        SessionStore::shared().setFolder(SessionStore::shared().folder());
        RecordedSession session(clock);
        QVERIFY2(session.model->isRunning(), qPrintable(session.model->status()));

        session.play(quiet(0.5));
        session.play(talk);
        session.play(quiet(2.0));
        QTRY_VERIFY(!session.model->coach().suggestion() ||
                    !session.model->coach().suggestion()->isStreaming);
        session.play(m_turns.at(4));
        session.play(quiet(9.0));
        QTRY_VERIFY(!session.model->coach().suggestion() ||
                    !session.model->coach().suggestion()->isStreaming);
        const QStringList panel = session.panel();
        const SavedSession saved = session.stopAndRead();
        QCOMPARE(panel.size(), qsizetype(2));
        QVERIFY2(wordCount(panel.first()) > Coach::longestLeadInWords, qPrintable(panel.first()));
        QVERIFY(!saved.answers.isEmpty());
        QCOMPARE(saved.answers.last().question, panel.last());
        const QList<FeedbackService::QuestionPair> pairs = FeedbackService::questionPairs(saved);
        QVERIFY(!pairs.isEmpty());
        QCOMPARE(pairs.last().question, panel.last());
    }
};

KESTROVA_TEST_MAIN(TestRecordedSpeechE2E)
#include "tst_recordedspeech_e2e.moc"
