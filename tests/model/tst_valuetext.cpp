/*
 * Checks the small conversions between text and values: times, UUIDs, whole numbers in JSON, line
 * splitting, trimming and Unicode equivalence. The first three are driven by tables in which a
 * flag or an invalid time marks input that must be refused, and the test looks at a parsed value
 * only when there is one. The parsers are held to one narrow written form, so many rows are near
 * misses that a more generous parser would accept.
 */
#include "TestEnv.h"

#include "model/TextNormal.h"
#include "model/ValueText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

class TestValueText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::reset(); }

    void dateTimeText_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC)
                               << "2025-03-01T14:05:09Z";
        // 999 ms is cut away, so the second stays 09 and does not become 10.
        QTest::newRow("fraction dropped, not rounded")
            << QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 999), Qt::UTC) << "2025-03-01T14:05:09Z";
        // 00:30 at one hour ahead of UTC is 23:30 on the day before, which also moves the month
        // back to February.
        QTest::newRow("offset converted")
            << QDateTime(QDate(2025, 3, 1), QTime(0, 30), QTimeZone(3600)) << "2025-02-28T23:30:00Z";
        // This is 500 ms before the epoch. Cutting a negative count of seconds towards zero would
        // give 1970-01-01T00:00:00Z; the fraction has to be dropped towards the earlier second.
        QTest::newRow("before 1970") << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC)
                                     << "1969-12-31T23:59:59Z";
    }
    void dateTimeText() {
        // The slot has the same name as the function under test and hides it inside the class, so
        // the leading :: is needed to reach the free function. The other table tests do the same.
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(::dateTimeText(time), text);
    }

    void dateTimeFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("time"); // invalid: no time
        const QDateTime t(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC);
        QTest::newRow("Z") << "2025-03-01T14:05:09Z" << t;
        QTest::newRow("offset with colon") << "2025-03-01T16:05:09+02:00" << t;
        // An offset behind UTC is added: 12:35:09 plus 1:30 gives 14:05:09.
        QTest::newRow("offset without colon") << "2025-03-01T12:35:09-0130" << t;
        // Even a fraction of zero is refused, in line with dateTimeText, which writes none.
        QTest::newRow("fraction") << "2025-03-01T14:05:09.000Z" << QDateTime();
        QTest::newRow("no zone") << "2025-03-01T14:05:09" << QDateTime();
        QTest::newRow("lower-case z") << "2025-03-01T14:05:09z" << QDateTime();
        QTest::newRow("blank instead of T") << "2025-03-01 14:05:09Z" << QDateTime();
        QTest::newRow("no seconds") << "2025-03-01T14:05Z" << QDateTime();
        QTest::newRow("30 February") << "2025-02-30T14:05:09Z" << QDateTime();
        QTest::newRow("hour 24") << "2025-03-01T24:00:00Z" << QDateTime();
        // QTime has no second 60, so a leap second is refused and not moved into the next minute.
        QTest::newRow("leap second") << "2016-12-31T23:59:60Z" << QDateTime();
        // The first character is an Arabic-Indic two. It is a digit in Unicode, but only ASCII
        // digits count.
        QTest::newRow("other digits") << "\u0662025-03-01T14:05:09Z" << QDateTime();
        QTest::newRow("trailing text") << "2025-03-01T14:05:09Zx" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void dateTimeFromText() {
        QFETCH(QString, text);
        QFETCH(QDateTime, time);
        const auto parsed = ::dateTimeFromText(text);
        QCOMPARE(parsed.has_value(), time.isValid());
        if (parsed) {
            QCOMPARE(*parsed, time);
            // QDateTime equality compares moments, so the check above would also pass for a result
            // still carrying +02:00. This one makes sure the result is in UTC.
            QCOMPARE(parsed->timeSpec(), Qt::UTC);
        }
    }

    void uuidFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << true;
        QTest::newRow("lower") << "e621e1f8-c36c-495a-93fc-0c247a3e6e5f" << true;
        QTest::newRow("nil") << "00000000-0000-0000-0000-000000000000" << true;
        QTest::newRow("braces") << "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}" << false;
        QTest::newRow("no dashes") << "E621E1F8C36C495A93FC0C247A3E6E5F" << false;
        // Still 36 characters with four dashes, so only a check of the dash positions catches it.
        QTest::newRow("dash moved") << "E621E1F-8C36C-495A-93FC-0C247A3E6E5F" << false;
        QTest::newRow("not hex") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5G" << false;
        // The leading blank makes up for a missing last digit, so the length is again 36 and
        // cannot give the error away.
        QTest::newRow("blank") << " E621E1F8-C36C-495A-93FC-0C247A3E6E5" << false;
    }
    void uuidFromText() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto id = ::uuidFromText(text);
        QCOMPARE(id.has_value(), valid);
        if (id) {
            // Either spelling must give both output forms, so the case of the input leaves no
            // trace in the id.
            QCOMPARE(uuidUpper(*id), text.toUpper());
            QCOMPARE(uuidLower(*id), text.toLower());
        }
    }

    void wholeNumber_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<qint64>("value");
        // The text is wrapped in QByteArray because Qt Test turns a plain literal into a QString,
        // which would not match the column. In rows marked false the last cell is not compared.
        QTest::newRow("zero") << QByteArray("0") << true << qint64(0);
        QTest::newRow("negative") << QByteArray("-12") << true << qint64(-12);
        QTest::newRow("exponent") << QByteArray("1e3") << true << qint64(1000);
        // What counts is the value and not the spelling: 5.0 and 1e3 are whole numbers, 1.5 is
        // not.
        QTest::newRow("point zero") << QByteArray("5.0") << true << qint64(5);
        // A double would round this to 2^63, one past the limit, so the integer must be kept
        // exactly. The next number up, in the row "beyond", has to be refused.
        QTest::newRow("largest") << QByteArray("9223372036854775807") << true
                                 << qint64(9223372036854775807LL);
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << true
                                  << std::numeric_limits<qint64>::min();
        QTest::newRow("beyond") << QByteArray("9223372036854775808") << false << qint64(0);
        QTest::newRow("fraction") << QByteArray("1.5") << false << qint64(0);
        QTest::newRow("text") << QByteArray("\"5\"") << false << qint64(0);
        QTest::newRow("true") << QByteArray("true") << false << qint64(0);
        QTest::newRow("null") << QByteArray("null") << false << qint64(0);
    }
    void wholeNumber() {
        QFETCH(QByteArray, json);
        QFETCH(bool, whole);
        QFETCH(qint64, value);
        // QJsonDocument holds an object or an array at its top, so the bare value is wrapped under
        // a key and taken out again.
        const QJsonValue v = QJsonDocument::fromJson("{\"v\": " + json + "}").object().value("v");
        const auto number = ::wholeNumber(v);
        QCOMPARE(number.has_value(), whole);
        if (number)
            QCOMPARE(*number, value);
    }

    void lineBreaksAndTrimming() {
        // A run of breaks leaves no empty entries, and neither does a break at the end.
        QCOMPARE(splitAtLineBreaks(QStringLiteral("a\r\nb\n\nc\u0085d\u2029")),
                 (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(splitAtLineBreaks(QStringLiteral("\n\r\n")), QStringList{});
        // Splitting does not trim; a caller that wants clean lines has to use trimSpaces as well.
        QCOMPARE(splitAtLineBreaks(QStringLiteral(" x ")), QStringList{" x "});
        // The tab, no-break, em and ideographic spaces at the ends go, while the blank between x
        // and y stays.
        QCOMPARE(trimSpaces(QStringLiteral("\t\u00A0\u2003 x y \u3000")), QStringLiteral("x y"));
        // Only spaces and tabs: other invisible characters stay.
        QCOMPARE(trimSpaces(QStringLiteral("\u200Bx\u001F")), QStringLiteral("\u200Bx\u001F"));
    }

    // Only canonical equivalence counts. Composed and decomposed letters match, but a ligature
    // does not match its separate letters, and case is not folded.
    void canonicalEquivalence() {
        QCOMPARE(nfc(QStringLiteral("e\u0301")), QStringLiteral("\u00E9"));
        QVERIFY(canonicallyEqual(QStringLiteral("A\u030A"), QStringLiteral("\u00C5")));
        QVERIFY(canonicallyEqual(QStringLiteral("\u212B"), QStringLiteral("\u00C5"))); // Ångström sign
        QVERIFY(!canonicallyEqual(QStringLiteral("\uFB01"), QStringLiteral("fi")));    // compatibility only
        QVERIFY(!canonicallyEqual(QStringLiteral("e"), QStringLiteral("E")));
    }
};

KESTROVA_TEST_MAIN(TestValueText)
#include "tst_valuetext.moc"
