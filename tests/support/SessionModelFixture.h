#pragma once

#include "CoachTestSeam.h"
#include "FakeClipPlayer.h"
#include "FakeClock.h"
#include "FakeSessionPlatform.h"
#include "FakeSpeechSynthesizer.h"
#include "LogRecorder.h"
#include "ServiceFixture.h"
#include "SessionModelTestSeam.h"

#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "model/SavedSession.h"
#include "model/SessionSetup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// The session engine on fakes, for the tests of the engine and of the parts it is made of:
// fake captures and transcribers the test plays, the fake service (signed in), a fake clock
// for every wait, a fake question voice, and the log. A test class derives from it and calls
// setUp() in init() and tearDown() in cleanup().
class SessionModelFixture {
protected:
    static inline const QString kEmail = QStringLiteral("ada@example.com");
    static inline const QString kQuestion = QStringLiteral("Tell me about a time you led a team?");
    static inline const QString kAnswer = QStringLiteral("I led the billing migration last year.\n"
                                                         "We moved every invoice to events.\n"
                                                         "Invoice errors fell by forty percent.");

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<SessionModel> model;
    FakeSessionPlatform* platform = nullptr;
    FakeClipPlayer* player = nullptr;
    FakeSpeechSynthesizer* voice = nullptr;
    std::unique_ptr<LogRecorder> logs;

    void setUp();
    void tearDown();

    FakeService& service() { return fx->service(); }
    int logCount(const QString& start) const { return int(logs->startingWith(start).size()); }
    Coach& coach() { return model->coach(); }
    SessionModelTestSeam seam() { return SessionModelTestSeam(*model); }
    CoachTestSeam coachSeam() { return CoachTestSeam(model->coach()); }
    std::shared_ptr<FakeTranscriber> them() { return platform->transcriber(Speaker::them); }
    std::shared_ptr<FakeTranscriber> me() { return platform->transcriber(Speaker::me); }

    void makeModel();
    // Starts a session from the setup; the start's requests are answered by the fake.
    void startWith(const SessionSetup& setup);
    // Stops the running session and lets its wait pass.
    void stopAndSave();
    // Files in the sessions folder.
    static QStringList sessionFiles();
    // The one saved session; an empty one when there is not exactly one.
    static SavedSession savedSession();
    // Answers every "api/answer" at once with the text.
    void answerWith(const QString& text);
    // The question voice plays its clip to the end.
    void finishVoice();
    // The running answer has finished (within 5 s).
    bool answerSettled();

    // Runs what the captures and transcribers posted to the main thread.
    static void pump();
    // "Speaker:text", with "…" after an open segment's text.
    static QStringList segmentTexts(const QList<Segment>& segments);
    // n numbered words: word0 word1 …
    static QString words(int n, const QString& word = QStringLiteral("word"));
    static SessionSetup liveSetup();
    static SessionSetup mockSetup(int questions, bool followUps, bool readAloud = true);
};
