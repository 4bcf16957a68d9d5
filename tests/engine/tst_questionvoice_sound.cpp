/*
 * Plays and speaks through the real outputs: the clip player, the synthesizer and a
 * QuestionSpeaker that uses both by default. What the fakes cannot show is checked here, such as
 * sound really reaching the output, the order and number of the player's signals, and how voices
 * are ranked by name. Tests that touch the sound system first call
 * KESTROVA_REQUIRE_TEST_SERVICES(), and all waiting is in real time, with generous limits.
 */
#include "CannedReplies.h"
#include "LogRecorder.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "TestAudio.h"
#include "TestEnv.h"

#include "audio/SystemAudioCapture.h"
#include "engine/QuestionSpeaker.h"
#include "platform/MediaClipPlayer.h"
#include "platform/SystemSpeechSynthesizer.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cmath>
#include <memory>

// The question voice with the real sound outputs: Qt Multimedia playing the service's clip
// into the sound server, and speech-dispatcher speaking with a system voice.

class TestQuestionVoiceSound : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<LogRecorder> logs;

private Q_SLOTS:
    // Nobody is signed in here. A test that wants the service's clip calls fx->signIn() itself;
    // the others get the system voice.
    void init() {
        TestEnv::reset();
        logs = std::make_unique<LogRecorder>();
        fx = std::make_unique<ServiceFixture>();
    }
    void cleanup() {
        fx.reset();
        logs.reset();
    }

    void voiceRanks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("rank");
        // The name contains the right region, but the suffix after the plus sign marks a variant,
        // which keeps it at 1, below the plain voice of the next row.
        QTest::newRow("variant") << "English (Great Britain)+croak"
                                 << "en-GB" << 1;
        QTest::newRow("plain voice naming the region") << "English (Great Britain)"
                                                       << "en-GB" << 2;
        QTest::newRow("plain voice of another region") << "English (Caribbean)"
                                                       << "en-US" << 1;
        // Qt calls this territory United States, so comparing with Qt's name alone would miss this
        // voice and rank it 1.
        QTest::newRow("America for the United States") << "English (America)"
                                                       << "en-US" << 2;
        QTest::newRow("region by Qt's name") << "French (Switzerland)"
                                             << "fr-CH" << 2;
    }
    void voiceRanks() {
        QFETCH(QString, name);
        QFETCH(QString, locale);
        QFETCH(int, rank);
        QCOMPARE(SystemSpeechSynthesizer::quality(name, QLocale(locale)), rank);
        // The code must have a hyphen, where QLocale::name() gives an underscore, because the
        // speaker looks for voices by the exact code.
        QCOMPARE(SystemSpeechSynthesizer::languageCode(QLocale(locale)), locale);
    }

    void clipIsHeardOnTheDefaultOutputAndEnds() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        // Listen to the output first: an idle monitor may start late.
        SystemAudioCapture call;
        // Atomic and shared, because buffers may be delivered on another thread and the callback
        // keeps its own hold on both values.
        auto peak = std::make_shared<std::atomic<float>>(0.0f);
        auto buffers = std::make_shared<std::atomic<int>>(0);
        call.onBuffer = [peak, buffers](const AudioBuffer& buffer) {
            float loudest = peak->load();
            // Only the first channel is measured, which is enough to tell the tone from silence.
            for (float sample : buffer.channels.front())
                loudest = std::max(loudest, std::abs(sample));
            peak->store(loudest);
            ++*buffers;
        };
        runTask(call.start());
        QTRY_VERIFY_WITH_TIMEOUT(*buffers > 0, 10000);
        // Forget whatever was heard before the clip, so that only sound from now on can lift the
        // peak above 0.2.
        peak->store(0.0f);

        MediaClipPlayer player;
        // The spies have to be connected before play(), or an early signal would be missed.
        QSignalSpy started(&player, &ClipPlayer::started);
        QSignalSpy finished(&player, &ClipPlayer::finished);
        QSignalSpy unplayable(&player, &ClipPlayer::unplayable);
        QSignalSpy failed(&player, &ClipPlayer::failed);
        player.play(CannedReplies::toneWav(0.5));
        QVERIFY(started.isEmpty()); // never from inside play()
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(started.size(), 1);
        // The signal carries the clip's length in milliseconds: half a second gives 500, and 480
        // to 520 is accepted.
        QVERIFY(qAbs(started.first().first().toLongLong() - 500) <= 20);
        QVERIFY(unplayable.isEmpty());
        QVERIFY(failed.isEmpty());
        // The tone's amplitude is 0.25.
        QTRY_VERIFY_WITH_TIMEOUT(peak->load() > 0.2f, 5000);
        call.stop();
    }

    void dataThatIsNoAudioIsRefused() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        MediaClipPlayer player;
        QSignalSpy unplayable(&player, &ClipPlayer::unplayable);
        QSignalSpy finished(&player, &ClipPlayer::finished);
        player.play(QByteArray("Sorry, no voice today."));
        QTRY_COMPARE_WITH_TIMEOUT(unplayable.size(), 1, 10000);
        // A little longer, so that a second refusal or a late finished signal would still be
        // caught.
        QTest::qWait(200);
        QCOMPARE(unplayable.size(), 1);
        QVERIFY(finished.isEmpty());
    }

    void stoppedClipReportsNothing() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        MediaClipPlayer player;
        QSignalSpy finished(&player, &ClipPlayer::finished);
        QSignalSpy started(&player, &ClipPlayer::started);
        player.play(CannedReplies::toneWav(2.0));
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 10000);
        player.stop();
        // The clip lasts 2 seconds, so had it gone on playing after stop(), its end would have
        // been reported within these 3.
        QTest::qWait(3000);
        QVERIFY(finished.isEmpty());

        // The player serves the next clip as before.
        player.play(CannedReplies::toneWav(0.3));
        // The stopped clip added nothing to the spy, so the one signal counted here belongs to the
        // second clip.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    }

    void speakerPlaysTheServiceClipToItsEnd() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        fx->signIn();
        // No setOutputs() call, so the speaker works with its own default outputs.
        QuestionSpeaker speaker;
        auto done = std::make_shared<int>(0);
        speaker.speak(QStringLiteral("What is your greatest strength?"), SessionSetup::English::british,
                      [done] { ++*done; });
        QTRY_COMPARE_WITH_TIMEOUT(*done, 1, 15000);
        QCOMPARE(fx->service().count("POST", "/api/speech"), 1);
        // Clips that break off or run into the time limit are logged under this heading. Its
        // absence means the completion came from the clip's natural end.
        QVERIFY(logs->matching(QStringLiteral("question voice")).isEmpty());
    }

    void systemVoiceEndsOneWayOrAnother() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        // Signed out: speech-dispatcher speaks. However it goes, spoken to the end, failing,
        // or hanging until the time-out, the question ends.
        QuestionSpeaker speaker;
        auto done = std::make_shared<int>(0);
        speaker.speak(QStringLiteral("Why do you want to work here?"), SessionSetup::English::american,
                      [done] { ++*done; });
        // Ten seconds more than the speaker's own limit, so that a hanging engine is ended by the
        // speaker before this wait gives up.
        QTRY_COMPARE_WITH_TIMEOUT(*done, 1, QuestionSpeaker::soundTimeoutMs + 10000);
        QCOMPARE(speaker.state(), QuestionSpeaker::State::idle);
        // Which way it ended depends on the machine, so it is printed and not judged.
        const QStringList lines = logs->lines();
        qInfo() << "system voice:"
                << (lines.isEmpty() ? QStringLiteral("spoken to the end") : lines.join('\n'));
    }

    void systemVoicesOfALocale() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        SystemSpeechSynthesizer synthesizer;
        const QList<SpeechSynthesizer::Voice> voices = synthesizer.voices(QStringLiteral("en-GB"));
        // A machine without such voices skips the test, since the checks below would say nothing
        // about the code.
        if (voices.isEmpty())
            QSKIP("speech-dispatcher lists no English voices here");
        // The list may include voices of other English regions, but at least one must carry the
        // exact code asked for.
        for (const SpeechSynthesizer::Voice& voice : voices)
            QVERIFY2(voice.language.startsWith(QLatin1String("en-")), qPrintable(voice.language));
        QVERIFY(std::any_of(voices.begin(), voices.end(), [](const SpeechSynthesizer::Voice& v) {
            return v.language == QLatin1String("en-GB");
        }));
        // Australian English has no voice of its own in espeak-ng: English stands in.
        const auto standIn = synthesizer.voiceForLanguage(QStringLiteral("en-AU"));
        // QVERIFY leaves the test when there is no voice, which protects the dereference that
        // follows.
        QVERIFY(standIn);
        QVERIFY(standIn->language.startsWith(QLatin1String("en-")));
    }
};

KESTROVA_TEST_MAIN(TestQuestionVoiceSound)
#include "tst_questionvoice_sound.moc"
