// The material step: the role's workspace summarised into the card's rows, the preview line
// of a text, and the page against the fake service.
#include "FakeStream.h"
#include "RunTask.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "model/Error.h"
#include "model/ValueText.h"
#include "service/Account.h"
#include "service/LibraryStore.h"
#include "ui/AppStyle.h"
#include "ui/BusySpinner.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "wizard/BigTextEditor.h"
#include "wizard/MaterialStep.h"
#include "wizard/MaterialSummary.h"
#include "wizard/WizardSetup.h"

#include <QPlainTextEdit>
#include <QProgressBar>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Malformed JSON, or a top level that is not an object, comes back as an empty object rather than
// an error, so a typing slip in a test reply shows up later as missing keys.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// Joins each row's title and detail into one string, so that comparing a single list checks the
// wording, the order and the number of rows together.
QStringList details(const MaterialSummary& summary) {
    QStringList texts;
    for (const MaterialSummary::Row& row : summary.rows())
        texts.append(row.title + ": " + row.detail);
    return texts;
}

} // namespace

// Works from the inside out: the summary's pure functions are checked with data tables, then a
// real step is shown over a WizardSetup while the fixture's service answers. The page tests that
// need a role refresh the library first, queue their replies before building the step, and wait
// for its summary or error, because loading goes through the event loop.
class TestMaterialStep : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;

