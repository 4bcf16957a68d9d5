// The speech engine on real speech, without a sound server: flite speaks into files that
// are decoded directly, through the engine and through both transcribers.
#include "FakeClock.h"
#include "Gate.h"
#include "HumanSpeech.h"
#include "MainThread.h"
#include "PacedEngine.h"
#include "PocketSphinxDecoderTestSeam.h"
#include "RunTask.h"
#include "SpeechFixture.h"
#include "TestEnv.h"
#include "TranscriptRecorder.h"

#include "audio/AnalyzerTranscriber.h"
#include "audio/AudioLevel.h"
#include "audio/StreamTranscriber.h"
#include "platform/PocketSphinxDecoder.h"
#include "platform/PocketSphinxEngine.h"
#include "platform/PocketSphinxRecognizer.h"
#include "platform/SpeechSupport.h"

#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>

namespace {
// The first is a question and the second a request, so the tests can check that a question mark is
// added to one and not to the other.
const QString firstQuestion = QStringLiteral("What is your greatest strength as a software engineer?");
const QString secondQuestion = QStringLiteral("Tell me about a project that you are proud of.");

// Feeds buffers as a capture would, moving the fake clock by each buffer's length.
void feed(LiveTranscriber& transcriber, FakeClock& clock, const std::vector<AudioBuffer>& buffers) {
    // Each buffer is handed over before its time passes. At 48000 Hz, 4800 frames advance the
    // clock by 100 ms and 2048 frames by 42 ms, the fraction being cut off.
    for (const AudioBuffer& buffer : buffers) {
        transcriber.append(buffer, audioLevel(buffer));
        clock.advance(qint64(buffer.frameLength * 1000.0 / buffer.sampleRate));
    }
}

// Prepares the engine to append its final texts to finals.
void collectFinals(PocketSphinxEngine& engine, QMutex& mutex, QStringList& finals) {
    // The lambda keeps references, so the caller's mutex and list must stay alive until the engine
    // has finished. The lock is needed because results arrive on the engine's thread while the
    // test reads the list on its own.
    engine.setHandlers(
        [&](const SpeechResult& result) {
            QMutexLocker lock(&mutex);
            if (result.isFinal)
                finals << result.text;
        },
        {});
    // The handlers are in place before the engine is prepared, so no early result can be missed.
    runTask(engine.prepare());
}

// Writes the file's speech into the engine at once and ends the input; the engine's final
// texts are appended to finals, and finished is set at the end.
void decodeFile(PocketSphinxEngine& engine, const QString& path, QMutex& mutex, QStringList& finals,
                std::atomic<bool>& finished) {
    collectFinals(engine, mutex, finals);
    const std::vector<float> samples = SpeechFixture::readSamples(path, 16000);
    std::vector<qint16> pcm(samples.size());
    // Clamping keeps each value within what qint16 can hold, as converting a larger float would be
    // undefined. A sample of 0.5 becomes 16383, and anything above 1 becomes 32767.
    for (std::size_t i = 0; i < samples.size(); ++i)
        pcm[i] = qint16(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
    // The whole file goes in as one block, so the engine has to work through a long backlog and
    // not through paced input.
    engine.write(std::move(pcm));
    engine.finishThroughEndOfInput([&] { finished = true; });
}

// Lets time pass until the condition holds, at most timeoutMs of real time.
template <typename Condition> bool settle(FakeClock& clock, Condition condition, int timeoutMs = 30000) {
    // Real time limits the wait, while the fake clock moves 50 ms per round. With at least 5 ms of
    // sleep in each round, fake time runs at most about ten times as fast as real time.
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time limit, so one that already holds returns at once. A
    // condition that is never true turns this into a plain wait, which several tests use to catch
    // late callbacks.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        clock.advance(50);
        // Lets queued events on the main thread run; without it, work posted there would never
        // complete the condition.
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}
} // namespace

class TestPocketSphinxE2E : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The spoken files are made once in initTestCase() and then read by the tests, so none of them
    // may change a file.
    QString m_first;
    QString m_second;
    QString m_both;

private Q_SLOTS:
    void initTestCase() {
        KESTROVA_REQUIRE_SPEECH_TOOLS();
        m_first = m_dir.filePath("first.wav");
        m_second = m_dir.filePath("second.wav");
        m_both = m_dir.filePath("both.wav");
        // The half second of silence in front of the first question matters to
        // stopMidSpeechStillGivesTheLastFinal(), which counts buffers from the start of the file.
        QVERIFY(SpeechFixture::speak(firstQuestion, m_first, 0.5, 2.0));
        QVERIFY(SpeechFixture::speak(secondQuestion, m_second, 0.0, 2.0));
        // Both questions in one stream, for the tests where the turns must be told apart by the
        // pause.
        QVERIFY(SpeechFixture::concatenate({m_first, m_second}, m_both));
    }

