// The rating row under a finished answer: giving, replacing and withdrawing a rating, the
// reasons asked with a "not right", and a reasons popover that never outlives its answer.
#include "ScriptedAnswers.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "engine/Coach.h"
#include "panel/RatingRow.h"
#include "panel/RatingRules.h"
#include "ui/Popover.h"
#include "ui/TextLabel.h"

namespace {
const QString kQuestion = QStringLiteral("Why do you want to work here?");
const QString kAnswer = QStringLiteral("Because the team ships what it promises.");
// press() finds the two thumbs by these names, so they have to match the buttons' names exactly.
const QString kUp = QStringLiteral("Good answer: reuse what worked for similar questions");
const QString kDown = QStringLiteral("Not right: avoid this next time");
const QString kRate = QStringLiteral("Rate this answer");
const QString kGood = QStringLiteral("Saved as a good answer for this role");
} // namespace

// Each test starts with one finished, unrated answer. Steps go through press() as real clicks on
// the row or on its popover, and the results are read in two places: the status label, for what
// the user sees, and the coach, for what is stored.
class TestRatingRow : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    // Built on the fixture, so it has to be released before it.
    std::unique_ptr<ScriptedAnswers> answers;
    std::unique_ptr<RatingRow> row;

    Coach& coach() { return fx->coach(); }
    // Looked up on each call, and null when the row has no such popover.
    Popover* reasons() { return row->findChild<Popover*>(QStringLiteral("whatWasWrong")); }
    bool reasonsOpen() { return reasons() && reasons()->isOpen(); }
    // The label is expected to exist at all times, so the result of the search is used unchecked.
    QString status() { return row->findChild<TextLabel*>(QStringLiteral("ratingStatus"))->text(); }

    // A user's step: "up", "down", a reason's title or "Skip" in the open popover.
    void press(const QString& step) {
        if (step == QLatin1String("up") || step == QLatin1String("down")) {
            // The thumbs are searched for in the whole row, the reasons further down only in the
            // popover.
            ViewTest::click(
                ViewTest::find<QAbstractButton>(row.get(), step == QLatin1String("up") ? kUp : kDown));
            return;
        }
        // A reason can be picked only while the popover is open. Failing here names the step and
        // returns before a missing popover is searched.
        QVERIFY2(reasonsOpen(), qPrintable(step));
        ViewTest::click(ViewTest::find<QAbstractButton>(reasons(), step));
    }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ViewFixture>();
        answers = std::make_unique<ScriptedAnswers>(*fx);
        // The answer is given before the row is made, so the row opens on an answer that can be
        // rated.
        answers->answer(kQuestion, kAnswer);
        row = std::make_unique<RatingRow>(coach());
        row->resize(340, 40);
        QVERIFY(ViewTest::showAndWait(row.get()));
    }
    void cleanup() {
        // The reverse of the order in init(): the row was made from the fixture's coach, and the
        // scripted answers from the fixture itself.
        row.reset();
        answers.reset();
        fx.reset();
    }

    void statusText_data() {
        QTest::addColumn<std::optional<int>>("rating");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        // A rating is 1 for good, −1 for not right, and empty for none; the empty one is what asks
        // for a rating.
        QTest::newRow("none") << std::optional<int>() << QString() << kRate;
        QTest::newRow("good, reason ignored") << std::optional(1) << QStringLiteral("Too long") << kGood;
        // Without a reason the text falls back to "not right"; with one, the reason is joined in
        // lower case.
        QTest::newRow("not right") << std::optional(-1) << QString() << QStringLiteral("Noted: not right");
        QTest::newRow("with reason") << std::optional(-1) << QStringLiteral("Wrong example")
                                     << QStringLiteral("Noted: wrong example");
    }
    void statusText() {
        QFETCH(std::optional<int>, rating);
        QFETCH(QString, reason);
        QFETCH(QString, text);
        // A plain function call; the row that init() has shown plays no part in it.
        QCOMPARE(RatingRules::statusText(rating, reason), text);
    }

    // The status reads on one line, whole, at every panel width: beside the thumbs where it
    // fits, else on a line of its own under the row's buttons, never over them.
    void statusReadsOnOneLine_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("step");
        // Four widths, each with the short unrated text and the longer one for a good answer, make
        // eight rows.
        for (const int width : {300, 340, 420, 560}) {
            QTest::addRow("%d px, unrated", width) << width << QString();
            QTest::addRow("%d px, good", width) << width << QStringLiteral("up");
        }
    }
    void statusReadsOnOneLine() {
        QFETCH(int, width);
        QFETCH(QString, step);
        // An empty step leaves the answer unrated.
        if (!step.isEmpty())
            press(step);
        auto* label = row->findChild<TextLabel*>(QStringLiteral("ratingStatus"));
        // Gives the row the height it asks for at this width. A row whose layout can wrap answers
        // through heightForWidth(), otherwise the size hint is used, and never less than the
        // minimum.
        const auto fit = [&] {
            const int height =
                row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
            row->resize(width, std::max(height, row->minimumSizeHint().height()));
            // Layout requests are posted, not carried out at once. Handling one can post another
            // for the widget around it, so they are delivered twice.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        };
        fit();
        // The first pass may move the status onto its own line, which changes the height needed,
        // so the row is measured again.
        fit();
        QVERIFY(label->isVisible());
        const QFontMetricsF metrics(label->font());
        const QString text = label->QLabel::text();
        // The text is read once through QLabel and once through the label's own class. They have
        // to agree, so that the text measured below is the text the row reports.
        QCOMPARE(text, status());
        // The advance is a fraction, so it is rounded up: text 200.3 pixels wide needs 201.
        QVERIFY2(label->width() >= std::ceil(metrics.horizontalAdvance(text)),
                 qPrintable(QStringLiteral("%1 px for %2").arg(label->width()).arg(text)));
        // A height below two line spacings at the current width means that the text did not wrap.
        QVERIFY2(label->heightForWidth(label->width()) < 2 * metrics.lineSpacing(),
                 qPrintable(QString::number(label->heightForWidth(label->width()))));
        // The label's rectangle in the row's coordinates, so that it can be compared with the row
        // and with buttons that may sit in other parents.
        const QRect drawn(label->mapTo(row.get(), QPoint()), label->size());
        QVERIFY(row->rect().contains(drawn));
        for (QAbstractButton* button : row->findChildren<QAbstractButton*>()) {
            // A hidden button covers nothing, whatever geometry it still has.
            if (!button->isVisible())
                continue;
            QVERIFY2(!QRect(button->mapTo(row.get(), QPoint()), button->size()).intersects(drawn),
                     qPrintable(button->accessibleName()));
        }
    }

    // Steps a user takes, and what the row says and the coach holds after the last.
    void ratingCycles_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<int>>("rating");
        QTest::addColumn<bool>("popoverOpen");
        QTest::newRow("good") << QStringList{"up"} << kGood << std::optional(1) << false;
        QTest::newRow("good withdrawn") << QStringList{"up", "up"} << kRate << std::optional<int>() << false;
        // The thumb alone stores nothing; the rating waits for a reason or for Skip.
        QTest::newRow("down asks first") << QStringList{"down"} << kRate << std::optional<int>() << true;
        QTest::newRow("reason") << QStringList{"down", "Too long"} << QStringLiteral("Noted: too long")
                                << std::optional(-1) << false;
        // A second press on a rating already given takes it back, and the popover stays closed.
        QTest::newRow("reason withdrawn without asking")
            << QStringList{"down", "Too long", "down"} << kRate << std::optional<int>() << false;
        // Skip still rates the answer as not right, unlike dismissing the popover.
        QTest::newRow("skip") << QStringList{"down", "Skip"} << QStringLiteral("Noted: not right")
                              << std::optional(-1) << false;
        // The earlier good rating holds while the question is open, so backing out loses nothing.
        QTest::newRow("good kept while asking")
            << QStringList{"up", "down"} << kGood << std::optional(1) << true;
        QTest::newRow("reason replaces good")
            << QStringList{"up", "down", "Copied my resume"} << QStringLiteral("Noted: copied my resume")
            << std::optional(-1) << false;
        // The old reason must not show in the status once the answer is rated good.
        QTest::newRow("good replaces reason")
            << QStringList{"down", "Wrong example", "up"} << kGood << std::optional(1) << false;
    }
    void ratingCycles() {
        QFETCH(QStringList, steps);
        QFETCH(QString, status);
        QFETCH(std::optional<int>, rating);
        QFETCH(bool, popoverOpen);
        for (const QString& step : steps)
            press(step);
        // The fetched column hides the method of the same name, hence the this.
        QCOMPARE(this->status(), status);
        QCOMPARE(coach().rating(), rating);
        QCOMPARE(reasonsOpen(), popoverOpen);
    }

    void dismissingTheReasonsRatesNothing() {
        press(QStringLiteral("down"));
        QVERIFY(reasonsOpen());
        // Escape closes the popover without choosing, so neither the status nor the stored rating
        // may change.
        QTest::keyClick(reasons(), Qt::Key_Escape);
        QVERIFY(!reasonsOpen());
        QCOMPARE(coach().rating(), std::nullopt);
        QCOMPARE(status(), kRate);
    }

    // A reason picked once another answer is on show would rate that one.
    void reasonsCloseWhenTheAnswerMovesOn_data() {
        // Three ways in which the answer on show can go away while the reasons are open.
        QTest::addColumn<QString>("change");
        QTest::newRow("another question") << "ask";
        QTest::newRow("rewritten") << "rewrite";
        QTest::newRow("hidden") << "reset";
    }
    void reasonsCloseWhenTheAnswerMovesOn() {
        QFETCH(QString, change);
        press(QStringLiteral("down"));
        QVERIFY(reasonsOpen());
        if (change == QLatin1String("ask"))
            answers->ask(QStringLiteral("What is your biggest weakness?"));
        else if (change == QLatin1String("rewrite"))
            coach().rewrite();
        else
            coach().reset();
        // Checked without waiting: the popover has to be gone as soon as the answer changes.
        QVERIFY(!reasonsOpen());
        // Closing it this way counts as no choice, so no rating lands on the new answer.
        QCOMPARE(coach().rating(), std::nullopt);
    }

    void whileStreamingOnlyDifferentExample() {
        row->setStreaming(true);
        // While an answer is still arriving, the thumbs and the status are hidden, since there is
        // nothing finished to rate.
        QCOMPARE(ViewTest::visibleTexts(row.get()), QStringList{QStringLiteral("Different example")});
        QVERIFY(ViewTest::find<QAbstractButton>(row.get(), QStringLiteral("Different example"))->isEnabled());
        row->setStreaming(false);
        // The texts have to come back in this order. The list below is in parentheses because the
        // macro would otherwise split it at its commas.
        QCOMPARE(ViewTest::visibleTexts(row.get()),
                 (QStringList{QStringLiteral("Different example"), QStringLiteral("·"), kRate}));
    }
};

// The .moc include has to stay after the class, which uses Q_OBJECT in a source file.
KESTROVA_VIEW_TEST_MAIN(TestRatingRow)
#include "tst_ratingrow.moc"
