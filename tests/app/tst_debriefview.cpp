/*
 * Tests the debrief panel on two levels: the rules in DebriefPlan as plain values, and DebriefView
 * by the texts, chips and buttons it shows. In the panel test a click goes through the shared
 * SessionStore to the fixture's fake service, and the saved session is read back and handed to the
 * view. The store outlives each test, so init gives it its folder again and cleanup waits for
 * running debriefs before the fixture goes.
 */
#include "FakeService.h"
#include "ReviewSamples.h"
#include "RunTask.h"
#include "SessionSamples.h"
#include "ViewFixture.h"
#include "ViewTest.h"

#include "app/DebriefPlan.h"
#include "app/DebriefView.h"
#include "app/QuestionCard.h"
#include "store/SessionFiles.h"
#include "store/SessionStore.h"
#include "ui/BusySpinner.h"
#include "ui/Chip.h"
#include "ui/PlainButton.h"
#include <QLabel>

#include <QToolButton>

using namespace ReviewSamples;
using Section = DebriefPlan::Section;

namespace {

const QString kInvite =
    QStringLiteral("Get feedback on how you answered each question, and what to work on next time.");
const QString kAnalysing = QStringLiteral("Analysing your answers… This takes about 10 seconds.");

// The chips shown (ratings, "Not scored"), which are drawn, not labels.
QStringList chips(QWidget* root) {
    // isVisible() is false for children of a window that has not been shown, so callers must show
    // the view first.
    QStringList texts;
    for (Chip* chip : root->findChildren<Chip*>())
        if (chip->isVisible())
            texts << chip->text();
    return texts;
}

} // namespace

