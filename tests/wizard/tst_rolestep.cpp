// The role step and its editor against the fake service: the list, creating, editing and
// deleting roles, errors, and replies that arrive after their editor closed.
#include "RunTask.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "model/ValueText.h"
#include "service/LibraryStore.h"
#include "wizard/BigTextEditor.h"
#include "wizard/EditorButtons.h"
#include "wizard/LibraryEditor.h"
#include "wizard/LibraryList.h"
#include "wizard/LibraryRow.h"
#include "wizard/LibraryStep.h"
#include "wizard/WizardButton.h"
#include "wizard/WizardSetup.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// In lower case without braces, the form the other listed role's id is brought to as well, and one
// that QUuid::fromString reads back for the comparison with the setup.
const QString kRoleId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// A role as the service's JSON carries it. The company is fixed, so a test that titles its role
// "Data Engineer" looks for the row text "Data Engineer at Acme".
QJsonObject roleJson(const QString& id, const QString& title, bool archived = false) {
    return QJsonObject{{"id", id},
                       {"company", "Acme"},
                       {"title", title},
                       {"description", ""},
                       {"resume_id", QJsonValue::Null},
                       {"archived", archived}};
}

// Selecting everything first makes the first key replace what the field holds; without it the keys
// would add to the title of a role being edited. Real key events also make QLineEdit emit
// textEdited, which setText does not.
void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

