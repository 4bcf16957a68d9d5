// The live panel while a session runs: listening with nothing said yet, the transcript of both
// speakers with the interviewer still speaking, and a mock interview on a follow-up question.
#include "FakeCapture.h"
#include "FakeTranscriber.h"
#include "RunTask.h"
#include "Screenshots.h"
#include "ScriptedAnswers.h"

#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "panel/LivePanelView.h"
#include "panel/PanelWindow.h"
#include "service/Account.h"
#include "ui/Windows.h"

#include <QTest>

namespace {

// The panel window over the fixture's engine, with a window service of its own that goes
// with it.
std::unique_ptr<PanelWindow> makePanel(ViewFixture& fx) {
    // The panel takes the window service by reference in its constructor, so the service has to
    // exist first and cannot be born as the panel's child.
    auto* windows = new Windows;
    auto panel = std::make_unique<PanelWindow>(fx.session(), *windows, fx.library(), Account::shared());
    // Ownership passes to the panel here. Qt deletes children from the base class destructor,
    // after PanelWindow's own has run, so the reference the panel was given outlasts its teardown.
    windows->setParent(panel.get());
    return panel;
}

// The coach gets the setup before the session starts. A session that is not running afterwards
// throws, so no picture of an idle panel is returned under a live name.
void startSession(ViewFixture& fx, const SessionSetup& setup) {
    fx.coach().setSetup(setup);
    runTask(fx.session().start());
    if (!fx.session().isRunning())
        throw std::runtime_error("the session did not start");
}

// Levels of both sides, as the captures measure them, reach the meters.
void hearLevels(ViewFixture& fx, float call, float mic) {
    fx.platform().call.deliver(FakeCapture::bufferAtLevel(call));
    fx.platform().mic.deliver(FakeCapture::bufferAtLevel(mic, 2048));
    // qWait keeps the event loop turning, unlike a sleep, so queued deliveries and repaints are
    // handled before the caller goes on.
    QTest::qWait(150);
}

SessionSetup liveSetup() {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::live;
    setup.roleTitle = QStringLiteral("Staff Engineer at Northwind");
    return setup;
}

} // namespace

KESTROVA_SCREENSHOT(panelListening, "panel-listening") {
    auto panel = makePanel(fx);
    startSession(fx, liveSetup());
    // The clock counts in milliseconds and is moved only after the start, so the whole step counts
    // as elapsed time: 42 * 1000 is 42 seconds, with no real waiting.
    fx.clock().advance(42 * 1000);
    panel->view().setMode(LivePanelView::Mode::transcript);
    hearLevels(fx, 0.15f, 0.05f);
    return panel;
}

KESTROVA_SCREENSHOT(panelTranscript, "panel-transcript") {
    auto panel = makePanel(fx);
    startSession(fx, liveSetup());
    // 433000 ms, so the session is 7 minutes 13 seconds old.
    fx.clock().advance(7 * 60 * 1000 + 13 * 1000);
    auto them = fx.platform().transcriber(Speaker::them);
    auto me = fx.platform().transcriber(Speaker::me);
    them->final(
        QStringLiteral("thanks for joining us today we have read your resume and we would like to start "
                       "with your recent work"));
    // Each line gets a turn of the event loop before the other speaker's next one, which keeps
    // lines from two separate transcribers in the order of the conversation.
    QTest::qWait(20);
    me->final(QStringLiteral("thank you happy to be here"));
    QTest::qWait(20);
    them->final(QStringLiteral("what was the hardest migration you led"));
    QTest::qWait(20);
    me->final(QStringLiteral("the billing system move to events last year"));
    QTest::qWait(20);
    // Still speaking: the last segment grows.
    them->partial(QStringLiteral("and how did you decide what to move first and who"));
    QTest::qWait(20);
    panel->view().setMode(LivePanelView::Mode::transcript);
    // The call is much louder than the microphone, in keeping with the interviewer's unfinished
    // sentence.
    hearLevels(fx, 0.7f, 0.1f);
    return panel;
}

