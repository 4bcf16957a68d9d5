// The answer options: each control writes one field of the coach's setup, the model row
// shows once the library offers models, and no refresh or account change resets the model.
#include "RunTask.h"
#include "ScriptedAnswers.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "engine/Coach.h"
#include "panel/AnswerOptions.h"
#include "panel/AnswerOptionsRules.h"
#include "service/Account.h"
#include "service/LibraryStore.h"
#include "ui/AppStyle.h"
#include "ui/ModelPicker.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/SegmentedPicker.h"

#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

// Drives a real AnswerOptions form against the fixture's coach and library. Changes go both ways:
// the controls are clicked and the coach's setup is read, or the setup is changed and the controls
// are read. Replies of the service are set before open() where a test needs other models than the
// fixture's usual ones.
class TestAnswerOptions : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    // Built on the fixture's coach and library, so it has to be destroyed before fx. Members are
    // destroyed in reverse order, which keeps that true even without cleanup().
    std::unique_ptr<AnswerOptions> options;

    Coach& coach() { return fx->coach(); }
    QWidget* row(const QString& label) { return ViewTest::find(options.get(), label); }
    // A row that is not found counts as not shown, so callers need no null check of their own.
    bool shown(const QString& label) {
        QWidget* control = row(label);
        return control && control->isVisible();
    }
    // Whether the widget ends within the form's padding.
    bool insideTheForm(QWidget* widget) {
        // The widget must be a descendant of the form, as mapTo() demands a parent. Its rectangle
        // is moved into the form's coordinates and has to lie within the form less 14 pixels on
        // each side; touching that limit is allowed.
        const QRect drawn(widget->mapTo(options.get(), QPoint()), widget->size());
        return options->rect().adjusted(14, 14, -14, -14).contains(drawn);
    }
    // Not part of init(), because several tests must prepare the setup or the service's replies
    // before the form first reads them. A failing QVERIFY here returns from open() only: the test
    // is marked as failed, but its body goes on.
    void open() {
        options = std::make_unique<AnswerOptions>(coach(), fx->library());
        QVERIFY(ViewTest::showAndWait(options.get()));
    }