    void init() {
        TestEnv::reset();
        // Returns to the installed model, since missingModel() points the search at an empty
        // folder.
        SpeechSupport::setModelDirectory({});
    }

    void engineDecodesASpokenQuestion() {
        PocketSphinxEngine engine;
        QMutex mutex;
        // Keeps volatile and final results together in order of arrival, which collectFinals()
        // would not.
        QList<SpeechResult> results;
        std::atomic<bool> finished{false};
        engine.setHandlers(
            [&](const SpeechResult& result) {
                QMutexLocker lock(&mutex);
                results << result;
            },
            [](const SpeechEngineError& error) { QFAIL(qPrintable(error.description())); });
        runTask(engine.prepare());

        const std::vector<float> samples = SpeechFixture::readSamples(m_first, 16000);
        // More than a second of audio must be there, so that an empty or truncated file fails here
        // and not as poor recognition.
        QVERIFY(samples.size() > 16000);
        // 1600 samples at 16000 Hz make blocks of 100 ms, close to what a live capture would
        // deliver.
        for (const AudioBuffer& buffer : SpeechFixture::buffers(samples, 16000, 1600)) {
            const auto& channel = buffer.channels.front();
            std::vector<qint16> pcm(channel.size());
            for (std::size_t i = 0; i < channel.size(); ++i)
                pcm[i] = qint16(std::clamp(channel[i], -1.0f, 1.0f) * 32767.0f);
            engine.write(std::move(pcm));
        }
        engine.finishThroughEndOfInput([&] { finished = true; });
        // Waits without holding the mutex: the result handler needs it, and holding it here would
        // keep the engine from ever finishing.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);

        QMutexLocker lock(&mutex);
        QStringList finals;
        int firstFinal = -1;
        double lastEnd = 0;
        for (int i = 0; i < results.size(); ++i) {
            QVERIFY(results[i].hasEndTime());
            // End times may repeat, as when a partial text is revised, but must not go backwards,
            // across finals as well.
            QVERIFY(results[i].endTime >= lastEnd);
            lastEnd = results[i].endTime;
            if (results[i].isFinal) {
                finals << results[i].text;
                if (firstFinal < 0)
                    firstFinal = i;
            } else {
                // Volatile text is still plain lower case; the capital letter and the question
                // mark checked below appear with the final.
                QCOMPARE(results[i].text, results[i].text.toLower());
            }
        }
        // Fails both when there is no final at all (-1) and when the very first result is already
        // final (0).
        QVERIFY2(firstFinal > 0, "volatile results come before the final one");
        const QString heard = finals.join(' ');
        // The recall limit leaves room for some misheard words, so the test does not depend on an
        // exact transcript.
        QVERIFY2(SpeechFixture::wordRecall(firstQuestion, heard) >= 0.7, qPrintable(heard));
        QVERIFY2(finals.first().at(0).isUpper(), qPrintable(finals.first()));
        QVERIFY2(finals.first().endsWith('?'), qPrintable(finals.first()));
        // End times count seconds from the start of the input and cannot pass its length; the
        // hundredth of a second allows for rounding.
        QVERIFY(lastEnd <= samples.size() / 16000.0 + 0.01);
    }

