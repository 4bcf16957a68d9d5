// The home window's saved sessions: the list with both kinds of session, each kind's review,
// the debrief in every state, and the empty list.
#include "FakeService.h"
#include "ReviewSamples.h"
#include "Screenshots.h"

#include "app/DebriefView.h"
#include "app/QuestionCard.h"
#include "app/SessionReview.h"
#include "app/SessionsPane.h"
#include "store/SessionStore.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

using namespace ReviewSamples;

namespace {

std::unique_ptr<SessionsPane> paneWith(const QList<SavedSession>& sessions, const QUuid& selected) {
    auto pane = std::make_unique<SessionsPane>(storeWith(sessions));
    pane->resize(1000, 720);
    pane->select(selected);
    // The review's session is read from its file on a worker thread, and a long review is
    // made a part at a time once it shows.
    if (!selected.isNull()) {
        pane->show();
        Screenshots::waitUntil([&pane] { return pane->review() && pane->review()->isComplete(); });
    }
    return pane;
}

QList<SavedSession> someOfEach() {
    SavedSession untitled = mock(5, -30);
    untitled.setup->roleTitle.clear();
    return {live(1, 2), withFeedback(mock(2, 1)), live(3, -20), withFeedback(live(4, -26)), untitled};
}

// The first question's suggested answer opened, the review scrolled down to it.
void openFirstAnswer(SessionsPane& pane) {
    pane.show();
    QuestionCard* card = pane.review()->debrief()->cards().first();
    card->setShowSuggested(true);
    // Part of it selected, as a user copying it would.
    if (auto* answer = card->findChild<QLabel*>(QStringLiteral("suggestedAnswer")))
        answer->setSelection(0, 40);
    QTest::qWait(20);
    pane.review()->ensureWidgetVisible(card, 0, 0);
}

} // namespace

KESTROVA_SCREENSHOT(sessionsLiveReview, "sessions-list-live-review") {
    return paneWith(someOfEach(), live(1).id);
}

KESTROVA_SCREENSHOT(sessionsMockReview, "sessions-mock-review-finished") {
    auto pane = paneWith(someOfEach(), mock(2).id);
    return pane;
}

KESTROVA_SCREENSHOT(sessionsLiveDebrief, "sessions-live-debrief-finished") {
    auto pane = paneWith(someOfEach(), live(4).id);
    openFirstAnswer(*pane);
    return pane;
}

KESTROVA_SCREENSHOT(sessionsDebriefAnalysing, "sessions-debrief-analysing") {
    const SavedSession session = mock(2, 1);
    auto pane = paneWith({live(1, 2), session}, session.id);
    fx.service().on("POST", "/api/feedback", FakeReply::never());
    SessionStore::shared().analyse(session);
    return pane;
}

KESTROVA_SCREENSHOT(sessionsDebriefFailed, "sessions-debrief-failed") {
    const SavedSession session = mock(2, 1);
    auto pane = paneWith({live(1, 2), session}, session.id);
    fx.service().on(
        "POST", "/api/feedback",
        FakeReply::json(502, QJsonObject{{QStringLiteral("error"), QStringLiteral("Bad gateway")}}));
    SessionStore::shared().analyse(session);
    const auto failed = [&session] { return SessionStore::shared().feedbackErrors().contains(session.id); };
    if (!QTest::qWaitFor(failed, 5000))
        return nullptr;
    return pane;
}

KESTROVA_SCREENSHOT(sessionsEmpty, "sessions-empty") {
    return paneWith({}, QUuid());
}

// A long interview (40 turns, 20 suggested answers and their debrief), at the end of its
// debrief and the start of its transcript.
KESTROVA_SCREENSHOT(sessionsLongInterview, "sessions-long-interview") {
    const SavedSession session = withFeedback(interview(6, 3, 40, 20));
    auto pane = paneWith({session, live(1, 2), mock(2, 1)}, session.id);
    pane->show();
    QTest::qWait(20);
    const QWidget* heading = pane->review()->debrief()->cards().last();
    pane->review()->verticalScrollBar()->setValue(heading->mapTo(pane->review()->widget(), QPoint()).y());
    return pane;
}

KESTROVA_SCREENSHOT(sessionsLiveTranscript, "sessions-live-review-transcript") {
    auto pane = paneWith(someOfEach(), live(1).id);
    pane->show();
    QTest::qWait(20);
    QScrollBar* scroll = pane->review()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    return pane;
}
