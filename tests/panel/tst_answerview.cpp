// The answer tab through the coach's suggestion: empty, writing, streaming, failed and
// replaced answers, what each offers, and outside text shown as written.
#include "RunTask.h"
#include "ScriptedAnswers.h"
#include "SessionModelTestSeam.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "panel/AnswerView.h"
#include "panel/AnswerViewState.h"
#include "panel/PrompterLines.h"
#include "panel/RatingRow.h"
#include "service/AccountError.h"
#include "ui/PrompterLine.h"
#include "ui/TextLabel.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using Body = AnswerViewState::Body;

namespace {
const QString kQuestion = QStringLiteral("Tell me about a time you disagreed with your manager.");
// Three lines, one sentence and two points; the streaming test counts on that number.
const QString kAnswer =
    QStringLiteral("Sure.\n- First I listened to the concern.\n- Then I showed the numbers.");

// Builds the value that the coach would publish, for rules that take a suggestion and need no
// view. The braces fill the fields in their declared order, so the arguments must keep it.
Coach::Suggestion suggestion(const QString& text, bool streaming, std::optional<QString> error = {},
                             bool replacing = false) {
    return {kQuestion, text, streaming, std::move(error), replacing};
}
} // namespace

// Most tests here run the whole path: ScriptedAnswers plays the service's part, the coach turns
// that into its suggestion, and the view is read back through named widgets and its visible texts.
// The tests of AnswerViewState take plain values instead.
class TestAnswerView : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    // Works on the fixture, so it is created after fx and released before it.
    std::unique_ptr<ScriptedAnswers> answers;
    std::unique_ptr<AnswerView> view;

    Coach& coach() { return fx->coach(); }
    PrompterLines* lines() {
        return ViewTest::find<PrompterLines>(view.get(), QStringLiteral("prompterLines"));
    }
    RatingRow* rating() { return ViewTest::find<RatingRow>(view.get(), QStringLiteral("ratingRow")); }
    QWidget* button(const QString& name) { return ViewTest::find<QAbstractButton>(view.get(), name); }
    // Accepts null, so a widget that was not found counts as not shown.
    bool shown(QWidget* widget) { return widget && widget->isVisible(); }
    // The first highlighted row, counted from 0, or nullopt if there is none. It reads the row
    // data and not the pixels.
    std::optional<int> highlightedRow() {
        const auto& rows = lines()->rows().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].highlighted)
                return int(i);
        return std::nullopt;
    }
    // Copies the current setup, changes the copy and hands the whole back, so that fields a test
    // does not name keep their values.
    void setSetup(const std::function<void(SessionSetup&)>& change) {
        SessionSetup setup = coach().setup();
        change(setup);
        coach().setSetup(setup);
    }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ViewFixture>();
        answers = std::make_unique<ScriptedAnswers>(*fx);
        view = std::make_unique<AnswerView>(fx->session());
        // A fixed size, because the tests on scrolling and wrapping depend on the room there is.
        // aLongQuestionShowsWhole sets its own sizes.
        view->resize(340, 420);
        QVERIFY(ViewTest::showAndWait(view.get()));
    }
    // The reverse of the order in init(): the view was built on the fixture's session and must be
    // gone before it.
    void cleanup() {
        view.reset();
        answers.reset();
        fx.reset();
    }

    // ---- rules ----

    void body_data() {
        QTest::addColumn<std::optional<Coach::Suggestion>>("shown");
        QTest::addColumn<Body>("body");
        QTest::newRow("none") << std::optional<Coach::Suggestion>() << Body::empty;
        // An empty text means "writing" only while the stream is open. The same text with the
        // stream closed is an error, as a later row shows.
        QTest::newRow("no words yet") << std::optional(suggestion({}, true)) << Body::writing;
        QTest::newRow("streaming") << std::optional(suggestion(kAnswer, true)) << Body::lines;
        // The error wins although there is text that could be shown.
        QTest::newRow("error over text")
            << std::optional(suggestion(kAnswer, false, QStringLiteral("Boom"))) << Body::error;
        QTest::newRow("ended without words") << std::optional(suggestion({}, false)) << Body::error;
        // Blanks do not count as words, so this ends as an error and not as an empty page.
        QTest::newRow("ended with blanks")
            << std::optional(suggestion(QStringLiteral(" \n"), false)) << Body::error;
    }
    void body() {
        QFETCH(std::optional<Coach::Suggestion>, shown);
        QFETCH(Body, body);
        QCOMPARE(AnswerViewState::body(shown), body);
    }

    void settingsMendOnlyWhatTheyCan_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("offers");
        // The rule is given the message's text and nothing else, so the rows pass the very
        // descriptions that AccountError produces. A copy typed in here could drift from them
        // unnoticed.
        QTest::newRow("signed out") << AccountError::notSignedIn().description() << false;
        QTest::newRow("no server") << AccountError::noServer().description() << true;
        QTest::newRow("server message") << QStringLiteral("Couldn't reach the Kestrova server.") << true;
    }
    void settingsMendOnlyWhatTheyCan() {
        QFETCH(QString, error);
        QFETCH(bool, offers);
        QCOMPARE(AnswerViewState::offersSettings(error), offers);
    }

    void lineSizes_data() {
        QTest::addColumn<SessionSetup::TextSize>("size");
        QTest::addColumn<qreal>("px");
        QTest::newRow("small") << SessionSetup::TextSize::small << 16.0;
        QTest::newRow("medium") << SessionSetup::TextSize::medium << 19.0;
        QTest::newRow("large") << SessionSetup::TextSize::large << 23.0;
    }
    void lineSizes() {
        QFETCH(SessionSetup::TextSize, size);
        QFETCH(qreal, px);
        QCOMPARE(qreal(prompterTextSize(size)), px);
        // The shown answer follows the setting at once.
        answers->answer(kQuestion, kAnswer);
        // Changed after the answer is on screen, so the lines must follow the setup and not just
        // read it when they are built.
        setSetup([size](SessionSetup& setup) { setup.textSize = size; });
        QCOMPARE(lines()->fontSize(), px);
    }

    // ---- the empty tab ----

    void emptyBeforeStart() {
        // Compares the complete list of visible texts, so a leftover question, rating or button
        // would fail the test too.
        QCOMPARE(ViewTest::visibleTexts(view.get()),
                 QStringList{QStringLiteral("Press Start before the interview begins.")});
    }

    void emptyShowsWhatTheInterviewersSaidLast() {
        // The hint differs once the session runs: before that it asks for Start.
        runTask(fx->session().start());
        QVERIFY(fx->session().isRunning());
        SessionModelTestSeam seam(fx->session());
        seam.handleFinal(Speaker::them, QStringLiteral("Thanks for joining today."));
        // Two later lines by the user must not push the interviewer's line away, so the tab cannot
        // simply show the newest one.
        seam.handleFinal(Speaker::me, QStringLiteral("Happy to be here."));
        seam.handleFinal(Speaker::me, QStringLiteral("It is nice to meet you."));
        QCOMPARE(ViewTest::visibleTexts(view.get()),
                 (QStringList{QStringLiteral("Your answer appears here when the panel asks a question."),
                              QStringLiteral("Thanks for joining today.")}));
        auto* heard = ViewTest::find<TextLabel>(view.get(), QStringLiteral("lastHeard"));
        QCOMPARE(heard->maxLines(), 3);
        // Speech is outside text, and plain format keeps Qt from reading anything in it as markup.
        QCOMPARE(heard->textFormat(), Qt::PlainText);
    }

    // ---- a suggestion ----

    void writingUntilTheFirstWords() {
        answers->ask(kQuestion);
        const QStringList texts = ViewTest::visibleTexts(view.get());
        QVERIFY(texts.contains(QStringLiteral("Writing your answer…")));
        QVERIFY(texts.contains(kQuestion));
        QVERIFY(!shown(rating()));
        // "Working" is the name of the activity indicator, looked up like any other widget.
        QVERIFY(shown(ViewTest::find(view.get(), QStringLiteral("Working"))));
    }

    void anAnswerThatEndsEmptyIsAFailure() {
        answers->ask(kQuestion);
        // No words were sent before the end. The coach turns that into its own error text, which
        // the tab then shows in place of the writing note.
        answers->finish();
        const QStringList texts = ViewTest::visibleTexts(view.get());
        QVERIFY(!texts.contains(QStringLiteral("Writing your answer…")));
        QVERIFY(texts.contains(Coach::noAnswerError));
        QVERIFY(!shown(ViewTest::find(view.get(), QStringLiteral("Working"))));
        QVERIFY(!shown(rating()));
    }

    // The confirmation of a rating is read whole in the panel's default width: wrapped, never
    // cut, and no line of it below the row's edge.
    void ratingConfirmationShowsWhole_data() {
        // Steps are the names of the buttons to press, in order. A good rating takes one press; a
        // bad one asks for a reason, which is the second step.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("status");
        QTest::newRow("good") << QStringList{QStringLiteral(
                                     "Good answer: reuse what worked for similar questions")}
                              << QStringLiteral("Saved as a good answer for this role");
        QTest::newRow("reason") << QStringList{QStringLiteral("Not right: avoid this next time"),
                                               QStringLiteral("Didn't answer the question")}
                                << QStringLiteral("Noted: didn't answer the question");
    }
    void ratingConfirmationShowsWhole() {
        QFETCH(QStringList, steps);
        QFETCH(QString, status);
        answers->answer(kQuestion, kAnswer);
        for (const QString& step : steps) {
            QAbstractButton* button = ViewTest::find<QAbstractButton>(view.get(), step);
            // The reasons may stand in a window of their own, outside the view. The view is
            // searched first, and the other windows only while nothing has been found.
            for (QWidget* window : ViewTest::visibleWindows())
                if (!button)
                    button = ViewTest::find<QAbstractButton>(window, step);
            QVERIFY2(button, qPrintable(step));
            ViewTest::click(button);
        }
        auto* label = ViewTest::find<TextLabel>(rating(), QStringLiteral("ratingStatus"));
        // Named with QLabel:: to read the text the base label holds, not what TextLabel's own
        // text() returns.
        QTRY_COMPARE(label->QLabel::text(), status);
        // A wrapped label needs a height that depends on its width. Less than heightForWidth()
        // would mean a cut line, and the layout may settle only after some events, hence the wait.
        QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
        const QRect drawn(label->mapTo(rating(), QPoint()), label->size());
        // The label can have its full height and still hang over the row's lower edge, so its
        // place is checked as well.
        QVERIFY(rating()->rect().contains(drawn));
    }

    void streamingHighlightsTheLineBeingRead() {
        answers->ask(kQuestion);
        answers->words(kAnswer);
        QVERIFY(shown(lines()));
        QCOMPARE(lines()->lines().size(), 3);
        // With no reading done yet, the line being read is the first one.
        QCOMPARE(highlightedRow(), 0);
        QVERIFY(shown(ViewTest::find(view.get(), QStringLiteral("Working"))));
        QVERIFY(rating()->isStreaming());
        answers->finish();
        // Finishing only ends the indicator and the rating's streaming state; the next step
        // changes the style on the same, still visible answer.
        QVERIFY(!shown(ViewTest::find(view.get(), QStringLiteral("Working"))));
        QVERIFY(!rating()->isStreaming());
        // Key points are glanced at: nothing is highlighted.
        setSetup([](SessionSetup& setup) { setup.structure = SessionSetup::Structure::points; });
        QCOMPARE(highlightedRow(), std::nullopt);
    }

    void replacingKeepsTheOldLinesFaded() {
        answers->answer(kQuestion, kAnswer);
        // A rewrite keeps the old text until new words come, so there is something to read
        // meanwhile. It is faded and not highlighted, to tell it from a current answer.
        coach().rewrite();
        QVERIFY(coach().suggestion()->replacing);
        QCOMPARE(lines()->opacity(), 0.4);
        QCOMPARE(highlightedRow(), std::nullopt);
        QVERIFY(shown(ViewTest::find(view.get(), QStringLiteral("Working"))));
        QVERIFY(rating()->isStreaming());
        answers->words(QStringLiteral("Another answer."));
        // The first new words end the replacing state: full opacity returns and the old lines are
        // gone, not added to.
        QCOMPARE(lines()->opacity(), 1.0);
        QCOMPARE(lines()->lines(), QStringList{QStringLiteral("Another answer.")});
    }

    void anotherAnswerStartsAtItsTop() {
        QStringList paragraphs;
        // Thirty paragraphs are more than the view's height holds, so there is something to
        // scroll.
        for (int i = 0; i < 30; ++i)
            paragraphs << QStringLiteral("Paragraph %1 of a long answer.").arg(i);
        answers->answer(kQuestion, paragraphs.join(QLatin1Char('\n')));
        QScrollBar* bar = lines()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // Makes sure the view really was scrolled down; otherwise a value of 0 at the end would
        // prove nothing.
        QVERIFY(bar->value() > 0);
        answers->ask(QStringLiteral("And then?"));
        answers->words(QStringLiteral("Another answer entirely.\n") + paragraphs.join(QLatin1Char('\n')));
        // The new answer must overflow too. With a short one the bar would be forced to 0 by its
        // range, and the test would pass without any reset.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
    }

    void errorsInsteadOfTheAnswer_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("openSettings");
        QTest::newRow("service") << QStringLiteral("The service is busy.") << true;
        QTest::newRow("signed out") << AccountError::notSignedIn().description() << false;
    }
    void errorsInsteadOfTheAnswer() {
        QFETCH(QString, error);
        QFETCH(bool, openSettings);
        answers->ask(kQuestion);
        // Some words arrive before the failure, so the test also covers that a partial answer and
        // its rating disappear in favour of the error.
        answers->words(kAnswer);
        answers->fail(error);
        QVERIFY(!shown(lines()));
        QVERIFY(!shown(rating()));
        const QStringList texts = ViewTest::visibleTexts(view.get());
        QVERIFY(texts.contains(error));
        QCOMPARE(texts.contains(QStringLiteral("Open Settings")), openSettings);
        // Without the button there is nothing to click, so the signed-out row ends here.
        if (!openSettings)
            return;
        QSignalSpy requested(view.get(), &AnswerView::settingsRequested);
        ViewTest::click(button(QStringLiteral("Open Settings")));
        QCOMPARE(requested.count(), 1);
    }

    void questionStyleFollowsTheKindOfSession_data() {
        QTest::addColumn<SessionSetup::Kind>("kind");
        QTest::addColumn<int>("px");
        QTest::addColumn<int>("weight");
        QTest::newRow("live") << SessionSetup::Kind::live << 12 << int(QFont::Normal);
        QTest::newRow("mock") << SessionSetup::Kind::mock << 14 << int(QFont::DemiBold);
    }
    void questionStyleFollowsTheKindOfSession() {
        QFETCH(SessionSetup::Kind, kind);
        QFETCH(int, px);
        QFETCH(int, weight);
        setSetup([kind](SessionSetup& setup) { setup.kind = kind; });
        answers->answer(kQuestion, kAnswer);
        auto* question = ViewTest::find<TextLabel>(view.get(), QStringLiteral("answerQuestion"));
        // pixelSize() is -1 for a font set in points, so this also holds the view to sizes in
        // pixels.
        QCOMPARE(question->font().pixelSize(), px);
        QCOMPARE(int(question->font().weight()), weight);
    }

    // A long question wraps over every line it needs and is never cut through a line. Where
    // the panel is too short for it and the answer, the tab scrolls down to the rating row;
    // where it is tall enough, nothing scrolls and the answer takes the height that is left.
    void aLongQuestionShowsWhole_data() {
        QTest::addColumn<SessionSetup::Kind>("kind");
        QTest::newRow("live") << SessionSetup::Kind::live;
        QTest::newRow("mock") << SessionSetup::Kind::mock;
    }
    void aLongQuestionShowsWhole() {
        QFETCH(SessionSetup::Kind, kind);
        setSetup([kind](SessionSetup& setup) { setup.kind = kind; });
        const QString question = QStringLiteral(
            "Walk me through the last time a release went wrong in production: what you saw first, who you "
            "called, how you decided between rolling back and fixing forward, what you told the customers "
            "while it was down, and what you changed afterwards so that it could not happen again.");
        answers->answer(question, kAnswer);
        view->resize(300, 190); // the body of a panel at its smallest
        auto* label = ViewTest::find<TextLabel>(view.get(), QStringLiteral("answerQuestion"));
        // A check on the test itself: the question must need more than three lines at this width,
        // or the following checks would be too easy.
        QTRY_VERIFY(label->heightForWidth(label->width()) > 3 * label->fontMetrics().height());
        QTRY_VERIFY2(
            label->height() >= label->heightForWidth(label->width()),
            qPrintable(
                QStringLiteral("%1 of %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
        // The label may hold zero width spaces (U+200B), which allow extra line breaks. They are
        // removed before the comparison, and everything else must match the question.
        QCOMPARE(label->QLabel::text().remove(QChar(0x200B)), question);
        // The rating row is reached by scrolling, whole.
        auto* scroll = ViewTest::find<QScrollArea>(view.get(), QStringLiteral("answerScroll"));
        QVERIFY(scroll);
        QScrollBar* bar = scroll->verticalScrollBar();
        // At this size the question, the answer and the rating cannot all fit, so the tab has to
        // scroll.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // Measured against the viewport, the visible part of the scroll area. With the bar at its
        // end, the rating row must lie wholly inside it.
        const QRect row(rating()->mapTo(scroll->viewport(), QPoint()), rating()->size());
        QVERIFY2(scroll->viewport()->rect().contains(row), qPrintable(QString::number(row.bottom())));
        // The answer must not pay for the long question by being squeezed below its own minimum.
        QVERIFY(lines()->height() >= lines()->minimumSizeHint().height());

        view->resize(340, 600);
        // With enough room the scroll range shrinks to nothing. The change follows the resize
        // through layout events, so it is waited for.
        QTRY_COMPARE(bar->maximum(), 0);
        QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
        const int taken = label->height() + rating()->height() + lines()->height();
        // Up to 40 pixels may go to gaps and margins. In a viewport 560 high the three widgets
        // must take at least 520, so a larger unused strip fails.
        QVERIFY2(taken >= scroll->viewport()->height() - 40, qPrintable(QString::number(taken)));
    }

    void hideAnswerEmptiesTheTab() {
        answers->answer(kQuestion, kAnswer);
        ViewTest::click(button(QStringLiteral("Hide answer")));
        // Hiding clears the coach's suggestion itself, not just the widgets. The session was never
        // started, so the tab returns to the Start hint.
        QVERIFY(!coach().suggestion());
        QCOMPARE(ViewTest::visibleTexts(view.get()),
                 QStringList{QStringLiteral("Press Start before the interview begins.")});
    }

    void markupIsShownAsWritten() {
        // Read as rich text, this would show a bold "x" and make Qt look for a local image. The
        // test sends it through the places that show outside text: question, answer and error.
        const QString markup = QStringLiteral("<b>x</b><img src=\"file:///etc/passwd\">");
        answers->answer(markup, markup);
        auto* question = ViewTest::find<TextLabel>(view.get(), QStringLiteral("answerQuestion"));
        QCOMPARE(question->textFormat(), Qt::PlainText);
        QCOMPARE(question->text(), markup);
        // The text has no line break, so it must come back as one line, with its tags intact.
        QCOMPARE(lines()->lines(), QStringList{markup});
        QCOMPARE(lines()->rows().rows().front().line.text(), markup);
        // A second question is needed to reach the error label, since a failure belongs to an
        // answer that is still being written.
        answers->ask(QStringLiteral("Again?"));
        answers->fail(markup);
        auto* error = ViewTest::find<TextLabel>(view.get(), QStringLiteral("answerError"));
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QCOMPARE(error->text(), markup);
    }
};

KESTROVA_VIEW_TEST_MAIN(TestAnswerView)
#include "tst_answerview.moc"