class TestDebriefView : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    SessionStore& store() { return SessionStore::shared(); }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ViewFixture>();
        store().setFolder(SessionFiles::folder());
    }
    void cleanup() {
        // Lets a debrief still running end before the next test.
        QTRY_VERIFY(store().analysing().isEmpty());
        // Released only after the wait, because a debrief still running may need the fixture's
        // fake service.
        fx.reset();
    }

    // The rows fix an order of precedence: existing feedback wins over everything else, then a
    // running analysis, then an error, and the invitation is left when all three are absent. So a
    // retry after a failure shows progress instead of the old error, and a failed repeat does not
    // hide an earlier result.
    void sectionRule_data() {
        QTest::addColumn<bool>("feedback");
        QTest::addColumn<bool>("analysing");
        QTest::addColumn<bool>("error");
        QTest::addColumn<Section>("section");
        QTest::newRow("nothing yet") << false << false << false << Section::invite;
        QTest::newRow("being prepared") << false << true << false << Section::analysing;
        QTest::newRow("prepared again after a failure") << false << true << true << Section::analysing;
        QTest::newRow("failed") << false << false << true << Section::failed;
        QTest::newRow("done") << true << false << false << Section::result;
        QTest::newRow("done, analysing again") << true << true << false << Section::result;
        QTest::newRow("done, a later one failed") << true << false << true << Section::result;
    }
    void sectionRule() {
        QFETCH(bool, feedback);
        QFETCH(bool, analysing);
        QFETCH(bool, error);
        QFETCH(Section, section);
        const SavedSession s = feedback ? withFeedback(mock(1)) : mock(1);
        QCOMPARE(DebriefPlan::section(s, analysing, error ? std::optional<QString>("No") : std::nullopt),
                 section);
    }

    // Every state of the panel as the store drives it: invitation, progress, failure, verdict.
    void thePanelFollowsTheStore() {
        const SavedSession s = mock(1);
        storeWith({s});
        DebriefView view(store(), s);
        view.resize(640, 900);
        view.show();
        QStringList texts = ViewTest::visibleTexts(&view);
        QVERIFY(texts.contains(kInvite));

        // Registered before the click, since the click is what sends the request.
        fx->service().on("POST", "/api/feedback",
                         FakeReply::json(500, QJsonObject{{"error", "Model overloaded"}}));
        ViewTest::click(ViewTest::find<QAbstractButton>(&view, "Get feedback"));
        // Read straight after the click, with no wait in between: progress has to show at once,
        // not when the reply comes.
        texts = ViewTest::visibleTexts(&view);
        QVERIFY(texts.contains(kAnalysing));
        // The kit's spinner, not a bar that reads as a divider in a still picture.
        auto* spinner = view.findChild<BusySpinner*>();
        QVERIFY(spinner && spinner->isVisible());
        QVERIFY(!texts.contains("Get feedback"));
        // Runs the event loop until the 500 reply has been recorded as this session's error.
        QTRY_VERIFY(store().feedbackErrors().contains(s.id));
        texts = ViewTest::visibleTexts(&view);
        QVERIFY(texts.contains("Couldn't get feedback: " + store().feedbackErrors().value(s.id)));
        QVERIFY(texts.contains("Try again"));

        // Drops the 500 so that the retry can succeed.
        fx->service().clearReplies();
        ViewTest::click(ViewTest::find<QAbstractButton>(&view, "Try again"));
        QTRY_VERIFY(store().analysing().isEmpty());
        // Reads the session back from the store, which proves that the feedback was saved and not
        // merely displayed. The view then gets that copy through setSession.
        const std::optional<SavedSession> saved = runTask(store().read(s.id));
        QVERIFY(saved && saved->feedback);
        view.setSession(*saved);
        texts = ViewTest::visibleTexts(&view);
        QVERIFY(texts.contains("Practice report"));
        QVERIFY(!texts.contains("Try again"));
        auto* again = ViewTest::find<PlainButton>(&view, "Analyse again");
        QVERIFY(again->isEnabled());

        // Analysing again keeps the verdict and only disables its button.
        fx->service().on("POST", "/api/feedback", FakeReply::never());
        // A reply that never comes holds the analysis in its running state, so the checks below
        // cannot race with its end.
        ViewTest::click(again);
        QVERIFY(!again->isEnabled());
        QVERIFY(ViewTest::visibleTexts(&view).contains("Practice report"));
        QVERIFY(!ViewTest::visibleTexts(&view).contains(kAnalysing));
        // Three requests in all: the one that failed, the retry and this repeat.
        QVERIFY(fx->service().waitForCount("POST", "/api/feedback", 3));
        // Cut short for the next test.
        store().setFolder(SessionFiles::folder());
    }

    void verdict() {
        SavedSession s = withFeedback(live(1));
        // With summary and focus empty, the panel should leave out the focus heading as well, not
        // show it above nothing.
        s.feedback->overall.summary.clear();
        s.feedback->overall.focus.clear();
        DebriefView bare(store(), s);
        bare.show();
        QStringList texts = ViewTest::visibleTexts(&bare);
        // A live session is titled "Interview debrief", where the mock session above got "Practice
        // report".
        QCOMPARE(texts.mid(0, 2), (QStringList{"Interview debrief", "Analyse again"}));
        QCOMPARE(chips(&bare).first(), "Good");
        QVERIFY(!texts.contains("FOCUS NEXT TIME"));

        DebriefView full(store(), withFeedback(live(1)));
        full.show();
        texts = ViewTest::visibleTexts(&full);
        // Skips the title and the button, texts 0 and 1, and takes the next four: the summary, the
        // focus heading and its two points.
        QCOMPARE(
            texts.mid(2, 4),
            (QStringList{"Clear, concrete examples. Close each answer with its outcome, ideally in numbers.",
                         "FOCUS NEXT TIME", "End every story with its result",
                         "Keep openings under two sentences"}));
    }

    void cardsMatchItemsByPosition() {
        SavedSession s = withFeedback(mock(1));
        // Leaves items for the first two questions only, so the third card has to come out without
        // feedback instead of borrowing another's.
        s.feedback->items.removeLast();
        s.answers = {answer(s, "Walk me through a recent project.", 4, "An older answer"),
                     answer(s, "Walk me through a recent project.", 5, "Line A\n\nLine B\n"),
                     answer(s, "How do you handle critique?", 121, "")};
        const QList<DebriefPlan::Card> cards = DebriefPlan::cards(s);
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards.at(0).feedback->rating, SessionFeedback::Rating::strong);
        QCOMPARE(cards.at(1).feedback->rating, SessionFeedback::Rating::needsWork);
        QVERIFY(!cards.at(2).feedback);
        // The later of two answers to the same question.
        QCOMPARE(cards.at(0).suggested, "Line A\n\nLine B\n");
        // Blank lines are dropped: "Line A\n\nLine B\n" gives two lines, not four.
        QCOMPARE(DebriefPlan::suggestedLines(*cards.at(0).suggested), (QStringList{"Line A", "Line B"}));
        // An empty suggestion and a missing one differ in the plan: the second question has an
        // answer without text, the third has no answer at all. Both hide the disclosure button, as
        // checked below.
        QCOMPARE(cards.at(1).suggested, "");
        QVERIFY(!cards.at(2).suggested);

        DebriefView view(store(), s);
        view.resize(640, 1400);
        view.show();
        const QList<QuestionCard*> shown = view.cards();
        QCOMPARE(shown.size(), 3);
        const auto disclosure = [](QuestionCard* card) {
            return card->findChild<QToolButton*>("suggestedDisclosure")->isVisible();
        };
        QVERIFY(disclosure(shown.at(0)));
        QVERIFY(!disclosure(shown.at(1)));
        QVERIFY(!disclosure(shown.at(2)));
        // Ends at the "Suggested answer" button: the suggestion's own lines are not among the
        // visible texts until it is opened.
        QCOMPARE(
            ViewTest::visibleTexts(shown.at(0)),
            (QStringList{"1", "Walk me through a recent project.", "YOU SAID", shown.at(0)->card().answer,
                         "WHAT WORKED", "A concrete example", "The result in numbers", "Suggested answer"}));
        QCOMPARE(chips(shown.at(0)), QStringList{"Strong"});
        // Without an item there is no chip at all, not even "Not scored", which needs an item.
        QVERIFY(chips(shown.at(2)).isEmpty());
        shown.at(0)->findChild<QToolButton*>("suggestedDisclosure")->click();
        // The suggested answer is one selectable text of its lines.
        auto* suggested = shown.at(0)->findChild<QLabel*>("suggestedAnswer");
        QVERIFY(suggested && suggested->isVisible());
        QVERIFY(suggested->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        // 13 characters cover both lines: 6 for "Line A", 1 for the break and 6 for "Line B".
        suggested->setSelection(0, 13);
        // Qt returns the break between paragraphs as U+2029, so it is turned into a newline before
        // comparing.
        QCOMPARE(suggested->selectedText().replace(QChar::ParagraphSeparator, '\n'),
                 QString("Line A\nLine B"));
        // Its lines keep the prompter's look, and outside text stays text.
        const QString html = DebriefPlan::suggestedHtml("Plan:\n- <b>ship</b>\nResult: 20% & more", 12);
        // One check per input line: "Plan:" alone becomes a heading in capitals without its colon,
        // the dash becomes a marker with the typed tags escaped, and "Result:" with text after it
        // becomes a bold label.
        QVERIFY(html.contains(">PLAN</p>"));
        QVERIFY(html.contains("</span>&nbsp;&lt;b&gt;ship&lt;/b&gt;</p>"));
        QVERIFY(html.contains("<b>Result:</b> 20% &amp; more"));
        // The third question was not answered and has no item: no rating, no feedback.
        QCOMPARE(ViewTest::visibleTexts(shown.at(2)),
                 (QStringList{"3", "What would you change in our app?", "YOU SAID", "Nothing was said."}));
    }

    // Unlike the test above, the third question keeps its feedback item here. The card therefore
    // shows "Not scored" and the item's note, even though nothing was said.
    void aSkippedQuestionIsNotScoredButKeepsItsNotes() {
        SavedSession s = withFeedback(mock(1));
        DebriefView view(store(), s);
        view.resize(640, 1400);
        view.show();
        const QStringList texts = ViewTest::visibleTexts(view.cards().at(2));
        QCOMPARE(chips(view.cards().at(2)), QStringList{"Not scored"});
        QCOMPARE(texts, (QStringList{"3", "What would you change in our app?", "YOU SAID",
                                     "Nothing was said.", "Even a short answer beats silence."}));
    }
};

KESTROVA_VIEW_TEST_MAIN(TestDebriefView)
#include "tst_debriefview.moc"
