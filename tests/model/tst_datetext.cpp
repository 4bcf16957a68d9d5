/*
 * Checks that a stored UTC time reads in the local zone and in the wording of the given locale, in
 * a short and a long form, both without seconds.
 */
#include "TestEnv.h"

#include "model/DateText.h"

#include <QTest>
#include <ctime>

class TestDateText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Stored times are UTC; people read them in their own zone.
        qputenv("TZ", "Europe/Berlin");
        // The C library may have read the zone already; tzset() makes it take up the new TZ before
        // a test converts a time.
        tzset();
    }

    void inTheLocalZoneAndTheLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("abbreviated");
        QTest::addColumn<QString>("complete");
        QTest::newRow("United States")
            << QLocale(QLocale::English, QLocale::UnitedStates) << "Mar 1, 2025, 3:05 PM"
            << "Saturday, March 1, 2025, 3:05 PM";
        QTest::newRow("Germany") << QLocale(QLocale::German, QLocale::Germany) << "1. März 2025, 15:05"
                                 << "Samstag, 1. März 2025, 15:05";
        QTest::newRow("C: no seconds either") << QLocale::c() << "1 Mar 2025, 15:05"
                                              << "Saturday, 1 March 2025, 15:05";
    }
    void inTheLocalZoneAndTheLocale() {
        QFETCH(QLocale, locale);
        QFETCH(QString, abbreviated);
        QFETCH(QString, complete);
        // Berlin is still on winter time on 1 March, one hour ahead of UTC, so 14:05:09 must read
        // as 15:05.
        const QDateTime start(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC);
        QCOMPARE(abbreviatedDateTime(start, locale), abbreviated);
        QCOMPARE(completeDateTime(start, locale), complete);
    }
};

KESTROVA_TEST_MAIN(TestDateText)
#include "tst_datetext.moc"
