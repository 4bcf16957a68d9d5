// The wizard's library steps as the sheet's step area shows them: the role editor, the resume
// editor with an imported PDF, the questions step with a suggested list and its readiness
// line, and the role's material.
#include "FakeReply.h"
#include "FakeStream.h"
#include "PdfBomb.h"
#include "RunTask.h"
#include "Screenshots.h"
#include "ViewTest.h"
#include "model/ValueText.h"
#include "service/Account.h"
#include "service/LibraryStore.h"
#include "wizard/LibraryEditor.h"
#include "wizard/LibraryStep.h"
#include "wizard/MaterialStep.h"
#include "wizard/QuestionsFlow.h"
#include "wizard/QuestionsStep.h"
#include "wizard/ResumeFields.h"
#include "wizard/WizardButton.h"
#include "wizard/WizardSetup.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The step in a window the size of the sheet's step area: scrolling, padded 20, on the
// sheet's background. The window owns the setup the step edits.
template <typename Step, typename... Args>
std::unique_ptr<QWidget> stepWindow(ViewFixture& fx, const SessionSetup& initial, Step** made,
                                    Args&&... args) {
    // Loads the library before the step is built over it. Callers that use withRole have already
    // loaded it once, but the picture without a role relies on this call.
    runTask(fx.library().refresh());
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    window->resize(640, 520);
    // Made before the step, which is constructed with a reference to it, and parented to the
    // window so that it outlives this function.
    auto* setup = new WizardSetup(initial, window.get());
    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the viewport and grow downwards. With the horizontal
    // bar off as well, a step that is too wide shows up as cut off instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    // Created without a parent: the layout, the scroll area and the outer layout pass it up to the
    // window. The pointer handed back through made is therefore good only while the returned
    // window lives.
    auto* step = new Step(*setup, std::forward<Args>(args)...);
    column->addWidget(step);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    *made = step;
    (void)ViewTest::showAndWait(window.get());
    return window;
}

// The refresh has to come first, because first() needs a list that is not empty. The fixture's
// library must hold at least one active role and one resume.
SessionSetup withRole(ViewFixture& fx) {
    runTask(fx.library().refresh());
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    setup.roleId = fx.library().activeRoles().first().id;
    setup.resumeId = fx.library().resumes().first().id;
    return setup;
}

} // namespace

KESTROVA_SCREENSHOT(wizardRoleList, "wizard-library-roles") {
    LibraryStep* step = nullptr;
    return stepWindow(fx, withRole(fx), &step, fx.library(), LibraryKind::roles());
}

KESTROVA_SCREENSHOT(wizardRoleEditor, "wizard-library-role-editor") {
    LibraryStep* step = nullptr;
    auto window = stepWindow(fx, withRole(fx), &step, fx.library(), LibraryKind::roles());
    // The buttons are collected before the click, which may add or remove some as the editor
    // opens, and the loop stops at the first match. The text must equal the label exactly, or the
    // editor stays closed and the picture shows the list.
    const QList<QPushButton*> buttons = step->findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        if (button->text() == QLatin1String("Edit")) {
            button->click();
            break;
        }
    if (QLineEdit* title = ViewTest::find<QLineEdit>(window.get(), QStringLiteral("Job title")))
        title->setText(QStringLiteral("R&D Lead, Backend Platform"));
    return window;
}

KESTROVA_SCREENSHOT(wizardResumeImported, "wizard-library-resume-imported") {
    LibraryStep* step = nullptr;
    auto window = stepWindow(fx, withRole(fx), &step, fx.library(), LibraryKind::resumes());
    const QList<QPushButton*> buttons = step->findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        if (button->text() == QLatin1String("Add resume")) {
            button->click();
            break;
        }
    const QString path = QDir::temp().filePath(QStringLiteral("Grace Hopper resume.pdf"));
    {
        // The block matters: the painter is destroyed before the writer at its end, which finishes
        // the PDF, so the import below reads a complete file.
        QPdfWriter writer(path);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(11);
        painter.setFont(font);
        // The rectangle is in device units, 1200 to the inch by default for QPdfWriter: 300 is a
        // quarter inch from the edge and 9000 is 7.5 inches of text width.
        painter.drawText(
            QRect(300, 300, 9000, 9000), Qt::TextWordWrap,
            QStringLiteral("GRACE HOPPER\nRear admiral, computer scientist\n\n"
                           "Experience\n- Led the team behind the first compiler, A-0 (1952).\n"
                           "- Shaped COBOL: programs written in words, not symbols.\n"
                           "- Taught thousands of engineers to ask forgiveness, not permission."));
    }
    // Null when no editor is open or when it edits something other than a resume; the import is
    // then skipped.
    if (auto* fields = step->editor() ? qobject_cast<ResumeFields*>(step->editor()->fields()) : nullptr) {
        fields->importFile(path);
        (void)QTest::qWaitFor([&] { return !std::get<Resume>(fields->item()).content.isEmpty(); }, 5000);
    }
    // Removed only after the wait for the content, since the import may still be reading the file
    // until then.
    QFile::remove(path);
    return window;
}

