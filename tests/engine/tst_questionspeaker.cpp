/*
 * Checks how QuestionSpeaker turns a question's text into sound, with fakes standing in for the
 * service, the clip player, the speech synthesizer and the clock. A signed-in speak() asks the
 * service for a clip and hands the bytes to the player; signed out, or after a failed request or
 * an unplayable clip, the text goes to the system voice instead. The tests move each step by hand:
 * they release held replies, report the end of a sound and advance the clock, then run the event
 * loop before looking at the result. The running theme is that a completion runs once when its
 * question ends, and not at all when the question was stopped or replaced.
 */
#include "CannedReplies.h"
#include "FakeClipPlayer.h"
#include "FakeClock.h"
#include "FakeSpeechSynthesizer.h"
#include "FakeStream.h"
#include "LogRecorder.h"
#include "ServiceFixture.h"
#include "TestEnv.h"

#include "engine/QuestionSpeaker.h"
#include "service/Account.h"

#include <QJsonObject>
#include <QTest>
#include <memory>

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kStrength = QStringLiteral("What is your greatest strength?");
const QString kConflict = QStringLiteral("Tell me about a conflict with a colleague.");
const QString kWhyUs = QStringLiteral("Why do you want to work here?");

SpeechSynthesizer::Voice voice(const QString& id, const QString& language, int quality = 0) {
    SpeechSynthesizer::Voice v;
    v.id = id;
    v.language = language;
    v.quality = quality;
    return v;
}

// A completion that counts how often it ran.
struct Calls {
    // The counter is shared with each completion handed out, so the copies held by the speaker all
    // raise the number the test reads, and they stay valid whatever becomes of this object.
    std::shared_ptr<int> count = std::make_shared<int>(0);
    QuestionSpeaker::Completion completion() const {
        return [count = count] { ++*count; };
    }
    int operator()() const { return *count; }
};

} // namespace

