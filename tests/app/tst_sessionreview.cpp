#include "FakeClock.h"
#include "ReviewSamples.h"
#include "SessionSamples.h"
#include "ViewFixture.h"
#include "ViewTest.h"

#include "app/DebriefView.h"
#include "app/QuestionCard.h"
#include "app/ReviewBody.h"
#include "app/ReviewPacing.h"
#include "app/ReviewTranscript.h"
#include "app/SessionReview.h"
#include "app/SessionText.h"
#include "app/SessionsPane.h"
#include "store/SessionFiles.h"
#include "store/SessionStore.h"
#include "ui/AppStyle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <ctime>

using namespace ReviewSamples;
using Row = SessionText::SetupRow;

namespace {

QPushButton* copyButton(QWidget* review) {
    return review->findChild<QPushButton*>("copyAsText");
}

// The transcript's paragraphs as shown (the empty ones that close its boxes left out); none
// while it is hidden.
QStringList transcript(QWidget* review) {
    auto* view = review->findChild<ReviewTranscript*>();
    return view->isVisible() ? view->toPlainText()
                                   .split(QChar::ParagraphSeparator)
                                   .join('\n')
                                   .split('\n', Qt::SkipEmptyParts)
                             : QStringList();
}

// The transcript as transcript() reads it when every entry of the session shows.
QStringList wholeTranscript(const SavedSession& session) {
    QStringList lines;
    for (const SavedSession::Entry& entry : session.timeline()) {
        if (const auto* turn = std::get_if<SavedSession::Turn>(&entry))
            lines << turn->speaker << turn->text;
        else
            lines << "Suggested answer"
                  << std::get<SavedSession::Answer>(entry).text.split('\n', Qt::SkipEmptyParts);
    }
    return lines;
}

} // namespace

class TestSessionReview : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    SessionStore& store() { return SessionStore::shared(); }

