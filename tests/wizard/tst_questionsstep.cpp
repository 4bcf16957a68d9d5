// The questions step as the user sees it: a suggested list with its reasons and the readiness
// line, the count in the options row, and the own list's paste button.
#include "RunTask.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "model/ValueText.h"
#include "service/LibraryStore.h"
#include "ui/BusySpinner.h"
#include "ui/Chip.h"
#include "ui/PlainButton.h"
#include "ui/SegmentedPicker.h"
#include "ui/TextLabel.h"
#include "wizard/QuestionList.h"
#include "wizard/QuestionsFlow.h"
#include "wizard/QuestionsStep.h"
#include "wizard/WizardButton.h"
#include "wizard/WizardSetup.h"

#include <QClipboard>
#include <QGuiApplication>

class TestQuestionsStep : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;

private Q_SLOTS:
    void init() { fx = std::make_unique<ViewFixture>(); }
    void cleanup() { fx.reset(); }

    void suggestedListWithReadiness() {
        runTask(fx->library().refresh());
        SessionSetup initial;
        initial.kind = SessionSetup::Kind::mock;
        initial.roleId = fx->library().activeRoles().first().id;
        initial.questionSource = SessionSetup::QuestionSource::generate;
        initial.questionCount = 4;
        WizardSetup setup(initial);
        QuestionsStep step(setup, fx->library());
        step.resize(620, 800);
        QVERIFY(ViewTest::showAndWait(&step));
        QTRY_COMPARE(setup.value().questionList().size(), 4);
        QTRY_VERIFY(!step.flow().isGenerating());
        const QStringList texts = ViewTest::visibleTexts(&step);
        QStringList chips;
        for (const Chip* chip : step.findChildren<Chip*>())
            chips.append(chip->text());
        QCOMPARE(chips, (QStringList{"1 strong", "2 good", "1 need work"}));
        for (const char* text : {"8 questions", "4 not practised", "Readiness 58 · Getting there", "Get more",
                                 "4 questions", "Every interview opens with it."})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), qPrintable(texts.join("|")));
        QCOMPARE(setup.value().questionSource, SessionSetup::QuestionSource::coach);

        // On a narrow sheet the readiness text wraps rather than lose its words.
        TextLabel* readiness = ViewTest::find<TextLabel>(&step, "Readiness 58 · Getting there");
        QVERIFY(readiness);
        step.resize(520, 800);
        QTRY_COMPARE(static_cast<QLabel*>(readiness)->text(), readiness->text());
        step.resize(620, 800);

        // The own list: empty on first use, with its count of 0 and the paste button.
        ViewTest::click(step.findChild<SegmentedPicker*>()->segment(1));
        QCOMPARE(setup.value().questionsText, QString());
        QVERIFY(ViewTest::visibleTexts(&step).contains("0 questions"));
        QGuiApplication::clipboard()->setText("1. Why us?");
        ViewTest::click(ViewTest::find<WizardButton>(&step, "Paste list"));
        QCOMPARE(setup.value().questionsText, QString("Why us?"));
        QVERIFY(ViewTest::visibleTexts(&step).contains("1 question"));
    }

    // While the questions are being chosen the step shows a spinner, and only then.
    void fetchingShowsASpinner() {
        runTask(fx->library().refresh());
        SessionSetup initial;
        initial.kind = SessionSetup::Kind::mock;
        initial.roleId = fx->library().activeRoles().first().id;
        initial.questionSource = SessionSetup::QuestionSource::generate;
        WizardSetup setup(initial);
        fx->service().enqueue("POST", "/api/roles/" + uuidLower(*initial.roleId) + "/plan",
                              FakeReply::json(500, QJsonObject{{"error", "Busy."}}).delayed(300));
        QuestionsStep step(setup, fx->library());
        step.resize(620, 800);
        QVERIFY(ViewTest::showAndWait(&step));
        QTRY_VERIFY(step.flow().isGenerating());
        auto* spinner = step.findChild<BusySpinner*>();
        QVERIFY(spinner && spinner->isVisible());
        QTRY_VERIFY(!step.flow().isGenerating());
        QVERIFY(!spinner->isVisible());
    }
};

KESTROVA_VIEW_TEST_MAIN(TestQuestionsStep)
#include "tst_questionsstep.moc"
