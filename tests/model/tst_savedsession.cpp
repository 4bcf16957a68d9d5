/*
 * Checks how a session is written as JSON and read back: the keys, the form of dates and ids, the
 * layout of the text, and which files the reader takes or refuses. Two sample sessions feed the
 * tests, one with its optional parts filled in and one without. The reading rules start from the
 * JSON of the full one, make one change to it, turn it into bytes and see whether decoding throws
 * JsonError. Writing and reading have their own tests because the reader takes more forms than the
 * writer gives, such as ids in lower case and dates with an offset.
 */
#include "TestEnv.h"

#include "model/Error.h"
#include "model/SavedSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>

namespace {
// In upper case and without braces, as the file must show it. QUuid prints lower case in braces by
// default, so comparing with this text checks the writer's own form.
const QUuid kId(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

QDateTime utc(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2025, 3, 1), QTime(h, m, s, ms), Qt::UTC);
}

// The tests rely on these exact values. decodingRules replaces "Tell me about" and a firstWordMs
// of 0 in the encoded bytes; if either changed here, the replacement would find nothing and the
// case would test the unchanged file.
SavedSession fullSession() {
    SavedSession session;
    session.id = kId;
    session.startedAt = utc(14, 5, 9, 750);
    session.endedAt = utc(14, 35, 0, 1);
    // Dash, accent, quotes, backslash and the slash in CI/CD each need their own treatment in the
    // JSON text, which the file text test looks for.
    session.turns = {{"Panel", "Tell me about CI/CD.", utc(14, 5, 20, 400)},
                     {"You", "Sure \u2014 caf\u00E9 \"quotes\" and \\ slashes", utc(14, 5, 30)}};
    // The times carry fractions for the round trip to drop, and the first word time is 0 to tell a
    // measured zero from no value.
    SavedSession::Answer full{"Tell me about CI/CD.",
                              "Pipelines/tests.\n\nMore.",
                              utc(14, 5, 21, 999),
                              utc(14, 5, 20, 500),
                              QStringLiteral("question mark"),
                              0,
                              1234};
    // Leaves the optional fields unset, so their keys must be missing from the file, while the
    // empty text is still written.
    SavedSession::Answer minimal;
    minimal.question = "Why us?";
    minimal.at = utc(14, 6, 0);
    session.answers = {full, minimal};
    SessionSetup setup;
    setup.roleTitle = QStringLiteral("SRE / Platform");
    setup.roleId = kId;
    session.setup = setup;
    SessionFeedback feedback;
    feedback.overall = {SessionFeedback::Rating::needsWork, "Summary", {"Focus one", "Focus two"}};
    // The first item has no skipped mark and the second has one, so that both written forms are
    // covered.
    feedback.items = {{"Q1", "A1", SessionFeedback::Rating::strong, {"s"}, {"m"}, "tip", std::nullopt},
                      {"Q2", "", SessionFeedback::Rating::noAnswer, {}, {}, "", true}};
    feedback.createdAt = utc(15, 0, 0, 300);
    session.feedback = feedback;
    session.account = QStringLiteral("user@example.com");
    return session;
}

// The least a session can hold: empty lists and no optional parts. Its times are whole seconds
// already, so it must come back from a round trip exactly equal.
SavedSession bareSession() {
    SavedSession session;
    session.id = kId;
    session.startedAt = utc(14, 5, 9);
    session.endedAt = utc(14, 35, 0);
    return session;
}

// Cuts and does not round, as the writer does: 14:05:09.750 less its 750 ms gives 14:05:09, not
// 14:05:10.
QDateTime wholeSeconds(const QDateTime& t) {
    return t.addMSecs(-t.time().msec());
}

