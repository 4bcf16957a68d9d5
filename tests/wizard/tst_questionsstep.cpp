// The questions step as the user sees it: a suggested list with its reasons and the readiness
// line, the count in the options row, and the own list's paste button.
#include "RunTask.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "model/ValueText.h"
#include "service/LibraryStore.h"
#include "ui/BusySpinner.h"
#include "ui/Chip.h"
#include "ui/Divider.h"
#include "ui/PlainButton.h"
#include "ui/SegmentedPicker.h"
#include "ui/TextLabel.h"
#include "wizard/QuestionList.h"
#include "wizard/QuestionsFlow.h"
#include "wizard/QuestionsStep.h"
#include "wizard/ReadinessLine.h"
#include "wizard/WizardButton.h"
#include "wizard/WizardSetup.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <cmath>

class TestQuestionsStep : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;

    // A mock interview of the library's first role, its questions from source.
    SessionSetup mockSetup(SessionSetup::QuestionSource source) {
        runTask(fx->library().refresh());
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::mock;
        setup.roleId = fx->library().activeRoles().first().id;
        setup.questionSource = source;
        return setup;
    }
    // The next plan request fails, after a while: the step keeps fetching until then.
    void planFailsLate(const SessionSetup& setup) {
        fx->service().enqueue("POST", "/api/roles/" + uuidLower(*setup.roleId) + "/plan",
                              FakeReply::json(500, QJsonObject{{"error", "Busy."}}).delayed(300));
    }

private Q_SLOTS:
    void init() { fx = std::make_unique<ViewFixture>(); }
    void cleanup() { fx.reset(); }

    void suggestedListWithReadiness() {
        SessionSetup initial = mockSetup(SessionSetup::QuestionSource::generate);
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
        QCOMPARE(chips, (QStringList{"1 strong", "2 good", "1 needs work"}));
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
        const SessionSetup initial = mockSetup(SessionSetup::QuestionSource::generate);
        WizardSetup setup(initial);
        planFailsLate(initial);
        QuestionsStep step(setup, fx->library());
        step.resize(620, 800);
        QVERIFY(ViewTest::showAndWait(&step));
        QTRY_VERIFY(step.flow().isGenerating());
        auto* spinner = step.findChild<BusySpinner*>();
        QVERIFY(spinner && spinner->isVisible());
        QTRY_VERIFY(!step.flow().isGenerating());
        QVERIFY(!spinner->isVisible());
    }

    // While the questions are being chosen the page is short: its spare height goes below the
    // options, which stay right under the source area instead of floating mid-page.
    void optionsStayUnderTheSourceWhileFetching() {
        const SessionSetup initial = mockSetup(SessionSetup::QuestionSource::generate);
        WizardSetup setup(initial);
        planFailsLate(initial);
        QuestionsStep step(setup, fx->library());
        step.resize(600, 440);
        QVERIFY(ViewTest::showAndWait(&step));
        QTRY_VERIFY(step.flow().isGenerating());
        QCoreApplication::processEvents();
        auto* caption = ViewTest::find<TextLabel>(
            &step, "Most useful first from your question bank, topped up from the job ad if it runs short.");
        auto* options = ViewTest::find<QCheckBox>(&step, "Follow-up questions");
        QVERIFY(caption && options && options->isVisible());
        const int captionBottom = caption->mapTo(&step, QPoint(0, caption->height())).y();
        const int gap = options->mapTo(&step, QPoint(0, 0)).y() - captionBottom;
        QVERIFY2(gap <= 24, qPrintable(QString::number(gap)));
        QTRY_VERIFY(!step.flow().isGenerating());
    }

    // Where the readiness line is too narrow for all of it, the readiness text takes a line of
    // its own rather than wrap into a column beside the counts.
    void readinessTextKeepsOneLine_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("sheet of 520") << 480;
        QTest::newRow("sheet of 640 with a scroll bar") << 592;
        QTest::newRow("wide") << 760;
    }
    void readinessTextKeepsOneLine() {
        QFETCH(int, width);
        WizardSetup setup(mockSetup(SessionSetup::QuestionSource::list));
        QuestionsStep step(setup, fx->library());
        step.resize(width, 700);
        QVERIFY(ViewTest::showAndWait(&step));
        QTRY_VERIFY2(ViewTest::visibleTexts(&step).contains("Readiness 58 · Getting there"),
                     qPrintable(ViewTest::visibleTexts(&step).join('|')));
        auto* readiness = ViewTest::find<TextLabel>(&step, "Readiness 58 · Getting there");
        QVERIFY(readiness);
        QCoreApplication::processEvents();
        const QFontMetricsF metrics(readiness->font());
        QVERIFY2(readiness->width() >= std::ceil(metrics.horizontalAdvance(readiness->text())),
                 qPrintable(QString::number(readiness->width())));
        QVERIFY2(readiness->height() < 2 * metrics.lineSpacing(),
                 qPrintable(QString::number(readiness->height())));
        // Nothing of it under the counts.
        auto* notPractised = ViewTest::find<TextLabel>(&step, "4 not practised");
        const QRect counts(notPractised->mapTo(&step, QPoint(0, 0)), notPractised->size());
        const QRect text(readiness->mapTo(&step, QPoint(0, 0)), readiness->size());
        QVERIFY(!counts.intersects(text));
        QVERIFY(text.right() < step.width());
        // The counts share one centre line, the divider between them included.
        auto* divider = step.findChild<ReadinessLine*>()->findChild<Divider*>();
        QVERIFY(divider && divider->height() > 0);
        const int middle = counts.center().y();
        QVERIFY(std::abs(divider->mapTo(&step, divider->rect().center()).y() - middle) <= 1);
    }
};

KESTROVA_VIEW_TEST_MAIN(TestQuestionsStep)
#include "tst_questionsstep.moc"
