// A live session on recorded human speech through the real recognizer: the five LibriVox
// sentences of pocketsphinx-testdata, each an interviewer turn of its own, played into the
// call audio through stand-in captures, transcribed by the call side's AnalyzerTranscriber on
// pocketsphinx, answered by the fake service. pocketsphinx revises what it first heard once
// an utterance ends; each turn must still bring exactly one answer.
#include "CannedReplies.h"
#include "FakeClock.h"
#include "HumanSpeech.h"
#include "RealTranscriberPlatform.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "SpeechFixture.h"
#include "TestEnv.h"

#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "store/SessionStore.h"

#include <QDir>
#include <QFile>

namespace {
constexpr int rate = 48000;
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
};

KESTROVA_TEST_MAIN(TestRecordedSpeechE2E)
#include "tst_recordedspeech_e2e.moc"
