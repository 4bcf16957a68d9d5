/*
 * Checks the Markdown text of a stored session. Cases start from emptySession() and add only the
 * setup, turns, answers or feedback they are about; the German ones put heading() first in the
 * expected text and compare it whole, so blank lines count too. Times are given in UTC but printed
 * in local time, so initTestCase() has to fix the zone before the first case runs.
 */
#include "TestEnv.h"

#include "model/SavedSession.h"

#include <ctime>

namespace {
const QLocale kLocale(QLocale::German, QLocale::Germany);

QDateTime at(int minute, int second = 0) {
    return QDateTime(QDate(2025, 3, 1), QTime(14, minute, second), Qt::UTC);
}

SavedSession emptySession() {
    SavedSession s;
    s.id = QUuid(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    s.startedAt = at(5, 9);
    s.endedAt = at(35);
    return s;
}

// The heading line with its two line breaks.
QString heading(const QString& title) {
    // 14:05 UTC is 15:05 in Central European Time.
    return QStringLiteral("# ") + title + QStringLiteral(", 1. M\u00E4rz 2025, 15:05\n\n");
}

SessionFeedback::Item item(QString question, QString answer, SessionFeedback::Rating rating) {
    return {std::move(question), std::move(answer), rating, {}, {}, {}, std::nullopt};
}

// A suggested answer with nothing but its question, text and time.
SavedSession::Answer answer(const QString& question, const QString& text, const QDateTime& time) {
    SavedSession::Answer entry;
    entry.question = question;
    entry.text = text;
    entry.at = time;
    return entry;
}
} // namespace

class TestReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // In this POSIX rule the sign is reversed: -1 means one hour ahead of UTC. Summer time
        // starts on the last Sunday of March, so 1 March is still on winter time and 14:05 UTC
        // prints as 15:05. The C library takes the new value over with tzset().
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        ::tzset();
    }
    void init() { TestEnv::reset(); }

    void emptySessionIsTheHeadingOnly() { QCOMPARE(emptySession().markdown(kLocale), heading("Interview")); }

    void titles_data() {
        QTest::addColumn<bool>("hasSetup");
        QTest::addColumn<QString>("roleTitle");
        QTest::addColumn<QString>("title");
        QTest::newRow("no setup") << false << QString() << "Interview";
        QTest::newRow("empty title") << true << QString() << "Interview";
        // Only an empty title falls back to "Interview". Three blanks are neither trimmed nor
        // replaced, so four spaces stand between the # and the comma.
        QTest::newRow("blanks used as stored") << true << "   "
                                               << "   ";
        QTest::newRow("role title") << true << "Staff Engineer / Payments"
                                    << "Staff Engineer / Payments";
    }
    void titles() {
        QFETCH(bool, hasSetup);
        QFETCH(QString, roleTitle);
        QFETCH(QString, title);
        SavedSession session = emptySession();
        if (hasSetup) {
            session.setup = SessionSetup();
            session.setup->roleTitle = roleTitle;
        }
        QCOMPARE(session.markdown(kLocale), heading(title));
        QCOMPARE(session.title(), title);
    }

    void transcriptWithoutDebrief() {
        SavedSession session = emptySession();
        // Stored out of order on purpose: minutes 6, 7, 6. The output goes by time, turns with
        // equal times keep their stored order, and the answer given at 14:06 comes after both
        // turns of that minute.
        session.turns = {
            {"Panel", "Why us?", at(6)}, {"You", "Because.", at(7)}, {"Panel", "Same time", at(6)}};
        // Splitting at CRLF, LF and U+2028 gives empty lines, which are dropped, and a line of
        // three blanks, which stays as a quoted line. Asterisks are not escaped. The answer
        // without text still prints its label, and first, as its time is 14:05.
        session.answers = {answer("Why us?", "First line\r\n\r\n   \nSecond *line*\u2028", at(6)),
                           answer("Empty", "", at(5))};
        const QString expected = heading("Interview") +
                                 "_Suggested answer:_\n\n\n"
                                 "**Panel:** Why us?\n\n"
                                 "**Panel:** Same time\n\n"
                                 "_Suggested answer:_\n> First line\n>    \n> Second *line*\n\n"
                                 "**You:** Because.\n\n";
        QCOMPARE(session.markdown(kLocale), expected);
    }

    void debrief() {
        SavedSession session = emptySession();
        SessionFeedback feedback;
        feedback.overall = {SessionFeedback::Rating::needsWork, "Solid start.", {"Use numbers", "Be brief"}};
        SessionFeedback::Item full = item("Why us?", "Because.", SessionFeedback::Rating::strong);
        full.strengths = {"Clear"};
        full.missing = {"Impact", "Scope"};
        full.tip = "Quantify.";
        // The mark leaves no trace in the text: the item still shows its rating and its answer.
        full.skipped = true;
        // The second item shows that an empty answer prints as "(nothing)", that empty lists and
        // an empty tip lose their labels, and that numbering goes by position even when a question
        // repeats.
        feedback.items = {full, item("Why us?", "", SessionFeedback::Rating::noAnswer)};
        feedback.createdAt = at(40);
        session.feedback = feedback;
        session.turns = {{"Panel", "Why us?", at(6)}};

        const QString expected = heading("Interview") + "## Practice report: Needs work\n\n"
                                                        "Solid start.\n\n"
                                                        "Focus next time:\n- Use numbers\n- Be brief\n\n"
                                                        "### 1. Why us? (Strong)\n\n"
                                                        "**You said:** Because.\n\n"
                                                        "What worked:\n- Clear\n\n"
                                                        "Missing:\n- Impact\n- Scope\n\n"
                                                        "Tip: Quantify.\n\n"
                                                        "### 2. Why us? (No answer)\n\n"
                                                        "**You said:** (nothing)\n\n"
                                                        "## Full transcript\n\n"
                                                        "**Panel:** Why us?\n\n";
        QCOMPARE(session.markdown(kLocale), expected);
    }

    void debriefWithoutFocus() {
        SavedSession session = emptySession();
        SessionFeedback feedback;
        // The empty summary still gets its own two line breaks, hence four in a row after "Good",
        // while the focus label goes away with its list. The transcript heading stays although
        // there are no turns.
        feedback.overall = {SessionFeedback::Rating::good, "", {}};
        feedback.createdAt = at(40);
        session.feedback = feedback;
        QCOMPARE(session.markdown(kLocale),
                 heading("Interview") + "## Practice report: Good\n\n\n\n## Full transcript\n\n");
    }

    void headingInTheUsersLocale() {
        const QString english = emptySession().markdown(QLocale(QLocale::English, QLocale::UnitedStates));
        // The comparison stops before the PM mark, because the space in front of it is a plain or
        // a narrow no-break one depending on the version of the locale data.
        QVERIFY2(english.startsWith("# Interview, Mar 1, 2025, 3:05"), qPrintable(english));
        QVERIFY(english.endsWith("\n\n"));
    }
};

KESTROVA_TEST_MAIN(TestReport)
#include "tst_report.moc"
