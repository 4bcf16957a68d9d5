// The panel's answer tab in its main states, in a frame of the panel's default size, and the
// answer options and settings opened over it.
#include "RunTask.h"
#include "Screenshots.h"
#include "ScriptedAnswers.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "panel/AnswerOptions.h"
#include "panel/AnswerView.h"
#include "panel/SettingsView.h"
#include "service/Account.h"
#include "service/LibraryStore.h"
#include "ui/Divider.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/Popover.h"
#include "ui/TextLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QString kQuestion = QStringLiteral("Tell me about a time you had to change a decision your team had "
                                         "already agreed on.");
// Line breaks separate the lines the view shows, among them two numbered items and a labelled
// result. The streaming screenshot repeats the first two lines as the user's speech, so a change
// to them has to be made there as well.
const QString kAnswer = QStringLiteral(
    "At my last company we had agreed to ship the billing rewrite in one release.\n"
    "Two weeks before the date, load tests showed the new invoice job doubling our database time.\n"
    "1. I brought the numbers to the team and proposed splitting the launch in two.\n"
    "2. We shipped the read path first and kept the old invoice job running behind a flag.\n"
    "Result: the launch went out on time and the invoice job followed three weeks later with no "
    "incidents.");

// The answer view in a frame of the panel's width, under a header row like the panel's.
struct Frame {
    // Owns the whole widget tree. The two pointers below refer to widgets inside it and are valid
    // only while the window lives, also after it has been moved out of the frame.
    std::unique_ptr<QWidget> window;
    PlainButton* options = nullptr;
    AnswerView* answer = nullptr;
};

// Builds the frame without showing it. Callers that open something over the window or click in it
// call show() first.
Frame panelFrame(ViewFixture& fx) {
    Frame frame;
    frame.window = std::make_unique<QWidget>();
    frame.window->setAutoFillBackground(true);
    frame.window->resize(340, 600);
    auto* column = new QVBoxLayout(frame.window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    // The margins are set on the header and not on the column, so the divider and the answer view
    // reach the window's edges.
    header->setContentsMargins(14, 30, 14, 10);
    header->setSpacing(8);
    header->addWidget(new TextLabel(QStringLiteral("Staff Engineer"), 13, QFont::DemiBold, Palette::text()),
                      1);
    frame.options = new PlainButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Answer options"));
    header->addWidget(frame.options);
    header->addWidget(new PlainButton(QStringLiteral("gearshape"), QStringLiteral("Settings")));
    column->addLayout(header);
    column->addWidget(new Divider);
    // The view is tied to the fixture's session, so what a screenshot scripts through the same
    // fixture afterwards appears in it.
    frame.answer = new AnswerView(fx.session());
    column->addWidget(frame.answer, 1);
    return frame;
}

// Copies the current setup, changes the role and stores it again, so the other fields keep the
// values they had.
void setRole(ViewFixture& fx) {
    SessionSetup setup = fx.coach().setup();
    setup.roleTitle = QStringLiteral("Staff Engineer");
    fx.coach().setSetup(setup);
}

} // namespace

KESTROVA_SCREENSHOT(panelAnswerEmpty, "panel-answer-empty") {
    // The frame is a temporary here, so its window moves out by itself. The named frames below
    // need std::move, because a member of a local variable is not moved implicitly on return.
    return panelFrame(fx).window;
}

KESTROVA_SCREENSHOT(panelAnswerStreaming, "panel-answer-streaming") {
    setRole(fx);
    Frame frame = panelFrame(fx);
    frame.window->show();
    // The coach keeps the scripted source; the answer goes on streaming after this returns.
    ScriptedAnswers answers(fx);
    answers.ask(kQuestion);
    // Sends the words without a finish() after them, which leaves the answer in its streaming
    // state.
    answers.words(kAnswer);
    // The user has read the first two lines aloud.
    fx.coach().heard(Speaker::me,
                     QStringLiteral("At my last company we had agreed to ship the billing rewrite "
                                    "in one release. Two weeks before the date load tests showed "
                                    "the new invoice job doubling our database time"));
    // The list glides to the line being read.
    QTest::qWait(500);
    return std::move(frame.window);
}

KESTROVA_SCREENSHOT(panelAnswerError, "panel-answer-error") {
    Frame frame = panelFrame(fx);
    // Asks and then fails before a word has arrived, so the error stands where the answer would
    // be.
    ScriptedAnswers answers(fx);
    answers.ask(kQuestion);
    answers.fail(QStringLiteral("The Kestrova server didn't answer in time. Check your connection, or the "
                                "server address in Settings."));
    return std::move(frame.window);
}

// The service ended the answer without a word: a failure to act on, not a placeholder.
KESTROVA_SCREENSHOT(panelAnswerNoWords, "panel-answer-no-words") {
    Frame frame = panelFrame(fx);
    ScriptedAnswers answers(fx);
    answers.ask(kQuestion);
    // Finishes straight after the question, with no call of words() in between. That is the
    // difference from the error case above, which ends with fail().
    answers.finish();
    return std::move(frame.window);
}

// A mock interview's long question in a panel at its smallest: the question shows whole, and
// the tab scrolls to the rest of the answer.
KESTROVA_SCREENSHOT(panelAnswerLongQuestion, "panel-answer-long-question") {
    // The kind is changed in a copy of the setup and stored before the frame is built, so the view
    // starts out with a mock interview.
    SessionSetup setup = fx.coach().setup();
    setup.kind = SessionSetup::Kind::mock;
    fx.coach().setSetup(setup);
    Frame frame = panelFrame(fx);
    // Replaces the 340 by 600 that panelFrame() sets.
    frame.window->resize(300, 420);
    ScriptedAnswers answers(fx);
    answers.answer(QStringLiteral("Walk me through the last time a release went wrong in production: what "
                                  "you saw first, who you called, how you decided between rolling back and "
                                  "fixing forward, and what you changed afterwards."),
                   kAnswer);
    return std::move(frame.window);
}