// The setup and the library belong to the test, not to a step. A test can therefore destroy one
// step and make another over the same two objects, which is how leaving the step and coming back
// is played.
class TestRoleStep : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<WizardSetup> setup;

    std::unique_ptr<LibraryStep> makeStep() {
        auto step = std::make_unique<LibraryStep>(*setup, fx->library(), LibraryKind::roles());
        step->resize(600, 500);
        // QVERIFY leaves a failed test with a bare return, which a function with a return value
        // cannot contain, so a step that never shows ends the whole test program.
        if (!ViewTest::showAndWait(step.get()))
            qFatal("the step was never shown");
        return step;
    }
    QLineEdit* field(QWidget* root, const QString& name) { return ViewTest::find<QLineEdit>(root, name); }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of its data, so selections
    // and request counts never carry over from one case to the next.
    void init() {
        fx = std::make_unique<ViewFixture>();
        setup = std::make_unique<WizardSetup>();
    }
    void cleanup() {
        setup.reset();
        fx.reset();
    }

    void emptyLibraryOpensTheEditorOnlyOnceLoaded() {
        fx->service().on("GET", "/api/roles", FakeReply::json(200, QJsonObject{{"items", QJsonArray{}}}));
        {
            // Nothing has been loaded yet, so an empty list does not mean that there are no roles:
            // neither the editor nor the empty text may show. The block destroys this step before
            // the refresh, so the editor checked later comes from a step made over a loaded
            // library.
            auto step = makeStep();
            QVERIFY(!step->editor());
            QVERIFY(!ViewTest::visibleTexts(step.get()).contains("No roles yet."));
        }
        runTask(fx->library().refresh());
        auto step = makeStep();
        QVERIFY(step->editor());
        QVERIFY(step->editor()->isNew());
        QCOMPARE(field(step.get(), "Job title")->text(), QString());
        QVERIFY(!step->editor()->buttons()->saveButton()->isEnabled());
        QVERIFY(!step->editor()->buttons()->deleteButton()->isVisible());
        ViewTest::click(step->editor()->buttons()->cancelButton());
        QTRY_VERIFY(!step->editor());
        QVERIFY(ViewTest::visibleTexts(step.get()).contains("No roles yet."));
    }

    void listsActiveRolesAndSelects() {
        fx->service().on(
            "GET", "/api/roles",
            FakeReply::json(
                200,
                QJsonObject{{"items",
                             QJsonArray{roleJson(kRoleId, "R&D Lead"),
                                        roleJson(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(),
                                                 "Old", true)}}}));
        runTask(fx->library().refresh());
        // An id that no listed role has: the comparison after the click can hold only if the click
        // wrote the setup.
        setup->edit([](SessionSetup& s) { s.roleId = QUuid::createUuid(); });
        auto step = makeStep();
        // The service sent two roles, but the archived one gets no row.
        QCOMPARE(step->list()->rows().size(), 1);
        const QStringList texts = ViewTest::visibleTexts(step.get());
        // The ampersand must survive into the row's text; Qt's buttons, for one, take a single &
        // as a mnemonic mark and do not draw it.
        QVERIFY2(texts.contains("R&D Lead at Acme"), qPrintable(texts.join('|')));
        QVERIFY(texts.contains("No details"));
        ViewTest::click(step->list()->rows().first());
        QCOMPARE(setup->value().roleId, QUuid::fromString(kRoleId));
        QVERIFY(step->list()->rows().first()->isSelected());
    }

    // A new role: the title is sent exactly as typed, and the saved role is selected.
    void createSelectsTheSavedRole() {
        runTask(fx->library().refresh());
        auto step = makeStep();
        ViewTest::click(step->list()->addButton());
        QVERIFY(step->editor());
        EditorButtons* buttons = step->editor()->buttons();
        type(field(step.get(), "Job title"), "   ");
        // Three spaces are not a title, so Save stays off as it does for an empty field.
        QVERIFY(!buttons->saveButton()->isEnabled());
        type(field(step.get(), "Job title"), " R&D Manager ");
        type(field(step.get(), "Company"), "Procter & Gamble");
        QTest::keyClicks(step->editor()->findChild<BigTextEditor*>()->editor(), "Lead the lab.");
        ViewTest::click(buttons->saveButton());
        QTRY_VERIFY(!step->editor());
        const FakeRequest post = *fx->service().last("POST", "/api/roles");
        // The spaces around the title are part of what was typed and must reach the service, while
        // the row checked at the end reads "R&D Manager at Procter & Gamble" without them.
        QCOMPARE(post.json().value("title").toString(), QString(" R&D Manager "));
        QCOMPARE(post.json().value("company").toString(), QString("Procter & Gamble"));
        QCOMPARE(post.json().value("description").toString(), QString("Lead the lab."));
        const JobRole saved = fx->library().roles().first();
        QCOMPARE(setup->value().roleId, saved.id);
        QVERIFY(step->list()->rows().first()->isSelected());
        QVERIFY(ViewTest::visibleTexts(step.get()).contains("R&D Manager at Procter & Gamble"));
    }

    void editKeepsTheIdAndFailuresKeepTheEdits() {
        runTask(fx->library().refresh());
        auto step = makeStep();
        const JobRole role = fx->library().activeRoles().first();
        ViewTest::click(step->list()->rows().first()->editButton());
        QVERIFY(step->editor());
        QVERIFY(step->editor()->buttons()->deleteButton()->isVisible());
        type(field(step.get(), "Job title"), "Staff Engineer");

        const QString path = "/api/roles/" + uuidLower(role.id);
        // The queued error answers one request only. The first save fails and must leave the
        // editor open, its text in place and Save usable; the second sends the same edit again and
        // succeeds.
        fx->service().enqueue("PUT", path,
                              FakeReply::json(500, QJsonObject{{"error", "The role is locked."}}));
        ViewTest::click(step->editor()->buttons()->saveButton());
        QTRY_VERIFY(ViewTest::visibleTexts(step.get()).contains("The role is locked."));
        QVERIFY(step->editor());
        QCOMPARE(field(step.get(), "Job title")->text(), QString("Staff Engineer"));
        QVERIFY(step->editor()->buttons()->saveButton()->isEnabled());

        ViewTest::click(step->editor()->buttons()->saveButton());
        QTRY_VERIFY(!step->editor());
        QCOMPARE(setup->value().roleId, role.id);
        QCOMPARE(fx->library().roles().first().title, QString("Staff Engineer"));
    }

    // Delete closes the editor and leaves the selection; while it runs, Save, Delete and a
    // second Delete do nothing.
    void deleteRunsOnce() {
        runTask(fx->library().refresh());
        const JobRole role = fx->library().activeRoles().first();
        setup->edit([&](SessionSetup& s) { s.roleId = role.id; });
        auto step = makeStep();
        ViewTest::click(step->list()->rows().first()->editButton());
        const QString path = "/api/roles/" + uuidLower(role.id);
        // The delay keeps the request running while the buttons are checked and Delete is clicked
        // a second time.
        fx->service().enqueue("DELETE", path, FakeReply::json(200, QJsonObject{{"ok", true}}).delayed(200));
        WizardButton* remove = step->editor()->buttons()->deleteButton();
        ViewTest::click(remove);
        QVERIFY(!remove->isEnabled());
        QVERIFY(!step->editor()->buttons()->saveButton()->isEnabled());
        ViewTest::click(remove);
        QTRY_VERIFY(!step->editor());
        // Counted after the editor has closed, so a request from the second click would be
        // included.
        QCOMPARE(fx->service().count("DELETE", path), 1);
        QCOMPARE(setup->value().roleId, role.id);
        QVERIFY(fx->library().activeRoles().isEmpty());
    }

    // Save, then Cancel before the reply: the late reply selects nothing and touches no
    // editor, also a newer one.
    void lateSaveActsOnNothing() {
        runTask(fx->library().refresh());
        const JobRole role = fx->library().activeRoles().first();
        auto step = makeStep();
        ViewTest::click(step->list()->rows().first()->editButton());
        type(field(step.get(), "Job title"), "Slow");
        const QString path = "/api/roles/" + uuidLower(role.id);
        // The 300 ms leave time to cancel and to open another editor before the reply comes.
        fx->service().enqueue(
            "PUT", path,
            FakeReply::json(200, QJsonObject{{"item", roleJson(uuidLower(role.id), "Slow")}}).delayed(300));
        ViewTest::click(step->editor()->buttons()->saveButton());
        ViewTest::click(step->editor()->buttons()->cancelButton());
        QTRY_VERIFY(!step->editor());
        ViewTest::click(step->list()->addButton());
        // A QPointer turns null when its object is destroyed. Comparing it with the step's editor
        // would also pass if both were null, so the last check asks that the newer editor still
        // exists.
        QPointer<LibraryEditor> newer = step->editor();
        // Cancel does not take the save back: the request still reaches the service. Waiting for
        // it first lets the 500 ms that follow cover the 300 ms delay with room to spare.
        QVERIFY(fx->service().waitForRequest("PUT", path));
        QTest::qWait(500);
        QVERIFY(!setup->value().roleId);
        QCOMPARE(step->editor(), newer.data());
        QVERIFY(newer);
    }

    // A save that ends while the step is away still counts: coming back finds the saved role
    // chosen, never a new role to save a second time. An editor edited further after Save
    // stays open on the saved role.
    void saveWhileAwayIsNotNewAgain_data() {
        QTest::addColumn<bool>("backBeforeTheReply");
        QTest::addColumn<bool>("editedAfterSave");
        // In this row a second step is on show when the reply comes. In the other two no step
        // exists at that moment, so the test can only watch the setup.
        QTest::newRow("back before the reply") << true << false;
        QTest::newRow("away until the reply") << false << false;
        QTest::newRow("edited after Save") << false << true;
    }
    void saveWhileAwayIsNotNewAgain() {
        QFETCH(bool, backBeforeTheReply);
        QFETCH(bool, editedAfterSave);
        runTask(fx->library().refresh());
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The 400 ms let the step in the block below be destroyed while its save still runs. The
        // reply names Acme as the company, so the row text expected later comes from the reply,
        // not from the fields.
        fx->service().enqueue(
            "POST", "/api/roles",
            FakeReply::json(200, QJsonObject{{"item", roleJson(id, "Data Engineer")}}).delayed(400));
        {
            auto step = makeStep();
            ViewTest::click(step->list()->addButton());
            type(field(step.get(), "Job title"), "Data Engineer");
            ViewTest::click(step->editor()->buttons()->saveButton());
            if (editedAfterSave)
                type(field(step.get(), "Company"), "Acme");
        }
        if (backBeforeTheReply) {
            auto step = makeStep();
            QVERIFY(step->editor());
            // The new step shows the save that the destroyed step began, instead of offering to
            // save again.
            QCOMPARE(step->editor()->buttons()->saveButton()->text(), QString("Saving…"));
            QTRY_VERIFY(!step->editor());
        } else {
            QTRY_COMPARE(setup->value().roleId, QUuid::fromString(id));
        }
        auto step = makeStep();
        QCOMPARE(setup->value().roleId, QUuid::fromString(id));
        QCOMPARE(fx->service().count("POST", "/api/roles"), 1);
        if (!editedAfterSave) {
            QVERIFY(!step->editor());
            QVERIFY(ViewTest::visibleTexts(step.get()).contains("Data Engineer at Acme"));
            return;
        }
        QVERIFY(step->editor());
        // The open editor has taken on the saved role's id, so its next Save must be a PUT to that
        // id. The counts at the end prove it: still one POST, and one PUT.
        QVERIFY(!step->editor()->isNew());
        QCOMPARE(field(step.get(), "Company")->text(), QString("Acme"));
        fx->service().enqueue("PUT", "/api/roles/" + id,
                              FakeReply::json(200, QJsonObject{{"item", roleJson(id, "Data Engineer")}}));
        ViewTest::click(step->editor()->buttons()->saveButton());
        QTRY_VERIFY(!step->editor());
        QCOMPARE(fx->service().count("POST", "/api/roles"), 1);
        QCOMPARE(fx->service().count("PUT", "/api/roles/" + id), 1);
    }

    // An editor left open goes with the step and comes back with its edits.
    void openEditsOutliveTheStep() {
        // With roles in the library no step opens an editor by itself, so an editor found in the
        // second step can only be the one left open in the first.
        runTask(fx->library().refresh());
        {
            auto step = makeStep();
            ViewTest::click(step->list()->addButton());
            type(field(step.get(), "Job title"), "Half typed");
        }
        auto step = makeStep();
        QVERIFY(step->editor());
        QCOMPARE(field(step.get(), "Job title")->text(), QString("Half typed"));
        ViewTest::click(step->editor()->buttons()->cancelButton());
        QTRY_VERIFY(!step->editor());
        // Cancel must also drop the kept edits, or this third step would open the editor once
        // more.
        auto again = makeStep();
        QVERIFY(!again->editor());
    }
};

KESTROVA_VIEW_TEST_MAIN(TestRoleStep)
#include "tst_rolestep.moc"