KESTROVA_SCREENSHOT(wizardResumeReading, "wizard-library-resume-reading") {
    // A PDF that takes long to read, a moment after it began.
    LibraryStep* step = nullptr;
    auto window = stepWindow(fx, withRole(fx), &step, fx.library(), LibraryKind::resumes());
    const QList<QPushButton*> buttons = step->findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        if (button->text() == QLatin1String("Add resume")) {
            button->click();
            break;
        }
    // Static, because the reading goes on after this function returns and the file must still be
    // there. The folder is removed when the program ends.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Grace Hopper resume.pdf"));
    QFile bomb(path);
    if (bomb.open(QIODevice::WriteOnly))
        bomb.write(PdfBomb::bytes());
    // Closing writes out what is still buffered, so the import sees the whole file.
    bomb.close();
    if (auto* fields = step->editor() ? qobject_cast<ResumeFields*>(step->editor()->fields()) : nullptr) {
        fields->importFile(path);
        // Moves the clock to the moment the reading note is due. Unlike the imported picture,
        // nothing here waits for the content.
        fx.clock().advance(ResumeFields::readingNoteDelayMs);
    }
    return window;
}

// The file dialog of "Import PDF…", with its title in its own strip, opened in the home folder.
KESTROVA_SCREENSHOT(wizardResumeImportDialog, "wizard-library-resume-import-dialog") {
    LibraryStep* step = nullptr;
    auto window = stepWindow(fx, withRole(fx), &step, fx.library(), LibraryKind::resumes());
    const QList<QPushButton*> buttons = step->findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        if (button->text() == QLatin1String("Add resume")) {
            button->click();
            break;
        }
    if (auto* fields = step->editor() ? qobject_cast<ResumeFields*>(step->editor()->fields()) : nullptr)
        fields->importButton()->click();
    return window;
}

KESTROVA_SCREENSHOT(wizardQuestions, "wizard-library-questions") {
    QuestionsStep* step = nullptr;
    SessionSetup setup = withRole(fx);
    setup.questionSource = SessionSetup::QuestionSource::generate;
    setup.questionCount = 5;
    // The wait after this asks for progress as well as for generation to be over, because not
    // generating can also be true before it has begun. Its result is dropped: after 5 seconds the
    // window is pictured as it stands.
    auto window = stepWindow(fx, setup, &step, fx.library());
    (void)QTest::qWaitFor([&] { return step->flow().progress().has_value() && !step->flow().isGenerating(); },
                          5000);
    return window;
}

KESTROVA_SCREENSHOT(wizardMaterial, "wizard-library-material") {
    MaterialStep* step = nullptr;
    SessionSetup setup = withRole(fx);
    setup.extraContext = QStringLiteral("Panel: the head of data (ex-Kafka committer) and the CTO.");
    auto window = stepWindow(fx, setup, &step, Account::shared());
    (void)QTest::qWaitFor([&] { return step->summary().has_value(); }, 5000);
    // Returned whether or not the summary arrived within the 5 seconds.
    return window;
}

// The role's material on its way: the card stands where the summary will.
KESTROVA_SCREENSHOT(wizardMaterialLoading, "wizard-library-material-loading") {
    MaterialStep* step = nullptr;
    SessionSetup setup = withRole(fx);
    // Never answered: kept for the rest of the run, past the window.
    const auto held = std::make_shared<FakeStream>();
    // A second shared pointer on the heap that is never deleted. It holds one reference, so the
    // stream does not end when held goes out of scope.
    new std::shared_ptr<FakeStream>(held);
    // Queued before the window is made, so the step's first request meets the held reply. The role
    // id is set by withRole, which makes the dereference valid.
    fx.service().enqueue("GET", "/api/roles/" + uuidLower(*setup.roleId) + "/workspace",
                         FakeReply::stream(held, 200, "application/json"));
    return stepWindow(fx, setup, &step, Account::shared());
}

KESTROVA_SCREENSHOT(wizardMaterialNoRole, "wizard-library-material-no-role") {
    MaterialStep* step = nullptr;
    // A default setup carries no role, so there is no summary to wait for.
    return stepWindow(fx, SessionSetup(), &step, Account::shared());
}