    void faintNoiseBeforeSpeechDoesNotGarbleIt() {
        // A second and a half of one-bit noise (a quiet line) makes the voice detector hear a
        // wordless utterance first; the question after it must still come through.
        PocketSphinxEngine engine;
        QMutex mutex;
        QStringList finals;
        std::atomic<bool> finished{false};
        collectFinals(engine, mutex, finals);
        // 24000 samples at 16000 Hz are the second and a half.
        std::vector<qint16> noise(24000);
        // A fixed start value gives the same noise in every run, so a failure can be repeated.
        quint32 state = 12345;
        for (qint16& sample : noise) {
            // The unsigned arithmetic wraps around at 32 bits, which is well defined and is what
            // the generator relies on.
            state = state * 1664525u + 1013904223u;
            // The top two bits give 0 to 3, and taking 1 away shifts that to the range noted here.
            sample = qint16(int(state >> 30) - 1); // -1, 0, 1 or 2
        }
        // Passed without a move, because the same noise is mixed into the question below.
        engine.write(noise);
        const std::vector<float> samples = SpeechFixture::readSamples(m_first, 16000);
        std::vector<qint16> pcm(samples.size());
        // The noise goes on under the question, starting over after 24000 samples, so the line
        // does not fall silent when the voice begins.
        for (std::size_t i = 0; i < samples.size(); ++i)
            pcm[i] = qint16(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f) + noise[i % noise.size()];
        engine.write(pcm);
        engine.finishThroughEndOfInput([&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        QMutexLocker lock(&mutex);
        const QString heard = finals.join(' ');
        QVERIFY2(SpeechFixture::wordRecall(firstQuestion, heard) >= 0.7, qPrintable(heard));
    }

    // Decoders loaded ahead (while the sound check runs) serve the engines that start next,
    // whether still loading or loaded by then, and hear as a decoder loaded at start does.
    void preloadedDecodersServeTheNextEngines() {
        // Two decoders for the two rounds below. The first engine starts at once and may meet a
        // decoder that is still loading; by the second round the other has had time to load.
        PocketSphinxDecoder::preload(SpeechSupport::modelDirectory(), 2);
        for (int engineNumber = 0; engineNumber < 2; ++engineNumber) {
            // Created anew in each round, so that each engine has to obtain a decoder of its own.
            PocketSphinxEngine engine;
            QMutex mutex;
            QStringList finals;
            std::atomic<bool> finished{false};
            decodeFile(engine, m_first, mutex, finals, finished);
            QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
            QMutexLocker lock(&mutex);
            QVERIFY2(SpeechFixture::wordRecall(firstQuestion, finals.join(' ')) >= 0.7,
                     qPrintable(finals.join(' ')));
        }
    }

    // Decoders loaded for a sound check that no Start followed are let go later without
    // holding the main thread: freeing one takes some 20 ms on its own thread.
    void unclaimedDecodersAreLetGoOffTheMainThread() {
        FakeClock clock;
        const QString model = SpeechSupport::modelDirectory();
        PocketSphinxDecoder::preload(model, 2);
        // Both must be fully loaded before they can be held, and loading takes real time that the
        // fake clock cannot shorten.
        QTRY_COMPARE_WITH_TIMEOUT(PocketSphinxDecoderTestSeam::loadedPreloads(model), 2, 60000);
        // Each decoder's thread busy with a held job: letting go must not wait for it.
        const auto gate = std::make_shared<Gate>(60000);
        PocketSphinxDecoderTestSeam::holdPreloads(model, gate);
        // Waits until both threads are inside their held job; before that, letting go might find
        // them idle and prove nothing.
        QTRY_COMPARE(gate->arrivals(), 2);
        // Moves exactly to the time limit, which must be enough for the decoders to be let go.
        clock.advance(PocketSphinxDecoder::unclaimedMs);
        // Compared once and without retries: the decoders must be gone from the list as soon as
        // the clock has moved.
        QCOMPARE(PocketSphinxDecoderTestSeam::loadedPreloads(model), 0);
        // Both jobs are still held while the main thread answers, so the release cannot have
        // waited for them.
        QVERIFY(MainThread::answersWhile([&] { return gate->waiting() == 2; }));
        // Opened last, so that the held threads can end.
        gate->open();
    }

    void enginesDecodingAtOnceHearWhatEachHearsAlone() {
        // The call and microphone engines share one language model, whose lookups keep a
        // cache inside it: decoding different speech on both threads at once must still give
        // each engine exactly the words it gives alone.
        const QString reversed = m_dir.filePath("reversed.wav");
        // A different order and one question more than the other file, so that the two engines
        // look up different words at the same time.
        QVERIFY(SpeechFixture::concatenate({m_second, m_first, m_second}, reversed));
        QMutex mutex;
        QStringList bothAlone;
        QStringList reversedAlone;
        // Decodes each file by itself first, which gives the texts to compare with. The engine of
        // one round is gone before the next begins, so nothing overlaps yet.
        for (auto [path, finals] : {std::pair{m_both, &bothAlone}, std::pair{reversed, &reversedAlone}}) {
            PocketSphinxEngine engine;
            std::atomic<bool> finished{false};
            decodeFile(engine, path, mutex, *finals, finished);
            QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        }
        // Guards the comparison below: two empty lists would also be equal.
        QVERIFY2(SpeechFixture::wordRecall(firstQuestion + ' ' + secondQuestion, bothAlone.join(' ')) >= 0.7,
                 qPrintable(bothAlone.join(' ')));

        PocketSphinxEngine call;
        PocketSphinxEngine microphone;
        QStringList callFinals;
        QStringList microphoneFinals;
        std::atomic<bool> callFinished{false};
        std::atomic<bool> microphoneFinished{false};
        // Neither call waits for its decoding, so the second engine starts while the first is
        // still busy.
        decodeFile(call, m_both, mutex, callFinals, callFinished);
        decodeFile(microphone, reversed, mutex, microphoneFinals, microphoneFinished);
        QTRY_VERIFY_WITH_TIMEOUT(callFinished && microphoneFinished, 60000);
        QMutexLocker lock(&mutex);
        // Equality of the whole lists and not word recall, because a disturbed cache might change
        // just a word or a boundary between turns.
        QCOMPARE(callFinals, bothAlone);
        QCOMPARE(microphoneFinals, reversedAlone);
    }

    void analyzerGivesOneFinalPerQuestion() {
        FakeClock clock;
        auto transcriber = AnalyzerTranscriber::create(Speaker::them, QStringLiteral("en-AU"));
        // A turn ends after 0.9 s of silence, which the pause between the two questions must
        // exceed.
        transcriber->silenceToEndTurn = 0.9;
        TranscriptRecorder recorder;
        recorder.attach(*transcriber);
        runTask(transcriber->start());

        const auto samples = SpeechFixture::readSamples(m_both, 48000);
        // Feeding runs through the whole file without waiting for the decoder; settle() then keeps
        // the clock going until the results have caught up.
        feed(*transcriber, clock, SpeechFixture::buffers(samples, 48000, 4800));
        QVERIFY(settle(clock, [&] { return recorder.finals().size() >= 2; }));
        transcriber->stop();
        // A further second and a half of real time, so that a surplus final would arrive before
        // they are counted.
        settle(
            clock, [] { return false; }, 1500);

        const QStringList finals = recorder.finals();
        QCOMPARE(finals.size(), 2);
        QVERIFY2(SpeechFixture::wordRecall(firstQuestion, finals[0]) >= 0.7, qPrintable(finals[0]));
        QVERIFY2(SpeechFixture::wordRecall(secondQuestion, finals[1]) >= 0.7, qPrintable(finals[1]));
        QVERIFY2(finals[0].endsWith('?'), qPrintable(finals[0]));
        QVERIFY(recorder.partialsBeforeEachFinal());
        // No error may have been recorded along the way, even though both finals came.
        QCOMPARE(recorder.indexOf("error:"), -1);
    }

    // Recorded speech with steady pink noise on the line: after a question, 20 s of noise, at
    // once the next question. The noise neither holds the first turn open nor glues what the
    // recognizer makes of it onto the next question; noise alone (louder) makes no turn.
    void steadyNoiseMakesNoTurnOfItsOwn_data() {
        QTest::addColumn<double>("noiseDb"); // RMS, dBFS
        QTest::addColumn<bool>("withSpeech");
        QTest::newRow("-30 dB between two questions") << -30.0 << true;
        QTest::newRow("-20 dB alone") << -20.0 << false;
    }
    void steadyNoiseMakesNoTurnOfItsOwn() {
        QFETCH(double, noiseDb);
        QFETCH(bool, withSpeech);
        constexpr int rate = 48000;
        // sox's pink noise is at -13.3 dB RMS at full gain.
        const QString noisePath = m_dir.filePath(QStringLiteral("noise%1.wav").arg(-noiseDb));
        // execute() returns a negative value when sox cannot be started or crashes, so comparing
        // with 0 covers that as well as a failed run.
        QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                                   {"-n", "-r", QString::number(rate), "-c", "1", "-b", "16", noisePath,
                                    "synth", "20", "pinknoise", "gain", QString::number(noiseDb + 13.3)}),
                 0);
        const std::vector<float> noise = SpeechFixture::readSamples(noisePath, rate);
        const HumanSpeech::Utterance& first = HumanSpeech::utterances().at(1);  // 8 words
        const HumanSpeech::Utterance& second = HumanSpeech::utterances().at(9); // 9 words
        auto speech = [&](const HumanSpeech::Utterance& utterance) {
            const std::vector<qint16> samples =
                HumanSpeech::readSamples(QDir(HumanSpeech::testData).filePath(utterance.file), rate);
            // Dividing by 32768 maps the 16-bit range onto -1 up to just under 1, the scale of the
            // noise samples it is joined with.
            std::vector<float> out(samples.size());
            std::transform(samples.begin(), samples.end(), out.begin(),
                           [](qint16 v) { return float(v) / 32768.0f; });
            return out;
        };
        // The audio is built in order: half a second of silence, the first question, 20 s of
        // noise, the second question and two seconds of silence. Without speech, the noise stands
        // between the two silences, 22.5 s in all.
        std::vector<float> audio(rate / 2, 0.0f);
        if (withSpeech) {
            const std::vector<float> question = speech(first);
            audio.insert(audio.end(), question.begin(), question.end());
        }
        // No gap on either side, so the turn has to end during the noise and not in a silence.
        audio.insert(audio.end(), noise.begin(), noise.end());
        if (withSpeech) {
            const std::vector<float> question = speech(second);
            audio.insert(audio.end(), question.begin(), question.end());
        }
        // Longer than the 0.9 s that end a turn, so the last question can be completed before the
        // stop.
        audio.insert(audio.end(), std::size_t(2 * rate), 0.0f);

        FakeClock clock;
        // Shared between the wrapper given to the transcriber and this test, which has to ask the
        // engine how far it has got.
        auto engine = std::make_shared<PocketSphinxEngine>();
        auto transcriber =
            AnalyzerTranscriber::create(Speaker::them, QStringLiteral("en-US"), [engine](const QString&) {
                return std::make_unique<PacedEngine>(engine);
            });
        transcriber->silenceToEndTurn = 0.9;
        TranscriptRecorder recorder;
        recorder.attach(*transcriber);
        runTask(transcriber->start());
        for (const AudioBuffer& buffer : SpeechFixture::buffers(audio, rate, rate / 10)) {
            transcriber->append(buffer, audioLevel(buffer));
            // The clock moves by the length of the buffer, 100 ms, once that buffer has been
            // decoded. Ends of turns then depend on the audio and not on how fast the machine
            // decodes.
            engine->waitUntilDecoded();
            clock.advance(100);
        }
        engine->waitUntilDecoded();
        // Time must go on here until the engine reports no audio left over, so that stop() does
        // not cut off the second question.
        QVERIFY(settle(clock, [&] { return engine->backlogSeconds() == 0.0; }));
        transcriber->stop();
        engine->waitUntilDecoded();
        settle(
            clock, [] { return false; }, 500);

        QStringList turns;
        // Finals without text do not count as turns.
        for (const QString& final : recorder.finals())
            if (!final.isEmpty())
                turns << final;
        const QString all = turns.join(QStringLiteral(" | "));
        if (!withSpeech) {
            QVERIFY2(turns.isEmpty(), qPrintable(all));
            return;
        }
        // More than two turns are accepted; the checks below look at the first and the last.
        QVERIFY2(turns.size() >= 2, qPrintable(all));
        QVERIFY2(SpeechFixture::wordRecall(first.said, turns.first()) >= 0.6, qPrintable(all));
        QVERIFY2(SpeechFixture::wordRecall(second.said, turns.last()) >= 0.6, qPrintable(all));
        // Nothing the noise made in front of the second question.
        QVERIFY2(HumanSpeech::words(turns.last()).size() <= HumanSpeech::words(second.said).size() + 1,
                 qPrintable(all));
    }