private Q_SLOTS:
    void initTestCase() {
        qputenv("TZ", "America/New_York");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void init() {
        fx = std::make_unique<ViewFixture>();
        store().setFolder(SessionFiles::folder());
    }
    void cleanup() { fx.reset(); }

    void setupCard_data() {
        QTest::addColumn<SessionSetup>("setup");
        QTest::addColumn<QList<Row>>("rows");
        SessionSetup plain;
        plain.structure = SessionSetup::Structure::human;
        plain.length = SessionSetup::Length::long_;
        plain.english = SessionSetup::English::australian;
        plain.extraContext = QStringLiteral(" \n\t ");
        const QList<Row> five{{"Type", "Live interview"},
                              {"Role", "—"},
                              {"Resume", "—"},
                              {"Answers", "More human · Long · English (Australia)"},
                              {"Model", "Server default"}};
        QTest::newRow("live, nothing named, a blank note") << plain << five;

        SessionSetup listed = plain;
        listed.kind = SessionSetup::Kind::mock;
        listed.roleTitle = QStringLiteral("Designer");
        listed.resumeName = QStringLiteral("cv.pdf");
        listed.model = QStringLiteral("gpt-4.1");
        listed.structure = SessionSetup::Structure::star;
        listed.length = SessionSetup::Length::short_;
        listed.questionSource = SessionSetup::QuestionSource::list;
        listed.questionsText = QStringLiteral("One?\n\n  Two?  \nThree?");
        listed.extraContext = QStringLiteral("  Bring the portfolio.\n");
        QTest::newRow("mock from the user's list, with a note")
            << listed
            << QList<Row>{{"Type", "Mock interview"},
                          {"Role", "Designer"},
                          {"Resume", "cv.pdf"},
                          {"Answers", "STAR story · Short · English (Australia)"},
                          {"Model", "gpt-4.1"},
                          {"Questions", "3 · your own list"},
                          {"Notes", "  Bring the portfolio.\n"}};
        SessionSetup suggested = listed;
        suggested.questionSource = SessionSetup::QuestionSource::coach;
        suggested.extraContext.clear();
        QList<Row> suggestedRows{
            {"Type", "Mock interview"}, {"Role", "Designer"},
            {"Resume", "cv.pdf"},       {"Answers", "STAR story · Short · English (Australia)"},
            {"Model", "gpt-4.1"},       {"Questions", "3 · suggested for the role"}};
        QTest::newRow("mock with questions for the role") << suggested << suggestedRows;
    }
    void setupCard() {
        QFETCH(SessionSetup, setup);
        QFETCH(QList<Row>, rows);
        QCOMPARE(SessionText::setupRows(setup), rows);
    }

    void bodyByKind_data() {
        QTest::addColumn<SavedSession>("session");
        QTest::addColumn<bool>("debrief");
        QTest::addColumn<bool>("heading");
        QTest::addColumn<bool>("transcript");
        QTest::newRow("mock: the debrief alone") << mock(1) << true << false << false;
        QTest::newRow("live with answers: debrief, then transcript") << live(2) << true << true << true;
        SavedSession noAnswers = live(3);
        noAnswers.answers.clear();
        QTest::newRow("live without answers") << noAnswers << false << false << true;
        SavedSession noSetup = live(4);
        noSetup.setup.reset();
        QTest::newRow("no setup, whatever it holds") << noSetup << false << false << true;
    }
    void bodyByKind() {
        QFETCH(SavedSession, session);
        QFETCH(bool, debrief);
        QFETCH(bool, heading);
        QFETCH(bool, transcript);
        QCOMPARE(ReviewBody::of(session), (ReviewBody{debrief, heading, transcript}));

        SessionReview review(store(), session);
        review.resize(700, 900);
        review.show();
        QCOMPARE(review.debrief()->isVisible(), debrief);
        const QStringList texts = ViewTest::visibleTexts(&review);
        QCOMPARE(texts.contains("Full transcript"), heading);
        QCOMPARE(::transcript(&review).contains("Panel"), transcript);
        QCOMPARE(review.findChild<QWidget*>("setupCard")->isVisible(), session.setup.has_value());
    }

    void headerAndTranscriptInTimeOrder() {
        SavedSession s = SessionSamples::session(1);
        s.endedAt = s.startedAt.addSecs(3 * 3600);
        s.turns = {{"Panel", "<b>Why</b> this team?", s.startedAt.addSecs(10)},
                   {"You", "Because & only because.", s.startedAt.addSecs(30)},
                   {"Interviewer 2", "Anything else?", s.startedAt.addSecs(40)}};
        SavedSession::Answer same;
        same.question = "Why this team?";
        same.text = "<i>Growth</i>";
        same.at = s.startedAt.addSecs(10);
        SavedSession::Answer earliest = same;
        earliest.text = "First of all";
        earliest.at = s.startedAt.addSecs(2);
        s.answers = {same, earliest};
        SessionReview review(store(), s);
        review.resize(700, 900);
        review.show();
        const QStringList texts = ViewTest::visibleTexts(&review);
        // 14:00 UTC on 1 March 2025 is 9:00 in New York.
        QCOMPARE(texts.mid(0, 3),
                 (QStringList{"Interview", "Saturday, March 1, 2025, 9:00 AM · 180 min", "Copy as text"}));
        // Markup shows as written; a turn at the same second as an answer comes first.
        const QStringList expected{"Suggested answer", "First of all",  "Panel", "<b>Why</b> this team?",
                                   "Suggested answer", "<i>Growth</i>", "You",   "Because & only because.",
                                   "Interviewer 2",    "Anything else?"};
        QCOMPARE(transcript(&review), expected);
    }

    // Role titles, answers and the debrief come from outside: markup in them is shown as written.
    void outsideTextIsPlain() {
        SavedSession s = withFeedback(mock(1));
        s.setup->roleTitle = "<b>Designer</b>";
        s.feedback->overall.summary = "<img src=x>";
        s.feedback->items.first().strengths = {"<i>calm</i>"};
        SessionReview review(store(), s);
        review.resize(700, 900);
        review.show();
        const QStringList texts = ViewTest::visibleTexts(&review);
        for (const char* markup : {"<b>Designer</b>", "<img src=x>", "<i>calm</i>"})
            QVERIFY2(texts.contains(QString::fromUtf8(markup)), markup);
        for (QLabel* label : review.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
    }

    void nothingSaid() {
        SavedSession s = live(1);
        s.turns.clear();
        s.answers.clear();
        SessionReview review(store(), s);
        review.show();
        QCOMPARE(transcript(&review), QStringList{"Nothing was said in this session."});
        QVERIFY(!ViewTest::visibleTexts(&review).contains("Full transcript"));
    }

    void copyAsTextPutsTheReportOnTheClipboard() {
        const SavedSession s = withFeedback(live(1));
        auto review = std::make_unique<SessionReview>(store(), s);
        review->show();
        QGuiApplication::clipboard()->setText("something else");
        ViewTest::click(copyButton(review.get()));
        QCOMPARE(QGuiApplication::clipboard()->text(), s.markdown());
        QCOMPARE(copyButton(review.get())->text(), "Copied");
        QVERIFY(copyButton(review.get())->isEnabled());

        // A second press starts a wait of its own; the first one still ends the label.
        fx->clock().advance(1000);
        ViewTest::click(copyButton(review.get()));
        fx->clock().advance(499);
        QCOMPARE(copyButton(review.get())->text(), "Copied");
        fx->clock().advance(1);
        QCOMPARE(copyButton(review.get())->text(), "Copy as text");

        // A wait still running when the review goes ends with it.
        ViewTest::click(copyButton(review.get()));
        review.reset();
        fx->clock().advance(2000);
    }

    void pacing_data() {
        using Sizes = QList<qsizetype>;
        QTest::addColumn<Sizes>("cards");
        QTest::addColumn<qsizetype>("shownCards");
        QTest::addColumn<Sizes>("entries");
        QTest::addColumn<qsizetype>("shownEntries");
        QTest::addColumn<qsizetype>("cardsAfter");
        QTest::addColumn<qsizetype>("entriesAfter");
        QTest::newRow("cards up to the budget") << Sizes{1000, 1000, 1000} << qsizetype(0) << Sizes{100}
                                                << qsizetype(0) << qsizetype(2) << qsizetype(0);
        QTest::newRow("an item over the budget, alone")
            << Sizes{9000, 100} << qsizetype(0) << Sizes{} << qsizetype(0) << qsizetype(1) << qsizetype(0);
        QTest::newRow("the last card, then entries")
            << Sizes{1000, 1000} << qsizetype(1) << Sizes{600, 600, 600, 600} << qsizetype(0) << qsizetype(2)
            << qsizetype(2);
        QTest::newRow("entries after those shown") << Sizes{} << qsizetype(0) << Sizes{2000, 400, 400, 3000}
                                                   << qsizetype(1) << qsizetype(0) << qsizetype(3);
        QTest::newRow("nothing left")
            << Sizes{1000} << qsizetype(1) << Sizes{10} << qsizetype(1) << qsizetype(1) << qsizetype(1);
        QTest::newRow("more shown than the session has now")
            << Sizes{1000} << qsizetype(3) << Sizes{10} << qsizetype(5) << qsizetype(1) << qsizetype(1);
    }
    void pacing() {
        using Sizes = QList<qsizetype>;
        QFETCH(Sizes, cards);
        QFETCH(qsizetype, shownCards);
        QFETCH(Sizes, entries);
        QFETCH(qsizetype, shownEntries);
        QFETCH(qsizetype, cardsAfter);
        QFETCH(qsizetype, entriesAfter);
        QCOMPARE(ReviewPacing::next(cards, shownCards, entries, shownEntries, 2500),
                 (ReviewPacing::Slice{cardsAfter, entriesAfter}));
    }

    // A long review is made after it is placed, a slice a turn, and ends up as a review made
    // at once would be; a newer state of its session arriving meanwhile shows in it.
    void aLongReviewIsMadeAPartAtATime() {
        const SavedSession session = interview(1, 0, 40, 20);
        SessionReview review(store(), session);
        QVERIFY(!review.isComplete());
        QVERIFY(review.debrief()->cards().isEmpty());
        review.resize(750, 720);
        review.show();
        // A turn of the event loop at a time, up to the third card.
        for (int turn = 0; turn < 1000 && review.debrief()->cards().size() < 3; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(review.debrief()->cards().size(), 3);
        QVERIFY(!review.isComplete());
        // The debrief lands: the cards made show it, and so do those made after.
        review.setSession(withFeedback(session));
        QTRY_VERIFY(review.isComplete());
        QVERIFY(review.isFilled());
        QCOMPARE(review.debrief()->cards().size(), 20);
        for (QuestionCard* card : review.debrief()->cards())
            QVERIFY(card->card().feedback.has_value());
        QCOMPARE(transcript(&review), wholeTranscript(session));
    }

    // A card added at the bottom leaves the cards above as they are: showing it squeezed
    // every card above and stretched it back, two layouts of each a card, and the cost of
    // adding a card grew with the cards already there.
    void aCardAddedLeavesTheCardsAboveAlone() {
        SessionReview review(store(), withFeedback(interview(1, 0, 40, 20)));
        review.resize(750, 720);
        // Resizes of cards already on screen.
        struct Resizes : QObject {
            int count = 0;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Resize && qobject_cast<QuestionCard*>(watched) &&
                    static_cast<QWidget*>(watched)->isVisible())
                    ++count;
                return false;
            }
        } resizes;
        review.show();
        QTRY_VERIFY(review.debrief()->cards().size() >= 1);
        qApp->installEventFilter(&resizes);
        QTRY_VERIFY(review.isComplete());
        qApp->removeEventFilter(&resizes);
        QCOMPARE(review.debrief()->cards().size(), 20);
        QCOMPARE(resizes.count, 0);
    }

    // Made a part at a time, but shorter than the window is tall: it shows once whole.
    void aLongReviewInATallWindowShowsWhole() {
        SessionReview review(store(), interview(1, 0, 12, 6));
        review.resize(750, 6000);
        review.show();
        QVERIFY(!review.isComplete());
        QTRY_VERIFY(review.isFilled());
        QVERIFY(review.isComplete());
        QVERIFY(review.widget()->height() <= review.viewport()->height());
    }

    // While a long review is being made, its scroll bar already spans about the whole review:
    // the handle does not shrink under the user's eyes, and the end it reaches is the end.
    void aLongReviewScrollsAsFarFromItsFirstShow() {
        SessionReview review(store(), withFeedback(interview(1, 0, 40, 20)));
        review.resize(750, 720);
        QScrollBar* bar = review.verticalScrollBar();
        // The height of what scrolls, each time it changed from the first show on.
        QList<int> heights;
        const auto note = [&] {
            if (review.isFilled())
                heights << bar->maximum() + bar->pageStep();
        };
        connect(&review, &SessionReview::filled, this, note);
        connect(bar, &QScrollBar::rangeChanged, this, note);
        review.show();
        QTRY_VERIFY(review.isComplete());
        QTest::qWait(50);
        const int whole = bar->maximum() + bar->pageStep();
        QVERIFY(whole > 5 * review.viewport()->height());
        QVERIFY(!heights.isEmpty());
        for (int height : heights)
            QVERIFY2(std::abs(height - whole) < whole / 10,
                     qPrintable(QStringLiteral("%1 against %2").arg(height).arg(whole)));
    }

    // A review that goes is hidden at once and taken apart over the next turns.
    void aRetiredReviewGoesLater() {
        QPointer<SessionReview> review = new SessionReview(store(), withFeedback(interview(1, 0, 40, 20)));
        review->resize(750, 720);
        review->show();
        QTRY_VERIFY(review->isComplete());
        review->takeApart();
        QVERIFY(review->isHidden());
        QTRY_VERIFY(!review);
    }

    // The pane's push buttons keep room between label and edge, and its scroll bar is the slim
    // one of the panel and the wizard, without the style's arrows.
    void buttonsAndScrollBarOfTheDarkPane() {
        const SavedSession s = mock(1);
        storeWith({s});
        SessionReview review(store(), s);
        review.resize(640, 300);
        QVERIFY(ViewTest::showAndWait(&review));
        for (const QString& name : {QStringLiteral("Copy as text"), QStringLiteral("Get feedback")}) {
            auto* button = ViewTest::find<QAbstractButton>(&review, name);
            QVERIFY2(button && button->isVisible(), qPrintable(name));
            const int room = (button->width() - AppStyle::textWidth(button->font(), name)) / 2;
            QVERIFY2(room >= 10, qPrintable(QStringLiteral("%1: %2 px").arg(name).arg(room)));
        }
        QScrollBar* bar = review.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QTRY_VERIFY(bar->isVisible());
        QVERIFY2(bar->width() <= 8, qPrintable(QString::number(bar->width())));
    }

    // The debrief lands while the review is open: it shows in place, with the open answer and
    // the scroll position as they were, and offers no "Get feedback" any more.
    void theReviewFollowsItsSession() {
        const SavedSession s = live(1);
        storeWith({s});
        SessionsPane pane(store());
        pane.resize(900, 420);
        pane.show();
        pane.select(s.id);
        // The session is read from its file on a worker thread.
        QTRY_VERIFY(pane.review());
        SessionReview* review = pane.review();
        QVERIFY(ViewTest::visibleTexts(review).contains("Get feedback"));
        QuestionCard* card = review->debrief()->cards().first();
        card->findChild<QToolButton*>("suggestedDisclosure")->click();
        QVERIFY(card->showsSuggested());
        QScrollBar* scroll = review->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 200);
        scroll->setValue(200);

        store().analyse(s);
        QVERIFY(store().analysing().contains(s.id));
        QVERIFY(
            ViewTest::visibleTexts(review).contains("Analysing your answers… This takes about 10 seconds."));
        QTRY_VERIFY(!store().analysing().contains(s.id));

        QTRY_VERIFY(ViewTest::visibleTexts(review).contains("Interview debrief"));
        QCOMPARE(pane.review(), review);
        const QStringList texts = ViewTest::visibleTexts(review);
        QVERIFY(texts.contains("Interview debrief"));
        QVERIFY(!texts.contains("Get feedback"));
        QCOMPARE(review->debrief()->cards().first(), card);
        QVERIFY(card->showsSuggested());
        QCOMPARE(scroll->value(), 200);
    }
};

KESTROVA_VIEW_TEST_MAIN(TestSessionReview)
#include "tst_sessionreview.moc"
