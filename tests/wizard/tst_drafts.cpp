// Where a new wizard opens and with which setup: the draft, the last setup, the one-time
// switching off of follow-up questions, and stored values that no longer read.
#include "TestEnv.h"
#include "platform/Defaults.h"
#include "wizard/WizardDrafts.h"
#include "wizard/WizardSetup.h"

#include <QSignalSpy>

namespace {
// Writes setups and steps to the stored defaults, through WizardDrafts or straight under its keys,
// and checks what a new wizard would read back. A draft is a setup and a step under two separate
// keys, so either can be damaged while the other still reads. The last setup is the fallback, and
// reading it can set the one-time flag for follow-ups, so the order of reads matters in these
// tests. The sample setup fills in the note and turns follow-ups on, so losing either shows in a
// comparison. The final tests cover change signals and step lists, which need no stored values.
SessionSetup sampleSetup() {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    setup.roleId = QUuid::fromString(QStringLiteral("{6F1C2B4A-1111-4A2B-9C3D-000000000001}"));
    setup.resumeId = QUuid::fromString(QStringLiteral("{6F1C2B4A-2222-4A2B-9C3D-000000000002}"));
    setup.structure = SessionSetup::Structure::star;
    setup.english = SessionSetup::English::british;
    setup.model = QStringLiteral("gpt-5");
    setup.provider = QStringLiteral("openai");
    setup.questionsText = QStringLiteral("Why us?\nWhy now?");
    setup.extraContext = QStringLiteral("Ask about the on-call rota");
    setup.followUps = true;
    return setup;
}
} // namespace

