/*
 * Drives a StreamTranscriber through a scripted recognizer and a clock that is moved by hand, so
 * turn ends, restarts and error lines can be checked to the millisecond. Tests push audio in with
 * at() or append(), play results and errors back by request index, and read what came out from the
 * event and log recorders. A request ends on a pause or after long speech, and its result or error
 * leads to the next one. Errors add a growing wait, a limit of one line a second and, after two in
 * a row, a switch to server recognition where there is one.
 */
#include "FakeClock.h"
#include "FakeRecognizer.h"
#include "LogRecorder.h"
#include "RunTask.h"
#include "TestEnv.h"
#include "TranscriptRecorder.h"

#include "audio/StreamTranscriber.h"
#include "platform/Log.h"
#include "platform/SpeechSupport.h"

namespace {
// The two levels lie well on either side of the 0.35 at which a turn begins, so tests that use
// them do not depend on the exact threshold.
constexpr float speech = 0.8f;
constexpr float quiet = 0.1f;
// The domain in which some codes count as silence and are kept from the user; see silentErrors.
const QString assistant = QStringLiteral("kAFAssistantErrorDomain");
const QString engine = QStringLiteral("SpeechEngine");

// 1600 frames at 16 kHz. The samples stay the same for loud and quiet audio, because the level is
// handed to append() separately.
AudioBuffer tenthOfASecond() {
    return AudioBuffer::mono(std::vector<float>(1600, 0.01f), 16000);
}

} // namespace

class TestStreamTranscriber : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> m_clock;
    // Shared with the transcriber, so a test can still count requests after the transcriber is
    // gone.
    std::shared_ptr<FakeRecognizer> m_recognizer;
    std::shared_ptr<StreamTranscriber> m_transcriber;
    TranscriptRecorder m_events;
    LogRecorder m_log;

    // The recorder is attached before start() so that no early event is missed. The first request,
    // index 0, exists once this returns.
    void startWith(std::shared_ptr<FakeRecognizer> recognizer) {
        m_recognizer = std::move(recognizer);
        m_transcriber = StreamTranscriber::create(Speaker::them, m_recognizer);
        QVERIFY(m_transcriber);
        m_events.attach(*m_transcriber);
        runTask(m_transcriber->start());
    }
    // Takes a point in time, not a step: the clock moves by the difference, so the times within a
    // test must not go backwards.
    void at(qint64 ms, float level) {
        m_clock->advance(ms - m_clock->monotonicMs());
        m_transcriber->append(tenthOfASecond(), level);
    }

