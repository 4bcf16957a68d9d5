/*
 * Checks the steps around the recognizer that need no audio device: raw engine text turned into a
 * sentence, a locale mapped to a supported one, the lookup of the model folder, and float audio
 * turned into 16-bit samples at 16 kHz. The text and locale tests are table driven, each _data
 * slot filling the rows for the slot of the same name. The others call the code directly. The
 * model folder is shared static state, so the test that changes it puts the default back at the
 * end.
 */
#include "TestEnv.h"

#include "platform/Resampler.h"
#include "platform/SpeechSupport.h"
#include "platform/SpeechText.h"

#include <cmath>

class TestSpeechText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows pin down when a question mark is added: after a leading question word, or after a
    // leading auxiliary followed directly by "you". In "is it true that you moved" the "you" comes
    // too late, so the sentence gets none. Matching is by whole words, which keeps "whatever" from
    // counting as "what".
    void sentenceCase_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("interrogative") << "what is your greatest strength"
                                       << "What is your greatest strength?";
        QTest::newRow("whose") << "whose idea was it"
                               << "Whose idea was it?";
        QTest::newRow("auxiliary and you") << "can you walk me through it"
                                           << "Can you walk me through it?";
        QTest::newRow("have you") << "have you ever led a team"
                                  << "Have you ever led a team?";
        QTest::newRow("auxiliary without you") << "do tell me more"
                                               << "Do tell me more";
        QTest::newRow("you later on") << "is it true that you moved"
                                      << "Is it true that you moved";
        QTest::newRow("statement") << "tell me about yourself"
                                   << "Tell me about yourself";
        QTest::newRow("question word later") << "i wonder what you think"
                                             << "I wonder what you think";
        QTest::newRow("word beginning like one") << "whatever works"
                                                 << "Whatever works";
        QTest::newRow("surrounding spaces") << "  why  "
                                            << "Why?";
        QTest::newRow("one auxiliary alone") << "should"
                                             << "Should";
        // A mark that is already there must not be doubled.
        QTest::newRow("already a question") << "how so?"
                                            << "How so?";
        QTest::newRow("empty") << ""
                               << "";
    }
    void sentenceCase() {
        QFETCH(QString, engine);
        QFETCH(QString, sentence);
        QCOMPARE(sentenceFromEngineText(engine), sentence);
    }

    void supportedLocales_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("supported");
        QTest::newRow("en-US") << "en-US"
                               << "en-US";
        QTest::newRow("en-AU") << "en-AU"
                               << "en-US";
        QTest::newRow("en_GB") << "en_GB"
                               << "en-US";
        QTest::newRow("en") << "en"
                            << "en-US";
        QTest::newRow("de-DE") << "de-DE"
                               << "";
        // The language part has to match as a whole; a bare prefix test for "en" would let this
        // row through.
        QTest::newRow("eng is not en") << "eng"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void supportedLocales() {
        QFETCH(QString, locale);
        QFETCH(QString, supported);
        // An unsupported locale has no value, which value_or turns into the empty string used in
        // the table.
        QCOMPARE(SpeechSupport::supportedLocale(locale).value_or(QString()), supported);
    }

    void modelFolderCanBeSwapped() {
        QTemporaryDir dir;
        SpeechSupport::setModelDirectory(dir.path());
        QCOMPARE(SpeechSupport::modelDirectory(), dir.path());
        QVERIFY(!SpeechSupport::isModelInstalled());
        QDir(dir.path()).mkpath("en-us/en-us");
        // Files of zero length are enough here, so the check looks for presence and not for
        // content.
        for (const char* file : {"en-us/en-us/mdef", "en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict"}) {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(SpeechSupport::isModelInstalled());
        // Passing an empty path returns to the folder compiled in, which also keeps the temporary
        // path from outliving its directory.
        SpeechSupport::setModelDirectory({});
        QCOMPARE(SpeechSupport::modelDirectory(), QStringLiteral(KESTROVA_POCKETSPHINX_MODELDIR));
    }

    void quantizeClipsAndRounds() {
        const std::vector<float> in{0.0f, 1.0f, -1.0f, 2.0f, -3.0f, 0.5f, std::nanf("")};
        const std::vector<qint16> out = Resampler::quantize(in.data(), in.size());
        // The scale is 32767 on both sides, so -1 gives -32767 and not -32768. 0.5 becomes 16383.5
        // and rounds to 16384; NaN turns into silence.
        QCOMPARE(out, (std::vector<qint16>{0, 32767, -32767, 32767, -32767, 16384, 0}));
    }

    void resamplesASineTo16kHz() {
        // One second of 440 Hz at 48 kHz in blocks of 2048 frames keeps its length and pitch.
        Resampler resampler(48000, 16000);
        QVERIFY(resampler.isValid());
        std::vector<float> sine(48000);
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] = 0.5f * std::sin(2.0 * M_PI * 440.0 * double(i) / 48000.0);
        std::vector<qint16> out;
        for (std::size_t at = 0; at < sine.size(); at += 2048) {
            // 48000 is no multiple of 2048: after 23 full blocks the last one holds 896 frames.
            const std::size_t count = std::min<std::size_t>(2048, sine.size() - at);
            const auto block = resampler.process(sine.data() + at, count);
            out.insert(out.end(), block.begin(), block.end());
        }
        // The resampler holds back some samples between blocks, so the length is complete only
        // after the flush.
        const auto tail = resampler.flush();
        out.insert(out.end(), tail.begin(), tail.end());
        QVERIFY2(std::abs(int(out.size()) - 16000) <= 32, qPrintable(QString::number(out.size())));
        int crossings = 0;
        // The first and last 2000 samples are left out, as the edges of a resampled signal are
        // distorted.
        for (std::size_t i = 2000; i < 14000; ++i)
            crossings += (out[i - 1] < 0) != (out[i] < 0) ? 1 : 0;
        // 440 Hz crosses zero 880 times a second: 660 in these 0.75 s.
        QVERIFY2(std::abs(crossings - 660) <= 4, qPrintable(QString::number(crossings)));
        qint16 peak = 0;
        for (std::size_t i = 2000; i < 14000; ++i)
            peak = std::max<qint16>(peak, out[i]);
        QVERIFY(std::abs(peak - 16384) < 400);
    }

    void sameRatePassesThrough() {
        Resampler resampler(16000, 16000);
        const std::vector<float> in(100, 0.25f);
        // 0.25 * 32767 is 8191.75, rounded to 8192. All 100 samples come back from process, with
        // no flush needed.
        QCOMPARE(resampler.process(in.data(), in.size()), std::vector<qint16>(100, 8192));
        QVERIFY(!Resampler(0, 16000).isValid());
        QVERIFY(Resampler(0, 16000).process(in.data(), in.size()).empty());
    }
};

// The class with Q_OBJECT lives in a .cpp, so its moc output has to be included below it.
KESTROVA_TEST_MAIN(TestSpeechText)
#include "tst_speechtext.moc"
