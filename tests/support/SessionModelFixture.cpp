/*
 * Builds the session engine on fakes before a test and takes it apart afterwards. setUp() works in
 * order: clean settings and data folder, log, clock, signed-in service, default answer, and the
 * model last. makeModel() gives the fake platform and the voice outputs away and keeps raw
 * pointers to them, through which the test plays its part. Those pointers own nothing, so they
 * must not be used once tearDown() has destroyed the model. The other helpers drive that model and
 * wait for its asynchronous work.
 */
#include "SessionModelFixture.h"

#include "RunTask.h"
#include "TestEnv.h"

#include "engine/QuestionSpeaker.h"
#include "model/ValueText.h"
#include "store/SessionStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

void SessionModelFixture::setUp() {
    TestEnv::reset();
    logs = std::make_unique<LogRecorder>();
    clock = std::make_unique<FakeClock>();
    fx = std::make_unique<ServiceFixture>();
    fx->signIn(kEmail);
    SessionStore::shared().setFolder(SessionStore::shared().folder());
    answerWith(kAnswer);
    makeModel();
}

void SessionModelFixture::tearDown() {
    // The model goes first, while the service, clock and log that its work may still use exist.
    model.reset();
    // Background requests of the test (debriefs, uploads) end before the next one.
    QTest::qWait(50);
    fx.reset();
    clock.reset();
    logs.reset();
}

void SessionModelFixture::makeModel() {
    auto fake = std::make_unique<FakeSessionPlatform>();
    // The pointer has to be taken before the move, which leaves the unique_ptr null.
    platform = fake.get();
    model = std::make_unique<SessionModel>(std::move(fake));
    auto clipPlayer = std::make_unique<FakeClipPlayer>();
    auto synthesizer = std::make_unique<FakeSpeechSynthesizer>();
    player = clipPlayer.get();
    voice = synthesizer.get();
    seam().questionSpeaker().setOutputs(std::move(clipPlayer), std::move(synthesizer));
}

void SessionModelFixture::startWith(const SessionSetup& setup) {
    coach().setSetup(setup);
    model->clear();
    runTask(model->start());
}

// A failed check in here returns from this helper only; the calling test function runs on.
void SessionModelFixture::stopAndSave() {
    model->stop();
    QVERIFY(model->isStopping());
    // The stop waits on the fake clock, so the test moves it by the whole stopWaitMs instead of
    // spending real time.
    clock->advance(SessionModel::stopWaitMs);
    // The stop ends once the session's file is written, on the store's own thread.
    QTRY_VERIFY(!model->isStopping());
}

QStringList SessionModelFixture::sessionFiles() {
    return QDir(SessionStore::shared().folder()).entryList({QStringLiteral("*.json")}, QDir::Files);
}

SavedSession SessionModelFixture::savedSession() {
    const QStringList files = sessionFiles();
    if (files.size() != 1)
        return SavedSession();
    QFile file(QDir(SessionStore::shared().folder()).filePath(files.first()));
    if (!file.open(QIODevice::ReadOnly))
        return SavedSession();
    return SavedSession::decode(file.readAll());
}

void SessionModelFixture::answerWith(const QString& text) {
    service().on("POST", "/api/answer", FakeReply::raw(200, text.toUtf8()));
}

void SessionModelFixture::finishVoice() {
    // The clip may not have reached the player yet when the test calls this, so playback must
    // begin before it can be finished.
    QTRY_VERIFY(player->isPlaying());
    player->finish();
    QTRY_VERIFY(!model->isSpeakingQuestion());
}

bool SessionModelFixture::answerSettled() {
    // A timeout gives false and fails nothing by itself, so the caller has to check the result.
    return QTest::qWaitFor([this] { return !coachSeam().isGenerating(); }, 5000);
}

void SessionModelFixture::pump() {
    // Repeated passes give work that handlers post in turn a chance to run. Nothing here waits for
    // events another thread has yet to post.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QStringList SessionModelFixture::segmentTexts(const QList<Segment>& segments) {
    QStringList texts;
    for (const Segment& segment : segments)
        texts << rawValue(segment.speaker) + QLatin1Char(':') + segment.text + (segment.isFinal ? "" : "…");
    return texts;
}

QString SessionModelFixture::words(int n, const QString& word) {
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << word + QString::number(i);
    return list.join(QLatin1Char(' '));
}

SessionSetup SessionModelFixture::liveSetup() {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::live;
    setup.roleId = QUuid::fromString(QStringLiteral("6f1c2b1e-0a4d-4c8e-9b1a-2d3e4f5a6b7c"));
    setup.roleTitle = QStringLiteral("Staff Engineer");
    return setup;
}

SessionSetup SessionModelFixture::mockSetup(int questions, bool followUps, bool readAloud) {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    QStringList list;
    // Numbering starts at 1 and each question takes one line: 2 gives "Mock question number 1 …"
    // and "Mock question number 2 …", and 0 gives an empty text.
    for (int i = 1; i <= questions; ++i)
        list << QStringLiteral("Mock question number %1 about your work?").arg(i);
    setup.questionsText = list.join(QLatin1Char('\n'));
    setup.followUps = followUps;
    setup.readQuestionsAloud = readAloud;
    return setup;
}
