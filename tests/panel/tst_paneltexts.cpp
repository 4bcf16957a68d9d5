// The panel's texts that follow rules: the elapsed time, the mock interview's counter and the
// Next button's label.
#include "TestEnv.h"

#include "panel/PanelTexts.h"

#include <QTest>

// Each check is a pair of slots: the one ending in _data fills a table, and Qt Test runs its
// partner once per row. QFETCH finds a column by name and type, so renaming or retyping a column
// has to be done in both.
class TestPanelTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void elapsed_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "0:00";
        QTest::newRow("seconds") << qint64(7) << "0:07";
        // 754 is 12 × 60 + 34. Below an hour there is no hour part.
        QTest::newRow("minutes") << qint64(754) << "12:34";
        QTest::newRow("last second before the hour") << qint64(3599) << "59:59";
        QTest::newRow("the hour") << qint64(3600) << "1:00:00";
        // 3723 is 3600 + 2 × 60 + 3. Once hours are shown, the minutes are padded to two digits
        // too.
        QTest::newRow("past the hour") << qint64(3723) << "1:02:03";
        QTest::newRow("ten hours") << qint64(36000 + 59) << "10:00:59";
        // A negative time reads as zero, never with a minus sign.
        QTest::newRow("clock set back") << qint64(-5) << "0:00";
    }
    void elapsed() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(PanelTexts::elapsed(seconds), text);
    }

    void mockCounter_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("followUp");
        QTest::addColumn<QString>("text");
        // The index counts from 0 and the text from 1.
        QTest::newRow("first") << true << 0 << 8 << false << "Question 1 of 8";
        QTest::newRow("follow-up") << true << 2 << 8 << true << "Question 3 of 8 · Follow-up";
        QTest::newRow("list edited shorter: not clamped") << true << 9 << 8 << false << "Question 10 of 8";
        // When nothing runs, the index, count and follow-up flag are ignored, though this row sets
        // them.
        QTest::newRow("not running") << false << 2 << 8 << true << "Mock interview";
    }
    void mockCounter() {
        QFETCH(bool, running);
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(bool, followUp);
        QFETCH(QString, text);
        QCOMPARE(PanelTexts::mockCounter(running, index, count, followUp), text);
    }

    void nextLabel_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("followUp");
        QTest::addColumn<bool>("followUps");
        QTest::addColumn<bool>("preparing");
        QTest::addColumn<QString>("label");
        // Eight questions.
        QTest::newRow("follow-ups off, question 1") << 0 << false << false << false << "Next question";
        QTest::newRow("follow-ups off, question 7") << 6 << false << false << false << "Next question";
        QTest::newRow("follow-ups off, question 8") << 7 << false << false << false << "Finish";
        QTest::newRow("follow-ups on, listed question") << 3 << false << true << false << "Next";
        QTest::newRow("follow-ups on, a follow-up") << 3 << true << true << false << "Next question";
        // Index 7 is the last of eight, but its follow-up is still to come, so this is not yet the
        // finish.
        QTest::newRow("follow-ups on, last listed question") << 7 << false << true << false << "Next";
        QTest::newRow("follow-ups on, follow-up of the last") << 7 << true << true << false << "Finish";
        // Preparing wins over whatever the label would otherwise be.
        QTest::newRow("fetching a follow-up") << 7 << false << true << true << "Thinking…";
    }
    void nextLabel() {
        QFETCH(int, index);
        QFETCH(bool, followUp);
        QFETCH(bool, followUps);
        QFETCH(bool, preparing);
        QFETCH(QString, label);
        // The label is tested together with isFinishing, whose result feeds it. The 8 is the
        // question count that the rows' indexes assume.
        const bool finishing = PanelTexts::isFinishing(index, 8, followUp, followUps);
        QCOMPARE(PanelTexts::nextLabel(preparing, finishing, followUp, followUps), label);
    }

    void title() {
        QCOMPARE(PanelTexts::title(QString()), QStringLiteral("Interview"));
        QCOMPARE(PanelTexts::title(QStringLiteral("Staff Engineer")), QStringLiteral("Staff Engineer"));
    }
};

// Q_OBJECT in a source file needs the generated .moc included after the class.
KESTROVA_TEST_MAIN(TestPanelTexts)
#include "tst_paneltexts.moc"
