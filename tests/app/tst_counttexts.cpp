// Every count the windows show, at 0, 1 and more: the singular at exactly 1, the plural
// otherwise, numbers grouped where the window groups them.
#include "ViewTest.h"

#include "app/SessionText.h"
#include "model/CountText.h"
#include "store/SessionSummary.h"
#include "ui/Chip.h"
#include "ui/TextLabel.h"
#include "wizard/MaterialSummary.h"
#include "wizard/QuestionLines.h"
#include "wizard/ReadinessLine.h"

#include <QLocale>
#include <QTest>

namespace {

// Start and length are fixed, so the rows that use this differ only in their answer count.
QString rowDetail(qsizetype answers) {
    SessionSummary session;
    session.startedAt = QDateTime(QDate(2026, 3, 2), QTime(14, 0), Qt::UTC);
    session.endedAt = session.startedAt.addSecs(30);
    session.answerCount = answers;
    return SessionText::rowDetail(session, QLocale(QLocale::English, QLocale::UnitedStates));
}

QString cutNote(int dropped, int shortened) {
    SessionSetup::CappedQuestions cut;
    cut.dropped = dropped;
    cut.shortened = shortened;
    return QuestionLines::cutNote(cut);
}

// The details of the material card's rows, one after the other.
QString materialDetails(const MaterialSummary& summary) {
    QStringList details;
    for (const MaterialSummary::Row& row : summary.rows())
        details << row.detail;
    return details.join(QLatin1Char('\n'));
}

// Joins the given number of words with single spaces, so the summary has exactly that many to
// count.
QString background(int words) {
    MaterialSummary summary;
    QStringList text;
    for (int i = 0; i < words; ++i)
        text << QStringLiteral("word");
    summary.experience = text.join(QLatin1Char(' '));
    return materialDetails(summary);
}

// Sets only the two bank counts and leaves the rest of the summary at its defaults.
QString bank(qint64 approved, qint64 questions) {
    MaterialSummary summary;
    summary.bankApproved = approved;
    summary.bankQuestions = questions;
    return materialDetails(summary);
}

QString stories(qint64 count) {
    MaterialSummary summary;
    summary.stories = count;
    return materialDetails(summary);
}

// The texts of the questions step's progress line, as shown.
QString readiness(qint64 total, qint64 needsWork) {
    // Labels come first, then chips, one text per line, so countTexts can recognise the end of a
    // text by its newline.
    ReadinessLine line;
    CoachPlan::Progress progress;
    progress.total = total;
    progress.needsWork = needsWork;
    line.setProgress(progress);
    QStringList texts;
    for (TextLabel* label : line.findChildren<TextLabel*>())
        texts << label->text();
    for (Chip* chip : line.findChildren<Chip*>())
        texts << chip->text();
    return texts.join(QLatin1Char('\n'));
}

} // namespace

class TestCountTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The default locale decides how a plain QLocale() groups digits: with US English 1240 becomes
    // "1,240". cleanup puts the C locale back so the setting does not leak.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void countTexts_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        // Qt Test calls a data function before init() has run for a row, and the shown texts are
        // built right here, so the locale has to be set by hand and reset at the end.
        init();
        QTest::newRow("rule, 0") << countText(0, "answer", "answers") << "0 answers";
        QTest::newRow("rule, 1") << countText(1, "answer", "answers") << "1 answer";
        QTest::newRow("rule, 2") << countText(2, "answer", "answers") << "2 answers";
        QTest::newRow("rule, grouped") << countText(1240, "word", "words", QLocale()) << "1,240 words";
        QTest::newRow("rule, grouped 1") << countText(1, "word", "words", QLocale()) << "1 word";

        // The separator in front pins the start of the number: without it "10 answers" would also
        // pass for "0 answers".
        QTest::newRow("session row, 0 answers") << rowDetail(0) << " · 0 answers";
        QTest::newRow("session row, 1 answer") << rowDetail(1) << " · 1 answer";
        QTest::newRow("session row, 3 answers") << rowDetail(3) << " · 3 answers";

        QTest::newRow("cut list, 1 left out") << cutNote(1, 0) << "Left out 1 question:";
        // Each noun follows its own count: 2 gives "questions" and 1 gives "question" within one
        // sentence.
        QTest::newRow("cut list, 2 left out, 1 shortened")
            << cutNote(2, 1) << "Left out 2 questions and shortened 1 question:";
        QTest::newRow("cut list, 1 shortened") << cutNote(0, 1) << "Shortened 1 question:";

        // The dot after the noun is part of the expected text, so "1 words ·" would not pass.
        QTest::newRow("background, 1 word") << background(1) << "About 1 word ·";
        QTest::newRow("background, 2 words") << background(2) << "About 2 words ·";
        QTest::newRow("background, 1,240 words") << background(1240) << "About 1,240 words ·";
        // Noun and verb follow the total, not the approved count: 1 of 1 gives "question has",
        // while 1 of 3 gives "questions have".
        QTest::newRow("bank, 1 of 1") << bank(1, 1) << "1 of 1 question has your approved answer.";
        QTest::newRow("bank, 1 of 3") << bank(1, 3) << "1 of 3 questions have your approved answer.";
        QTest::newRow("stories, 1") << stories(1) << "1 story for this role";
        QTest::newRow("stories, 4") << stories(4) << "4 stories for this role";

        QTest::newRow("progress, 1 question") << readiness(1, 0) << "1 question";
        QTest::newRow("progress, 0 questions") << readiness(0, 0) << "0 questions";
        // Here the verb follows the number that needs work, not the total of 3: 1 "needs", 2
        // "need".
        QTest::newRow("progress, 1 needs work") << readiness(3, 1) << "1 needs work";
        QTest::newRow("progress, 2 need work") << readiness(3, 2) << "2 need work";
        cleanup();
    }
    // A plain contains() would accept "1 answers" for "1 answer". The expected text must therefore
    // be followed by a newline, a space, a colon or the end of the string; in "1 answers" an "s"
    // follows, so the row fails.
    void countTexts() {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        // The count and its noun, ending where the noun ends.
        const bool found = shown.contains(expected + QLatin1Char('\n')) || shown.endsWith(expected) ||
                           shown.contains(expected + QLatin1Char(' ')) ||
                           shown.contains(expected + QLatin1Char(':'));
        // Prints the whole shown text on failure, since the row's name tells only which count was
        // tried.
        QVERIFY2(found, qPrintable(shown));
    }
};

KESTROVA_VIEW_TEST_MAIN(TestCountTexts)
#include "tst_counttexts.moc"