private Q_SLOTS:
    void init() { fx = std::make_unique<ViewFixture>(); }
    // The form goes first, while the coach and library it was given still exist.
    void cleanup() {
        options.reset();
        fx.reset();
    }

    // The values of a Suggestion are, in order, the question, the text, whether it is streaming,
    // the error and whether it replaces an older answer. Qt Test calls this before init(), so the
    // rows must not use the fixture.
    void rewriteNeedsAFinishedAnswer_data() {
        QTest::addColumn<std::optional<Coach::Suggestion>>("shown");
        QTest::addColumn<bool>("enabled");
        const QString q = QStringLiteral("Why?");
        QTest::newRow("none") << std::optional<Coach::Suggestion>() << false;
        QTest::newRow("streaming") << std::optional(
                                          Coach::Suggestion{q, QStringLiteral("So"), true, {}, false})
                                   << false;
        QTest::newRow("replacing") << std::optional(
                                          Coach::Suggestion{q, QStringLiteral("So"), true, {}, true})
                                   << false;
        QTest::newRow("finished") << std::optional(
                                         Coach::Suggestion{q, QStringLiteral("So"), false, {}, false})
                                  << true;
        // A failed answer is over as well, so it can be asked for again.
        QTest::newRow("failed") << std::optional(
                                       Coach::Suggestion{q, {}, false, QStringLiteral("Boom"), false})
                                << true;
    }
    // Checks the rule by itself, without a form; the next test checks that the button obeys it.
    void rewriteNeedsAFinishedAnswer() {
        QFETCH(std::optional<Coach::Suggestion>, shown);
        QFETCH(bool, enabled);
        QCOMPARE(AnswerOptionsRules::canRewrite(shown), enabled);
    }

    // Follows one answer through its life: the button is off with no answer, off after the
    // question is asked and on once the answer has finished. Clicking it starts a new stream,
    // which turns it off again.
    void rewriteFollowsTheAnswer() {
        ScriptedAnswers answers(*fx);
        open();
        auto* rewrite = ViewTest::find<QAbstractButton>(options.get(), QStringLiteral("Rewrite this answer"));
        QVERIFY(!rewrite->isEnabled());
        answers.ask(QStringLiteral("Why us?"));
        QVERIFY(!rewrite->isEnabled());
        answers.words(QStringLiteral("Because."));
        answers.finish();
        QVERIFY(rewrite->isEnabled());
        ViewTest::click(rewrite);
        QVERIFY(coach().suggestion()->isStreaming);
        QVERIFY(!rewrite->isEnabled());
    }

    void modelRowOnlyWithModels() {
        // Has to be set before open(), because showing the form is what asks for the profile. With
        // an error as the reply the library gets no models.
        fx->service().on("GET", "/api/profile", FakeReply::json(500, QJsonObject{{"error", "Busy"}}));
        open();
        QVERIFY(fx->service().waitForRequest("GET", "/api/profile"));
        // The row is expected to stay away, and there is no event to wait for in that case. The
        // pause gives the reply time to arrive, so that the check below does not pass merely by
        // being early.
        QTest::qWait(50);
        QVERIFY(shown(QStringLiteral("Style")));
        QVERIFY(shown(QStringLiteral("Length")));
        QVERIFY(shown(QStringLiteral("Text")));
        QVERIFY(!shown(QStringLiteral("Model")));
        // Drops the error, so the next request gets the fixture's usual reply, which does offer
        // models.
        fx->service().clearReplies();
        // Every opening asks for the models again.
        options->hide();
        options->show();
        QTRY_VERIFY(shown(QStringLiteral("Model")));
    }

    void controlsWriteTheSetup() {
        SessionSetup before = coach().setup();
        // A field that this form has no control for. It is compared again at the end, to show that
        // writing one field keeps the others.
        before.roleTitle = QStringLiteral("Staff Engineer");
        coach().setSetup(before);
        open();
        auto* style = ViewTest::find<QComboBox>(options.get(), QStringLiteral("answerStyle"));
        QCOMPARE(style->currentText(), QStringLiteral("Conversational"));
        style->setCurrentIndex(style->findText(QStringLiteral("STAR story")));
        // QComboBox emits activated() only when a user picks an item, not on setCurrentIndex(), so
        // the test emits it to stand for the user's choice.
        Q_EMIT style->activated(style->currentIndex());
        // Segments count from 0, so segment 2 is the last of three: "Long" here and "Large" below.
        ViewTest::click(
            ViewTest::find<SegmentedPicker>(options.get(), QStringLiteral("answerLength"))->segment(2));
        ViewTest::click(
            ViewTest::find<SegmentedPicker>(options.get(), QStringLiteral("answerTextSize"))->segment(2));
        const SessionSetup after = coach().setup();
        QCOMPARE(after.structure, SessionSetup::Structure::star);
        QCOMPARE(after.length, SessionSetup::Length::long_);
        QCOMPARE(after.textSize, SessionSetup::TextSize::large);
        QCOMPARE(after.roleTitle, QStringLiteral("Staff Engineer"));

        // A change made elsewhere shows without being written back.
        SessionSetup elsewhere = after;
        elsewhere.structure = SessionSetup::Structure::points;
        coach().setSetup(elsewhere);
        QCOMPARE(style->currentText(), QStringLiteral("Key points"));
        // Had the form answered the change by writing its own values, the coach's setup would
        // differ from the one just set.
        QCOMPARE(coach().setup(), elsewhere);
    }

    void titles() {
        // The order matters as well as the words: a segment's number is its place in this list.
        QCOMPARE(AnswerOptionsRules::lengthTitles(), (QStringList{"Short", "Medium", "Long"}));
        QCOMPARE(AnswerOptionsRules::textSizeTitles(), (QStringList{"Small", "Medium", "Large"}));
        QCOMPARE(
            AnswerOptionsRules::styleLabel(SessionSetup::Structure::human),
            (AnswerOptionsRules::StyleLabel{QStringLiteral("More human"), QStringLiteral("face.smiling")}));
    }

    // The models are empty at first and after an account change: the chosen model stays.
    void theChosenModelIsKept() {
        SessionSetup setup = coach().setup();
        setup.model = QStringLiteral("gpt-5-mini");
        setup.provider = QStringLiteral("openai");
        coach().setSetup(setup);
        open();
        auto* picker = ViewTest::find<ModelPicker>(options.get(), QStringLiteral("answerModel"));
        QTRY_VERIFY(shown(QStringLiteral("Model")));
        // The fixture's models do not include this one, yet the picker names it and marks it
        // instead of falling back to a listed model.
        QCOMPARE(picker->currentText(), QStringLiteral("GPT-5-mini · fast (not available)"));
        Account::shared().signOut();
        // Signing out empties the library a little later, hence the wait. The setup must survive
        // this gap, in which no model is on offer.
        QTRY_VERIFY(!shown(QStringLiteral("Model")));
        fx->services().signIn(QStringLiteral("ada@example.com"));
        // The plain QVERIFY that follows relies on the refresh being over when runTask() returns.
        runTask(fx->library().refreshModels());
        QVERIFY(shown(QStringLiteral("Model")));
        // Compares the whole setup, so a reset of the provider would be noticed as well as one of
        // the model.
        QCOMPARE(coach().setup(), setup);
        QCOMPARE(picker->currentText(), QStringLiteral("GPT-5-mini · fast (not available)"));
    }

    // The Model row in the 290-wide form, as the closed picker draws it: which model is
    // chosen (cut with "…" where its name is too long) and that it is not available.
    void modelRowShowsWhatIsChosen_data() {
        // The rows give plain char literals; Qt Test stores them as QString, which is what the
        // column's type asks for.
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("listed");
        QTest::newRow("long name") << "claude-haiku-4-5-20251001-quick" << true;
        QTest::newRow("not available") << "claude-opus-4-1-20250805-quick" << false;
    }
    void modelRowShowsWhatIsChosen() {
        QFETCH(QString, model);
        QFETCH(bool, listed);
        // One other model is always offered, so the Model row shows in both cases. The row's own
        // model joins the list only when it is to count as available.
        QStringList anthropic{QStringLiteral("claude-sonnet-4-5")};
        if (listed)
            anthropic << model;
        fx->service().on(
            "GET", "/api/profile",
            FakeReply::json(200, QJsonObject{{"models", QJsonObject{{"anthropic",
                                                                     QJsonArray::fromStringList(anthropic)}}},
                                             {"available", QJsonArray{"anthropic"}}}));
        SessionSetup setup = coach().setup();
        setup.model = model;
        coach().setSetup(setup);
        open();
        QTRY_VERIFY(shown(QStringLiteral("Model")));
        auto* picker = ViewTest::find<ModelPicker>(options.get(), QStringLiteral("answerModel"));
        // currentText() is the full text, before any cutting: the display name, followed by the
        // mark if the model is not listed.
        QTRY_COMPARE(picker->currentText(),
                     ModelPicker::displayName(model) + (listed ? QString() : ModelPicker::unavailableMark()));
        QVERIFY(insideTheForm(picker));
        // What is really drawn, after cutting to the width of the picker.
        const QString drawn = picker->shownText();
        const QString name = ModelPicker::displayName(model);
        QVERIFY2(drawn.contains(QStringLiteral("…")), qPrintable(drawn));
        // The part before the first "…" must be the beginning of the name, so the name is cut and
        // not the mark behind it.
        QVERIFY2(name.startsWith(drawn.section(QStringLiteral("…"), 0, 0)), qPrintable(drawn));
        // Holds in both directions: an unlisted model keeps its whole mark despite the cut, and a
        // listed one must not show it.
        QCOMPARE(drawn.endsWith(ModelPicker::unavailableMark()), !listed);
    }

    // The segments of Length and Text end inside the form, each as wide as its title.
    void segmentsStayInsideTheForm() {
        open();
        for (const QString& name : {QStringLiteral("answerLength"), QStringLiteral("answerTextSize")}) {
            auto* picker = ViewTest::find<SegmentedPicker>(options.get(), name);
            QVERIFY2(insideTheForm(picker), qPrintable(name));
            for (int i = 0; i < picker->titles().size(); ++i) {
                PlainButton* segment = picker->segment(i);
                const QRect drawn(segment->mapTo(picker, QPoint()), segment->size());
                // A segment also has to stay clear of the picker's outermost pixel on each side.
                QVERIFY2(picker->rect().adjusted(1, 1, -1, -1).contains(drawn), qPrintable(segment->text()));
                // Measured in DemiBold, so the title fits at that weight too.
                QVERIFY(segment->width() >=
                        AppStyle::textWidth(AppStyle::font(12, QFont::DemiBold), segment->text()));
            }
        }
    }

    // "Rewrite this answer" has a button's shape on the popover, whose colour its fill shares.
    void rewriteLooksLikeAButton() {
        open();
        auto* rewrite = ViewTest::find<QAbstractButton>(options.get(), QStringLiteral("Rewrite this answer"));
        QImage image(rewrite->size(), QImage::Format_ARGB32);
        // The popover's colour lies under the button, and rendering with DrawChildren alone leaves
        // out the widget's own window background. Wherever the button paints nothing, the pixel
        // therefore keeps the ground colour.
        image.fill(Palette::surface());
        rewrite->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Left edge at half height, away from the corners, which may be rounded.
        const QColor edge = image.pixelColor(0, rewrite->height() / 2);
        const QColor ground = Palette::surface();
        // The largest difference in one channel. With a ground of 40, 40, 40 and an edge of 43,
        // 49, 41 it is 9, which passes the limit of 8; an edge that is not drawn gives 0.
        const int contrast =
            std::max({std::abs(edge.red() - ground.red()), std::abs(edge.green() - ground.green()),
                      std::abs(edge.blue() - ground.blue())});
        QVERIFY2(contrast >= 8, qPrintable(edge.name()));
    }

    void accountAsksForTheSettings() {
        open();
        // The spy must exist before the click, as it records only signals emitted after its
        // creation.
        QSignalSpy requested(options.get(), &AnswerOptions::settingsRequested);
        ViewTest::click(ViewTest::find<QAbstractButton>(options.get(), QStringLiteral("Account…")));
        QCOMPARE(requested.count(), 1);
    }
};

KESTROVA_VIEW_TEST_MAIN(TestAnswerOptions)
#include "tst_answeroptions.moc"
