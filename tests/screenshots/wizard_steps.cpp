// The new-session sheet on the steps it draws itself, and the consent before the first live
// interview.
#include "FakeCapture.h"
#include "FakeReply.h"
#include "RunTask.h"
#include "Screenshots.h"
#include "StartGate.h"
#include "ViewTest.h"
#include "engine/LanguageSupport.h"
#include "engine/SessionModel.h"
#include "model/ValueText.h"
#include "service/LibraryStore.h"
#include "ui/PlainButton.h"
#include "wizard/LibraryList.h"
#include "wizard/LibraryStep.h"
#include "wizard/MaterialStep.h"
#include "wizard/NewSessionWizard.h"
#include "wizard/OptionCard.h"
#include "wizard/TypeStep.h"
#include "wizard/WizardButton.h"
#include "wizard/WizardDrafts.h"

#include <QTest>

namespace {

// The sheet on the step, its library loaded, shown.
std::unique_ptr<NewSessionWizard> wizardAt(ViewFixture& fx, WizardStep step, SessionSetup setup = {}) {
    // The pictures never get as far as a session.
    static StartGate neverStarts;
    runTask(fx.library().refresh());
    if (!fx.library().roles().isEmpty()) {
        setup.roleId = fx.library().roles().first().id;
        setup.resumeId = fx.library().resumes().first().id;
    }
    WizardDrafts::saveDraft(setup, step);
    auto wizard = std::make_unique<NewSessionWizard>(fx.session(), LanguageSupport::shared(),
                                                     Account::shared(), fx.library(), neverStarts.function());
    wizard->resize(640, 600);
    if (ViewTest::showAndWait(wizard.get()))
        (void)QTest::qWaitFor([&] { return !fx.library().isLoading(); });
    return wizard;
}

} // namespace

KESTROVA_SCREENSHOT(wizardType, "wizard-type") {
    return wizardAt(fx, WizardStep::type);
}

KESTROVA_SCREENSHOT(wizardTypeMock, "wizard-type-mock") {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    return wizardAt(fx, WizardStep::type, setup);
}

KESTROVA_SCREENSHOT(wizardAnswers, "wizard-answers") {
    SessionSetup setup;
    setup.structure = SessionSetup::Structure::points;
    return wizardAt(fx, WizardStep::style, setup);
}

KESTROVA_SCREENSHOT(wizardCheckLive, "wizard-check-live") {
    auto wizard = wizardAt(fx, WizardStep::check);
    (void)QTest::qWaitFor([&] { return fx.session().isChecking(); });
    fx.platform().mic.deliver(FakeCapture::bufferAtLevel(0.45f));
    fx.platform().call.deliver(FakeCapture::bufferAtLevel(0.05f));
    QTest::qWait(300);
    return wizard;
}

KESTROVA_SCREENSHOT(wizardCheckRefused, "wizard-check-refused") {
    fx.platform().granted[Permissions::Kind::microphone] = false;
    fx.platform().grantedOnRequest[Permissions::Kind::microphone] = false;
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    auto wizard = wizardAt(fx, WizardStep::check, setup);
    (void)QTest::qWaitFor([&] { return fx.session().status() != QStringLiteral("Checking permissions…"); });
    return wizard;
}

KESTROVA_SCREENSHOT(wizardConsent, "wizard-consent") {
    auto wizard = wizardAt(fx, WizardStep::check);
    wizard->flow().startPressed();
    QTest::qWait(100);
    return wizard;
}

KESTROVA_SCREENSHOT(wizardRole, "wizard-role") {
    return wizardAt(fx, WizardStep::role);
}

KESTROVA_SCREENSHOT(wizardResume, "wizard-resume") {
    return wizardAt(fx, WizardStep::resume);
}

KESTROVA_SCREENSHOT(wizardQuestions, "wizard-questions") {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    auto wizard = wizardAt(fx, WizardStep::questions, setup);
    (void)QTest::qWaitFor([&] { return !wizard->flow().value().questionList().isEmpty(); });
    QTest::qWait(200);
    return wizard;
}

KESTROVA_SCREENSHOT(wizardMaterial, "wizard-material") {
    auto wizard = wizardAt(fx, WizardStep::context);
    QTest::qWait(300);
    return wizard;
}