namespace {
// A finished answer with the user's rating.
std::unique_ptr<QWidget> ratedAnswer(ViewFixture& fx, int rating, const QString& reason) {
    // The answer has to be complete before rate() is called, since the rating applies to the
    // answer the coach holds. The callers pass -1 with a reason or 1 with an empty one.
    Frame frame = panelFrame(fx);
    ScriptedAnswers answers(fx);
    answers.answer(kQuestion, kAnswer);
    fx.coach().rate(rating, reason);
    return std::move(frame.window);
}
} // namespace

KESTROVA_SCREENSHOT(panelAnswerRated, "panel-answer-rated") {
    return ratedAnswer(fx, -1, QStringLiteral("Too long"));
}

// The longest confirmations, wrapped in the panel's default width.
KESTROVA_SCREENSHOT(panelAnswerRatedGood, "panel-answer-rated-good") {
    return ratedAnswer(fx, 1, QString());
}

KESTROVA_SCREENSHOT(panelAnswerRatedReason, "panel-answer-rated-reason") {
    return ratedAnswer(fx, -1, QStringLiteral("Didn't answer the question"));
}

KESTROVA_SCREENSHOT(panelAnswerReasons, "panel-answer-reasons") {
    Frame frame = panelFrame(fx);
    ScriptedAnswers answers(fx);
    answers.answer(kQuestion, kAnswer);
    // The window must be on screen before the click, because the reasons open over it.
    frame.window->show();
    // Finds the button by its accessible name, so this text has to be kept in step with the one
    // AnswerView sets. Without a match nothing is clicked, and the picture shows the answer
    // without the reasons.
    for (QAbstractButton* button : frame.answer->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QStringLiteral("Not right: avoid this next time"))
            button->click();
    return std::move(frame.window);
}

namespace {
// Shows the options over a finished answer. The models are refreshed first, so the options are
// built on an up-to-date library, and the button takes the accent colour of its open state.
std::unique_ptr<QWidget> answerOptions(ViewFixture& fx) {
    runTask(fx.library().refreshModels());
    Frame frame = panelFrame(fx);
    ScriptedAnswers answers(fx);
    answers.answer(kQuestion, kAnswer);
    frame.window->show();
    frame.options->setColour(Palette::accentSoft());
    auto* popover = new Popover(frame.options);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(0, 0, 0, 0);
    // The options fill the popover to its edges, as the layout has no margins, and belong to the
    // popover.
    column->addWidget(new AnswerOptions(fx.coach(), fx.library(), popover));
    popover->open();
    return std::move(frame.window);
}

// The options with a chosen model: the service lists it (or no longer does).
std::unique_ptr<QWidget> answerOptionsWithModel(ViewFixture& fx, const QString& model, bool listed) {
    // The list starts with another model in both cases, so an unlisted choice is missing from a
    // list that is not empty.
    QJsonArray anthropic{QStringLiteral("claude-sonnet-4-5")};
    if (listed)
        anthropic.append(model);
    // This reply has to be registered before answerOptions() runs, because the refresh there is
    // what asks the service for the models.
    fx.service().on("GET", "/api/profile",
                    FakeReply::json(200, QJsonObject{{"models", QJsonObject{{"anthropic", anthropic}}},
                                                     {"available", QJsonArray{"anthropic"}}}));
    // The chosen model is stored whether the service lists it or not. With listed false, the setup
    // names a model that the profile reply leaves out.
    SessionSetup setup = fx.coach().setup();
    setup.model = model;
    fx.coach().setSetup(setup);
    return answerOptions(fx);
}
} // namespace

KESTROVA_SCREENSHOT(panelAnswerOptions, "panel-answer-options") {
    return answerOptions(fx);
}

KESTROVA_SCREENSHOT(panelAnswerOptionsLongModel, "panel-answer-options-long-model") {
    // A long id that the service does list, to show how the options fit it into the panel's width.
    return answerOptionsWithModel(fx, QStringLiteral("claude-haiku-4-5-20251001-quick"), true);
}

KESTROVA_SCREENSHOT(panelAnswerOptionsUnavailableModel, "panel-answer-options-unavailable-model") {
    return answerOptionsWithModel(fx, QStringLiteral("claude-opus-4-1-20250805-quick"), false);
}

KESTROVA_SCREENSHOT(panelAnswerSettings, "panel-answer-settings") {
    Frame frame = panelFrame(fx);
    frame.window->show();
    // The sheet is a child of the frame's window, so it goes away with the window and needs no
    // owner here.
    auto* settings = new SettingsView(Account::shared(), fx.session(), frame.window.get());
    settings->present();
    return std::move(frame.window);
}

KESTROVA_SCREENSHOT(panelAnswerSettingsAdvanced, "panel-answer-settings-advanced") {
    Frame frame = panelFrame(fx);
    frame.window->show();
    auto* settings = new SettingsView(Account::shared(), fx.session(), frame.window.get());
    settings->present();
    // Advanced is found by its visible text, which must match the label in SettingsView. The click
    // comes after present(), so the section opens in a sheet that is already showing.
    for (QAbstractButton* button : settings->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Advanced"))
            button->click();
    return std::move(frame.window);
}