namespace {

// A mock interview on the follow-up of its third question, in a panel of that width.
std::unique_ptr<PanelWindow> mockOnFollowUp(ViewFixture& fx, int width) {
    auto panel = makePanel(fx);
    // Only the width differs between the three mock pictures. It is set before the session starts,
    // so the content is laid out at that width from the beginning.
    panel->resize(width, PanelWindow::defaultSize.height());
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    setup.roleTitle = QStringLiteral("Product Designer");
    setup.questionsText = QStringLiteral("Tell me about yourself.\n"
                                         "Why do you want this role?\n"
                                         "Describe a design you are proud of.\n"
                                         "How do you handle feedback?\n"
                                         "Tell me about a conflict in a team.\n"
                                         "How do you measure success?\n"
                                         "What would you change in our product?\n"
                                         "Do you have questions for us?");
    // The step count of the loop below rests on this: with follow-ups on, each question takes two
    // steps. Five steps go from question 1 to its follow-up, to question 2, to its follow-up, to
    // question 3, and to its follow-up.
    setup.followUps = true;
    setup.readQuestionsAloud = false;
    startSession(fx, setup);
    auto me = fx.platform().transcriber(Speaker::me);
    const QString answer =
        QStringLiteral("I redesigned the checkout of a small shop and we measured every step with "
                       "real customers before we changed anything at all");
    // Questions 1 and 2 with their follow-ups, then question 3 and its follow-up.
    for (int step = 0; step < 5; ++step) {
        // Counted before the answer is delivered, so the wait ends on this answer and not on a
        // segment from an earlier step.
        const qsizetype heard = fx.session().segments().size();
        me->final(answer);
        if (!QTest::qWaitFor([&] { return fx.session().segments().size() > heard; }))
            throw std::runtime_error("the answer was not heard");
        // The position is the index and the follow-up flag together, read before moving on. A
        // follow-up may keep the index of its question, so comparing the index alone could miss
        // the step. The wait also holds while a follow-up is being prepared, and a timeout throws
        // instead of picturing the wrong question.
        const int index = fx.session().questionIndex();
        const bool followUp = fx.session().isFollowUp();
        fx.session().nextQuestion();
        if (!QTest::qWaitFor([&] {
                return !fx.session().isPreparingFollowUp() &&
                       (fx.session().questionIndex() != index || fx.session().isFollowUp() != followUp);
            }))
            throw std::runtime_error("the mock interview did not move on");
    }
    fx.clock().advance(11 * 60 * 1000 + 4 * 1000);
    // The call side is silent here; only the candidate's microphone moves.
    hearLevels(fx, 0.0f, 0.35f);
    return panel;
}

} // namespace

KESTROVA_SCREENSHOT(panelMockFollowUp, "panel-mock-follow-up") {
    return mockOnFollowUp(fx, PanelWindow::defaultSize.width());
}

KESTROVA_SCREENSHOT(panelMockFollowUpWide, "panel-mock-follow-up-wide") {
    // A fixed width, while the two sibling pictures follow PanelWindow's constants and change with
    // them.
    return mockOnFollowUp(fx, 460);
}

KESTROVA_SCREENSHOT(panelMockFollowUpNarrow, "panel-mock-follow-up-narrow") {
    return mockOnFollowUp(fx, PanelWindow::minimumWidth);
}

// The narrowest panel in a live session: both meters and both tabs whole.
KESTROVA_SCREENSHOT(panelLiveNarrow, "panel-live-narrow") {
    auto panel = makePanel(fx);
    panel->resize(PanelWindow::minimumWidth, PanelWindow::defaultSize.height());
    startSession(fx, liveSetup());
    fx.clock().advance(5 * 60 * 1000 + 9 * 1000);
    // No mode is set in this picture, so the panel stays on the tab it opens with.
    hearLevels(fx, 0.4f, 0.1f);
    return panel;
}

// An interview past its first hour: the elapsed time with its hours, whole.
KESTROVA_SCREENSHOT(panelLivePastAnHour, "panel-live-past-an-hour") {
    auto panel = makePanel(fx);
    startSession(fx, liveSetup());
    // 3600 + 120 + 3 is 3723 seconds, or 1 hour 2 minutes 3 seconds. Single-digit minutes and
    // seconds also show how they are padded next to the hours.
    fx.clock().advance((3600 + 2 * 60 + 3) * 1000);
    hearLevels(fx, 0.3f, 0.1f);
    return panel;
}

// The settings over the running panel: as wide as the panel, and saying why Sign out waits.
KESTROVA_SCREENSHOT(panelSettingsDuringSession, "panel-settings-during-session") {
    auto panel = makePanel(fx);
    startSession(fx, liveSetup());
    // The panel is put on screen before the settings open, so they have an exposed window to open
    // over and take their width from.
    panel->show();
    if (!QTest::qWaitForWindowExposed(panel.get()))
        throw std::runtime_error("the panel was never exposed");
    panel->view().openSettings();
    return panel;
}

KESTROVA_SCREENSHOT(panelLiveAnswer, "panel-live-answer-streaming") {
    auto panel = makePanel(fx);
    startSession(fx, liveSetup());
    fx.clock().advance(3 * 60 * 1000 + 27 * 1000);
    fx.platform()
        .transcriber(Speaker::them)
        ->final(QStringLiteral("tell me about a decision you had to change"));
    QTest::qWait(20);
    ScriptedAnswers answers(fx);
    // The same question the interviewer has just said, now put to the answer side, so transcript
    // and answer agree.
    answers.ask(QStringLiteral("Tell me about a decision you had to change."));
    // The text stops in the middle of its second numbered point and nothing here ends the answer,
    // so the picture catches it still streaming.
    answers.words(QStringLiteral("We had agreed to ship the billing rewrite in one release.\n"
                                 "Two weeks before the date, load tests showed the invoice job doubling "
                                 "our database time.\n"
                                 "1. I brought the numbers to the team and proposed two launches.\n"
                                 "2. We shipped the read path first"));
    hearLevels(fx, 0.45f, 0.2f);
    return panel;
}

KESTROVA_SCREENSHOT(panelLiveOptions, "panel-live-options") {
    auto panel = makePanel(fx);
    startSession(fx, liveSetup());
    panel->show();
    if (!QTest::qWaitForWindowExposed(panel.get()))
        throw std::runtime_error("the panel was never exposed");
    // This is a toggle, so it is called exactly once: a second call would undo the first.
    panel->view().toggleOptions();
    return panel;
}
