/*
 * Checks which link texts MockLink accepts and which role id it reads from them. The rows of
 * parse_data pair a link with a verdict, and parse runs once per row, expecting either no id or
 * exactly the one from id(). A separate test covers shortening a link for the log and telling a
 * link from an ordinary argument.
 */
#include "TestEnv.h"

#include "app/MockLink.h"

#include <QTest>

// The mock-interview link, read strictly from its raw text.
class TestDeepLink : public QObject {
    Q_OBJECT

    static QString id() { return QStringLiteral("3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f708192"); }

private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("accepted");
        const QString role = id();
        QTest::newRow("the link") << "kestrova://mock?role=" + role << true;
        // QUuid compares by value, so upper-case digits must give the same id.
        QTest::newRow("upper-case id") << "kestrova://mock?role=" + role.toUpper() << true;
        QTest::newRow("other items around it") << "kestrova://mock?from=web&role=" + role + "&x" << true;
        QTest::newRow("first role counts") << "kestrova://mock?role=" + role + "&role=nonsense" << true;
        QTest::newRow("path and fragment") << "kestrova://mock/?role=" + role + "#top" << true;

        // QUrl lower-cases scheme and host while parsing, so only the raw text can tell these rows
        // from the accepted link.
        QTest::newRow("upper-case scheme") << "KESTROVA://mock?role=" + role << false;
        QTest::newRow("mixed-case scheme") << "Kestrova://mock?role=" + role << false;
        QTest::newRow("upper-case host") << "kestrova://MOCK?role=" + role << false;
        QTest::newRow("other host") << "kestrova://live?role=" + role << false;
        QTest::newRow("host with port") << "kestrova://mock:80?role=" + role << false;
        QTest::newRow("host with user") << "kestrova://me@mock?role=" + role << false;
        QTest::newRow("other scheme") << "https://mock?role=" + role << false;
        QTest::newRow("no query") << "kestrova://mock" << false;
        QTest::newRow("empty query") << "kestrova://mock?" << false;
        QTest::newRow("Role in another case") << "kestrova://mock?Role=" + role << false;
        // A valid role follows here and in the next row: the first one decides, with no falling
        // back to a later one.
        QTest::newRow("first role has no value") << "kestrova://mock?role&role=" + role << false;
        QTest::newRow("first role empty") << "kestrova://mock?role=&role=" + role << false;
        QTest::newRow("braced id") << "kestrova://mock?role={" + role + "}" << false;
        // The id has 36 characters with its dashes, so left(35) drops the last digit.
        QTest::newRow("short id") << "kestrova://mock?role=" + role.left(35) << false;
        QTest::newRow("id without dashes") << "kestrova://mock?role=" + QString(role).remove('-') << false;
        QTest::newRow("id with spaces") << "kestrova://mock?role=%20" + role << false;
        QTest::newRow("leading space") << " kestrova://mock?role=" + role << false;
        QTest::newRow("role in fragment") << "kestrova://mock?x=1#role=" + role << false;
    }
    void parse() {
        QFETCH(QString, link);
        QFETCH(bool, accepted);
        const std::optional<QUuid> role = MockLink::role(link);
        // A mismatch leaves the function here, so the dereference below never meets an empty
        // optional.
        QCOMPARE(role.has_value(), accepted);
        if (accepted)
            QCOMPARE(*role, QUuid(id()));
    }

    void logsWithoutQuery() {
        QCOMPARE(MockLink::withoutQuery("kestrova://mock?role=secret#x"), QString("kestrova://mock"));
        // With no question mark, the cut must come at the fragment, and the path stays.
        QCOMPARE(MockLink::withoutQuery("kestrova://mock/a#role=secret"), QString("kestrova://mock/a"));
        // Case is ignored here, although role() refuses the same upper-case scheme.
        QVERIFY(MockLink::looksLikeLink("KESTROVA://mock"));
        QVERIFY(!MockLink::looksLikeLink("--verbose"));
    }
};

KESTROVA_TEST_MAIN(TestDeepLink)
#include "tst_deeplink.moc"