    void recognizerGivesOneFinalPerQuestion() {
        FakeClock clock;
        auto transcriber = StreamTranscriber::create(Speaker::them, QStringLiteral("en-GB"));
        // create() gives null when there is no model, as missingModel() shows, so this comes
        // before the first use.
        QVERIFY(transcriber);
        QCOMPARE(transcriber->engineLabel(), QStringLiteral("on-device"));
        TranscriptRecorder recorder;
        recorder.attach(*transcriber);
        runTask(transcriber->start());

        // One question at a time: a request begins once the last one has its final result.
        int expected = 0;
        for (const QString& path : {m_first, m_second}) {
            feed(*transcriber, clock,
                 SpeechFixture::buffers(SpeechFixture::readSamples(path, 48000), 48000, 2048));
            ++expected;
            QVERIFY(settle(clock, [&] { return recorder.finals().size() >= expected; }));
        }
        transcriber->stop();

        const QStringList finals = recorder.finals();
        QCOMPARE(finals.size(), 2);
        QVERIFY2(SpeechFixture::wordRecall(firstQuestion, finals[0]) >= 0.7, qPrintable(finals[0]));
        QVERIFY2(SpeechFixture::wordRecall(secondQuestion, finals[1]) >= 0.7, qPrintable(finals[1]));
        QVERIFY2(finals[0].endsWith('?'), qPrintable(finals[0]));
        // A request must not be given a question mark.
        QVERIFY2(!finals[1].endsWith('?'), qPrintable(finals[1]));
        QVERIFY(recorder.partialsBeforeEachFinal());
    }