private Q_SLOTS:
    // Qt Test calls this before every data row as well as every plain test, so requests counted
    // and replies queued in one case cannot reach the next.
    void init() { fx = std::make_unique<ViewFixture>(); }
    void cleanup() { fx.reset(); }

    void summaries_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("rows");
        // Questions and feedback are missing here and count as none, and the unknown key is passed
        // over. The role has neither notes nor principles, so those rows are left out instead of
        // being shown empty.
        QTest::newRow("role and stories only")
            << QByteArray(
                   R"({"role": {"background": "Built the billing platform"}, "stories": [], "extra": 1})")
            << QStringList{
                   "Background: About 4 words · starts: Built the billing platform",
                   "Answer bank: No approved answers yet. Optional: prepare them on the Questions tab.",
                   "Stories: None for this role: answers use your resume and background",
                   "Your ratings: None yet: rate answers with the thumbs during the session"};
        // The role's own background is empty, so the material's "One" takes its place and is
        // labelled as such. Principles of one space give no row. The status must match in letter
        // case, so one of the three questions counts as approved; of the four ratings only 1 and
        // -1 are counted, and 0 and 2 fall out.
        QTest::newRow("general notes stand in")
            << QByteArray(R"({"role": {"background": "", "notes": "Be brief", "principles": " "},
                              "stories": [{}], "material": {"background": "One", "principles": ""},
                              "questions": [{"answer_status": "approved"}, {"answer_status": "Approved"}, {}],
                              "feedback": [{"rating": 1}, {"rating": -1}, {"rating": 0}, {"rating": 2}]})")
            << QStringList{
                   "Background: About 1 word (your earlier general notes) · starts: One",
                   "Answer instructions: Older field, still used · Be brief",
                   "Answer bank: 1 of 3 questions have your approved answer. The same question shows it as "
                   "written (Conversational, Medium); a similar one builds on it.",
                   "Stories: 1 story for this role",
                   "Your ratings: 1 up, 1 down. Answers to similar questions build on the ones you liked "
                   "and avoid the problems you flagged."};
        // Whether the material stands in depends on the raw text: three spaces are not empty, so
        // "Ignored" stays unused. The text is then judged blank for display and the row reads
        // Empty. Stories are only counted, which is why plain numbers will do as entries.
        QTest::newRow("background of spaces is taken, and empty")
            << QByteArray(R"({"role": {"background": "   ", "principles": "Ship small"},
                              "stories": [1, 2], "material": {"background": "Ignored", "principles": "x"}})")
            << QStringList{
                   "Background: Empty. Optional: answers work from your resume; add project detail on the "
                   "dashboard's Material tab.",
                   "How I work: Older field, still used · Ship small",
                   "Answer bank: No approved answers yet. Optional: prepare them on the Questions tab.",
                   "Stories: 2 stories for this role",
                   "Your ratings: None yet: rate answers with the thumbs during the session"};
    }
    void summaries() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, rows);
        const MaterialSummary summary =
            MaterialSummary::fromWorkspace(QJsonDocument::fromJson(reply).object());
        QCOMPARE(details(summary), rows);
    }

    // A key may be optional while its content is not: material and feedback can be left out, as
    // the summaries above show, but once present they need their principles and ratings. A
    // question without a status, by contrast, is simply not approved.
    void unreadableReplies_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("no stories") << QByteArray(R"({"role": {}})");
        QTest::newRow("material without principles")
            << QByteArray(R"({"role": {}, "stories": [], "material": {"background": "x"}})");
        QTest::newRow("rating missing") << QByteArray(R"({"role": {}, "stories": [], "feedback": [{}]})");
        QTest::newRow("role not an object") << QByteArray(R"({"role": "x", "stories": []})");
    }
    void unreadableReplies() {
        QFETCH(QByteArray, reply);
        // Nothing may be returned for such a reply, not even a partial summary. A broken JSON
        // literal would parse to an empty object and throw as well, for its missing stories, so a
        // new row needs its syntax checked by hand.
        QVERIFY_THROWS_EXCEPTION(JsonError, MaterialSummary::fromWorkspace(parse(reply.constData())));
    }

    void previewLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        // The line in capitals and the heading are passed over, and the third line is taken
        // without its bullet.
        QTest::newRow("title, heading, bullet") << "SENIOR ENGINEER\n# Summary\n- Led the billing move"
                                                << "Led the billing move";
        QTest::newRow("numbered") << "12) Two words"
                                  << "Two words";
        // A line with no letters cannot be the preview, which rules out the year range and the
        // rule of dashes. The tab and the trailing blanks around the chosen line are trimmed.
        QTest::newRow("years and dashes skipped") << "2019–2024\n-----\n\tShipped it  "
                                                  << "Shipped it";
        // With no line left the preview is an empty string.
        QTest::newRow("nothing qualifies") << "TITLE\n# heading\n1999"
                                           << "";
        // Chinese has no letter case, so the line equals its own upper-case form. A test for
        // capitals that only compared the two would skip it as a title.
        QTest::newRow("caseless script") << "简历\n高级工程师"
                                         << "简历";
        QTest::newRow("thai") << "วิศวกรซอฟต์แวร์"
                              << "วิศวกรซอฟต์แวร์";
        // U+2028 has to end a line just as CR LF does. Then "ABC" is a line of capitals and is
        // skipped; unsplit, the first line would contain small letters and be taken whole.
        QTest::newRow("other line breaks") << "ABC\u2028def\r\nghi"
                                           << "def";
        // The preview holds 90 characters, and the ellipsis comes on top of them; the next row
        // shows that exactly 90 are left as they are.
        QTest::newRow("long") << QString(120, 'a') << QString(90, 'a') + "…";
        QTest::newRow("90 exactly") << QString(90, 'b') << QString(90, 'b');
        // The accented letter is two code units but one character to the reader. The text has 95
        // characters in 96 units, and the cut keeps 90 characters, which are 91 units: the pair
        // and 89 plain letters. Counting units would lose one letter and could split a pair.
        QTest::newRow("graphemes count once")
            << QString(95, 'e').replace(0, 1, "e\u0301") << QString("e\u0301") + QString(89, 'e') + "…";
    }
    void previewLines() {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QCOMPARE(MaterialSummary::previewLine(text), preview);
    }

    void dashboardLink() {
        // The id is written in capitals to show that the link's path is in lower case whatever the
        // source used.
        const QUuid role = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
        QCOMPARE(MaterialSummary::dashboardURL(role, QUrl("https://kestrova.example")),
                 QUrl("https://kestrova.example/dashboard/roles/0f8fad5b-d9cb-469f-a165-70867728950e"));
        // Both the role and the base address are needed; without either one there is no link at
        // all, rather than an incomplete one.
        QVERIFY(!MaterialSummary::dashboardURL(std::nullopt, QUrl("https://kestrova.example")));
        QVERIFY(!MaterialSummary::dashboardURL(role, std::nullopt));
    }

    void withoutARoleOnlyTheNote() {
        WizardSetup setup;
        MaterialStep step(setup, Account::shared());
        QVERIFY(ViewTest::showAndWait(&step));
        const QStringList texts = ViewTest::visibleTexts(&step);
        QVERIFY(texts.contains("Anything for this session?"));
        QVERIFY(!texts.contains("Add a note for this session only"));
        BigTextEditor* note = step.findChild<BigTextEditor*>();
        QVERIFY(note->isVisible());
        // With no role there is no summary to make room for, so the note is open from the start
        // and tall; beside a summary it opens at 90.
        QCOMPARE(note->height(), 240);
        QTest::keyClicks(note->editor(), "Two on the panel");
        // Compared without waiting, so each key must have reached the setup by the time the key
        // call returns.
        QCOMPARE(setup.value().extraContext, QString("Two on the panel"));
        QCOMPARE(fx->service().requests().size(), 0);
    }

    void roleMaterialFromTheService() {
        // The step is given a role id, and the library has roles to take one from only after this
        // refresh; calling first() on an empty list is not allowed.
        runTask(fx->library().refresh());
        const JobRole role = fx->library().activeRoles().first();
        SessionSetup initial;
        initial.roleId = role.id;
        WizardSetup setup(initial);
        MaterialStep step(setup, Account::shared());
        QVERIFY(ViewTest::showAndWait(&step));
        QTRY_VERIFY(step.summary().has_value());
        const QStringList texts = ViewTest::visibleTexts(&step);
        QVERIFY(texts.contains("What answers will use"));
        QVERIFY(texts.contains("3 stories for this role"));
        QVERIFY(texts.contains("Edit on the dashboard"));
        BigTextEditor* note = step.findChild<BigTextEditor*>();
        QVERIFY(!note->isVisible());
        // The button and the note take turns: the note is hidden until the press, and the button
        // goes once the note is open.
        ViewTest::click(ViewTest::find<PlainButton>(&step, "Add a note for this session only"));
        QVERIFY(note->isVisible());
        QCOMPARE(note->height(), 90);
        QVERIFY(!ViewTest::find<PlainButton>(&step, "Add a note for this session only")->isVisible());
    }

    // While the workspace loads, the page shows the kit's small spinner, as every loading view
    // does, and nothing else in the summary's place.
    void loadingShowsTheSpinner() {
        runTask(fx->library().refresh());
        const QUuid role = fx->library().activeRoles().first().id;
        // The delay of 300 ms keeps the load open long enough to look at the page. The reply must
        // be queued before the step exists, since showing the step is what leads to the request.
        fx->service().enqueue("GET", "/api/roles/" + uuidLower(role) + "/workspace",
                              FakeReply::json(200, parse(R"({"role": {}, "stories": []})")).delayed(300));
        SessionSetup initial;
        initial.roleId = role;
        WizardSetup setup(initial);
        MaterialStep step(setup, Account::shared());
        QVERIFY(ViewTest::showAndWait(&step));
        auto* spinner = step.findChild<BusySpinner*>();
        QVERIFY(spinner && spinner->isVisible());
        QVERIFY(spinner->width() <= 20 && spinner->height() <= 20);
        // Progress bars may exist in the widget tree, but none may be visible during the load.
        for (QProgressBar* bar : step.findChildren<QProgressBar*>())
            QVERIFY(!bar->isVisible());
        QTRY_VERIFY(step.summary().has_value());
        QVERIFY(!spinner->isVisible());
    }

    // While the workspace loads, a card with the rows every summary has stands in the
    // summary's place, its spinner captioned; when the summary arrives, what follows it (the
    // dashboard link, the note) moves by less than two one-line rows, however many rows the
    // role has.
    void summaryArrivesWithoutAJump_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("every row") << QByteArray(
            R"({"role": {"background": "BILLING PLATFORM\n- Moved invoicing from a nightly batch to event-driven services on Kafka; invoice errors fell by 40 % and month-end close went from 3 days to 4 hours.",
                         "principles": "Small changes, shipped often.", "notes": "Numbers first."},
                "stories": [{}, {}, {}], "questions": [{"answer_status": "approved"}, {}],
                "feedback": [{"rating": 1}, {"rating": -1}]})");
        QTest::newRow("the rows every summary has")
            << QByteArray(R"({"role": {}, "material": {"background": "Software engineer since 2017.",
                              "principles": ""}, "stories": []})");
    }
    void summaryArrivesWithoutAJump() {
        QFETCH(QByteArray, reply);
        runTask(fx->library().refresh());
        const QUuid role = fx->library().activeRoles().first().id;
        // A stream lets the test decide when the body arrives, so the loading layout can be
        // measured for as long as needed instead of racing a timer.
        auto stream = std::make_shared<FakeStream>();
        fx->service().enqueue("GET", "/api/roles/" + uuidLower(role) + "/workspace",
                              FakeReply::stream(stream, 200, "application/json"));
        SessionSetup initial;
        initial.roleId = role;
        WizardSetup setup(initial);
        MaterialStep step(setup, Account::shared());
        // A fixed width keeps the wrapping of text, and so the heights measured before and after,
        // comparable.
        step.resize(600, 700);
        QVERIFY(ViewTest::showAndWait(&step));
        QVERIFY(stream->waitForRequest());
        auto* link = ViewTest::find<PlainButton>(&step, "Edit on the dashboard");
        // Laying out a child can post a new layout request to its parent, so the queue is flushed
        // twice before the position is read. Without this the link could still report its old
        // place.
        const auto linkTop = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return link->mapTo(&step, QPoint()).y();
        };
        auto* spinner = step.findChild<BusySpinner*>();
        QVERIFY(spinner && spinner->isVisible());
        // Read now because the caption belongs to the loading state and is gone once the summary
        // is in.
        const bool captioned = ViewTest::visibleTexts(&step).contains("Reading this role's material…");
        const int loading = linkTop();

        stream->send(reply);
        stream->finish();
        QTRY_VERIFY(step.summary().has_value());
        QVERIFY(!spinner->isVisible());
        const int shown = linkTop();
        // The height of a row with one line is the font's line spacing plus 18. With a spacing of
        // 16, for instance, a row is 34 high and the link may move by less than 68, up or down.
        const qreal oneLineRow = 2 * 9 + QFontMetricsF(AppStyle::font(13, QFont::DemiBold)).lineSpacing();
        QVERIFY2(std::abs(shown - loading) < 2 * oneLineRow,
                 qPrintable(QStringLiteral("from %1 to %2").arg(loading).arg(shown)));
        QVERIFY(captioned);
    }

    // A reply for the role chosen before is dropped; a failed load says why.
    void lateAndFailedLoads() {
        runTask(fx->library().refresh());
        const QUuid first = fx->library().activeRoles().first().id;
        const QUuid second = QUuid::createUuid();
        // The two replies are set against each other: the first role's is good but slow, the
        // second's fails at once, so the stale one arrives when the error is already on the page.
        fx->service().enqueue("GET", "/api/roles/" + uuidLower(first) + "/workspace",
                              FakeReply::json(200, parse(R"({"role": {}, "stories": [1]})")).delayed(300));
        fx->service().enqueue("GET", "/api/roles/" + uuidLower(second) + "/workspace",
                              FakeReply::json(500, QJsonObject{{"error", "Workspace offline"}}));
        SessionSetup initial;
        initial.roleId = first;
        // A note that already has text must be open from the start even though a role is set, or
        // the user would not see what the session carries.
        initial.extraContext = "Restored note";
        WizardSetup setup(initial);
        MaterialStep step(setup, Account::shared());
        QVERIFY(ViewTest::showAndWait(&step));
        QVERIFY(step.findChild<BigTextEditor*>()->isVisible());
        setup.edit([&](SessionSetup& s) { s.roleId = second; });
        QTRY_VERIFY(step.error().has_value());
        QCOMPARE(*step.error(), QString("Couldn't load this role's material: Workspace offline"));
        // Longer than the first reply's 300 ms, so that it has arrived by now. Without the wait,
        // the check for no summary would pass before the late reply had a chance to do damage.
        QTest::qWait(450);
        QVERIFY(!step.summary());
        QVERIFY(
            ViewTest::visibleTexts(&step).contains("Couldn't load this role's material: Workspace offline"));
    }

    void wordCountIsGrouped() {
        // Grouping follows the default locale, and the C locale writes 1240 without a separator.
        // The default is shared by the whole process, hence the return to C at the end.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        MaterialSummary summary;
        summary.experience = QStringList(1240, "word").join(' ');
        QVERIFY(summary.rows().first().detail.startsWith("About 1,240 words · starts: word word"));
        QLocale::setDefault(QLocale::c());
    }
};

KESTROVA_VIEW_TEST_MAIN(TestMaterialStep)
#include "tst_materialstep.moc"
