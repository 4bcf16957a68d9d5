// The continuous engine on recorded human speech (Debian's pocketsphinx-testdata): how long
// its utterances may grow.
#include "Gate.h"
#include "PocketSphinxDecoderTestSeam.h"
#include "RunTask.h"
#include "SpeechFixture.h"
#include "TestEnv.h"

#include "platform/Detach.h"
#include "platform/PocketSphinxEngine.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <malloc.h>

namespace {
const QString librivox = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox");

// Five sentences of a LibriVox reading of "Sense and Sensibility", with what is said in them.
const QList<std::pair<QString, QString>> sentences{
    {QStringLiteral("sense_and_sensibility_01_austen_64kb-0870.wav"),
     QStringLiteral("and mister john dashwood had then leisure to consider how much there might be "
                    "prudently in his power to do for them")},
    {QStringLiteral("sense_and_sensibility_01_austen_64kb-0880.wav"),
     QStringLiteral("he was not an ill disposed young man")},
    {QStringLiteral("sense_and_sensibility_01_austen_64kb-0890.wav"),
     QStringLiteral("unless to be rather cold hearted and rather selfish is to be ill disposed")},
    {QStringLiteral("sense_and_sensibility_01_austen_64kb-0920.wav"),
     QStringLiteral("had he married a more a amiable woman he might have been made still more "
                    "respectable than he was")},
    {QStringLiteral("sense_and_sensibility_01_austen_64kb-0930.wav"),
     QStringLiteral("he might even have been made amiable himself")},
};

// The samples between the first and the last that are not quiet.
std::vector<float> withoutQuietEnds(const std::vector<float>& samples) {
    const auto loud = [](float sample) { return std::fabs(sample) >= 0.02f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return first < last ? std::vector<float>(first, last) : std::vector<float>{};
}

// The five sentences one after another with no pause between them: one long utterance to
// the voice detector, 16 kHz.
std::vector<qint16> readingWithoutPauses() {
    std::vector<qint16> reading;
    for (const auto& [file, text] : sentences)
        for (const float sample :
             withoutQuietEnds(SpeechFixture::readSamples(QDir(librivox).filePath(file), 16000)))
            reading.push_back(qint16(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
    return reading;
}

// The bytes the process's allocations hold now, in megabytes.
double heapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}
} // namespace

class TestPocketSphinxEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        KESTROVA_REQUIRE_SPEECH_TOOLS();
        QVERIFY2(QFile::exists(QDir(librivox).filePath(sentences.front().first)),
                 "recorded speech is needed (package pocketsphinx-testdata)");
    }

    void init() {
        TestEnv::reset();
        SpeechSupport::setModelDirectory({});
    }

    void cleanup() { PocketSphinxDecoderTestSeam::setBeforeLoad({}); }