// The sheet while the sound check's start waits for a permission, and while the session
// starts: progress, not failure.
KESTROVA_SCREENSHOT(wizardCheckStarting, "wizard-check-starting") {
    fx.platform().granted[Permissions::Kind::microphone] = false;
    fx.platform().grantedOnRequest[Permissions::Kind::microphone] = true;
    fx.platform().holdRequests = true;
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    auto wizard = wizardAt(fx, WizardStep::check, setup);
    (void)QTest::qWaitFor([&] { return fx.platform().isRequestWaiting(); });
    return wizard;
}

KESTROVA_SCREENSHOT(wizardSessionStarting, "wizard-session-starting") {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    auto wizard = wizardAt(fx, WizardStep::check, setup);
    (void)QTest::qWaitFor([&] { return fx.session().isChecking(); });
    wizard->flow().startPressed();
    runTask(fx.session().stopSoundCheck());
    return wizard;
}

// The role step with a new role's editor open, in the full sheet.
KESTROVA_SCREENSHOT(wizardRoleEditor, "wizard-role-editor") {
    auto wizard = wizardAt(fx, WizardStep::role);
    if (auto* step = wizard->findChild<LibraryStep*>())
        ViewTest::click(step->list()->addButton());
    QTest::qWait(100);
    return wizard;
}

// The questions step while the questions are being chosen.
KESTROVA_SCREENSHOT(wizardQuestionsFetching, "wizard-questions-fetching") {
    runTask(fx.library().refresh());
    const QUuid role = fx.library().roles().first().id;
    fx.service().enqueue("POST", "/api/roles/" + uuidLower(role) + "/plan",
                         FakeReply::json(500, QJsonObject{{"error", "Busy."}}).delayed(60000));
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    setup.questionSource = SessionSetup::QuestionSource::generate;
    auto wizard = wizardAt(fx, WizardStep::questions, setup);
    (void)QTest::qWaitFor(
        [&] { return fx.service().count("POST", "/api/roles/" + uuidLower(role) + "/plan") > 0; });
    QTest::qWait(200);
    return wizard;
}

// The questions step on a sheet narrower than usual: the readiness line wraps.
KESTROVA_SCREENSHOT(wizardQuestionsNarrow, "wizard-questions-narrow") {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    auto wizard = wizardAt(fx, WizardStep::questions, setup);
    (void)QTest::qWaitFor([&] { return !wizard->flow().value().questionList().isEmpty(); });
    wizard->resize(520, 600);
    QTest::qWait(200);
    return wizard;
}

// The type step from the keyboard: the mock card has the focus (its ring), the live card is
// chosen.
KESTROVA_SCREENSHOT(wizardTypeFocused, "wizard-type-focused") {
    auto wizard = wizardAt(fx, WizardStep::type);
    wizard->activateWindow();
    (void)QTest::qWaitForWindowActive(wizard.get());
    if (auto* type = wizard->findChild<TypeStep*>())
        type->mockCard()->setFocus(Qt::TabFocusReason);
    return wizard;
}

// Start on a mock interview without a resume (as a link opens it): back on the Resume step,
// which says what is missing.
KESTROVA_SCREENSHOT(wizardResumeMissing, "wizard-resume-missing") {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    setup.questionsText = QStringLiteral("Why us?");
    auto wizard = wizardAt(fx, WizardStep::check, setup);
    wizard->flow().setup().edit([](SessionSetup& s) { s.resumeId.reset(); });
    wizard->flow().startPressed();
    QTest::qWait(100);
    return wizard;
}

// The material step right after "Add a note for this session only": the note is in view.
KESTROVA_SCREENSHOT(wizardMaterialNote, "wizard-material-note") {
    auto wizard = wizardAt(fx, WizardStep::context);
    auto* material = wizard->findChild<MaterialStep*>();
    (void)QTest::qWaitFor([&] { return material && material->summary().has_value(); });
    QTest::qWait(100);
    ViewTest::click(
        ViewTest::find<PlainButton>(wizard.get(), QStringLiteral("Add a note for this session only")));
    QTest::qWait(100);
    return wizard;
}
