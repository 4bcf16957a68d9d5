#include "LogRecorder.h"
#include "TestEnv.h"

#include "platform/Log.h"

// Outside text in a log line (a link, a file name) can neither forge a line nor hide part
// of one.
class TestLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlCharactersAreEscaped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("kestrova://mock") << QStringLiteral("kestrova://mock");
        QTest::newRow("newline") << QStringLiteral("kestrova://mock\n[Kestrova] signed in")
                                 << QStringLiteral("kestrova://mock\\n[Kestrova] signed in");
        QTest::newRow("return and tab") << QStringLiteral("a\rb\tc") << QStringLiteral("a\\rb\\tc");
        QTest::newRow("escape sequence")
            << QStringLiteral("\x1b[2Khidden") << QStringLiteral("\\u001b[2Khidden");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\\u2028b");
        QTest::newRow("right-to-left override") << QStringLiteral("a\u202eb") << QStringLiteral("a\\u202eb");
        QTest::newRow("backslash") << QStringLiteral("a\\nb") << QStringLiteral("a\\\\nb");
        QTest::newRow("letters stay") << QStringLiteral("näive Zoë") << QStringLiteral("näive Zoë");
    }
    void controlCharactersAreEscaped() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(escapedForLog(text), written);
        LogRecorder log;
        klog("link: %s", qUtf8Printable(text));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("[Kestrova] link: ") + written});
    }
};

KESTROVA_TEST_MAIN(TestLog)
#include "tst_log.moc"
