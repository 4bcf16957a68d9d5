/*
 * Checks that a SessionSetup survives storage, tolerates damaged or outdated JSON, and produces
 * the right request payload. Most cases build a small JSON object or change a default setup, pass
 * it through fromJson, toJson or payload, and compare the result with a setup or a set of keys.
 * Two written forms are kept apart: the stored one carries all the fields that are set, while the
 * payload carries a narrower choice that depends on the kind of session. The later cases cover
 * text splitting, captions, equality and the enumeration helpers that the JSON forms rely on.
 */
#include "TestEnv.h"

#include "model/Error.h"
#include "model/SessionSetup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

// Qt Test keeps table cells in QVariant, so a type used with addColumn and QFETCH has to be known
// to the meta-type system. A new enum column needs its own line here.
Q_DECLARE_METATYPE(SessionSetup)
Q_DECLARE_METATYPE(SessionSetup::Structure)
Q_DECLARE_METATYPE(SessionSetup::Length)

namespace {
// One id is spelt in lower case and the other in upper case. QUuid keeps only the value, so the
// spelling checked in the tests below comes from the writer and not from these constants.
const QUuid kRole(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
const QUuid kResume(QStringLiteral("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"));

// Text that does not parse gives an empty object, which reads as a default setup. A row expecting
// defaults therefore proves something only while its JSON is well formed.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Starts from the defaults and applies one change, so a row states just the fields that should
// differ and everything else is still compared.
SessionSetup with(std::function<void(SessionSetup&)> change) {
    SessionSetup setup;
    change(setup);
    return setup;
}

// A set makes the key checks independent of order while still catching both a missing and an extra
// key. The list is held in a variable because both iterators must come from the same list, and
// keys() builds a new one on each call.
QSet<QString> keys(const QJsonObject& o) {
    const QStringList list = o.keys();
    return {list.begin(), list.end()};
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot
// with the same name, which then runs once for each row.
class TestSessionSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and, for tables, before each row, so no row
    // starts with what an earlier one left in the environment.
    void init() { TestEnv::reset(); }

    void emptyObjectReadsAsDefaults() {
        const SessionSetup setup = SessionSetup::fromJson(QJsonObject());
        QCOMPARE(setup.kind, SessionSetup::Kind::live);
        QVERIFY(!setup.roleId && !setup.resumeId && !setup.provider && !setup.model);
        QCOMPARE(setup.structure, SessionSetup::Structure::conversational);
        QCOMPARE(setup.length, SessionSetup::Length::medium);
        QCOMPARE(setup.english, SessionSetup::English::australian);
        QCOMPARE(setup.textSize, SessionSetup::TextSize::medium);
        QCOMPARE(setup.questionSource, SessionSetup::QuestionSource::coach);
        QCOMPARE(setup.questionCount, qint64(8));
        QVERIFY(setup.roleTitle.isEmpty() && setup.extraContext.isEmpty() && setup.questionsText.isEmpty());
        QVERIFY(setup.readQuestionsAloud);
        QVERIFY(!setup.followUps);
        // The reader's fallbacks and the default member values must agree. This comparison also
        // covers fields not named above, such as resumeName.
        QVERIFY(setup == SessionSetup());
    }

    void lenientReader_data() {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<SessionSetup>("expected");
        using S = SessionSetup::Structure;
        // Older stored names stay readable: "direct" now means simple.
        QTest::newRow("old name direct")
            << object(R"({"structure":"direct"})") << with([](auto& s) { s.structure = S::simple; });
        // "story" maps to conversational, which is also the default, so the expected setup changes
        // only the length. The second key shows that an old name does not stop the rest of the
        // object from being read.
        QTest::newRow("old name story") << object(R"({"structure":"story","length":"long"})")
                                        << with([](auto& s) { s.length = SessionSetup::Length::long_; });
        QTest::newRow("old name detailed") << object(R"({"structure":"detailed","kind":"mock"})")
                                           << with([](auto& s) { s.kind = SessionSetup::Kind::mock; });
        // Names match with exact case. If case were ignored, "Direct" would give simple and the
        // comparison with the defaults would fail.
        QTest::newRow("Direct capitalised") << object(R"({"structure":"Direct"})") << SessionSetup();
        QTest::newRow("STAR capitals") << object(R"({"structure":"STAR"})") << SessionSetup();
        QTest::newRow("structure number") << object(R"({"structure":3})") << SessionSetup();
        QTest::newRow("structure star")
            << object(R"({"structure":"star"})") << with([](auto& s) { s.structure = S::star; });
        QTest::newRow("kind Mock") << object(R"({"kind":"Mock"})") << SessionSetup();
        // Numbers in quotes are not converted: "5" leaves the count at 8, not 5.
        QTest::newRow("count as text") << object(R"({"questionCount":"5"})") << SessionSetup();
        // A fraction is neither rounded nor cut, so 2.5 gives the default 8 and not 2 or 3.
        QTest::newRow("count fraction") << object(R"({"questionCount":2.5})") << SessionSetup();
        // The reader checks only that the count is a whole number, not that it makes sense. Code
        // that uses questionCount can meet negative and very large values.
        QTest::newRow("count negative kept")
            << object(R"({"questionCount":-3})") << with([](auto& s) { s.questionCount = -3; });
        // This is 2^53 + 1, the first whole number a double cannot hold. Reading through a double
        // would give 9007199254740992, so the count must be taken as a 64-bit integer.
        QTest::newRow("count huge kept") << object(R"({"questionCount":9007199254740993})")
                                         << with([](auto& s) { s.questionCount = 9007199254740993LL; });
        // Whole, but too large for qint64, so it falls back to 8 instead of overflowing or being
        // capped.
        QTest::newRow("count beyond 64 bits") << object(R"({"questionCount":1e30})") << SessionSetup();
        QTest::newRow("follow-ups as text") << object(R"({"followUps":"true"})") << SessionSetup();
        QTest::newRow("follow-ups true")
            << object(R"({"followUps":true})") << with([](auto& s) { s.followUps = true; });
        // The default here is true, so null must mean "use the default" and must not turn into
        // false.
        QTest::newRow("read aloud null") << object(R"({"readQuestionsAloud":null})") << SessionSetup();
        QTest::newRow("read aloud false") << object(R"({"readQuestionsAloud":false})")
                                          << with([](auto& s) { s.readQuestionsAloud = false; });
        QTest::newRow("role id not a UUID") << object(R"({"roleId":"role-1"})") << SessionSetup();
        // QUuid itself accepts braces, but the reader takes only the bare form with dashes, so
        // roleId stays unset.
        QTest::newRow("role id in braces")
            << object(R"({"roleId":"{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"})") << SessionSetup();
        QTest::newRow("role id lower case") << object(R"({"roleId":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})")
                                            << with([](auto& s) { s.roleId = kRole; });
        QTest::newRow("role id as number") << object(R"({"roleId":7})") << SessionSetup();
        QTest::newRow("provider null") << object(R"({"provider":null})") << SessionSetup();
        QTest::newRow("provider empty")
            << object(R"({"provider":""})") << with([](auto& s) { s.provider = QString(""); });
        QTest::newRow("english en-AU") << object(R"({"english":"en-AU"})") << SessionSetup();
        QTest::newRow("english British") << object(R"({"english":"British"})") << SessionSetup();
        // For this case the stored value is a region code and not a word like "australian". The
        // result differs from the default, so the row shows that the code was really recognised.
        QTest::newRow("english de-CH")
            << object(R"({"english":"de-CH"})")
            << with([](auto& s) { s.english = SessionSetup::English::germanSwiss; });
        // One field of the wrong type costs only that field: roleTitle stays empty while textSize
        // is still read as large.
        QTest::newRow("title of wrong type")
            << object(R"({"roleTitle":["x"],"textSize":"large"})")
            << with([](auto& s) { s.textSize = SessionSetup::TextSize::large; });
        // Unknown keys are skipped without an error, so an object with additional fields still
        // reads.
        QTest::newRow("unknown keys")
            << object(R"({"colour":"blue","questionSource":"list"})")
            << with([](auto& s) { s.questionSource = SessionSetup::QuestionSource::list; });
    }
    void lenientReader() {
        QFETCH(QJsonObject, stored);
        QFETCH(SessionSetup, expected);
        const SessionSetup read = SessionSetup::fromJson(stored);
        QVERIFY(read == expected);
        // Writing back never brings an old name or an unreadable value back.
        QVERIFY(SessionSetup::fromJson(read.toJson()) == read);
    }

    // Looks at the written text itself. The round trip in lenientReader cannot show which name was
    // written, because the reader maps "direct" and "simple" to the same case.
    void oldStructureNamesAreWrittenWithTheirNewNames() {
        QCOMPARE(SessionSetup::fromJson(object(R"({"structure":"direct"})"))
                     .toJson()
                     .value("structure")
                     .toString(),
                 QStringLiteral("simple"));
        QCOMPARE(
            SessionSetup::fromJson(object(R"({"structure":"story"})")).toJson().value("structure").toString(),
            QStringLiteral("conversational"));
    }

    // Leniency ends at the outermost value. A bad field falls back to its default, but a value
    // that is not an object at all has to be reported.
    void onlyAnObjectReads_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("array") << QJsonValue(QJsonArray{1});
        // A string that happens to contain JSON is still a string; the reader does not parse it a
        // second time.
        QTest::newRow("text") << QJsonValue(QStringLiteral("{}"));
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        // Undefined is what QJsonObject::value returns for a key that is not there, so looking up
        // a setup that was never stored ends in the same JsonError.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
    }
    void onlyAnObjectReads() {
        QFETCH(QJsonValue, value);
        QVERIFY_THROWS_EXCEPTION(JsonError, SessionSetup::fromJson(value));
    }

    // The fields are moved away from their defaults, so one that the writer or the reader forgets
    // comes back as its default and breaks the comparison. A new field should be set here as well.
    void storedFormRoundTrips() {
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::mock;
        setup.roleId = kRole;
        setup.roleTitle = QStringLiteral("Platform engineer / SRE");
        setup.resumeId = kResume;
        setup.resumeName = QStringLiteral("CV 2026");
        setup.structure = SessionSetup::Structure::steps;
        setup.length = SessionSetup::Length::short_;
        setup.english = SessionSetup::English::cantonese;
        setup.textSize = SessionSetup::TextSize::small;
        setup.extraContext = QStringLiteral("Keep it brief");
        setup.provider = QStringLiteral("anthropic");
        setup.model = QString("");
        setup.questionSource = SessionSetup::QuestionSource::generate;
        setup.questionCount = -2;
        setup.questionsText = QStringLiteral("One?\nTwo?");
        setup.readQuestionsAloud = false;
        setup.followUps = true;

        const QJsonObject stored = setup.toJson();
        // Thirteen keys are written for every setup, and the four optionals roleId, resumeId,
        // provider and model make 17 when all are set.
        QCOMPARE(stored.size(), 17);
        // Ids are stored in upper case although kRole was made from lower-case text. The payload
        // uses lower case instead, so the two writers cannot share one id format.
        QCOMPARE(stored.value("roleId").toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
        QCOMPARE(stored.value("english").toString(), QStringLiteral("zh-HK"));
        QCOMPARE(stored.value("length").toString(), QStringLiteral("short"));
        QCOMPARE(stored.value("model").toString(QStringLiteral("absent")), QString(""));
        QVERIFY(SessionSetup::fromJson(stored) == setup);

        // Through the text of a file too.
        const QByteArray text = QJsonDocument(stored).toJson();
        // Serialising to bytes and parsing again also covers what text can change, such as
        // numbers, escapes and the line break inside questionsText.
        QVERIFY(SessionSetup::fromJson(QJsonDocument::fromJson(text).object()) == setup);
    }

    // Unset optionals leave no key behind, not even a null. The remaining thirteen keys appear
    // even when they hold defaults.
    void storedFormLeavesAbsentOptionalsOut() {
        const QJsonObject stored = SessionSetup().toJson();
        QCOMPARE(keys(stored),
                 (QSet<QString>{"kind", "roleTitle", "resumeName", "structure", "length", "english",
                                "textSize", "extraContext", "questionSource", "questionCount",
                                "questionsText", "readQuestionsAloud", "followUps"}));
        // The default count is written out, so a stored setup keeps its 8 even if the default
        // changes later.
        QCOMPARE(stored.value("questionCount").toInteger(), qint64(8));
    }

    // A live payload carries no question settings, even though questionsText is filled in here.
    // Titles and display choices such as textSize stay out as well, and resumeId is missing
    // because it was not set.
    void payloadOfLiveSetup() {
        SessionSetup setup;
        setup.roleId = kRole;
        setup.provider = QString("");
        setup.model = QString("");
        setup.questionsText = QStringLiteral("Why us?");
        setup.roleTitle = QStringLiteral("Never sent");
        const QJsonObject payload = setup.payload();
        QCOMPARE(keys(payload), (QSet<QString>{"kind", "structure", "length", "english", "extraContext",
                                               "roleId", "provider"}));
        QCOMPARE(payload.value("roleId").toString(), QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
        QCOMPARE(payload.value("provider").toString(QStringLiteral("absent")), QString(""));
        QCOMPARE(payload.value("kind").toString(), QStringLiteral("live"));
        // The payload uses the enumeration's raw value, not the speech locale "en-AU".
        QCOMPARE(payload.value("english").toString(), QStringLiteral("australian"));
        QCOMPARE(payload.value("extraContext").toString(QStringLiteral("absent")), QString(""));
    }

    // A mock payload adds questionSource and, for a list, the questions themselves. questionCount
    // is left out here, since the list already fixes the number.
    void payloadOfMockSetup() {
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::mock;
        setup.resumeId = kResume;
        setup.model = QStringLiteral("m-1");
        setup.questionSource = SessionSetup::QuestionSource::list;
        QJsonObject payload = setup.payload();
        QCOMPARE(keys(payload), (QSet<QString>{"kind", "structure", "length", "english", "extraContext",
                                               "resumeId", "model", "questionSource", "questions"}));
        QCOMPARE(payload.value("resumeId").toString(),
                 QStringLiteral("0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9"));
        // With no question text the key is still present and holds an empty array, so a list
        // source does not lose its "questions" key.
        QCOMPARE(payload.value("questions").toArray(), QJsonArray());
        QCOMPARE(payload.value("questionSource").toString(), QStringLiteral("list"));

        setup.questionsText = QStringLiteral("First?\r\nSecond?");
        payload = setup.payload();
        // The text is sent as separate entries. "\r\n" counts as one break, so two lines give
        // exactly two questions.
        QCOMPARE(payload.value("questions").toArray(), (QJsonArray{"First?", "Second?"}));
    }

    void questionList_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Splitting gives the two questions with spaces or tabs around them and a line holding a
        // single blank. Trimming cleans the first two, and the blank line is dropped, which leaves
        // two entries.
        QTest::newRow("worked example") << QStringLiteral("  First question\r\n\r\n\tSecond question \n \n")
                                        << QStringList{"First question", "Second question"};
        QTest::newRow("only blanks and breaks") << QStringLiteral("  \n\r\n \t \u2028") << QStringList{};
        QTest::newRow("line separator")
            << QStringLiteral("One\u2028Two\u2029Three") << QStringList{"One", "Two", "Three"};
        QTest::newRow("other breaks")
            << QStringLiteral("A\u000BB\u000CC\u0085D\rE") << QStringList{"A", "B", "C", "D", "E"};
        // Trimming reaches beyond ASCII: the no-break space in front and the ideographic space
        // behind both go.
        QTest::newRow("unicode spaces trimmed") << QStringLiteral("\u00A0Why?\u3000") << QStringList{"Why?"};
        // Equal questions are not merged, and their order is kept.
        QTest::newRow("repeats kept") << QStringLiteral("Again\nAgain") << QStringList{"Again", "Again"};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void questionList() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        SessionSetup setup;
        setup.questionsText = text;
        QCOMPARE(setup.questionList(), expected);
    }

    // Covers all 18 pairs: three rows each for points and steps, and three for each of the other
    // four structures. A new structure needs rows here and a new total in
    // enumerationsListTheirCasesAndHash.
    void lengthDescription_data() {
        QTest::addColumn<SessionSetup::Structure>("structure");
        QTest::addColumn<SessionSetup::Length>("length");
        QTest::addColumn<QString>("caption");
        using S = SessionSetup::Structure;
        using L = SessionSetup::Length;
        QTest::newRow("points short")
            << S::points << L::short_ << QStringLiteral("2 headings, 3 bullets each");
        QTest::newRow("points medium")
            << S::points << L::medium << QStringLiteral("3 headings, 3\u20134 bullets each");
        QTest::newRow("points long") << S::points << L::long_ << QStringLiteral("4 headings, 4 bullets each");
        QTest::newRow("steps short") << S::steps << L::short_ << QStringLiteral("3 steps");
        QTest::newRow("steps medium") << S::steps << L::medium << QStringLiteral("4 or 5 steps");
        QTest::newRow("steps long") << S::steps << L::long_ << QStringLiteral("6 or 7 steps");
        // These four structures share one set of captions, measured in speaking time instead of
        // headings or steps. The raw value in the row name tells which structure failed.
        for (S s : {S::conversational, S::simple, S::human, S::star}) {
            const QByteArray name = rawValue(s).toUtf8();
            QTest::newRow(name + " short")
                << s << L::short_ << QStringLiteral("About 20 seconds to say (35\u201360 words)");
            QTest::newRow(name + " medium")
                << s << L::medium << QStringLiteral("About 1\u00BC minutes to say (150\u2013200 words)");
            QTest::newRow(name + " long")
                << s << L::long_ << QStringLiteral("About 2 minutes to say (250\u2013320 words)");
        }
    }
    void lengthDescription() {
        QFETCH(SessionSetup::Structure, structure);
        QFETCH(SessionSetup::Length, length);
        QFETCH(QString, caption);
        QCOMPARE(SessionSetup::lengthDescription(structure, length), caption);
    }

    // Equality ignores how an accented letter is encoded. The fields are assigned directly,
    // without the reader's normalising, so the comparison itself has to treat U+00E9 and "e" plus
    // U+0301 as equal.
    void equalityIsCanonical() {
        SessionSetup composed;
        composed.roleTitle = QStringLiteral("Caf\u00E9 manager");
        composed.provider = QStringLiteral("\u00E9");
        SessionSetup decomposed;
        decomposed.roleTitle = QStringLiteral("Cafe\u0301 manager");
        decomposed.provider = QStringLiteral("e\u0301");
        QVERIFY(composed == decomposed);

        decomposed.roleTitle = QStringLiteral("cafe\u0301 manager");
        QVERIFY(composed != decomposed); // case still counts

        SessionSetup noModel;
        SessionSetup emptyModel;
        emptyModel.model = QString("");
        QVERIFY(noModel != emptyModel);
        QVERIFY(noModel != with([](auto& s) { s.questionCount = 9; }));
    }

    // QString compares code units, so these checks pass only if the reader has already composed
    // the letters. Comparing whole setups would hide a missing step, because their equality
    // accepts both encodings.
    void readerNormalisesTexts() {
        const SessionSetup setup = SessionSetup::fromJson(QJsonObject{
            {"roleTitle", QStringLiteral("Cafe\u0301")}, {"questionsText", QStringLiteral("Que\u0301?")}});
        QCOMPARE(setup.roleTitle, QStringLiteral("Caf\u00E9"));
        QCOMPARE(setup.questionList(), QStringList{QStringLiteral("Qu\u00E9?")});
    }

    void enumerationsListTheirCasesAndHash() {
        QCOMPARE(allCases<SessionSetup::Structure>().size(), std::size_t(6));
        // allCases has a fixed order, and this pins its first entry.
        QCOMPARE(rawValue(allCases<SessionSetup::QuestionSource>()[0]), QStringLiteral("generate"));
        QVERIFY(fromRawValue<SessionSetup::Length>("long") == SessionSetup::Length::long_);
        // Inserting into a QSet needs a hash for the enum. Reaching 39 also shows that no case is
        // listed twice, since a repeat would not make the set grow.
        QSet<SessionSetup::English> languages;
        for (auto e : allCases<SessionSetup::English>())
            languages.insert(e);
        QCOMPARE(languages.size(), 39);
    }

    void languages() {
        using E = SessionSetup::English;
        const auto cases = allCases<E>();
        QCOMPARE(cases.size(), std::size_t(39));
        QCOMPARE(speechLocale(E::australian), QStringLiteral("en-AU"));
        QCOMPARE(speechLocale(E::british), QStringLiteral("en-GB"));
        QCOMPARE(speechLocale(E::american), QStringLiteral("en-US"));
        QCOMPARE(rawValue(E::american), QStringLiteral("american"));
        QSet<QString> raw;
        // Relies on the order of the cases. One whose raw value differs from its locale, such as
        // american with "en-US", must be among the first three; from index 3 on, the raw value is
        // the locale itself.
        for (std::size_t i = 3; i < cases.size(); ++i) {
            QCOMPARE(speechLocale(cases[i]), rawValue(cases[i]));
            raw.insert(rawValue(cases[i]));
        }
        // 39 cases less the first three leave 36, so a smaller set would mean that two languages
        // share a raw value and could not be told apart when read.
        QCOMPARE(raw.size(), 36);
        QCOMPARE(displayName(E::chineseTraditional), QStringLiteral("\u4E2D\u6587\uFF08\u7E41\u9AD4\uFF09"));
        QCOMPARE(displayName(E::british), QStringLiteral("English (UK)"));
        QCOMPARE(displayName(E::germanAustria), QStringLiteral("Deutsch (\u00D6sterreich)"));
        QCOMPARE(rawValue(E::cantonese), QStringLiteral("zh-HK"));
        QVERIFY(fromRawValue<E>("de-CH") == E::germanSwiss);
        // A speech locale is not accepted in place of a raw value, even though for other languages
        // the two are the same text.
        QVERIFY(!fromRawValue<E>("en-AU"));
        QVERIFY(!fromRawValue<E>("British"));
        for (auto e : cases)
            QVERIFY2(!displayName(e).isEmpty(), qPrintable(rawValue(e)));
    }
};

// The class is declared in a source file and not in a header, so its moc output has to be included
// at the end, after the class is complete.
KESTROVA_TEST_MAIN(TestSessionSetup)
#include "tst_sessionsetup.moc"
