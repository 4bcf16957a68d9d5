/*
 * Runs a table of addresses through isWebLink: webLinks_data adds a row for each address with the
 * expected verdict, and Qt Test calls webLinks once per row, which parses the text into a QUrl
 * before asking.
 */
#include "TestEnv.h"

#include "platform/WebLink.h"

// Only web pages leave the program for the browser: any other scheme could start another
// program or open a local file.
class TestWebLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void webLinks_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << "https://kestrova.example/dashboard/account" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/" << true;
        // QUrl lower-cases the scheme while it parses, so isWebLink sees https here.
        QTest::newRow("upper-case scheme") << "HTTPS://kestrova.example" << true;
        QTest::newRow("file") << "file:///home/ada/.ssh/id_rsa" << false;
        QTest::newRow("our own scheme") << "kestrova://mock?role=1" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("mail") << "mailto:help@kestrova.example" << false;
        QTest::newRow("ftp") << "ftp://kestrova.example/file" << false;
        // The scheme is right but the host is empty, so a check of the scheme alone would not pass
        // this row.
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("relative") << "dashboard/account" << false;
        QTest::newRow("empty") << "" << false;
    }
    void webLinks() {
        QFETCH(QString, address);
        QFETCH(bool, web);
        QCOMPARE(isWebLink(QUrl(address)), web);
    }
};

KESTROVA_TEST_MAIN(TestWebLink)
#include "tst_weblink.moc"