    // A machine too slow to decode live: the audio written meanwhile is kept to the
    // backlog's bound, the oldest going first, and what is kept is still recognized.
    void theBacklogKeepsToItsBound() {
        Gate loading(60000);
        PocketSphinxDecoderTestSeam::setBeforeLoad([&] { loading.wait(); });
        PocketSphinxEngine engine;
        QMutex mutex;
        QStringList heard;
        std::atomic<bool> finished{false};
        engine.setHandlers(
            [&](const SpeechResult& result) {
                QMutexLocker lock(&mutex);
                if (result.isFinal && !result.text.isEmpty())
                    heard << result.text;
            },
            [](const SpeechEngineError& error) { QFAIL(qPrintable(error.description())); });
        QObject context;
        detach(&context, engine.prepare());
        QTRY_COMPARE(loading.arrivals(), 1);

        // Ten seconds of silence, then the sentences, in blocks of a second.
        std::vector<qint16> audio(10 * 16000, 0);
        QString said;
        for (const auto& [file, text] : sentences) {
            for (const float sample : SpeechFixture::readSamples(QDir(librivox).filePath(file), 16000))
                audio.push_back(qint16(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
            said += text + QLatin1Char(' ');
        }
        const double seconds = double(audio.size()) / 16000.0;
        QVERIFY2(seconds > PocketSphinxEngine::maxBacklog + 10.0, qPrintable(QString::number(seconds)));
        for (std::size_t at = 0; at < audio.size(); at += 16000)
            engine.write(
                std::vector<qint16>(audio.begin() + std::ptrdiff_t(at),
                                    audio.begin() + std::ptrdiff_t(std::min(at + 16000, audio.size()))));
        QVERIFY2(engine.backlogSeconds() <= PocketSphinxEngine::maxBacklog,
                 qPrintable(QString::number(engine.backlogSeconds())));
        QVERIFY(engine.backlogSeconds() > PocketSphinxEngine::maxBacklog - 1.0);
        QCOMPARE(qRound(engine.skippedSeconds() + engine.backlogSeconds()), qRound(seconds));

        loading.open();
        engine.finishThroughEndOfInput([&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 120000);
        QCOMPARE(engine.backlogSeconds(), 0.0);
        QMutexLocker lock(&mutex);
        // The last sentence was kept whole.
        const QString last = sentences.back().second;
        const double recall = SpeechFixture::wordRecall(last, heard.join(QLatin1Char(' ')));
        QVERIFY2(recall >= 0.6, qPrintable(heard.join(QStringLiteral(" | "))));
    }

    // Letting go of an engine whose model is still loading never waits for the load: the
    // main thread answers at once (a Stop right after Start, or after a sound check that
    // had the recognizers loading).
    void lettingGoOfALoadingEngineNeverWaitsForTheLoad() {
        Gate loading(5000);
        std::atomic<bool> loadWentOn{false};
        PocketSphinxDecoderTestSeam::setBeforeLoad([&] {
            loading.wait();
            loadWentOn = true;
        });
        auto engine = std::make_unique<PocketSphinxEngine>();
        engine->setHandlers([](const SpeechResult&) {}, [](const SpeechEngineError&) {});
        QObject context;
        detach(&context, engine->prepare());
        QTRY_COMPARE(loading.arrivals(), 1);
        engine->write(std::vector<qint16>(16000, 0));
        engine.reset();
        // Returned while the load is still held.
        QVERIFY(!loadWentOn);
        bool answered = false;
        QMetaObject::invokeMethod(
            &context, [&] { answered = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(answered);
        QVERIFY(!loadWentOn);
        loading.open();
        QTRY_VERIFY(loadWentOn);
    }

    // The search keeps tables for every frame of an utterance until the session ends, so an
    // utterance the voice detector never ends (speech over a noisy line, music) must be
    // ended by the engine: here 21 s of reading with the pauses between the sentences cut
    // out, one utterance to the voice detector. Each piece ends after at most 15 s of
    // speech, in a gap between words, and the reading still comes through.
    void longSpeechWithoutPausesEndsInPieces() {
        std::vector<qint16> reading = readingWithoutPauses();
        QStringList said;
        for (const auto& [file, text] : sentences)
            said << text;
        const double seconds = double(reading.size()) / 16000.0;
        QVERIFY2(seconds > 20.0, qPrintable(QString::number(seconds)));

        PocketSphinxEngine engine;
        QMutex mutex;
        QList<SpeechResult> finals;
        std::atomic<bool> finished{false};
        engine.setHandlers(
            [&](const SpeechResult& result) {
                QMutexLocker lock(&mutex);
                if (result.isFinal && !result.text.isEmpty())
                    finals << result;
            },
            [](const SpeechEngineError& error) { QFAIL(qPrintable(error.description())); });
        runTask(engine.prepare());
        engine.write(std::move(reading));
        engine.finishThroughEndOfInput([&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 120000);

        QMutexLocker lock(&mutex);
        QStringList heard;
        double start = 0.0;
        for (const SpeechResult& final : finals) {
            QVERIFY2(final.endTime - start <= 15.5,
                     qPrintable(QStringLiteral("an utterance of %1 s").arg(final.endTime - start)));
            start = final.endTime;
            heard << final.text;
        }
        QVERIFY2(finals.size() >= 2, qPrintable(heard.join(QStringLiteral(" | "))));
        const double recall =
            SpeechFixture::wordRecall(said.join(QLatin1Char(' ')), heard.join(QLatin1Char(' ')));
        QVERIFY2(recall >= 0.65,
                 qPrintable(QStringLiteral("%1: %2").arg(recall).arg(heard.join(QStringLiteral(" | ")))));
    }

    // The search's tables grow with an utterance and pocketsphinx never shrinks them: after
    // the long pieces of a reading without pauses, the memory they took is given back once
    // the next utterance starts.
    void longUtterancesGiveTheirMemoryBack() {
        const auto [file, text] = sentences[1];
        std::vector<qint16> sentence;
        for (const float sample : SpeechFixture::readSamples(QDir(librivox).filePath(file), 16000))
            sentence.push_back(qint16(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        const std::vector<qint16> quiet(16000, 0);

        PocketSphinxEngine engine;
        QMutex mutex;
        int finals = 0;
        engine.setHandlers(
            [&](const SpeechResult& result) {
                QMutexLocker lock(&mutex);
                if (result.isFinal && !result.text.isEmpty())
                    ++finals;
            },
            [](const SpeechEngineError& error) { QFAIL(qPrintable(error.description())); });
        runTask(engine.prepare());
        // In 1 s blocks, each once the one before is decoded, as a live capture delivers
        // them: the engine never holds more than its backlog's bound.
        const auto say = [&](const std::vector<qint16>& samples) {
            for (std::size_t at = 0; at < samples.size(); at += 16000) {
                engine.write(
                    std::vector<qint16>(samples.begin() + qsizetype(at),
                                        samples.begin() + qsizetype(std::min(samples.size(), at + 16000))));
                engine.waitUntilDecoded();
            }
        };
        const auto finalsHeard = [&] {
            QMutexLocker lock(&mutex);
            return finals;
        };
        // The sentence alone first, so that the search has taken what a short utterance takes.
        say(sentence);
        say(quiet);
        QCOMPARE(finalsHeard(), 1);
        const double loaded = heapMegabytes();

        say(readingWithoutPauses());
        say(quiet);
        const int afterReading = finalsHeard();
        QVERIFY2(afterReading >= 3, qPrintable(QString::number(afterReading)));
        // The next utterance starts here.
        say(sentence);
        say(quiet);
        QCOMPARE(finalsHeard(), afterReading + 1);
        const double grown = heapMegabytes() - loaded;
        QVERIFY2(grown < 2.0, qPrintable(QStringLiteral("%1 MB more than before the reading").arg(grown)));
    }
};

KESTROVA_TEST_MAIN(TestPocketSphinxEngine)
#include "tst_pocketsphinx_engine.moc"
