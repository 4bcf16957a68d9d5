#include "FakeClock.h"
#include "FakeSpeechEngine.h"
#include "RunTask.h"
#include "TestEnv.h"
#include "TranscriptRecorder.h"

#include "audio/AnalyzerTranscriber.h"
#include "audio/TranscriberError.h"

namespace {
constexpr float speech = 0.8f;
constexpr float quiet = 0.1f;

AudioBuffer tenthOfASecond(double sampleRate = 16000) {
    return AudioBuffer::mono(std::vector<float>(std::size_t(sampleRate / 10), 0.01f), sampleRate);
}

// What the engine has heard of a turn, at each second of audio it comes.
using TimedWords = QList<std::pair<double, QString>>;
} // namespace

class TestAnalyzerTranscriber : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeSpeechEngine::Control> m_engine;
    std::shared_ptr<AnalyzerTranscriber> m_transcriber;
    TranscriptRecorder m_events;

    std::shared_ptr<AnalyzerTranscriber> make(Speaker speaker = Speaker::them,
                                              const QString& locale = "en-US") {
        return AnalyzerTranscriber::create(speaker, locale, FakeSpeechEngine::factory(m_engine));
    }
    void startDefault(double silence = 1.2) {
        m_transcriber = make();
        m_transcriber->silenceToEndTurn = silence;
        m_events.attach(*m_transcriber);
        runTask(m_transcriber->start());
    }
    // Moves the clock to ms after the test began and appends a buffer with that level.
    void at(qint64 ms, float level) {
        m_clock->advance(ms - m_clock->monotonicMs());
        m_transcriber->append(tenthOfASecond(), level);
    }