class TestDrafts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The stored keys outlive a single test, and a leftover draft or flag would change what the
    // next one reads. Qt Test also runs this before each data row.
    void init() { TestEnv::reset(); }

    void noKeysOpensAtTypeWithDefaults() {
        QVERIFY(!WizardDrafts::hasDraft());
        QCOMPARE(WizardDrafts::initialStep(), WizardStep::type);
        QCOMPARE(WizardDrafts::initialSetup(), SessionSetup());
        // Asking for a setup when none is stored must not use up the one-time switch, which would
        // then be missing for the first real last setup.
        QVERIFY(!Defaults::contains(WizardDrafts::followUpsOffOnceKey));
    }

    // Steps are stored as raw numbers, which are not the walking order: questions is 6, after
    // check at 5, though a mock session visits it earlier. Numbers outside 0 to 6, a text and a
    // missing key all fall back to the first step.
    void draftOpensAtItsStep_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<WizardStep>("step");
        QTest::newRow("check") << QVariant(5) << WizardStep::check;
        QTest::newRow("questions") << QVariant(6) << WizardStep::questions;
        QTest::newRow("seven") << QVariant(7) << WizardStep::type;
        QTest::newRow("negative") << QVariant(-1) << WizardStep::type;
        QTest::newRow("text") << QVariant(QStringLiteral("check")) << WizardStep::type;
        QTest::newRow("absent") << QVariant() << WizardStep::type;
    }
    void draftOpensAtItsStep() {
        QFETCH(QVariant, stored);
        QFETCH(WizardStep, step);
        // Saves a whole draft at the role step and then changes the step key alone. As no row
        // expects role, a read that ignored the replaced or removed key would fail.
        WizardDrafts::saveDraft(sampleSetup(), WizardStep::role);
        if (stored.isValid())
            Defaults::setValue(WizardDrafts::draftStepKey, stored);
        else
            Defaults::remove(WizardDrafts::draftStepKey);
        QCOMPARE(WizardDrafts::initialStep(), step);
    }

    // A stored draft of questions no interview needs (one endless question, thousands of
    // them) comes back within the limits of a question list, so it can't freeze every start.
    void storedQuestionsComeBackWithinTheLimits() {
        SessionSetup huge = sampleSetup();
        // One line of 1,048,576 letters, then 20,000 short questions, so both the length limit and
        // the count limit are passed.
        huge.questionsText = QString(1024 * 1024, 'q') + '\n' + QStringLiteral("Why us?\n").repeated(20000);
        WizardDrafts::saveDraft(huge, WizardStep::questions);
        const SessionSetup read = *WizardDrafts::loadDraft();
        const QStringList rows = read.questionsText.split('\n');
        QCOMPARE(rows.size(), SessionSetup::maximumQuestions);
        // The long question is cut, not dropped, and it still counts as one row. The rest of it
        // must not spill into the second row, where the next question is expected.
        QCOMPARE(rows.first(), QString(SessionSetup::maximumQuestionLength, 'q'));
        QCOMPARE(rows.at(1), QStringLiteral("Why us?"));
    }

    // The draft comes back whole, note and follow-ups included, and wins over the last setup.
    void draftWinsOverLastSetup() {
        // Differs from the sample in its English, American against British, so the comparison
        // below can tell which of the two was read.
        SessionSetup last;
        last.english = SessionSetup::English::american;
        WizardDrafts::saveLastSetup(last);
        WizardDrafts::saveDraft(sampleSetup(), WizardStep::style);
        QCOMPARE(WizardDrafts::initialSetup(), sampleSetup());
        QCOMPARE(WizardDrafts::initialStep(), WizardStep::style);
    }

    // Follow-ups come back off the first time only; the note never comes back; everything
    // else does.
    void lastSetupSwitchesFollowUpsOffOnce() {
        WizardDrafts::saveLastSetup(sampleSetup());
        SessionSetup expected = sampleSetup();
        expected.extraContext.clear();
        expected.followUps = false;
        // This first read sets the flag as well as returning follow-ups off. The stored setup
        // keeps its own value, which is why the second read below gives them back on.
        QCOMPARE(WizardDrafts::loadLastSetup(), expected);
        QVERIFY(Defaults::boolean(WizardDrafts::followUpsOffOnceKey));
        expected.followUps = true;
        QCOMPARE(WizardDrafts::loadLastSetup(), expected);
        QCOMPARE(WizardDrafts::initialSetup(), expected);
    }

    // JSON that breaks off, JSON that is valid but not an object, and no bytes at all.
    void unreadableStoredSetups_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("not json") << QByteArray("{\"kind\":");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("empty") << QByteArray();
    }
    // A draft that no longer decodes opens the last setup at the stored step and stays until
    // it is replaced; a last setup that does not decode gives the defaults and leaves the
    // one-time flag alone.
    void unreadableStoredSetups() {
        QFETCH(QByteArray, data);
        WizardDrafts::saveLastSetup(sampleSetup());
        // Written straight to the key, since saveDraft would only store a setup that decodes.
        // hasDraft still says yes, even for the empty bytes, while loadDraft gives nothing.
        Defaults::setValue(WizardDrafts::draftKey, data);
        Defaults::setValue(WizardDrafts::draftStepKey, 3);
        QVERIFY(WizardDrafts::hasDraft());
        QVERIFY(!WizardDrafts::loadDraft());
        QCOMPARE(WizardDrafts::initialStep(), WizardStep::style);
        // Compares the role alone, which is enough to tell the last setup from the defaults; the
        // note and the follow-ups would differ after this read anyway.
        QCOMPARE(WizardDrafts::initialSetup().roleId, sampleSetup().roleId);
        QVERIFY(WizardDrafts::hasDraft());

        // The initialSetup call above has read a good last setup and so set the flag. Without a
        // fresh start the final check could not show that a broken one leaves it unset.
        TestEnv::reset();
        Defaults::setValue(WizardDrafts::lastSetupKey, data);
        QCOMPARE(WizardDrafts::loadLastSetup(), SessionSetup());
        QVERIFY(!Defaults::contains(WizardDrafts::followUpsOffOnceKey));
    }

    void removingTheDraftKeepsTheLastSetupAndCountsRevisions() {
        WizardDrafts::saveLastSetup(sampleSetup());
        // Only growth is compared, not the size of the step, so a save or a removal may raise the
        // count by more than one. Taken after saveLastSetup, which therefore plays no part in it.
        const quint64 before = WizardDrafts::revision();
        WizardDrafts::saveDraft(sampleSetup(), WizardStep::check);
        QVERIFY(WizardDrafts::revision() > before);
        const quint64 saved = WizardDrafts::revision();
        WizardDrafts::removeDraft();
        QVERIFY(WizardDrafts::revision() > saved);
        QVERIFY(!WizardDrafts::hasDraft());
        QVERIFY(!Defaults::contains(WizardDrafts::draftStepKey));
        QVERIFY(Defaults::contains(WizardDrafts::lastSetupKey));
        QCOMPARE(WizardDrafts::initialStep(), WizardStep::type);
    }

    void setupReportsOnlyRealChanges() {
        WizardSetup setup;
        QSignalSpy changed(&setup, &WizardSetup::changed);
        // A new setup is already live, so this edit changes nothing and must stay silent.
        setup.edit([](SessionSetup& s) { s.kind = SessionSetup::Kind::live; });
        QCOMPARE(changed.count(), 0);
        setup.edit([](SessionSetup& s) { s.kind = SessionSetup::Kind::mock; });
        QCOMPARE(changed.count(), 1);
        // The signal carries the setup as it was before the edit: live, although the kind is now
        // mock. A listener can compare it with the current value to see what changed.
        QCOMPARE(changed.last().first().value<SessionSetup>().kind, SessionSetup::Kind::live);
    }

    void stepLists() {
        using S = WizardStep;
        QCOMPARE(wizardSteps(SessionSetup::Kind::live),
                 (QList<S>{S::type, S::role, S::resume, S::style, S::context, S::check}));
        QCOMPARE(wizardSteps(SessionSetup::Kind::mock),
                 (QList<S>{S::type, S::role, S::resume, S::questions, S::style, S::context, S::check}));
        QStringList titles;
        // Walks the raw numbers, not a session's order, so "Questions" comes last here. Drafts
        // store these numbers, and renumbering the steps would open existing drafts at the wrong
        // one.
        for (int raw = 0; raw <= 6; ++raw)
            titles << stepTitle(*wizardStepFromRaw(raw));
        QCOMPARE(titles,
                 (QStringList{"Type", "Role", "Resume", "Answers", "Material", "Sound check", "Questions"}));
    }
};

KESTROVA_TEST_MAIN(TestDrafts)
#include "tst_drafts.moc"