    void stopMidSpeechStillGivesTheLastFinal() {
        FakeClock clock;
        auto transcriber = AnalyzerTranscriber::create(Speaker::me, QStringLiteral("en-US"));
        TranscriptRecorder recorder;
        recorder.attach(*transcriber);
        runTask(transcriber->start());
        auto buffers = SpeechFixture::buffers(SpeechFixture::readSamples(m_first, 48000), 48000, 2048);
        // Half a second of silence, then about two seconds of the question.
        buffers.resize(std::min<std::size_t>(buffers.size(), 59));
        feed(*transcriber, clock, buffers);
        // Stops right after the last buffer, with no silence that could have ended the turn, so
        // the final must come from the stop itself.
        transcriber->stop();
        QVERIFY(settle(clock, [&] { return recorder.finals().size() >= 1; }));
        settle(
            clock, [] { return false; }, 500);
        // Checked after a further wait: stopping must not produce a second final for the same
        // speech.
        QCOMPARE(recorder.finals().size(), 1);
        QVERIFY2(SpeechFixture::wordRecall(QStringLiteral("what is your greatest"), recorder.finals()[0]) >=
                     0.5,
                 qPrintable(recorder.finals()[0]));
    }

    void destroyedFromItsOwnCallback() {
        // The last owner lets go inside a callback on the engine's thread: the transcriber and
        // its engine go away there, and nothing is called afterwards.
        FakeClock clock;
        // The callback shares this holder with the test, so resetting the inner pointer lets go of
        // the transcriber for both at once.
        auto holder = std::make_shared<std::shared_ptr<AnalyzerTranscriber>>(
            AnalyzerTranscriber::create(Speaker::them, QStringLiteral("en-US")));
        std::atomic<int> callsAfterRelease{0};
        std::atomic<bool> released{false};
        (*holder)->onPartial = [holder, &released, &callsAfterRelease](const QString&) {
            // exchange() returns the old value, so the first call releases the transcriber and
            // each later call is counted as an error.
            if (released.exchange(true))
                ++callsAfterRelease;
            else
                holder->reset();
        };
        runTask((*holder)->start());
        // Watches the transcriber without owning it. It is taken before any audio is fed, while
        // the holder is still filled.
        std::weak_ptr<AnalyzerTranscriber> weak = *holder;
        auto buffers = SpeechFixture::buffers(SpeechFixture::readSamples(m_first, 48000), 48000, 2048);
        for (const AudioBuffer& buffer : buffers) {
            // Ownership lasts for a single append. Once the transcriber is gone the remaining
            // buffers are skipped, but the clock goes on.
            if (auto transcriber = weak.lock())
                transcriber->append(buffer, audioLevel(buffer));
            // 2048 frames at 48000 Hz last 42.7 ms, rounded up here.
            clock.advance(43);
        }
        QTRY_VERIFY_WITH_TIMEOUT(weak.expired(), 30000);
        // Gives a late callback half a second to show itself before the count is read.
        settle(
            clock, [] { return false; }, 500);
        QCOMPARE(callsAfterRelease.load(), 0);
    }

