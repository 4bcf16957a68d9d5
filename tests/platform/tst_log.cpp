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
        // Invisible tag characters beyond U+FFFF can spell hidden text.
        QTest::newRow("tag characters")
            << QString::fromUcs4(U"a\U000E0041\U000E007Fb") << QStringLiteral("a\\U000e0041\\U000e007fb");
        QTest::newRow("letters beyond U+FFFF stay")
            << QString::fromUcs4(U"\U0001D4D0 \U0001F600") << QString::fromUcs4(U"\U0001D4D0 \U0001F600");
    }
    void controlCharactersAreEscaped() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(escapedForLog(text), written);
        LogRecorder log;
        klog("link: %s", qUtf8Printable(text));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("[Kestrova] link: ") + written});
    }

    // Half a character (a surrogate without its partner) is written as its code.
    void loneSurrogatesAreEscaped() {
        const QString text = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") + QChar(0xDC00);
        QCOMPARE(escapedForLog(text), QStringLiteral("a\\ud83db\\udc00"));
    }
};

KESTROVA_TEST_MAIN(TestLog)
#include "tst_log.moc"