class TestQuestionSpeaker : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<QuestionSpeaker> speaker;
    // Both raw pointers look at objects the speaker owns once setOutputs() has run. They are valid
    // only from init() until cleanup() destroys the speaker.
    FakeClipPlayer* player = nullptr;
    FakeSpeechSynthesizer* system = nullptr;
    std::unique_ptr<LogRecorder> logs;

    FakeService& service() { return fx->service(); }
    // The fixture is rebuilt for every test and every data row, so the count starts afresh each
    // time.
    int speechRequests() { return service().count("POST", "/api/speech"); }
    int logLinesContaining(const QString& text) const { return int(logs->matching(text).size()); }

    // The service answers "api/speech" with a stream the test completes later.
    std::shared_ptr<FakeStream> holdNextClip() {
        // The queued reply and the test share the stream, so the test can write to it long after
        // the request arrived. Call this before the speak() or prefetch() it is meant for. One
        // call holds one request; a further request gets the fixture's ordinary reply.
        auto stream = std::make_shared<FakeStream>();
        service().enqueue("POST", "/api/speech", FakeReply::stream(stream, 200, "audio/wav"));
        return stream;
    }
    static void release(FakeStream& stream) {
        stream.send(CannedReplies::toneWav());
        stream.finish();
    }

    // Runs queued work: the speaker reports ends on a later turn of the event loop.
    static void settle() {
        // One pass may leave events that were posted while it ran, hence several. The number is
        // fixed, so this also serves to show that something does not happen. It does not wait for
        // the network: for that the tests use the QTRY macros or the service's wait functions.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // Qt Test calls this before each test function, and again for each data row. The log recorder
    // comes first, so it also sees what the rest of the setup logs; a test that expects an empty
    // log relies on this setup logging nothing.
    void init() {
        TestEnv::reset();
        logs = std::make_unique<LogRecorder>();
        clock = std::make_unique<FakeClock>();
        fx = std::make_unique<ServiceFixture>();
        // Signed in is the starting point, so speak() goes to the service. Tests of the system
        // voice sign out first.
        fx->signIn(kEmail);
        speaker = std::make_unique<QuestionSpeaker>();
        auto clipPlayer = std::make_unique<FakeClipPlayer>();
        auto synthesizer = std::make_unique<FakeSpeechSynthesizer>();
        // The addresses must be taken before the moves below, which leave both unique_ptrs null.
        player = clipPlayer.get();
        system = synthesizer.get();
        // Tests rely on this pair: British English must pick Daniel, and there is deliberately no
        // voice for American English or Swiss German.
        system->installed = {voice(QStringLiteral("Karen"), QStringLiteral("en-AU")),
                             voice(QStringLiteral("Daniel"), QStringLiteral("en-GB"))};
        speaker->setOutputs(std::move(clipPlayer), std::move(synthesizer));
    }

    void cleanup() {
        // No fetch may end during the next test.
        for (const QString& text : {kStrength, kConflict, kWhyUs}) {
            // Some tests return while a reply is still on its way, such as the one that only
            // inspects the request. Only the three shared texts are covered here; a test that
            // fetches any other text has to wait for it itself, as the one with the accented text
            // does.
            if (speaker->hasFetch(text))
                QTRY_VERIFY(speaker->isFetched(text));
        }
        // The speaker goes first, while the service and the clock it works with still exist. From
        // here until the next init() the player and system pointers dangle.
        speaker.reset();
        fx.reset();
        clock.reset();
        logs.reset();
    }

    // ---- the service's voice ----

    void requestCarriesTextLanguageAndSession() {
        // A fresh random id proves that the header follows the account's current session and is
        // not a fixed value.
        const QUuid session = QUuid::createUuid();
        Account::shared().setCurrentSessionId(session);
        speaker->speak(kStrength, SessionSetup::English::british, {});
        QVERIFY(service().waitForRequest("POST", "/api/speech"));

        // Dereferencing is sound only because the wait above has confirmed that a request arrived.
        const FakeRequest request = *service().last("POST", "/api/speech");
        const QJsonObject expected{{QStringLiteral("text"), kStrength},
                                   {QStringLiteral("english"), QStringLiteral("british")}};
        // Whole objects are compared, so an additional field in the body fails the test just as a
        // missing one does.
        QCOMPARE(request.json(), expected);
        QCOMPARE(request.header("X-Session-Id"), session.toString(QUuid::WithoutBraces).toLower().toUtf8());
        QVERIFY(!request.bearerToken().isEmpty());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    }

    void clipPlaysAndItsEndCallsTheCompletionOnce() {
        Calls done;
        speaker->speak(kStrength, SessionSetup::English::australian, done.completion());
        // The reply can only be handled once the event loop runs, so directly after speak() the
        // speaker must still be waiting.
        QCOMPARE(speaker->state(), QuestionSpeaker::State::waitingForClip);
        QTRY_COMPARE(player->played.size(), 1);
        QCOMPARE(player->played.first(), CannedReplies::toneWav());
        QCOMPARE(speaker->state(), QuestionSpeaker::State::playingClip);
        QVERIFY(system->spoken.isEmpty());

        player->finish();
        QCOMPARE(done(), 0); // on a later turn of the event loop, never inside the report
        settle();
        QCOMPARE(done(), 1);
        QCOMPARE(speaker->state(), QuestionSpeaker::State::idle);
        // More turns of the event loop, to bring out a completion that was queued twice.
        settle();
        QCOMPARE(done(), 1);
    }

    void storedClipPlaysAtOnceWithoutRequest() {
        // Spoken once and ended: Repeat plays the kept clip before speak() returns.
        speaker->speak(kStrength, SessionSetup::English::australian, {});
        QTRY_COMPARE(player->played.size(), 1);
        player->finish();
        settle();

        Calls done;
        speaker->speak(kStrength, SessionSetup::English::australian, done.completion());
        // A plain compare with no turn of the event loop since speak(): a clip that was played
        // later, or fetched again, would fail here.
        QCOMPARE(player->played.size(), 2);
        QCOMPARE(speechRequests(), 1);
        player->finish();
        settle();
        QCOMPARE(done(), 1);

        // The same text in another language reuses the clip, as does another Unicode form.
        const QString decomposed = QStringLiteral("Cafe\u0301 culture?");
        // The prefetched text has é as one character, the decomposed one has e followed by a
        // combining accent, so they are 13 and 14 code units long. They meet in one stored clip
        // only if lookups bring both to the same form. The differing languages show that language
        // is no part of the key.
        speaker->prefetch({QStringLiteral("Caf\u00e9 culture?")}, SessionSetup::English::american);
        QTRY_VERIFY(speaker->isFetched(decomposed));
        speaker->speak(decomposed, SessionSetup::English::british, {});
        speaker->speak(kStrength, SessionSetup::English::american, {});
        // Four plays: the first question, its repeat, the accented text and the first question
        // again. Two requests: one for each distinct text.
        QCOMPARE(player->played.size(), 4);
        QCOMPARE(speechRequests(), 2);
    }

    void prefetchFetchesEveryDistinctTextAtOnce() {
        // Nothing answers until all three have been asked for: they run side by side.
        auto first = holdNextClip();
        auto second = holdNextClip();
        auto third = holdNextClip();
        // Four entries but three distinct texts, so three requests are expected. Fetching one
        // after the other would get stuck at a single request, because no held stream has answered
        // yet.
        speaker->prefetch({kStrength, kConflict, kStrength, kWhyUs}, SessionSetup::English::australian);
        QVERIFY(service().waitForCount("POST", "/api/speech", 3));
        QVERIFY(speaker->hasFetch(kConflict));
        // Which text received which stream does not matter, since all three are released with the
        // same tone.
        for (auto* stream : {first.get(), second.get(), third.get()})
            release(*stream);
        QTRY_VERIFY(speaker->isFetched(kStrength) && speaker->isFetched(kConflict) &&
                    speaker->isFetched(kWhyUs));

        // Everything is stored by now: the prefetch must send nothing and speak() must play at
        // once. The settle() below gives a stray request the chance to show up before the count.
        speaker->prefetch({kWhyUs}, SessionSetup::English::australian);
        speaker->speak(kConflict, SessionSetup::English::australian, {});
        QCOMPARE(player->played.size(), 1);
        settle();
        QCOMPARE(speechRequests(), 3);
    }

    void sameTextTwiceWhileFetchingSendsOneRequestAndOnlyTheSecondPlays() {
        auto clip = holdNextClip();
        Calls first;
        Calls second;
        speaker->speak(kStrength, SessionSetup::English::australian, first.completion());
        // The second call joins the fetch already under way and takes the first call's place, so
        // the first completion is dropped while the single clip plays for the second.
        speaker->speak(kStrength, SessionSetup::English::australian, second.completion());
        QVERIFY(service().waitForRequest("POST", "/api/speech"));
        release(*clip);
        QTRY_COMPARE(player->played.size(), 1);
        // Further turns after the first play, in case the replaced call also starts the clip.
        settle();
        QCOMPARE(player->played.size(), 1);
        QCOMPARE(speechRequests(), 1);

        player->finish();
        settle();
        QCOMPARE(first(), 0);
        QCOMPARE(second(), 1);
    }

    void aLaterRequestReplacesOneStillWaitingForItsClip() {
        auto clipA = holdNextClip();
        Calls a;
        Calls b;
        speaker->speak(kStrength, SessionSetup::English::australian, a.completion());
        // The first question's request must arrive before the second is asked, otherwise the
        // second might take the held stream. The second then gets an ordinary reply and can
        // overtake the first.
        QVERIFY(service().waitForRequest("POST", "/api/speech"));
        speaker->speak(kConflict, SessionSetup::English::australian, b.completion());
        QTRY_COMPARE(player->played.size(), 1); // B's clip

        // The overtaken clip arrives while the other one plays. It is stored for later use but
        // must not interrupt, and must not set off the system voice either.
        release(*clipA);
        QTRY_VERIFY(speaker->isFetched(kStrength));
        settle();
        QCOMPARE(player->played.size(), 1);
        QVERIFY(system->spoken.isEmpty());

        player->finish();
        settle();
        QCOMPARE(a(), 0);
        QCOMPARE(b(), 1);
    }

    void stopWhileWaitingForTheClipMakesNoSound() {
        auto clip = holdNextClip();
        Calls done;
        speaker->speak(kStrength, SessionSetup::English::australian, done.completion());
        QVERIFY(service().waitForRequest("POST", "/api/speech"));
        speaker->stop();
        QCOMPARE(speaker->state(), QuestionSpeaker::State::idle);

        release(*clip);
        // Stopping does not cancel the fetch. The clip still arrives and is kept, only without
        // being played.
        QTRY_VERIFY(speaker->isFetched(kStrength));
        settle();
        QVERIFY(player->played.isEmpty());
        QVERIFY(system->spoken.isEmpty());
        QCOMPARE(done(), 0);
    }

    void stopSilencesTheSoundAndDropsTheCompletion() {
        Calls done;
        speaker->speak(kStrength, SessionSetup::English::australian, done.completion());
        QTRY_VERIFY(player->isPlaying());
        speaker->stop();
        QCOMPARE(player->stops, 1);
        player->finish(); // a stopped player reports nothing; this one is already idle
        // A minute is well past the 30 seconds a hanging sound is given, so a time limit left
        // running after stop() would show up as a completion.
        clock->advanceSeconds(60);
        settle();
        QCOMPARE(done(), 0);

        Account::shared().signOut();
        // The same counter serves both halves of the test, so it has to stay at zero for the
        // system voice as well.
        speaker->speak(kConflict, SessionSetup::English::australian, done.completion());
        QCOMPARE(system->spoken.size(), 1);
        speaker->stop();
        QCOMPARE(system->stops, 1);
        system->finish();
        clock->advanceSeconds(60);
        settle();
        QCOMPARE(done(), 0);
    }

    void resetForgetsTheClips() {
        speaker->speak(kStrength, SessionSetup::English::australian, {});
        QTRY_COMPARE(player->played.size(), 1);
        speaker->reset();
        QVERIFY(!player->isPlaying());
        QVERIFY(!speaker->hasFetch(kStrength));

        speaker->speak(kStrength, SessionSetup::English::australian, {});
        // The second request for an unchanged text is the proof that the clip was forgotten; a
        // stored one would have played without it.
        QVERIFY(service().waitForCount("POST", "/api/speech", 2));
        QTRY_COMPARE(player->played.size(), 2);
    }

    // ---- the system voice instead ----

    void signedOutSpeaksWithTheSystemVoiceWithoutRequest() {
        Account::shared().signOut();
        Calls done;
        speaker->speak(kStrength, SessionSetup::English::australian, done.completion());
        // No waiting here: without an account the system voice is asked inside speak() itself.
        QCOMPARE(system->spoken.size(), 1);
        QCOMPARE(system->spoken.first().text, kStrength);
        QCOMPARE(system->spoken.first().locale, QStringLiteral("en-AU"));
        QCOMPARE(system->spoken.first().rate, 0.95);
        QCOMPARE(speaker->state(), QuestionSpeaker::State::speakingWithSystemVoice);

        system->finish();
        settle();
        QCOMPARE(done(), 1);
        QCOMPARE(speechRequests(), 0);
        // Being signed out is a normal state, so the log line about the natural voice, which is
        // meant for failed requests, must not appear.
        QVERIFY(logs->matching(QStringLiteral("natural voice")).isEmpty());
    }

    // Qt Test calls the function ending in _data once to fill the table, then runs the test of the
    // same name once for each row.
    void failedRequestFallsBackOnceAndIsNotRepeated_data() {
        // Status 0 stands for a connection closed without any reply. The logged text is both the
        // error the service sends and the text expected in the log; for the dropped connection it
        // is empty, so only the fixed part of the line is checked.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logged");
        QTest::newRow("server error") << 500 << QStringLiteral("Speech is down");
        QTest::newRow("too many requests") << 429 << QStringLiteral("Speech is down");
        QTest::newRow("connection dropped") << 0 << QString();
    }
    void failedRequestFallsBackOnceAndIsNotRepeated() {
        QFETCH(int, status);
        QFETCH(QString, logged);
        if (status == 0)
            service().on("POST", "/api/speech", FakeReply::wire({}));
        else
            service().on("POST", "/api/speech",
                         FakeReply::json(status, QJsonObject{{QStringLiteral("error"), logged}}));

        Calls done;
        speaker->speak(kStrength, SessionSetup::English::british, done.completion());
        QTRY_COMPARE(system->spoken.size(), 1);
        QCOMPARE(system->spoken.first().voice->id, QStringLiteral("Daniel"));
        QVERIFY(player->played.isEmpty());
        QCOMPARE(logLinesContaining(QStringLiteral("[Kestrova] natural voice unavailable: ") + logged), 1);
        system->finish();
        settle();
        QCOMPARE(done(), 1);

        // Again: straight to the system voice, no request, no log line. (The network layer
        // itself may have sent a request again whose connection closed without a word.)
        const int requests = speechRequests();
        // The failure is remembered for this text, so the system voice is asked within the call,
        // as the compare without waiting shows.
        speaker->speak(kStrength, SessionSetup::English::british, {});
        QCOMPARE(system->spoken.size(), 2);
        settle();
        QCOMPARE(speechRequests(), requests);
        QCOMPARE(logLinesContaining(QStringLiteral("natural voice unavailable")), 1);
    }

    void requestThatNeverAnswersGivesUpAfter20Seconds() {
        service().on("POST", "/api/speech", FakeReply::never());
        speaker->speak(kStrength, SessionSetup::English::australian, {});
        QVERIFY(service().waitForRequest("POST", "/api/speech"));
        // Real time: the limit is the network request's own.
        QTest::qWait(15000);
        // Still silent after 15 seconds, then spoken within another 15. That places the fallback
        // on either side of the 20 second limit with room for a slow machine. Advancing the fake
        // clock could not shorten this test.
        QVERIFY(system->spoken.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(system->spoken.size(), 1, 15000);
        QCOMPARE(logLinesContaining(QStringLiteral("natural voice unavailable")), 1);
    }

    void replyThatIsNoAudioFallsBackWithoutLogLine_data() {
        // Both replies carry status 200 and an audio content type, so the request itself counts as
        // a success and only the player can find out that the bytes are unusable.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("text") << QByteArray("Sorry, no voice today.");
        QTest::newRow("empty") << QByteArray();
    }
    void replyThatIsNoAudioFallsBackWithoutLogLine() {
        QFETCH(QByteArray, body);
        service().on("POST", "/api/speech", FakeReply::raw(200, body, "audio/mpeg"));
        Calls done;
        speaker->speak(kStrength, SessionSetup::English::australian, done.completion());
        QTRY_COMPARE(system->spoken.size(), 1);
        // The body must have reached the player exactly once, even when empty, before the system
        // voice took over.
        QCOMPARE(player->played, QByteArrayList{body});
        QCOMPARE(system->spoken.first().text, kStrength);
        QVERIFY(logs->lines().isEmpty());
        system->finish();
        settle();
        QCOMPARE(done(), 1);
    }

    void bestSystemVoiceForTheExactLocale_data() {
        QTest::addColumn<QList<SpeechSynthesizer::Voice>>("installed");
        QTest::addColumn<QString>("languageVoice"); // the system's voice for "en-GB"; empty: none
        QTest::addColumn<QString>("chosen");        // empty: the default voice

        using V = QList<SpeechSynthesizer::Voice>;
        QTest::newRow("highest quality")
            << V{voice("Arthur", "en-GB", 0), voice("Serena", "en-GB", 2), voice("Oliver", "en-GB", 1)}
            << QString() << QStringLiteral("Serena");
        QTest::newRow("first among equals") << V{voice("Arthur", "en-GB", 1), voice("Oliver", "en-GB", 1)}
                                            << QString() << QStringLiteral("Arthur");
        // The three voices of quality 9 lose to Kate with 0, because the code must match in full,
        // including the hyphen and upper case. Quality only decides between exact matches.
        QTest::newRow("exact code only") << V{voice("Underscore", "en_GB", 9), voice("Bare", "en", 9),
                                              voice("Lower", "en-gb", 9), voice("Kate", "en-GB", 0)}
                                         << QString() << QStringLiteral("Kate");
        // Samantha's higher quality does not help, since another region's voice is no match. The
        // synthesizer is asked for its own choice for the language instead.
        QTest::newRow("none exact: the language's voice")
            << V{voice("Underscore", "en_GB", 9), voice("Samantha", "en-US", 3)} << QStringLiteral("Moira")
            << QStringLiteral("Moira");
        QTest::newRow("none at all: default voice")
            << V{voice("Samantha", "en-US", 3)} << QString() << QString();
    }
    void bestSystemVoiceForTheExactLocale() {
        QFETCH(QList<SpeechSynthesizer::Voice>, installed);
        QFETCH(QString, languageVoice);
        QFETCH(QString, chosen);
        system->installed = installed;
        if (!languageVoice.isEmpty())
            system->languageVoices.insert(QStringLiteral("en-GB"),
                                          voice(languageVoice, QStringLiteral("en-IE")));

        speaker->speakWithSystemVoice(kStrength, QStringLiteral("en-GB"));
        QCOMPARE(system->spoken.size(), 1);
        const FakeSpeechSynthesizer::Utterance said = system->spoken.first();
        QCOMPARE(said.locale, QStringLiteral("en-GB"));
        QCOMPARE(said.rate, 0.95);
        // An utterance without a voice means the default voice; it is turned into an empty string
        // to match the table.
        QCOMPARE(said.voice ? said.voice->id : QString(), chosen);
    }

    void speechLocaleOfTheLanguage_data() {
        QTest::addColumn<SessionSetup::English>("language");
        QTest::addColumn<QString>("locale");
        QTest::newRow("australian") << SessionSetup::English::australian << QStringLiteral("en-AU");
        QTest::newRow("american") << SessionSetup::English::american << QStringLiteral("en-US");
        QTest::newRow("swiss german") << SessionSetup::English::germanSwiss << QStringLiteral("de-CH");
    }
    void speechLocaleOfTheLanguage() {
        QFETCH(SessionSetup::English, language);
        QFETCH(QString, locale);
        Account::shared().signOut();
        speaker->speak(kStrength, language, {});
        QCOMPARE(system->spoken.size(), 1);
        // Only Australian English has an installed voice among these rows. The other two show that
        // the locale is passed on even where no voice matches it.
        QCOMPARE(system->spoken.first().locale, locale);
    }

    void onlyTheLatestSystemVoiceRequestCompletes() {
        Account::shared().signOut();
        Calls a;
        Calls b;
        speaker->speak(kStrength, SessionSetup::English::australian, a.completion());
        speaker->speak(kConflict, SessionSetup::English::australian, b.completion());
        // The first utterance had already begun, so it counts as spoken and has to be silenced
        // before the second starts. The finish() below therefore belongs to the second.
        QCOMPARE(system->stops, 1);
        QCOMPARE(system->spoken.size(), 2);
        system->finish();
        settle();
        QCOMPARE(a(), 0);
        QCOMPARE(b(), 1);
    }

    // ---- a sound that fails or never ends still ends the question ----

    void soundThatFailsOrHangsStillEnds_data() {
        QTest::addColumn<bool>("signedIn"); // clip, else system voice
        QTest::addColumn<QString>("how");   // "fail", "hang"
        QTest::addColumn<qint64>("clipMs"); // the clip's length as the player reports it
        QTest::addColumn<double>("notYet"); // seconds after which it has not ended yet
        QTest::addColumn<double>("ended");  // seconds after which it has ended
        QTest::addColumn<QString>("logged");

        // Equal times mean the sound ends by its failure and not by a time limit, so the test
        // skips its waiting branch.
        QTest::newRow("clip breaks off") << true << "fail" << qint64(300) << 0.0 << 0.0
                                         << "the service's clip broke off: The sound device went away.";
        QTest::newRow("clip never ends")
            << true << "hang" << qint64(300) << 29.9 << 30.0 << "the service's clip had not ended after 30 s";
        // A length of -1 is one the player could not tell; the limit is then the same 30 seconds a
        // short clip gets.
        QTest::newRow("clip of unknown length never ends")
            << true << "hang" << qint64(-1) << 29.9 << 30.0 << "the service's clip had not ended after 30 s";
        // With the ordinary 30 seconds a 40 second clip would be cut off. It gets 45, which is 5
        // seconds beyond its own length, so it must still count as playing at 44.9.
        QTest::newRow("long clip gets its length") << true << "hang" << qint64(40000) << 44.9 << 45.0
                                                   << "the service's clip had not ended after 45 s";
        QTest::newRow("system voice errors") << false << "fail" << qint64(0) << 0.0 << 0.0
                                             << "the system voice broke off: speech-dispatcher went away";
        QTest::newRow("system voice never ends")
            << false << "hang" << qint64(0) << 29.9 << 30.0 << "the system voice had not ended after 30 s";
    }
    void soundThatFailsOrHangsStillEnds() {
        QFETCH(bool, signedIn);
        QFETCH(QString, how);
        QFETCH(qint64, clipMs);
        QFETCH(double, notYet);
        QFETCH(double, ended);
        QFETCH(QString, logged);
        if (!signedIn)
            Account::shared().signOut();
        // Set before speak(), because the player reports the length when the clip starts and the
        // time limit depends on it.
        player->durationMs = clipMs;

        Calls done;
        speaker->speak(kStrength, SessionSetup::English::australian, done.completion());
        if (signedIn)
            QTRY_VERIFY(player->isPlaying());
        settle(); // the player reports that the clip started
        if (how == QLatin1String("fail")) {
            if (signedIn)
                player->breakOff();
            else
                system->fail();
        }
        clock->advanceSeconds(notYet);
        settle();
        // For the hanging rows the clock stops just short of the limit, for instance at 29.9
        // seconds, and then moves the last 0.1. The first stop catches a limit that is too short,
        // the second one that is too long.
        if (ended > notYet) {
            QCOMPARE(done(), 0);
            clock->advanceSeconds(ended - notYet);
            settle();
            // The engine that hangs is silenced.
            QCOMPARE(signedIn ? player->stops : system->stops, 1);
        }
        QCOMPARE(done(), 1);
        QCOMPARE(logLinesContaining(QStringLiteral("[Kestrova] question voice: ") + logged), 1);
        QCOMPARE(speaker->state(), QuestionSpeaker::State::idle);

        // Longer than any limit in the table, so a timer that survived the end would call the
        // completion a second time.
        clock->advanceSeconds(120);
        settle();
        QCOMPARE(done(), 1);
    }

    void systemVoiceThatCannotStartStillEnds() {
        Account::shared().signOut();
        system->failOnSpeak = true;
        Calls done;
        speaker->speak(kStrength, SessionSetup::English::australian, done.completion());
        // The engine fails while speak() is still running, yet the completion has to wait for a
        // later turn of the event loop, as with every other ending.
        QCOMPARE(done(), 0);
        QTRY_COMPARE(done(), 1);
    }
};

KESTROVA_TEST_MAIN(TestQuestionSpeaker)
#include "tst_questionspeaker.moc"
