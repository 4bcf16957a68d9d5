/*
 * Checks the loudness level of audio buffers, the labels of speakers, and the texts and equality
 * of transcriber errors. The level and label tests run once per row, and each row pairs an input
 * with the value it must give. The level rows follow one mapping: -60 to 0 dB spread evenly over 0
 * to 1 and clamped beyond, so that -20 dB gives 40/60.
 */
#include "TestEnv.h"

#include "audio/AudioLevel.h"
#include "audio/TranscriberError.h"
#include "model/Speaker.h"

#include <QSet>
#include <cmath>
#include <limits>

// Lets a buffer travel through a QVariant-style test column, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(AudioBuffer)

namespace {
AudioBuffer constant(float value, quint32 frames = 480) {
    return AudioBuffer::mono(std::vector<float>(frames, value), 48000);
}
// A sine of the given RMS (amplitude rms·√2), whole periods.
AudioBuffer sineWithRms(float rms) {
    // 4800 samples hold ten whole periods of 480, so no cut-off period shifts the RMS; for an RMS
    // of 0.1 the peak is about 0.141.
    std::vector<float> samples(4800);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(rms * std::sqrt(2.0) * std::sin(2 * M_PI * 100.0 * double(i) / 48000.0));
    return AudioBuffer::mono(std::move(samples), 48000);
}
} // namespace

class TestLevels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::reset(); }

    void audioLevel_data() {
        QTest::addColumn<AudioBuffer>("buffer");
        QTest::addColumn<float>("level");
        QTest::newRow("silence") << constant(0.0f) << 0.0f;
        QTest::newRow("-60 dB") << constant(0.001f) << 0.0f;
        QTest::newRow("quieter than -60 dB") << constant(0.0001f) << 0.0f;
        QTest::newRow("0 dB") << constant(1.0f) << 1.0f;
        QTest::newRow("negative full scale") << constant(-1.0f) << 1.0f;
        QTest::newRow("over full scale") << constant(4.0f) << 1.0f;
        QTest::newRow("-20 dB") << constant(0.1f) << 2.0f / 3.0f;
        QTest::newRow("-40 dB") << constant(0.01f) << 1.0f / 3.0f;
        // (-39 + 60) / 60 is 0.35.
        QTest::newRow("-39 dB is the speech threshold") << constant(std::pow(10.0f, -39.0f / 20.0f)) << 0.35f;
        QTest::newRow("sine at -20 dB") << sineWithRms(0.1f) << 2.0f / 3.0f;
        // Comparisons with NaN are false, so a plain clamp could let it through; the row demands
        // silence instead.
        QTest::newRow("NaN sample") << constant(std::numeric_limits<float>::quiet_NaN()) << 0.0f;
        QTest::newRow("infinite sample") << constant(std::numeric_limits<float>::infinity()) << 1.0f;
        QTest::newRow("frame length 0") << constant(1.0f, 0) << 0.0f;
        QTest::newRow("no float data") << AudioBuffer{48000, 480, {}} << 0.0f;

        AudioBuffer stereo = constant(0.0f);
        stereo.channels.push_back(std::vector<float>(480, 1.0f));
        QTest::newRow("loud second channel does not count") << stereo << 0.0f;

        // Only the first frame-length samples count; the rest of the storage is ignored.
        AudioBuffer partial = constant(1.0f, 960);
        partial.frameLength = 480;
        // Counting this silent half too would give a mean square of 0.5, about -3 dB, and a level
        // near 0.95.
        std::fill(partial.channels[0].begin() + 480, partial.channels[0].end(), 0.0f);
        QTest::newRow("frame length shorter than storage") << partial << 1.0f;

        // Missing samples behind a frame length that the storage lacks count as silence.
        AudioBuffer shortStorage = constant(1.0f, 480);
        // 480 ones over 4800 frames have a mean square of 0.1, which is -10 dB, so the level is
        // 50/60, about 0.833.
        shortStorage.frameLength = 4800;
        QTest::newRow("storage shorter than frame length")
            << shortStorage << (20.0f * std::log10(std::sqrt(0.1f)) + 60.0f) / 60.0f;
    }
    void audioLevel() {
        QFETCH(AudioBuffer, buffer);
        QFETCH(float, level);
        // The leading :: reaches the free function, which this method of the same name hides.
        const float measured = ::audioLevel(buffer);
        QVERIFY2(std::abs(measured - level) < 1e-4f, qPrintable(QString::number(measured)));
        // The tolerance above would accept 1.00005; the range itself has to hold exactly.
        QVERIFY(measured >= 0.0f && measured <= 1.0f);
    }

    void speakerLabels_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("speaker"); // -1: none
        QTest::newRow("Panel") << "Panel" << int(Speaker::them);
        QTest::newRow("You") << "You" << int(Speaker::me);
        QTest::newRow("lower case") << "panel" << -1;
        QTest::newRow("leading blank") << " You" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void speakerLabels() {
        QFETCH(QString, text);
        QFETCH(int, speaker);
        const auto parsed = fromRawValue<Speaker>(text);
        // An empty result becomes -1, so that rows for unknown text can share the comparison with
        // the valid labels.
        QCOMPARE(parsed ? int(*parsed) : -1, speaker);
        if (parsed)
            QCOMPARE(rawValue(*parsed), text);
    }

    void speakersHashByLabel() {
        // The repeated speaker must collapse into one entry, which needs equality and hash to
        // agree.
        QSet<Speaker> speakers{Speaker::them, Speaker::me, Speaker::them};
        QCOMPARE(speakers.size(), 2);
        QCOMPARE(qHash(Speaker::me), qHash(QStringLiteral("You")));
    }

    void transcriberErrors() {
        const TranscriberError unsupported(TranscriberError::Kind::unsupportedLocale);
        const TranscriberError noFormat(TranscriberError::Kind::noAudioFormat);
        QCOMPARE(unsupported.description(),
                 QStringLiteral("On-device transcription doesn't support this language on this computer."));
        QCOMPARE(noFormat.description(),
                 QStringLiteral("No audio format is compatible with the transcriber."));
        // Two separately built errors of the same kind are equal; the next check shows that the
        // kind does make a difference.
        QVERIFY(unsupported == TranscriberError(TranscriberError::Kind::unsupportedLocale));
        QVERIFY(!(unsupported == noFormat));
        QCOMPARE(describe(noFormat), noFormat.description());
    }
};

KESTROVA_TEST_MAIN(TestLevels)
#include "tst_levels.moc"