    void missingModel() {
        QTemporaryDir empty;
        SpeechSupport::setModelDirectory(empty.path());
        QVERIFY(!SpeechSupport::isAnalyzerAvailable());
        // This transcriber is refused at creation, whereas the one below can be created and fails
        // when it starts.
        QVERIFY(!StreamTranscriber::create(Speaker::them, QStringLiteral("en-US")));

        auto transcriber = AnalyzerTranscriber::create(Speaker::them, QStringLiteral("en-US"));
        // The failure reaches the caller as an exception through runTask(); a start that returns
        // normally runs into QFAIL.
        try {
            runTask(transcriber->start());
            QFAIL("the start should fail");
        } catch (const SpeechEngineError& error) {
            QCOMPARE(error.kind(), SpeechEngineError::Kind::modelMissing);
        }
        // Stopping after a failed start has to work too, since a caller may clean up without
        // knowing how far it got.
        transcriber->stop();

        // A recognizer whose model is gone fails every request with the reason.
        PocketSphinxRecognizer recognizer(empty.path());
        QMutex mutex;
        std::optional<RecognitionError> failure;
        auto request = recognizer.makeRequest();
        auto task = recognizer.recognitionTask(request, [&](const std::optional<RecognitionResult>&,
                                                            const std::optional<RecognitionError>& error) {
            QMutexLocker lock(&mutex);
            failure = error;
        });
        // The lock is taken anew for each poll and released in between, which lets the callback
        // store its error.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     QMutexLocker lock(&mutex);
                                     return failure.has_value();
                                 }()),
                                 10000);
        // Domain and code together must identify the missing model, because the recognizer passes
        // on an error of the engine in its own error type.
        QCOMPARE(failure->domain, SpeechEngineError::domain());
        QCOMPARE(failure->code, SpeechEngineError(SpeechEngineError::Kind::modelMissing).code());
    }
};

KESTROVA_TEST_MAIN(TestPocketSphinxE2E)
#include "tst_pocketsphinx_e2e.moc"