// Works on a copy, so the caller's session keeps its fractions for comparison. A date added to the
// session needs its line here too, or the round trip stops matching as soon as fullSession() gives
// it a fraction.
SavedSession withoutFractions(SavedSession s) {
    s.startedAt = wholeSeconds(s.startedAt);
    s.endedAt = wholeSeconds(s.endedAt);
    for (auto& turn : s.turns)
        turn.at = wholeSeconds(turn.at);
    for (auto& answer : s.answers) {
        answer.at = wholeSeconds(answer.at);
        if (answer.askedAt)
            answer.askedAt = wholeSeconds(*answer.askedAt);
    }
    if (s.feedback)
        s.feedback->createdAt = wholeSeconds(s.feedback->createdAt);
    return s;
}

// As a set, so that a missing key and an extra key both fail a comparison while order plays no
// part; order is tested on the encoded text.
QSet<QString> keys(const QJsonObject& o) {
    const QStringList list = o.keys();
    return {list.begin(), list.end()};
}

QJsonObject validFile() {
    return fullSession().toJson();
}

// This is Qt's own indented text, not that of SavedSession::encode(): slashes stay plain, and one
// space follows each colon. The replacements in decodingRules search for that spacing.
QByteArray bytesOf(const QJsonObject& o) {
    return QJsonDocument(o).toJson();
}

// The file with one change made to it.
QByteArray changed(std::function<void(QJsonObject&)> change) {
    // A new object for each call, so no change carries over into another case.
    QJsonObject o = validFile();
    change(o);
    return bytesOf(o);
}

// Qt's JSON values are copies, so the changed element has to go back into its array and the array
// back into the object; without both steps the file would stay as it was. An Undefined value
// removes the key, which is how the cases with a missing key are made. The list must have a first
// element to replace.
void setInFirst(QJsonObject& o, const char* list, const char* key, const QJsonValue& value) {
    QJsonArray array = o.value(QLatin1String(list)).toArray();
    QJsonObject first = array.at(0).toObject();
    if (value.isUndefined())
        first.remove(QLatin1String(key));
    else
        first.insert(QLatin1String(key), value);
    array.replace(0, first);
    o.insert(QLatin1String(list), array);
}

// Only JsonError counts as a refusal. Another exception is not caught here, so it cannot pass for
// a file that was properly refused.
bool decodes(const QByteArray& bytes) {
    try {
        SavedSession::decode(bytes);
        return true;
    } catch (const JsonError&) {
        return false;
    }
}
} // namespace

class TestSavedSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::reset(); }

    void roundTripLosesOnlyFractionsOfSeconds() {
        const SavedSession session = fullSession();
        const SavedSession read = SavedSession::decode(session.encode());
        // Shows that equality sees the fractions; if it ignored them, the next check would pass
        // without proving that they were dropped.
        QVERIFY(read != session);
        QVERIFY(read == withoutFractions(session));
        QCOMPARE(read.turns.at(1).text, session.turns.at(1).text);
        // A first word after 0 ms is a measurement and must not come back as an absent value.
        QCOMPARE(read.answers.at(0).firstWordMs, std::optional<qint64>(0));
        QCOMPARE(read.feedback->items.at(1).skipped, std::optional<bool>(true));
        // Tests that the optional is empty, not that its value is false; the two mean different
        // things here.
        QVERIFY(!read.feedback->items.at(0).skipped);

        const SavedSession bare = bareSession();
        QVERIFY(SavedSession::decode(bare.encode()) == bare);
    }

    void datesAreWholeSecondsInUtc() {
        SavedSession session = bareSession();
        // The zone is 7200 s, two hours, east of UTC, so 16:05:09.999 is 14:05:09.999 there. The
        // fraction is cut, giving 14:05:09 and not 14:05:10.
        session.startedAt = QDateTime(QDate(2025, 3, 1), QTime(16, 5, 9, 999), QTimeZone(7200));
        const QJsonObject o = session.toJson();
        QCOMPARE(o.value("startedAt").toString(), QStringLiteral("2025-03-01T14:05:09Z"));
        QCOMPARE(o.value("endedAt").toString(), QStringLiteral("2025-03-01T14:35:00Z"));
        QCOMPARE(o.value("id").toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    }

    void exactKeySets() {
        // The two lists are written even when empty, as the reader requires them, while unset
        // optional parts leave no key at all.
        QCOMPARE(keys(bareSession().toJson()),
                 (QSet<QString>{"answers", "endedAt", "id", "startedAt", "turns"}));
        const QJsonObject full = fullSession().toJson();
        QCOMPARE(keys(full), (QSet<QString>{"account", "answers", "endedAt", "feedback", "id", "setup",
                                            "startedAt", "turns"}));
        const QJsonArray answers = full.value("answers").toArray();
        QCOMPARE(keys(answers.at(0).toObject()),
                 (QSet<QString>{"askedAt", "at", "firstWordMs", "question", "text", "trigger", "waitMs"}));
        // The text is empty but not optional, so its key stays; the four optional keys are gone.
        QCOMPARE(keys(answers.at(1).toObject()), (QSet<QString>{"at", "question", "text"}));
        QCOMPARE(keys(full.value("turns").toArray().at(0).toObject()),
                 (QSet<QString>{"at", "speaker", "text"}));
        const QJsonObject feedback = full.value("feedback").toObject();
        QCOMPARE(keys(feedback), (QSet<QString>{"overall", "items", "createdAt"}));
        QCOMPARE(keys(feedback.value("overall").toObject()), (QSet<QString>{"rating", "summary", "focus"}));
        const QJsonArray items = feedback.value("items").toArray();
        QCOMPARE(keys(items.at(0).toObject()),
                 (QSet<QString>{"question", "answer", "rating", "strengths", "missing", "tip"}));
        QCOMPARE(items.at(1).toObject().value("skipped"), QJsonValue(true));
        QCOMPARE(items.at(0).toObject().value("rating").toString(), QStringLiteral("strong"));
        QCOMPARE(feedback.value("overall").toObject().value("rating").toString(),
                 QStringLiteral("needs work"));
    }

    void fileTextIsSortedPrettyAndEscapesSlashes() {
        // Compares where each key first occurs. The quotes are part of the search, so "at" is not
        // found inside "askedAt". After "answers" the search runs on into the first answer, whose
        // keys must be sorted as well.
        const QByteArray text = fullSession().encode();
        // Keys in ascending order, at every level.
        const QList<QByteArray> order{"\"account\"", "\"answers\"",     "\"askedAt\"",
                                      "\"at\"",      "\"firstWordMs\"", "\"question\""};
        qsizetype last = -1;
        for (const QByteArray& key : order) {
            const qsizetype at = text.indexOf(key);
            QVERIFY2(at > last, key.constData());
            last = at;
        }
        QVERIFY(text.indexOf("\"endedAt\"") < text.indexOf("\"feedback\""));
        // Searching with the start of the value also fixes the layout around the colon: no space
        // before it and one after.
        QVERIFY(text.indexOf("\"feedback\"") < text.indexOf("\"id\": \"E621"));
        QVERIFY(text.count('\n') > 20);
        // Every slash is written escaped.
        QVERIFY(text.contains("CI\\/CD"));
        QVERIFY(text.contains("SRE \\/ Platform"));
        // The plain count takes in the escaped slashes too, so equal numbers mean that none stands
        // without its backslash.
        QCOMPARE(text.count('/'), text.count("\\/"));
        // Unset parts are left out, not written as null. This holds as long as no text in
        // fullSession() contains that word.
        QVERIFY(!text.contains("null"));
        // One backslash in the turn becomes two in the file; the C++ literal doubles each of them
        // again.
        QVERIFY(text.contains("\\\\ slashes"));
        QVERIFY(text.contains("caf\xC3\xA9"));
    }

    // Each row pairs a file with whether it can be read. Required keys must be present with the
    // right type. Optional ones may be missing or null, but a value of another type fails the
    // whole file. Unknown keys do no harm.
    void decodingRules_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readable");
        QTest::newRow("valid") << bytesOf(validFile()) << true;
        QTest::newRow("fraction in startedAt")
            << changed([](auto& o) { o["startedAt"] = "2025-03-01T14:05:09.250Z"; }) << false;
        QTest::newRow("fraction in a turn")
            << changed([](auto& o) { setInFirst(o, "turns", "at", "2025-03-01T14:05:09.5Z"); }) << false;
        // 16:05:09 at +02:00 names the same instant as 14:05:09Z, so it is readable. Without a
        // zone, as in the next row, the instant would be open, and the file is refused.
        QTest::newRow("offset instead of Z")
            << changed([](auto& o) { o["startedAt"] = "2025-03-01T16:05:09+02:00"; }) << true;
        QTest::newRow("no zone") << changed([](auto& o) { o["startedAt"] = "2025-03-01T14:05:09"; }) << false;
        QTest::newRow("impossible date")
            << changed([](auto& o) { o["endedAt"] = "2025-02-30T14:05:09Z"; }) << false;
        QTest::newRow("date as number") << changed([](auto& o) { o["endedAt"] = 762530709; }) << false;
        QTest::newRow("turns missing") << changed([](auto& o) { o.remove("turns"); }) << false;
        // Null stands for a missing value only where a key is optional; for the turns it is
        // refused, whereas an empty list is a proper value.
        QTest::newRow("turns null") << changed([](auto& o) { o["turns"] = QJsonValue::Null; }) << false;
        QTest::newRow("turns empty") << changed([](auto& o) { o["turns"] = QJsonArray(); }) << true;
        QTest::newRow("answers missing") << changed([](auto& o) { o.remove("answers"); }) << false;
        QTest::newRow("id missing") << changed([](auto& o) { o.remove("id"); }) << false;
        QTest::newRow("id lower case")
            << changed([](auto& o) { o["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"; }) << true;
        // QUuid would take the braces, so the reader has to check the form of the text itself.
        QTest::newRow("id in braces")
            << changed([](auto& o) { o["id"] = "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"; }) << false;
        QTest::newRow("id not hex") << changed([](auto& o) {
            o["id"] = "G621E1F8-C36C-495A-93FC-0C247A3E6E5F";
        }) << false;
        QTest::newRow("account null") << changed([](auto& o) { o["account"] = QJsonValue::Null; }) << true;
        QTest::newRow("account missing") << changed([](auto& o) { o.remove("account"); }) << true;
        QTest::newRow("account number") << changed([](auto& o) { o["account"] = 5; }) << false;
        QTest::newRow("extra key") << changed([](auto& o) { o["colour"] = "blue"; }) << true;
        // The speaker is free text to the reader, not one of a fixed set, but the key has to be
        // there.
        QTest::newRow("any speaker text")
            << changed([](auto& o) { setInFirst(o, "turns", "speaker", "Robot"); }) << true;
        QTest::newRow("turn without speaker")
            << changed([](auto& o) { setInFirst(o, "turns", "speaker", QJsonValue::Undefined); }) << false;
        QTest::newRow("turn text number")
            << changed([](auto& o) { setInFirst(o, "turns", "text", 1); }) << false;
        QTest::newRow("answer without question")
            << changed([](auto& o) { setInFirst(o, "answers", "question", QJsonValue::Undefined); }) << false;
        QTest::newRow("first word null")
            << changed([](auto& o) { setInFirst(o, "answers", "firstWordMs", QJsonValue::Null); }) << true;
        // A fraction is refused, not cut to 1.
        QTest::newRow("first word fraction")
            << changed([](auto& o) { setInFirst(o, "answers", "firstWordMs", 1.5); }) << false;
        QTest::newRow("first word text")
            << changed([](auto& o) { setInFirst(o, "answers", "firstWordMs", "5"); }) << false;
        QTest::newRow("trigger number")
            << changed([](auto& o) { setInFirst(o, "answers", "trigger", 2); }) << false;
        QTest::newRow("asked at with fraction")
            << changed([](auto& o) { setInFirst(o, "answers", "askedAt", "2025-03-01T14:05:09.1Z"); })
            << false;
        QTest::newRow("setup null") << changed([](auto& o) { o["setup"] = QJsonValue::Null; }) << true;
        QTest::newRow("setup empty object") << changed([](auto& o) { o["setup"] = QJsonObject(); }) << true;
        QTest::newRow("setup list") << changed([](auto& o) { o["setup"] = QJsonArray(); }) << false;
        // A number as the kind does not cost the reader the session: the fields in the setup are
        // read leniently, though the setup itself must be an object or null.
        QTest::newRow("setup with odd fields") << changed([](auto& o) {
            o["setup"] = QJsonObject{{"kind", 3}, {"structure", "direct"}};
        }) << true;
        // Feedback may be missing altogether, but once present it must be complete, down to the
        // tip of each item. The object taken out is a copy and has to be put back after the
        // change.
        QTest::newRow("feedback without createdAt") << changed([](auto& o) {
            QJsonObject f = o["feedback"].toObject();
            f.remove("createdAt");
            o["feedback"] = f;
        }) << false;
        QTest::newRow("feedback item without tip") << changed([](auto& o) {
            QJsonObject f = o["feedback"].toObject();
            setInFirst(f, "items", "tip", QJsonValue::Undefined);
            o["feedback"] = f;
        }) << false;
        // The replacement acts on every opening brace, so the oversized number lands in each
        // object of the file, not just the outermost. An empty object would be left with a
        // trailing comma, which is not valid JSON.
        QTest::newRow("integer beyond 64 bits under an unknown key")
            << QByteArray(bytesOf(validFile())).replace("{", "{\"big\": 100000000000000000000000000000, ")
            << true;
        QTest::newRow("lone surrogate in a turn")
            << QByteArray(bytesOf(validFile())).replace("Tell me about", "Tell \\ud800me about") << true;
        QTest::newRow("not JSON") << QByteArray("{\"id\": ") << false;
        QTest::newRow("a list") << QByteArray("[]") << false;
        QTest::newRow("empty file") << QByteArray() << false;
        // 9223372036854775807 is the largest qint64 and must be read; one more, in the next row,
        // must be refused and not wrap round. A double cannot tell the two apart, so the reader
        // has to treat the number as an integer.
        QTest::newRow("huge first-word time")
            << QByteArray(bytesOf(validFile()))
                   .replace("\"firstWordMs\": 0", "\"firstWordMs\": 9223372036854775807")
            << true;
        QTest::newRow("first-word time beyond 64 bits")
            << QByteArray(bytesOf(validFile()))
                   .replace("\"firstWordMs\": 0", "\"firstWordMs\": 9223372036854775808")
            << false;
    }
    void decodingRules() {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        QCOMPARE(decodes(file), readable);
    }

    void readValuesFollowTheFile() {
        SavedSession read = SavedSession::decode(changed([](auto& o) {
            o["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
            o["account"] = QJsonValue::Null;
            o["startedAt"] = "2025-03-01T16:05:09+02:00";
            o["colour"] = "blue";
            setInFirst(o, "answers", "firstWordMs", 1e3);
        }));
        QCOMPARE(read.id, kId);
        QVERIFY(!read.account);
        // The offset is taken into account: 16:05:09 less two hours is 14:05:09 UTC.
        QCOMPARE(read.startedAt, utc(14, 5, 9));
        QCOMPARE(read.answers.at(0).firstWordMs, std::optional<qint64>(1000));
        // Writing again gives the standard form whatever was read: the id in upper case, the
        // unknown key dropped, and the null account left out.
        const QJsonObject rewritten = read.toJson();
        QCOMPARE(rewritten.value("id").toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
        QVERIFY(!rewritten.contains("colour"));
        QVERIFY(!rewritten.contains("account"));
    }

    void keysGivenTwiceCountWithTheirLastValue() {
        // A QJsonObject cannot hold a key twice, so the second one is put into the bytes. It goes
        // in front of the original, which therefore comes last and must win.
        const QByteArray twice =
            bytesOf(validFile())
                .replace("\"account\": ", "\"account\": \"first@example.com\", \"account\": ");
        QCOMPARE(SavedSession::decode(twice).account,
                 std::optional<QString>(QStringLiteral("user@example.com")));
    }

    void readerNormalisesTexts() {
        SavedSession session = bareSession();
        // An e followed by the combining accent U+0301 must be read as the single character
        // U+00E9.
        session.turns = {{"You", QStringLiteral("Cafe\u0301"), utc(14, 6, 0)}};
        const SavedSession read = SavedSession::decode(session.encode());
        QCOMPARE(read.turns.at(0).text, QStringLiteral("Caf\u00E9"));
        // The session still holds the two-character form, so this equality cannot show that the
        // reader changed the text; the comparison of the strings above does.
        QVERIFY(read == session); // canonically equal
    }

    // A rating text the reader does not know counts as good, so one odd word does not make the
    // feedback unreadable. Case matters: "Needs work" is not the file's "needs work" and also
    // becomes good. A value that is not text fails.
    void ratingsReadLeniently_data() {
        QTest::addColumn<QJsonValue>("rating");
        QTest::addColumn<int>("expected"); // -1: the read fails
        QTest::newRow("strong") << QJsonValue("strong") << int(SessionFeedback::Rating::strong);
        QTest::newRow("needs work") << QJsonValue("needs work") << int(SessionFeedback::Rating::needsWork);
        QTest::newRow("no answer") << QJsonValue("no answer") << int(SessionFeedback::Rating::noAnswer);
        QTest::newRow("unknown text") << QJsonValue("excellent") << int(SessionFeedback::Rating::good);
        QTest::newRow("capital N") << QJsonValue("Needs work") << int(SessionFeedback::Rating::good);
        QTest::newRow("number") << QJsonValue(3) << -1;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << -1;
    }
    void ratingsReadLeniently() {
        QFETCH(QJsonValue, rating);
        QFETCH(int, expected);
        QJsonObject item = fullSession().feedback->items.at(0).toJson();
        item["rating"] = rating;
        if (expected < 0) {
            QVERIFY_THROWS_EXCEPTION(JsonError, SessionFeedback::Item::fromJson(item));
        } else {
            QCOMPARE(int(SessionFeedback::Item::fromJson(item).rating), expected);
        }
    }

    // The labels begin with a capital and the words in the file do not. They are not
    // interchangeable: "Needs work" read as a rating gives good.
    void feedbackLabels() {
        QCOMPARE(SessionFeedback::label(SessionFeedback::Rating::strong), QStringLiteral("Strong"));
        QCOMPARE(SessionFeedback::label(SessionFeedback::Rating::good), QStringLiteral("Good"));
        QCOMPARE(SessionFeedback::label(SessionFeedback::Rating::needsWork), QStringLiteral("Needs work"));
        QCOMPARE(SessionFeedback::label(SessionFeedback::Rating::noAnswer), QStringLiteral("No answer"));
    }

    // The mark has three states, absent, false and true, and null reads as absent. One item is
    // changed step by step, so a bad value has to be replaced before the next check.
    void feedbackSkippedMark() {
        QJsonObject item = fullSession().feedback->items.at(0).toJson();
        QVERIFY(!SessionFeedback::Item::fromJson(item).skipped);
        QVERIFY(!SessionFeedback::Item::fromJson(item).toJson().contains("skipped"));
        item["skipped"] = QJsonValue::Null;
        QVERIFY(!SessionFeedback::Item::fromJson(item).skipped);
        item["skipped"] = false;
        QCOMPARE(SessionFeedback::Item::fromJson(item).skipped, std::optional<bool>(false));
        item["skipped"] = "yes";
        QVERIFY_THROWS_EXCEPTION(JsonError, SessionFeedback::Item::fromJson(item));
        item["skipped"] = true;
        item["focus"] = 1; // unknown keys are ignored
        QCOMPARE(SessionFeedback::Item::fromJson(item).skipped, std::optional<bool>(true));
        // One entry of the wrong type fails the whole item; it is not skipped to save the rest of
        // the list.
        item["strengths"] = QJsonArray{"fine", 2};
        QVERIFY_THROWS_EXCEPTION(JsonError, SessionFeedback::Item::fromJson(item));
    }
};

KESTROVA_TEST_MAIN(TestSavedSession)
#include "tst_savedsession.moc"