private Q_SLOTS:
    void init() {
        TestEnv::reset();
        m_clock = std::make_unique<FakeClock>();
        m_engine = std::make_shared<FakeSpeechEngine::Control>();
        m_events.take();
    }
    void cleanup() {
        m_transcriber.reset();
        m_clock.reset();
    }

    void joinsTranscripts_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("joined");
        QTest::newRow("empty first, leading comma") << ""
                                                    << ", and then"
                                                    << "and then";
        QTest::newRow("full stop, padded second") << "Hello."
                                                  << "  \tworld \t"
                                                  << "Hello. world";
        QTest::newRow("spaces only") << "   "
                                     << "\t "
                                     << "";
        QTest::newRow("empty second") << " What? "
                                      << ""
                                      << "What?";
        QTest::newRow("line breaks are not trimmed at ends") << "one\n"
                                                             << "two"
                                                             << "one\n two";
        QTest::newRow("leading punctuation and breaks dropped") << ""
                                                                << "\n... so"
                                                                << "so";
        QTest::newRow("no-break space trimmed") << QString("a") + QChar(0x00A0) << "b"
                                                << "a b";
    }
    void joinsTranscripts() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, joined);
        QCOMPARE(joinTranscript(first, second), joined);
    }

    void speechThreshold_data() {
        QTest::addColumn<float>("level");
        QTest::addColumn<bool>("isSpeech");
        QTest::newRow("0.35") << 0.35f << true;
        QTest::newRow("0.3499") << 0.3499f << false;
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << false;
    }
    void speechThreshold() {
        QFETCH(float, level);
        QFETCH(bool, isSpeech);
        startDefault();
        at(0, level);
        at(1300, quiet);
        QCOMPARE(m_engine->finalizeRequests, isSpeech ? 1 : 0);
    }

    // The capture hands over pieces of any size, down to a few milliseconds. Levels are
    // judged over each tenth of a second of audio, so that a few loud milliseconds in a quiet
    // tenth are no speech, while speech in small pieces, or in one long piece, still is.
    void levelsAreJudgedOverATenthOfASecond_data() {
        QTest::addColumn<QList<int>>("frames"); // each piece's length at 48 kHz
        QTest::addColumn<QList<float>>("levels");
        QTest::addColumn<bool>("isSpeech");
        QList<int> tiny;
        for (int i = 0; i < 192; ++i)
            tiny << 25;
        QTest::newRow("two loud pieces in a quiet tenth")
            << QList<int>{293, 459, 4048} << QList<float>{0.45f, 0.45f, 0.2f} << false;
        QTest::newRow("speech in pieces of 25 frames") << tiny << QList<float>(192, 0.8f) << true;
        QTest::newRow("speech at the threshold, cut anywhere")
            << QList<int>{1000, 3000, 800} << QList<float>{0.35f, 0.35f, 0.35f} << true;
        QTest::newRow("one piece of two tenths") << QList<int>{9600} << QList<float>{0.8f} << true;
    }
    void levelsAreJudgedOverATenthOfASecond() {
        QFETCH(QList<int>, frames);
        QFETCH(QList<float>, levels);
        QFETCH(bool, isSpeech);
        startDefault();
        for (qsizetype i = 0; i < frames.size(); ++i) {
            m_transcriber->append(
                AudioBuffer::mono(std::vector<float>(std::size_t(frames.at(i)), 0.01f), 48000), levels.at(i));
            m_clock->advance(qint64(frames.at(i) / 48));
        }
        for (int tenth = 0; tenth < 14; ++tenth) {
            m_clock->advance(100);
            m_transcriber->append(tenthOfASecond(), quiet);
        }
        QCOMPARE(m_engine->finalizeRequests, isSpeech ? 1 : 0);
    }

    void quietLimitsAreStrict_data() {
        QTest::addColumn<double>("silence");
        QTest::addColumn<qint64>("limitMs");
        QTest::addColumn<bool>("isPause");
        QTest::newRow("pause after 0.5 s") << 1.2 << qint64(500) << true;
        QTest::newRow("call-side end after 0.9 s") << 0.9 << qint64(900) << false;
        QTest::newRow("microphone end after 1.2 s") << 1.2 << qint64(1200) << false;
    }
    void quietLimitsAreStrict() {
        QFETCH(double, silence);
        QFETCH(qint64, limitMs);
        QFETCH(bool, isPause);
        startDefault(silence);
        at(0, speech);
        m_engine->volatileResult("tell me about yourself");
        m_events.take();
        if (!isPause) // the pause comes and goes first
            at(limitMs - 300, quiet);
        m_events.take();
        const int pauses = m_engine->finalizeRequests;
        at(limitMs, quiet);
        QCOMPARE(m_events.take(), QStringList());
        QCOMPARE(m_engine->finalizeRequests, pauses);
        at(limitMs + 1, quiet);
        if (isPause) {
            QCOMPARE(m_events.take(), QStringList{"pause:tell me about yourself"});
            at(limitMs + 100, quiet); // once per quiet spell
            QCOMPARE(m_events.take(), QStringList());
        } else {
            QCOMPARE(m_engine->finalizeRequests, pauses + 1);
        }
    }

    void pauseNeedsTextAndNextSpeech() {
        startDefault();
        at(0, speech);
        at(600, quiet); // no text yet: nothing, and the spell is used up
        m_engine->volatileResult("so");
        at(700, quiet);
        QCOMPARE(m_events.take(), QStringList{"partial:so"});
        at(800, speech);
        at(1400, quiet);
        QCOMPARE(m_events.take(), QStringList{"pause:so"});
    }

    // The engine revises what it first heard once the utterance ends. A pause is reported at
    // once with the first reading; the utterance ends there, and the engine's final reading
    // of the turn so far follows, before any text that goes on from it. The turn's end
    // repeats the reading as it is, and adds only what is said after the pause.
    void aPauseIsReadAgain() {
        startDefault();
        at(0, speech);
        m_engine->volatileResult("tell me about her to tie", 0.5);
        at(600, quiet);
        QCOMPARE(m_events.take(),
                 (QStringList{"partial:tell me about her to tie", "pause:tell me about her to tie"}));
        QCOMPARE(m_engine->finalizeRequests, 1);
        m_engine->finalResult("Tell me about the time you", 0.6);
        QVERIFY(m_engine->completeFinalize());
        QCOMPARE(m_events.take(),
                 (QStringList{"pauseRead:Tell me about the time you", "partial:Tell me about the time you"}));
        at(1300, quiet);
        QVERIFY(m_engine->completeFinalize());
        QCOMPARE(m_events.take(), QStringList{"final:Tell me about the time you"});

        // Speech after a pause goes on from the reading of what came before it.
        at(2000, speech);
        m_engine->volatileResult("what did you", 2.1);
        at(2600, quiet);
        m_engine->finalResult("What did you learn?", 2.5);
        QVERIFY(m_engine->completeFinalize());
        at(2700, speech);
        m_engine->volatileResult("and how", 2.9);
        at(4000, quiet);
        QVERIFY(m_engine->completeFinalize());
        QCOMPARE(m_events.take().filter(QRegularExpression("^(pause|pauseRead|final):")),
                 (QStringList{"pause:what did you", "pauseRead:What did you learn?",
                              "final:What did you learn? and how"}));
    }

    // Without a final result, the reading is the text once the engine has finalized; a turn
    // that ends first brings the reading before its final text; and a reading no one listens
    // for is not asked of the engine (the microphone).
    void theReadingOfAPause() {
        startDefault(0.9);
        at(0, speech);
        m_engine->volatileResult("why this role", 0.5);
        at(600, quiet);
        QVERIFY(m_engine->completeFinalize());
        QCOMPARE(m_events.take().filter("pauseRead:"), QStringList{"pauseRead:why this role"});
        at(1000, quiet);
        QVERIFY(m_engine->completeFinalize());
        QCOMPARE(m_events.take(), QStringList{"final:why this role"});

        at(2000, speech);
        m_engine->volatileResult("and why now", 2.5);
        at(2600, quiet);
        at(3000, quiet);
        QCOMPARE(m_engine->finalizeRequests, 4);
        m_engine->finalResult("And why now?", 2.6);
        QVERIFY(m_engine->completeFinalize());
        QVERIFY(m_engine->completeFinalize());
        QCOMPARE(m_events.take().filter(QRegularExpression("^(pause|pauseRead|final):")),
                 (QStringList{"pause:and why now", "pauseRead:And why now?", "final:And why now?"}));

        m_transcriber->onPauseRead = nullptr;
        at(4000, speech);
        m_engine->volatileResult("I think", 4.5);
        at(4600, quiet);
        QCOMPARE(m_events.take().filter("pause:"), QStringList{"pause:I think"});
        QCOMPARE(m_engine->finalizeRequests, 4);
    }

    // An engine that is behind may end a long utterance (its cut after 10 s) after the pause
    // was noticed, before it has heard the end of the speech: that final is not the reading
    // of the pause; the one that reaches the pause is, with what came before it.
    void theReadingCoversTheAudioUpToThePause_data() {
        QTest::addColumn<double>("cutBeforePause"); // seconds of audio; 0: the final reaches it
        QTest::addColumn<QString>("reading");
        QTest::newRow("cut well before the pause") << 1.6 << "Tell me about a time when you failed";
        QTest::newRow("cut just before the pause") << 0.1 << "Tell me about a time when you failed";
        QTest::newRow("final at the pause") << 0.0 << "Tell me about a time";
    }
    void theReadingCoversTheAudioUpToThePause() {
        QFETCH(double, cutBeforePause);
        QFETCH(QString, reading);
        startDefault(0.9);
        qint64 ms = 0;
        for (; ms <= 2000; ms += 100)
            at(ms, speech);
        m_engine->volatileResult("tell me about a time when you", 1.8);
        while (m_events.take().filter("pause:").isEmpty())
            at(ms += 100, quiet);
        const double pauseAt = double(m_engine->samplesWritten()) / 16000.0;
        m_engine->finalResult("Tell me about a time", pauseAt - cutBeforePause);
        if (cutBeforePause > 0)
            m_engine->finalResult("when you failed", pauseAt);
        QVERIFY(m_engine->completeFinalize());
        QCOMPARE(m_events.take().filter("pauseRead:"), QStringList{"pauseRead:" + reading});
    }

    // Steady noise holds the level above the threshold: a turn in which the engine has heard
    // several seconds with no new word ends at its last word, and a call-side turn of one word
    // that came at once is noise heard as a word, taken back; speech that goes on with words
    // keeps its turn until its quiet.
    void noiseDoesNotHoldATurnOpen_data() {
        QTest::addColumn<TimedWords>("words");   // second of audio, text so far
        QTest::addColumn<QStringList>("finals"); // with the second they come
        QTest::newRow("noise after a question")
            << TimedWords{{0.5, "tell me"}, {1.5, "tell me about yourself"}}
            << QStringList{"5.6 final:tell me about yourself"};
        QTest::newRow("noise heard as one word") << TimedWords{{0.4, "if"}} << QStringList{"4.5 final:"};
        QTest::newRow("one word well into the turn")
            << TimedWords{{3.0, "hello"}} << QStringList{"7.1 final:hello"};
        QTest::newRow("words keep coming")
            << TimedWords{{0.5, "one"}, {3.5, "one two"}, {6.5, "one two three"}, {9.5, "one two three four"}}
            << QStringList{"13.3 final:one two three four"};
        QTest::newRow("a new question after the noise")
            << TimedWords{{0.5, "why this role"}, {8.0, "what"}, {8.6, "what went wrong"}}
            << QStringList{"4.6 final:why this role", "13.3 final:what went wrong"};
    }
    void noiseDoesNotHoldATurnOpen() {
        QFETCH(TimedWords, words);
        QFETCH(QStringList, finals);
        startDefault();
        m_transcriber->onPause = nullptr;
        QStringList heard;
        // The level stays above the threshold for 12 s, then quiet.
        for (qint64 ms = 0; ms <= 14000; ms += 100) {
            at(ms, ms < 12000 ? speech : quiet);
            const double written = double(m_engine->samplesWritten()) / 16000.0;
            for (const auto& [second, text] : words)
                if (qRound(second * 10) == qRound(written * 10))
                    m_engine->volatileResult(text, written);
            while (m_engine->completeFinalize()) {
            }
            for (const QString& event : m_events.take().filter("final:"))
                heard << QString::number(written, 'f', 1) + " " + event;
        }
        QCOMPARE(heard, finals);
    }

    // An engine behind the audio hears the last word late: the seconds without a new word
    // count from what it has heard, not from what was written.
    void aLaggingEngineKeepsItsTurn() {
        startDefault();
        at(0, speech);
        m_engine->volatileResult("tell me about", 0.1);
        {
            std::lock_guard lock(m_engine->mutex);
            m_engine->backlog = 3.0;
        }
        for (qint64 ms = 100; ms <= 6000; ms += 100)
            at(ms, speech);
        QCOMPARE(m_engine->finalizeRequests, 0);
        {
            std::lock_guard lock(m_engine->mutex);
            m_engine->backlog = 0.0;
        }
        at(6100, speech);
        QCOMPARE(m_engine->finalizeRequests, 1);
    }

    // Audio the engine skipped because it fell too far behind is told in the status, once
    // for every few seconds skipped.
    void skippedAudioIsTold() {
        startDefault();
        const auto skip = [this](double seconds) {
            {
                std::lock_guard lock(m_engine->mutex);
                m_engine->skipped = seconds;
            }
            m_transcriber->append(tenthOfASecond(), quiet);
            return m_events.take().filter("error:");
        };
        QCOMPARE(skip(0.0), QStringList());
        QCOMPARE(skip(6.0), QStringList{"error:Panel: the recognizer fell behind and skipped 6 s of audio"});
        QCOMPARE(skip(9.0), QStringList());
        QCOMPARE(skip(12.0),
                 QStringList{"error:Panel: the recognizer fell behind and skipped 12 s of audio"});
    }

    void gapInTheAudioEndsTheTurnWithoutAPause() {
        startDefault();
        at(0, speech);
        m_engine->volatileResult("hello");
        m_events.take();
        at(1300, quiet);
        QCOMPARE(m_events.take(), QStringList());
        QCOMPARE(m_engine->finalizeRequests, 1);
    }

    void longSpeechEndsTheTurn() {
        startDefault();
        for (qint64 ms = 0; ms <= 50000; ms += 100)
            at(ms, speech);
        QCOMPARE(m_engine->finalizeRequests, 0);
        at(50100, speech);
        QCOMPARE(m_engine->finalizeRequests, 1);
        // The next speech buffer begins a new turn, which again lasts 50 s.
        for (qint64 ms = 50200; ms <= 100200; ms += 100)
            at(ms, speech);
        QCOMPARE(m_engine->finalizeRequests, 1);
        at(100300, speech);
        QCOMPARE(m_engine->finalizeRequests, 2);
    }

    void finalDuringHandOverHandsOverAtOnce() {
        startDefault();
        at(0, speech);
        m_engine->volatileResult("what is your", 0.8);
        at(1300, quiet);
        m_engine->finalResult("What is your name?", 1.2);
        QCOMPARE(m_events.take(), (QStringList{"partial:what is your", "partial:What is your name?",
                                               "final:What is your name?"}));
        QVERIFY(m_engine->completeFinalize());
        m_clock->advance(250);
        QCOMPARE(m_events.take(), QStringList());
    }

    // The engine has said all it will about the turn once its finalizing completes: the
    // turn is handed over then, with no further wait.
    void handsOverOnceTheEngineHasFinalized() {
        startDefault();
        at(0, speech);
        m_engine->finalResult("Hello.", 0.5);
        m_engine->volatileResult("how are", 0.9);
        at(1300, quiet);
        m_events.take();
        m_clock->advance(1000); // the engine is slow to finalize
        QCOMPARE(m_events.take(), QStringList());
        QVERIFY(m_engine->completeFinalize());
        QCOMPARE(m_events.take(), QStringList{"final:Hello. how are"});
    }

    // A murmur after the pause that the engine's final reading rejects adds nothing to the
    // turn, which goes on from the reading of the pause.
    void aRejectedMurmurAfterThePauseAddsNothing() {
        const QString question = QStringLiteral("Tell me about a time you had to learn something new.");
        startDefault();
        at(0, speech);
        m_engine->volatileResult("tell me about a time you had to learn some thing knew", 2.9);
        at(3000, speech);
        at(3600, quiet);
        m_engine->finalResult(question, 3.5);
        QVERIFY(m_engine->completeFinalize());
        m_engine->volatileResult("h m", 3.9);
        at(4000, speech);
        at(5300, quiet);
        m_engine->finalResult("", 4.1);
        QVERIFY(m_engine->completeFinalize());
        const QStringList events = m_events.take();
        QVERIFY2(events.contains("pauseRead:" + question), qPrintable(events.join('\n')));
        QCOMPARE(events.filter("final:"), QStringList{"final:" + question});
    }

    // Whatever the engine showed while it listened, its final reading is the turn: a noise it
    // rejects is withdrawn (an empty final takes the shown text away), and a shorter final is
    // the better reading of a hypothesis with a noisy tail.
    void theFinalReadingStands_data() {
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("final");
        QTest::newRow("rejected noise") << "the a of the"
                                        << "";
        QTest::newRow("noisy tail") << "tell me about your team and a of the in it"
                                    << "Tell me about your team.";
    }
    void theFinalReadingStands() {
        QFETCH(QString, heard);
        QFETCH(QString, final);
        startDefault(0.9);
        m_transcriber->onPauseRead = nullptr; // no reading at the pause
        at(0, speech);
        m_engine->volatileResult(heard, 0.9);
        at(1000, quiet);
        at(2000, quiet);
        m_engine->finalResult(final, 1.0);
        QVERIFY(m_engine->completeFinalize());
        QCOMPARE(m_events.take().filter("final:"), QStringList{"final:" + final});
    }

    // A final that reads the same words differently (a few fewer, even) is the better reading.
    void aFinalReplacesItsVolatileText() {
        startDefault();
        at(0, speech);
        m_engine->volatileResult("tell me about her to tie", 0.9);
        m_engine->finalResult("Tell me about the time", 1.0);
        at(1300, quiet);
        QVERIFY(m_engine->completeFinalize());
        QCOMPARE(m_events.take().last(), QStringLiteral("final:Tell me about the time"));
    }

    void lateFinalsAfterAHandOver_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("endTime");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("stale: ends before the hand-over") << "How are you?" << 0.9 << QStringList();
        QTest::newRow("stale: ends at the hand-over") << "Something else" << 1.0 << QStringList();
        QTest::newRow("repeat of the handed-over text") << " hello how are \t" << 1.4 << QStringList();
        QTest::newRow("repeat without an end time") << "hello how are" << -1.0 << QStringList();
        QTest::newRow("same words, other case")
            << "Hello how are" << 1.4 << QStringList{"partial:Hello how are"};
        QTest::newRow("new words begin the next turn")
            << "Fine thanks" << 1.4 << QStringList{"partial:Fine thanks"};
    }
    void lateFinalsAfterAHandOver() {
        QFETCH(QString, text);
        QFETCH(double, endTime);
        QFETCH(QStringList, events);
        startDefault();
        at(0, speech);
        m_engine->volatileResult("hello how are", 1.0);
        at(1300, quiet);
        QVERIFY(m_engine->completeFinalize());
        m_clock->advance(250);
        QCOMPARE(m_events.take(), (QStringList{"partial:hello how are", "final:hello how are"}));
        m_engine->finalResult(text, endTime);
        QCOMPARE(m_events.take(), events);
    }

    void resultsBeforeTheFirstHandOverAreNeverStale() {
        startDefault();
        m_engine->finalResult("Early words", 0.1);
        m_engine->finalResult("and more", -1);
        QCOMPARE(m_events.take(), (QStringList{"partial:Early words", "partial:Early words and more"}));
    }

    void emptyTurnClearsThePendingEnd() {
        startDefault();
        at(0, speech);
        at(1300, quiet);
        QVERIFY(m_engine->completeFinalize());
        m_clock->advance(250);
        QCOMPARE(m_events.take(), QStringList());
        // No end is pending now: a final only collects.
        m_engine->finalResult("Later", 2.0);
        QCOMPARE(m_events.take(), QStringList{"partial:Later"});
    }

    void speechDuringTheEndingTurnJoinsTheHandOver() {
        startDefault();
        at(0, speech);
        m_engine->volatileResult("first part", 0.5);
        at(1300, quiet);
        at(1400, speech);
        m_engine->volatileResult("first part and", 1.5);
        QVERIFY(m_engine->completeFinalize());
        m_clock->advance(250);
        QVERIFY(m_events.take().contains("final:first part and"));
    }

    void buffersOutsideTheRunAreIgnored() {
        m_transcriber = make();
        m_events.attach(*m_transcriber);
        m_transcriber->append(tenthOfASecond(), speech);
        runTask(m_transcriber->start());
        m_clock->advance(2000);
        m_transcriber->append(tenthOfASecond(), quiet);
        QCOMPARE(m_engine->finalizeRequests, 0); // the early speech did not count
        QCOMPARE(m_engine->written.size(), std::size_t(1));
        m_transcriber->stop();
        m_transcriber->append(tenthOfASecond(), speech);
        m_clock->advance(2000);
        m_transcriber->append(tenthOfASecond(), quiet);
        QCOMPARE(m_engine->written.size(), std::size_t(1));
        QCOMPARE(m_engine->finalizeRequests, 0);
        QCOMPARE(m_events.take(), QStringList());
    }

    void convertsToTheEngineRate() {
        startDefault();
        m_transcriber->append(tenthOfASecond(16000), quiet);
        QCOMPARE(m_engine->samplesWritten(), std::size_t(1600)); // unchanged length, no converter
        std::size_t before = m_engine->samplesWritten();
        for (int i = 0; i < 10; ++i)
            m_transcriber->append(tenthOfASecond(48000), quiet);
        const std::size_t converted = m_engine->samplesWritten() - before;
        QVERIFY2(converted > 14000 && converted <= 16000, qPrintable(QString::number(converted)));
        // A tenth of a second without float samples is not queued, but it still counts as
        // speech.
        before = m_engine->written.size();
        AudioBuffer unconvertible;
        unconvertible.sampleRate = 48000;
        unconvertible.frameLength = 4800;
        m_transcriber->append(unconvertible, speech);
        QCOMPARE(m_engine->written.size(), before);
        m_clock->advance(1300);
        m_transcriber->append(tenthOfASecond(), quiet);
        QCOMPARE(m_engine->finalizeRequests, 1);
    }

    void stopHandsOverTheLastTextOnce() {
        startDefault();
        at(0, speech);
        m_engine->volatileResult("one last thing", 0.6);
        m_events.take();
        m_transcriber->stop();
        QCOMPARE(m_engine->finishRequests, 1);
        QCOMPARE(m_events.take(), QStringList());
        m_engine->finalResult("One last thing.", 0.7);
        QVERIFY(m_engine->completeFinish());
        QCOMPARE(m_events.take(), (QStringList{"partial:One last thing.", "final:One last thing."}));
        // The engine is let go, and results no longer count.
        QVERIFY(m_engine->destroyed);
        m_engine->finalResult("More", 2.0);
        QCOMPARE(m_events.take(), QStringList());
    }

    void stopAfterTheOwnerLetGo() {
        startDefault();
        at(0, speech);
        m_engine->volatileResult("unsaid", 0.6);
        m_events.take();
        m_transcriber->stop();
        at(100, quiet);
        m_transcriber.reset();
        QVERIFY(m_engine->destroyed);
        QVERIFY(!m_engine->completeFinish());
        m_clock->advance(1000);
        QCOMPARE(m_events.take(), QStringList());
    }

    void handOverAfterDestructionDoesNothing() {
        startDefault();
        at(0, speech);
        m_engine->volatileResult("gone", 0.6);
        at(1300, quiet);
        m_events.take();
        m_transcriber.reset();
        m_engine->completeFinalize();
        m_clock->advance(250);
        QCOMPARE(m_events.take(), QStringList());
    }

    void startChoosesALocale_data() {
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("used");
        QTest::newRow("Australian English") << "en-AU"
                                            << "en-US";
        QTest::newRow("British English, underscore") << "en_GB"
                                                     << "en-US";
        QTest::newRow("German") << "de-DE"
                                << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void startChoosesALocale() {
        QFETCH(QString, preferred);
        QFETCH(QString, used);
        m_transcriber = make(Speaker::me, preferred);
        const QString error = errorOf(m_transcriber->start());
        if (used.isEmpty()) {
            QCOMPARE(error, TranscriberError(TranscriberError::Kind::unsupportedLocale).description());
            QVERIFY(m_engine->localesAsked.isEmpty());
        } else {
            QCOMPARE(error, QString());
            QCOMPARE(m_engine->localesAsked, QStringList{used});
        }
        m_transcriber->stop(); // harmless after a failed start
    }

    void startFailures() {
        m_engine->sampleRate = 0;
        m_transcriber = make();
        QCOMPARE(errorOf(m_transcriber->start()),
                 TranscriberError(TranscriberError::Kind::noAudioFormat).description());

        m_engine->sampleRate = 16000;
        m_engine->prepareError = SpeechEngineError(SpeechEngineError::Kind::modelMissing);
        m_transcriber = make();
        m_events.attach(*m_transcriber);
        QCOMPARE(errorOf(m_transcriber->start()),
                 SpeechEngineError(SpeechEngineError::Kind::modelMissing).description());
        m_transcriber->append(tenthOfASecond(), speech);
        QVERIFY(m_engine->written.empty());
        m_transcriber->stop();
        m_clock->advance(10);
        QCOMPARE(m_events.take(), QStringList());
    }

    void engineFailureIsReported() {
        startDefault();
        QCOMPARE(m_transcriber->engineLabel(), QStringLiteral("on-device"));
        m_engine->fail(SpeechEngineError(SpeechEngineError::Kind::decodingFailed));
        QCOMPARE(m_events.take(),
                 QStringList{"error:Panel: " +
                             SpeechEngineError(SpeechEngineError::Kind::decodingFailed).description()});
        // Detection goes on.
        at(0, speech);
        at(1300, quiet);
        QCOMPARE(m_engine->finalizeRequests, 1);
    }
};

KESTROVA_TEST_MAIN(TestAnalyzerTranscriber)
#include "tst_analyzertranscriber.moc"