private Q_SLOTS:
    // The clock has to be in place before a transcriber is created, and both recorders start empty
    // so that nothing carries over from the previous test.
    void init() {
        TestEnv::reset();
        m_clock = std::make_unique<FakeClock>();
        m_events.clear();
        m_log.clear();
    }
    // The transcriber goes first, so that it does not outlive the clock its pending restarts wait
    // on.
    void cleanup() {
        m_transcriber.reset();
        m_clock.reset();
    }

    void creation() {
        int asked = 0;
        QStringList locales;
        auto none = [&](const QString& locale) -> std::unique_ptr<SpeechRecognizer> {
            ++asked;
            locales << locale;
            return nullptr;
        };
        QVERIFY(!StreamTranscriber::create(Speaker::them, "fr-FR", none));
        // The wanted locale is tried first, then the recognizer's default. Creation fails only
        // when both give nothing, and the default alone is enough, as the next case shows.
        QCOMPARE(locales, (QStringList{"fr-FR", ""}));
        auto defaultOnly = [](const QString& locale) -> std::unique_ptr<SpeechRecognizer> {
            if (!locale.isEmpty())
                return nullptr;
            return std::make_unique<FakeRecognizer>();
        };
        QVERIFY(StreamTranscriber::create(Speaker::them, "fr-FR", defaultOnly));
        // Linux has no server recognition; the analyzer is there when the model is.
        QVERIFY(!SpeechSupport::isServerRecognitionAvailable());
        QCOMPARE(SpeechSupport::isAnalyzerAvailable(), SpeechSupport::isModelInstalled());
    }

    void engineLabel_data() {
        QTest::addColumn<bool>("onDevice");
        QTest::addColumn<QString>("label");
        QTest::newRow("on the machine") << true << "on-device";
        QTest::newRow("server only") << false << "server recognition";
    }
    void engineLabel() {
        QFETCH(bool, onDevice);
        QFETCH(QString, label);
        startWith(std::make_shared<FakeRecognizer>(onDevice, true));
        QCOMPARE(m_transcriber->engineLabel(), label);
        QCOMPARE(m_recognizer->latest()->onDevice, onDevice);
        // The number in the log counts from 1, while the fake's request indexes count from 0.
        QCOMPARE(m_log.take().first(),
                 QString("[Kestrova] Panel begin request 1 (onDevice=%1)").arg(onDevice ? 1 : 0));
    }

    // The threshold belongs to speech: 0.35 begins a turn, and anything below it does not.
    void turnDetection_data() {
        QTest::addColumn<float>("level");
        QTest::addColumn<bool>("isSpeech");
        QTest::newRow("0.35") << 0.35f << true;
        QTest::newRow("0.3499") << 0.3499f << false;
    }
    void turnDetection() {
        QFETCH(float, level);
        QFETCH(bool, isSpeech);
        startWith(std::make_shared<FakeRecognizer>());
        auto request = m_recognizer->latest();
        at(0, level);
        at(1200, quiet); // exactly the limit: nothing yet
        QVERIFY(!request->ended);
        // 1201 ms after the last speech the pause is over the 1200 ms limit. At the lower level no
        // turn ever began, so the same silence ends nothing.
        at(1201, quiet);
        QCOMPARE(request->ended, isSpeech);
        // The buffer that ends the turn is still handed to the request.
        QCOMPARE(request->buffers, 3);
        if (isSpeech) {
            QVERIFY(m_log.take().contains("[Kestrova] Panel end of turn (quiet=1 long=0)"));
            // Waiting for the result: buffers go nowhere.
            at(1300, speech);
            QCOMPARE(request->buffers, 3);
            // The end of a turn alone starts no new request; that waits for the result or an
            // error.
            QCOMPARE(m_recognizer->requestCount(), 1);
        }
    }

    // Levels are judged over each tenth of a second of audio, whatever the capture's pieces:
    // a few loud milliseconds in a quiet tenth begin no turn.
    void shortLoudPiecesAreNoSpeech() {
        startWith(std::make_shared<FakeRecognizer>());
        auto request = m_recognizer->latest();
        const auto piece = [](int frames) {
            return AudioBuffer::mono(std::vector<float>(std::size_t(frames), 0.01f), 48000);
        };
        // The pieces add up to 4800 frames, one tenth of a second at 48 kHz. Weighted by length
        // their level is about 0.24, under the threshold, whereas a plain mean of the three levels
        // would be 0.37 and begin a turn.
        m_transcriber->append(piece(293), 0.45f);
        m_transcriber->append(piece(459), 0.45f);
        m_transcriber->append(piece(4048), 0.2f);
        for (qint64 ms = 100; ms <= 1500; ms += 100)
            at(ms, quiet);
        QVERIFY(!request->ended);
        // Speech in pieces of 25 frames is still speech.
        for (int i = 0; i < 192; ++i)
            m_transcriber->append(piece(25), speech);
        at(1600, quiet);
        // 1400 ms after the speech, past the 1200 ms pause.
        at(2900, quiet);
        QVERIFY(request->ended);
    }

    void longSpeechEndsTheRequest() {
        startWith(std::make_shared<FakeRecognizer>());
        // No pause occurs, so only the length can end the request. Exactly 50 s is still allowed;
        // the next tenth is over the limit.
        for (qint64 ms = 0; ms <= 50000; ms += 100)
            at(ms, speech);
        QVERIFY(!m_recognizer->latest()->ended);
        // Empties the log, so that the line found below must come from the last step.
        m_log.take();
        at(50100, speech);
        QVERIFY(m_recognizer->latest()->ended);
        QVERIFY(m_log.take().contains("[Kestrova] Panel end of turn (quiet=0 long=1)"));
    }

    void finalResultsAndTheNextRequest() {
        startWith(std::make_shared<FakeRecognizer>());
        // An empty partial is passed on, unlike an empty final, which gives no event but still
        // begins the next request.
        m_recognizer->partial(0, "");
        m_recognizer->partial(0, "What is");
        m_recognizer->final(0, "What is your name?");
        QCOMPARE(m_events.take(), (QStringList{"partial:", "partial:What is", "final:What is your name?"}));
        QCOMPARE(m_recognizer->requestCount(), 2); // at once
        m_recognizer->final(1, "");
        QCOMPARE(m_events.take(), QStringList());
        QCOMPARE(m_recognizer->requestCount(), 3);
        // What was said stays out of the log, unless a developer asks for it.
        QVERIFY(m_log.take().contains("[Kestrova] Panel final: [18 characters]"));
        // Set while the transcriber is running, so the variable has to be read when a line is
        // written and not once at the start.
        qputenv(logTextsVariable, "1");
        m_recognizer->final(2, "Why here?");
        qunsetenv(logTextsVariable);
        QVERIFY(m_log.take().contains("[Kestrova] Panel final: Why here?"));
    }

    // Words already shown as a partial must not vanish with a failed request, so they are
    // delivered as a final, ahead of the error event.
    void errorHandsOverTheLastPartial() {
        startWith(std::make_shared<FakeRecognizer>(true, false));
        m_recognizer->partial(0, "Tell me about");
        m_recognizer->error(0, engine, 3, "Decoding stopped.");
        QCOMPARE(m_events.take(), (QStringList{"partial:Tell me about", "final:Tell me about",
                                               "error:Panel: Decoding stopped. [SpeechEngine 3]"}));
        QVERIFY(m_log.take().contains(
            "[Kestrova] Panel recognizer error SpeechEngine 3 (onDevice=1): Decoding stopped."));
        // One millisecond short of the 300 ms wait after a first error.
        m_clock->advance(299);
        QCOMPARE(m_recognizer->requestCount(), 1);
        m_clock->advance(1);
        QCOMPARE(m_recognizer->requestCount(), 2);
    }

    void silentErrors_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("1110") << 1110;
        QTest::newRow("216") << 216;
        QTest::newRow("301") << 301;
    }
    // These codes produce no error event, but the partial is still saved, the line still logged
    // and the next request still begun after 300 ms.
    void silentErrors() {
        QFETCH(int, code);
        startWith(std::make_shared<FakeRecognizer>());
        m_recognizer->partial(0, "Hello");
        m_recognizer->error(0, assistant, code, "No speech detected");
        QCOMPARE(m_events.take(), (QStringList{"partial:Hello", "final:Hello"}));
        QVERIFY(m_log.take().contains(QString("[Kestrova] Panel recognizer error kAFAssistantErrorDomain %1 "
                                              "(onDevice=1): No speech detected")
                                          .arg(code)));
        m_clock->advance(300);
        QCOMPARE(m_recognizer->requestCount(), 2);
        // Not counted: one shown error after it does not switch yet.
        m_recognizer->error(1, assistant, 1700, "Busy");
        // The silent error was logged at 0 and took up that second, so the one from 300 ms comes
        // out at 1000. The limit is shared by silent and shown errors.
        m_clock->advance(700); // a second after the silent error's log line
        QCOMPARE(m_events.take(), QStringList{"error:Panel: Busy [kAFAssistantErrorDomain 1700]"});
    }

    void switchesToServerRecognition() {
        startWith(std::make_shared<FakeRecognizer>(true, true));
        m_recognizer->error(0, assistant, 1101, "Failed");
        m_clock->advance(300);
        // The second error in a row triggers the switch. Its line waits until 1000 ms and carries
        // the note.
        m_recognizer->error(1, assistant, 1101, "Failed");
        m_clock->advance(1000);
        QCOMPARE(m_events.take(),
                 (QStringList{"error:Panel: Failed [kAFAssistantErrorDomain 1101]",
                              "error:Panel: Failed [kAFAssistantErrorDomain 1101] · switching to "
                              "server recognition"}));
        QCOMPARE(m_recognizer->requestCount(), 3);
        QVERIFY(!m_recognizer->latest()->onDevice);
        // The label stays as it was at the start; the change shows only in the requests.
        QCOMPARE(m_transcriber->engineLabel(), QStringLiteral("on-device"));
        // Later errors count from zero and never switch again.
        m_clock->advance(5000);
        m_recognizer->error(2, assistant, 1101, "Failed");
        m_clock->advance(5000);
        m_recognizer->error(3, assistant, 1101, "Failed");
        m_clock->advance(5000);
        for (const QString& event : m_events.take())
            QVERIFY2(!event.endsWith(StreamTranscriber::switchingNote()), qPrintable(event));
        QVERIFY(!m_recognizer->latest()->onDevice);
    }

    void aResultBetweenErrorsResetsTheCount() {
        startWith(std::make_shared<FakeRecognizer>(true, true));
        m_recognizer->error(0, assistant, 1101, "Failed");
        m_clock->advance(300);
        // A partial is enough to reset the count; no final is needed. The error that follows
        // counts as the first again.
        m_recognizer->partial(1, "hello");
        m_recognizer->error(1, assistant, 1101, "Failed");
        m_clock->advance(2000);
        QVERIFY(m_recognizer->latest()->onDevice);
        for (const QString& event : m_events.take())
            QVERIFY2(!event.endsWith(StreamTranscriber::switchingNote()), qPrintable(event));
    }

    // Switching needs both sides: a recognizer working on the device and a server to go to. Each
    // row lacks one of them.
    void neverSwitchesWithoutAServer_data() {
        QTest::addColumn<bool>("onDevice");
        QTest::addColumn<bool>("server");
        QTest::newRow("this computer only (Linux)") << true << false;
        QTest::newRow("server only") << false << true;
    }
    void neverSwitchesWithoutAServer() {
        QFETCH(bool, onDevice);
        QFETCH(bool, server);
        startWith(std::make_shared<FakeRecognizer>(onDevice, server));
        for (int i = 0; i < 4; ++i) {
            m_recognizer->error(i, engine, 2, "No model");
            // Longer than the 5 s cap, so request i + 1 exists before the next round uses it. Four
            // errors after the first request make five.
            m_clock->advance(6000);
        }
        QCOMPARE(m_recognizer->requestCount(), 5);
        QCOMPARE(m_recognizer->latest()->onDevice, onDevice);
        for (const QString& event : m_events.take())
            QVERIFY2(!event.endsWith(StreamTranscriber::switchingNote()), qPrintable(event));
    }

    void lateResultsAreIgnored() {
        startWith(std::make_shared<FakeRecognizer>());
        m_recognizer->final(0, "First.");
        m_events.take();
        // Request 0 is finished and request 1 is current, so nothing further from 0 may show up,
        // end request 1 or begin another.
        m_recognizer->partial(0, "late partial");
        m_recognizer->final(0, "Late final.");
        m_recognizer->error(0, engine, 3, "Late error");
        QCOMPARE(m_events.take(), QStringList());
        QCOMPARE(m_recognizer->requestCount(), 2);
        // An old request's result is ignored once a newer one has been handled.
        m_recognizer->error(1, engine, 3, "Oops");
        m_clock->advance(300);
        m_recognizer->final(2, "Third.");
        m_events.take();
        // Request 1 failed without a final of its own. Its text is dropped all the same, as it
        // would appear after the later "Third."
        m_recognizer->final(1, "Second, late.");
        QCOMPARE(m_events.take(), QStringList());
    }

    // Stopping closes the input, yet the recognizer may still deliver its last result, so the
    // final words are not lost. What must not follow is another request.
    void stopEndsTheRequestAndBeginsNoOther() {
        startWith(std::make_shared<FakeRecognizer>());
        m_recognizer->partial(0, "so my last");
        auto request = m_recognizer->latest();
        m_transcriber->stop();
        QVERIFY(request->ended);
        QVERIFY(request->finished);
        at(100, speech);
        QCOMPARE(request->buffers, 0);
        m_recognizer->final(0, "So my last point.");
        QCOMPARE(m_events.take(), (QStringList{"partial:so my last", "final:So my last point."}));
        m_clock->advance(1000);
        QCOMPARE(m_recognizer->requestCount(), 1);
    }

    // A transcriber that has not been started has no request to end, and audio given to it must
    // not begin one.
    void stopBeforeStartIsHarmless() {
        auto recognizer = std::make_shared<FakeRecognizer>();
        auto transcriber = StreamTranscriber::create(Speaker::me, recognizer);
        transcriber->stop();
        transcriber->append(tenthOfASecond(), speech);
        QCOMPARE(recognizer->requestCount(), 0);
    }

    // The error leaves a restart waiting for 300 ms. Once the transcriber is destroyed, that wait
    // must neither touch it nor begin a request.
    void restartAfterDestructionDoesNothing() {
        startWith(std::make_shared<FakeRecognizer>());
        m_recognizer->error(0, engine, 3, "Oops");
        m_transcriber.reset();
        m_clock->advance(1000);
        QCOMPARE(m_recognizer->requestCount(), 1);
    }

    // The first two errors wait 300 ms, then the wait doubles: 600, 1200, 2400, 4800. The seventh
    // would be 9600 and is capped at 5000. A count of 100 checks that the cap also holds where
    // plain doubling would overflow a 64-bit number.
    void backOffDelays() {
        QCOMPARE(StreamTranscriber::restartDelayMs(1), 300);
        QCOMPARE(StreamTranscriber::restartDelayMs(2), 300);
        QCOMPARE(StreamTranscriber::restartDelayMs(3), 600);
        QCOMPARE(StreamTranscriber::restartDelayMs(4), 1200);
        QCOMPARE(StreamTranscriber::restartDelayMs(6), 4800);
        QCOMPARE(StreamTranscriber::restartDelayMs(7), 5000);
        QCOMPARE(StreamTranscriber::restartDelayMs(100), 5000);
    }

    void aRecognizerThatFailsForGoodIsRetriedSlowlyAndQuietly() {
        // Every request fails at once, for ever.
        startWith(std::make_shared<FakeRecognizer>(true, false));
        QList<qint64> begins;
        for (int round = 0; round < 12; ++round) {
            const int index = m_recognizer->requestCount() - 1;
            begins << m_clock->monotonicMs();
            m_recognizer->error(index, engine, 2, "No model");
            const int before = m_recognizer->requestCount();
            // Steps of 50 ms divide every delay evenly, so the recorded gaps are exact.
            while (m_recognizer->requestCount() == before)
                m_clock->advance(50);
        }
        m_clock->advance(2000);
        // Waits between attempts grow to 5 s.
        QList<qint64> gaps;
        for (int i = 1; i < begins.size(); ++i)
            gaps << begins[i] - begins[i - 1];
        QCOMPARE(gaps.mid(0, 6), (QList<qint64>{300, 300, 600, 1200, 2400, 4800}));
        QCOMPARE(gaps.last(), 5000);
        // At most one error line a second, and none lost for good: the 0.3 s pair shares one.
        const QList<qint64> times = m_events.errorTimes();
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(times[i] - times[i - 1] >= 1000, qPrintable(QString::number(times[i] - times[i - 1])));
        QCOMPARE(times.size(), 11);
        int logged = 0;
        for (const QString& line : m_log.take())
            logged += line.contains("recognizer error") ? 1 : 0;
        QCOMPARE(logged, 11);
    }

    void aDelayedErrorLineKeepsTheSwitchingNote() {
        startWith(std::make_shared<FakeRecognizer>(true, true));
        m_recognizer->error(0, engine, 3, "First");
        m_clock->advance(300);
        m_recognizer->error(1, engine, 3, "Second"); // within the second: waits
        QCOMPARE(m_events.take(), QStringList{"error:Panel: First [SpeechEngine 3]"});
        m_clock->advance(300);
        // At 600 ms the second error's line, which announces the switch, is still waiting. The
        // newer text takes its place, but the note has to survive, or the user would not hear of
        // the switch at all.
        m_recognizer->error(2, engine, 3, "Third"); // replaces the waiting line, keeps its note
        m_clock->advance(400);
        QCOMPARE(m_events.take(),
                 QStringList{"error:Panel: Third [SpeechEngine 3]" + StreamTranscriber::switchingNote()});
        // The recorded times outlast take(), so the first line's time is still there to compare
        // with.
        QCOMPARE(m_events.errorTimes().last() - m_events.errorTimes().first(), 1000);
    }
};

KESTROVA_TEST_MAIN(TestStreamTranscriber)
#include "tst_streamtranscriber.moc"
