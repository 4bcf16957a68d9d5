// The new-session sheet as a user meets it: chips, footer, Return and Escape, the close
// box, the consent and the steps this sheet draws itself (type, answers, sound check).
#include "RunTask.h"
#include "StartGate.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "engine/LanguageSupport.h"
#include "engine/SessionModel.h"
#include "platform/Defaults.h"
#include "service/LibraryStore.h"
#include "ui/Chip.h"
#include "ui/Icons.h"
#include "ui/ModelPicker.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/Sheet.h"
#include "ui/SheetFrame.h"
#include "ui/TextLabel.h"
#include "wizard/BigTextEditor.h"
#include "wizard/CheckStep.h"
#include "wizard/EditorButtons.h"
#include "wizard/LevelRow.h"
#include "wizard/LibraryEditor.h"
#include "wizard/LibraryList.h"
#include "wizard/LibraryRow.h"
#include "wizard/LibraryStep.h"
#include "wizard/MaterialStep.h"
#include "wizard/NewSessionWizard.h"
#include "wizard/OptionCard.h"
#include "wizard/QuestionList.h"
#include "wizard/QuestionRow.h"
#include "wizard/StyleCard.h"
#include "wizard/StyleStep.h"
#include "wizard/TypeStep.h"
#include "wizard/WizardButton.h"
#include "wizard/WizardDrafts.h"

#include "FakeReply.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

using S = WizardStep;

QStringList chipTitles(QWidget* wizard) {
    QList<Chip*> chips;
    for (Chip* chip : wizard->findChildren<Chip*>())
        if (chip->isVisible())
            chips.append(chip);
    std::sort(chips.begin(), chips.end(), [](Chip* a, Chip* b) { return a->x() < b->x(); });
    QStringList titles;
    for (Chip* chip : chips)
        titles << chip->text();
    return titles;
}

QPushButton* button(QWidget* root, const QString& text) {
    QPushButton* found = ViewTest::find<QPushButton>(root, text);
    return found && found->isVisible() ? found : nullptr;
}

// Runs the layout requests queued so far, and those they queue in turn.
void settleLayouts() {
    for (int i = 0; i < 8; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// Whether two colours are alike, channel by channel, within tolerance.
bool alike(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The widget's rectangle in the coordinates of the scroll area's viewport.
QRect inViewport(QWidget* widget, QScrollArea* scroll) {
    return QRect(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
}

} // namespace

class TestWizard : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<LanguageSupport> languages;
    std::unique_ptr<StartGate> start;

    std::unique_ptr<NewSessionWizard> makeWizard() {
        auto wizard = std::make_unique<NewSessionWizard>(fx->session(), *languages, Account::shared(),
                                                         fx->library(), start->function());
        wizard->resize(640, 600);
        return wizard;
    }
    // A wizard shown on the sound check of a setup that can start.
    std::unique_ptr<NewSessionWizard> wizardAtCheck(SessionSetup::Kind kind) {
        SessionSetup setup;
        setup.kind = kind;
        setup.roleId = fx->library().roles().first().id;
        setup.resumeId = fx->library().resumes().first().id;
        WizardDrafts::saveDraft(setup, S::check);
        auto wizard = makeWizard();
        return ViewTest::showAndWait(wizard.get()) ? std::move(wizard) : nullptr;
    }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ViewFixture>();
        languages = std::make_unique<LanguageSupport>();
        start = std::make_unique<StartGate>();
        runTask(fx->library().refresh());
        QVERIFY(!fx->library().roles().isEmpty());
    }
    void cleanup() {
        // A refresh the wizard started must not end under a library being destroyed.
        QTRY_VERIFY(!fx->library().isLoading());
        for (QWidget* window : QApplication::topLevelWidgets())
            window->close();
        languages.reset();
        fx.reset();
        start.reset();
    }

    // The chips follow the kind at once; the footer shows Back after the first step, and
    // Start instead of Next on the sound check.
    void chipsAndFooterFollowTheStep() {
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        QCOMPARE(chipTitles(wizard.get()),
                 (QStringList{"Type", "Role", "Resume", "Answers", "Material", "Sound check"}));
        QVERIFY(!button(wizard.get(), QStringLiteral("Back")));
        QVERIFY(button(wizard.get(), QStringLiteral("Next"))->isDefault());

        ViewTest::click(ViewTest::find<OptionCard>(wizard.get(), QStringLiteral("Mock interview")));
        QCOMPARE(wizard->flow().value().kind, SessionSetup::Kind::mock);
        QCOMPARE(chipTitles(wizard.get()),
                 (QStringList{"Type", "Role", "Resume", "Questions", "Answers", "Material", "Sound check"}));
        QVERIFY(ViewTest::find<OptionCard>(wizard.get(), QStringLiteral("Mock interview"))->isSelected());
        QVERIFY(!ViewTest::find<OptionCard>(wizard.get(), QStringLiteral("Live interview"))->isSelected());

        ViewTest::click(button(wizard.get(), QStringLiteral("Next")));
        QCOMPARE(wizard->flow().step(), S::role);
        QVERIFY(button(wizard.get(), QStringLiteral("Back")));
        QVERIFY(!button(wizard.get(), QStringLiteral("Next"))->isEnabled());
        // The footer's buttons keep the platform's spacing.
        QVERIFY(button(wizard.get(), QStringLiteral("Next"))->x() -
                    button(wizard.get(), QStringLiteral("Back"))->geometry().right() >
                4);
    }

    // A mock interview from the first step to a session that runs, through every step the
    // sheet places: the role chosen brings its resume, the questions come from the service,
    // Return in a question field stays there, and the start forgets the draft.
    void mockInterviewFromStartToFinish() {
        auto wizard = makeWizard();
        QSignalSpy dismiss(wizard.get(), &NewSessionWizard::dismissRequested);
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        ViewTest::click(ViewTest::find<OptionCard>(wizard.get(), QStringLiteral("Mock interview")));
        QTest::keyClick(wizard.get(), Qt::Key_Return);
        QCOMPARE(wizard->flow().step(), S::role);
        QWidget* row = nullptr;
        QTRY_VERIFY((row = ViewTest::find(wizard.get(),
                                          QStringLiteral("Senior Backend Engineer at Northwind Analytics"))));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 8));
        QTRY_VERIFY(wizard->flow().isNextEnabled());
        ViewTest::click(button(wizard.get(), QStringLiteral("Next")));
        QCOMPARE(wizard->flow().step(), S::resume);
        QVERIFY(wizard->flow().isNextEnabled());
        ViewTest::click(button(wizard.get(), QStringLiteral("Next")));
        QCOMPARE(wizard->flow().step(), S::questions);
        QTRY_VERIFY(!wizard->flow().value().questionList().isEmpty());
        auto* field = wizard->findChild<QPlainTextEdit*>();
        QVERIFY(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(wizard->flow().step(), S::questions);
        while (wizard->flow().step() != S::check)
            ViewTest::click(button(wizard.get(), QStringLiteral("Next")));
        ViewTest::click(button(wizard.get(), QStringLiteral("Start session")));
        QCOMPARE(start->calls.size(), 1);
        QCOMPARE(start->calls.first().kind, SessionSetup::Kind::mock);
        QCOMPARE(start->calls.first().resumeName, QStringLiteral("Backend resume"));
        start->finish(true);
        QTRY_COMPARE(dismiss.count(), 1);
        QVERIFY(!WizardDrafts::hasDraft());
    }

    // A failed library refresh shows its error in the footer while signed in, never after
    // signing out, when Next is off on every step.
    void footerShowsTheLibraryErrorWhileSignedIn() {
        fx->service().on(
            "GET", QStringLiteral("/api/roles"),
            FakeReply::json(500, QJsonObject{{QStringLiteral("error"), QStringLiteral("Roles are down")}}));
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        QTRY_VERIFY(ViewTest::visibleTexts(wizard.get()).contains(QStringLiteral("Roles are down")));
        QVERIFY(button(wizard.get(), QStringLiteral("Next"))->isEnabled());
        Account::shared().signOut();
        QVERIFY(!ViewTest::visibleTexts(wizard.get()).contains(QStringLiteral("Roles are down")));
        QVERIFY(!button(wizard.get(), QStringLiteral("Next"))->isEnabled());
    }

    // Return presses Next, but a text field keeps it; Escape cancels and forgets the draft.
    void returnAndEscape() {
        auto wizard = makeWizard();
        auto* field = new QLineEdit(wizard.get());
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(wizard->flow().step(), S::type);

        field->clearFocus();
        QTest::keyClick(wizard.get(), Qt::Key_Return);
        QCOMPARE(wizard->flow().step(), S::role);
        QVERIFY(WizardDrafts::hasDraft());
        // Next is not usable on the role step until a role is chosen.
        QTest::keyClick(wizard.get(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(wizard->flow().step(), S::role);

        // A focused button presses itself, never Next.
        wizard->flow().setup().edit([&](SessionSetup& s) { s.roleId = fx->library().roles().first().id; });
        button(wizard.get(), QStringLiteral("Back"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(wizard->flow().step(), S::type);
        QSignalSpy dismiss(wizard.get(), &NewSessionWizard::dismissRequested);
        button(wizard.get(), QStringLiteral("Cancel"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(wizard->flow().step(), S::type);
        QCOMPARE(dismiss.count(), 1);
        QVERIFY(!WizardDrafts::hasDraft());

        // One library refresh at a time: each wizard starts one when it opens.
        QTRY_VERIFY(!fx->library().isLoading());
        auto again = makeWizard();
        QVERIFY(ViewTest::showAndWait(again.get()));
        QSignalSpy escaped(again.get(), &NewSessionWizard::dismissRequested);
        QTest::keyClick(again.get(), Qt::Key_Escape);
        QCOMPARE(escaped.count(), 1);
    }

    // In a sheet: its own close box, or closing the sheet otherwise (Alt+F4), keeps the draft
    // and stops the sound check; Cancel closes the sheet and forgets the draft.
    void sheetCloseBoxKeepsTheDraft_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close box") << "close box";
        QTest::newRow("sheet closed") << "sheet closed";
        QTest::newRow("cancel") << "cancel";
    }
    void sheetCloseBoxKeepsTheDraft() {
        QFETCH(QString, how);
        const bool cancel = how == "cancel";
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::mock;
        WizardDrafts::saveDraft(setup, S::check);
        QWidget home;
        home.resize(900, 700);
        QVERIFY(ViewTest::showAndWait(&home));
        auto* sheet = new Sheet(&home);
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(0, 0, 0, 0);
        auto* wizard = new NewSessionWizard(fx->session(), *languages, Account::shared(), fx->library(),
                                            start->function());
        column->addWidget(wizard);
        sheet->present();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTRY_VERIFY(fx->session().isChecking());
        if (cancel)
            ViewTest::click(button(wizard, QStringLiteral("Cancel")));
        else if (how == "close box") {
            auto* closeBox = ViewTest::find<QAbstractButton>(wizard, QStringLiteral("Close"));
            QVERIFY(closeBox && closeBox->isVisible());
            ViewTest::click(closeBox);
        } else
            sheet->close();
        QVERIFY(!sheet->isVisible());
        QCOMPARE(WizardDrafts::hasDraft(), !cancel);
        QTRY_VERIFY(!fx->session().isChecking());
        QVERIFY(wizard->flow().isClosed());
        delete sheet;
    }

    // The close box keeps what was typed in an open editor with the draft: the next wizard
    // reopens the editor as it was. Cancel forgets it with the draft.
    void closeBoxKeepsAnOpenEditor() {
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        wizard->flow().move(1);
        auto* step = wizard->findChild<LibraryStep*>();
        QVERIFY(step);
        ViewTest::click(step->list()->addButton());
        QTest::keyClicks(ViewTest::find<QLineEdit>(step, QStringLiteral("Job title")), "Data Engineer");
        QTest::keyClicks(step->editor()->findChild<BigTextEditor*>()->editor(), "Build pipelines.");
        wizard->flow().close();
        wizard.reset();

        QTRY_VERIFY(!fx->library().isLoading());
        auto again = makeWizard();
        QVERIFY(ViewTest::showAndWait(again.get()));
        QCOMPARE(again->flow().step(), S::role);
        LibraryEditor* reopened = again->findChild<LibraryStep*>()->editor();
        QVERIFY(reopened);
        QVERIFY(reopened->isNew());
        QCOMPARE(std::get<JobRole>(reopened->item()).title, QStringLiteral("Data Engineer"));
        QCOMPARE(std::get<JobRole>(reopened->item()).description, QStringLiteral("Build pipelines."));
        again->flow().cancel();
        QVERIFY(WizardDrafts::loadDraftEditors().isEmpty());
    }

    // A new role saved from its editor closes the editor for good: the draft keeps no editor
    // that a later wizard would reopen as new.
    void savedEditorLeavesTheDraft() {
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        wizard->flow().move(1);
        auto* step = wizard->findChild<LibraryStep*>();
        ViewTest::click(step->list()->addButton());
        QTest::keyClicks(ViewTest::find<QLineEdit>(step, QStringLiteral("Job title")), "Data Engineer");
        // A change of the setup stores the draft with the editor open, as typing goes on.
        wizard->flow().setup().edit([](SessionSetup& s) { s.textSize = SessionSetup::TextSize::large; });
        QVERIFY(!WizardDrafts::loadDraftEditors().isEmpty());
        ViewTest::click(step->editor()->buttons()->saveButton());
        QTRY_VERIFY(!step->editor());
        QCOMPARE(wizard->flow().value().roleId, fx->library().roles().first().id);
        QVERIFY(WizardDrafts::loadDraftEditors().isEmpty());
    }

    // The sheet holding the wizard asks for the full 640 by 600 on every step, whatever the
    // step's texts need at that width.
    void sheetTakesTheFullSize_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("type") << int(S::type);
        QTest::newRow("role") << int(S::role);
        QTest::newRow("check") << int(S::check);
    }
    void sheetTakesTheFullSize() {
        QFETCH(int, step);
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::mock;
        WizardDrafts::saveDraft(setup, *wizardStepFromRaw(step));
        QWidget home;
        home.resize(900, 640);
        QVERIFY(ViewTest::showAndWait(&home));
        auto* sheet = new Sheet(&home);
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new NewSessionWizard(fx->session(), *languages, Account::shared(), fx->library(),
                                               start->function()));
        QCOMPARE(sheet->sizeHint(), QSize(640, 600));
        delete sheet;
    }

    // The first live start shows the consent; its Cancel changes nothing, "I understand,
    // start" stores it and starts; while the start runs Start and Back are disabled.
    void consentAndStarting() {
        auto wizard = wizardAtCheck(SessionSetup::Kind::live);
        QVERIFY(wizard);
        ViewTest::click(button(wizard.get(), QStringLiteral("Start session")));
        auto* notice = wizard->findChild<QMessageBox*>(QStringLiteral("liveNotice"));
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(SheetFrame::of(notice)); // a sheet of the wizard's, not a window with a title bar
        QCOMPARE(notice->text(), QStringLiteral("Before your first live interview"));
        QVERIFY(notice->informativeText().contains(QStringLiteral("on your computer")));
        ViewTest::click(ViewTest::find<QPushButton>(notice, QStringLiteral("Cancel")));
        QTRY_VERIFY(!wizard->findChild<QMessageBox*>(QStringLiteral("liveNotice")));
        QVERIFY(start->calls.isEmpty());
        QVERIFY(!WizardFlow::liveNoticeAccepted());

        ViewTest::click(button(wizard.get(), QStringLiteral("Start session")));
        notice = wizard->findChild<QMessageBox*>(QStringLiteral("liveNotice"));
        QTRY_VERIFY(notice && notice->isVisible());
        ViewTest::click(ViewTest::find<QPushButton>(notice, QStringLiteral("I understand, start")));
        QCOMPARE(start->calls.size(), 1);
        QVERIFY(WizardFlow::liveNoticeAccepted());
        QPushButton* starting = button(wizard.get(), QStringLiteral("Starting…"));
        QVERIFY(starting && !starting->isEnabled());
        QVERIFY(!button(wizard.get(), QStringLiteral("Back"))->isEnabled());

        start->finish(false);
        QTRY_VERIFY(button(wizard.get(), QStringLiteral("Start session")));
        QVERIFY(button(wizard.get(), QStringLiteral("Start session"))->isEnabled());
        QVERIFY(button(wizard.get(), QStringLiteral("Back"))->isEnabled());
    }

    // The consent alert's buttons keep room around their labels, and its texts sit as far
    // from the left edge as from the right (no empty icon column before them).
    void consentAlertLook() {
        auto wizard = wizardAtCheck(SessionSetup::Kind::live);
        QVERIFY(wizard);
        ViewTest::click(button(wizard.get(), QStringLiteral("Start session")));
        auto* notice = wizard->findChild<QMessageBox*>(QStringLiteral("liveNotice"));
        QTRY_VERIFY(notice && notice->isVisible());
        settleLayouts();
        for (const QString& text :
             {QStringLiteral("I understand, start"), QStringLiteral("Read the terms")}) {
            QPushButton* pressable = ViewTest::find<QPushButton>(notice, text);
            QVERIFY(pressable);
            const int label = int(std::ceil(QFontMetricsF(pressable->font()).horizontalAdvance(text)));
            const int inset = (pressable->width() - label) / 2;
            QVERIFY2(inset >= 10, qPrintable(text + ": " + QString::number(inset)));
        }
        auto* message = notice->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(message && message->isVisible());
        const int left = message->mapTo(notice, QPoint(0, 0)).x();
        const int right = notice->width() - (left + message->width());
        QVERIFY2(std::abs(left - right) <= 4,
                 qPrintable(QStringLiteral("%1 left, %2 right").arg(left).arg(right)));
        notice->close();
    }

    // "Start session" keeps its width while it reads "Starting…": Back does not move.
    void startingKeepsTheStartButtonsWidth() {
        auto wizard = wizardAtCheck(SessionSetup::Kind::mock);
        QVERIFY(wizard);
        settleLayouts();
        QPushButton* startButton = button(wizard.get(), QStringLiteral("Start session"));
        QPushButton* back = button(wizard.get(), QStringLiteral("Back"));
        const int width = startButton->width();
        const int backX = back->mapTo(wizard.get(), QPoint(0, 0)).x();
        ViewTest::click(startButton);
        QCOMPARE(startButton->text(), QStringLiteral("Starting…"));
        settleLayouts();
        QCOMPARE(startButton->width(), width);
        QCOMPARE(back->mapTo(wizard.get(), QPoint(0, 0)).x(), backX);
        start->finish(false);
        QTRY_COMPARE(startButton->text(), QStringLiteral("Start session"));
    }

    // A mock interview opened from a link has no resume yet: Start goes back to the Resume
    // step, which says what is missing until a resume is chosen.
    void startAsksForTheMissingResume() {
        SessionSetup setup = NewSessionWizard::loadLastSetup();
        setup.kind = SessionSetup::Kind::mock;
        setup.roleId = fx->library().roles().first().id;
        setup.resumeId.reset();
        setup.questionSource = SessionSetup::QuestionSource::coach;
        setup.questionsText = QStringLiteral("Why us?");
        NewSessionWizard::saveDraft(setup, S::check);
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        const QString missingText = QStringLiteral("Choose a resume to start this session.");
        ViewTest::click(button(wizard.get(), QStringLiteral("Start session")));
        QCOMPARE(wizard->flow().step(), S::resume);
        QVERIFY(start->calls.isEmpty());
        auto* missing = ViewTest::find<TextLabel>(wizard.get(), missingText);
        QVERIFY(missing);
        QTRY_VERIFY(missing->isVisible());
        QCOMPARE(missing->palette().color(QPalette::WindowText), Palette::amber());

        auto* step = wizard->findChild<LibraryStep*>();
        ViewTest::click(step->list()->rows().first());
        QVERIFY(wizard->flow().value().resumeId);
        QVERIFY(!missing->isVisible());
        QVERIFY(button(wizard.get(), QStringLiteral("Next"))->isEnabled());
    }

    // The type step from the keyboard is a radio group: Tab reaches the chosen card, the
    // arrows choose the other, Space chooses, Return chooses and goes on. A focused card has
    // a ring of its own and never looks chosen.
    void typeStepFromTheKeyboard() {
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        wizard->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(wizard.get()));
        auto* type = wizard->findChild<TypeStep*>();
        OptionCard* live = type->liveCard();
        OptionCard* mock = type->mockCard();
        QCOMPARE(wizard->flow().value().kind, SessionSetup::Kind::live);
        QCOMPARE(live->focusPolicy(), Qt::TabFocus);
        QCOMPARE(mock->focusPolicy(), Qt::NoFocus);

        live->setFocus(Qt::TabFocusReason);
        QTest::keyClick(live, Qt::Key_Down);
        QCOMPARE(wizard->flow().value().kind, SessionSetup::Kind::mock);
        QVERIFY(mock->hasFocus());
        QTest::keyClick(mock, Qt::Key_Right);
        QCOMPARE(wizard->flow().value().kind, SessionSetup::Kind::mock);
        QTest::keyClick(mock, Qt::Key_Up);
        QCOMPARE(wizard->flow().value().kind, SessionSetup::Kind::live);
        QVERIFY(live->hasFocus());
        QCOMPARE(wizard->flow().step(), S::type);

        // The focused card (not chosen) against the chosen card (not focused).
        mock->setFocus(Qt::TabFocusReason);
        const QImage focused = mock->grab().toImage();
        const QImage chosen = live->grab().toImage();
        const int y = focused.height() / 2;
        QVERIFY2(alike(focused.pixelColor(3, y), Palette::accentSoft()),
                 qPrintable(focused.pixelColor(3, y).name()));
        QVERIFY(!alike(focused.pixelColor(0, y), Palette::accent(), 20));
        QVERIFY(!alike(chosen.pixelColor(3, y), Palette::accentSoft()));

        QTest::keyClick(mock, Qt::Key_Space);
        QCOMPARE(wizard->flow().value().kind, SessionSetup::Kind::mock);
        QCOMPARE(wizard->flow().step(), S::type);
        QTest::keyClick(mock, Qt::Key_Return);
        QCOMPARE(wizard->flow().step(), S::role);
        QCOMPARE(wizard->flow().value().kind, SessionSetup::Kind::mock);
    }

    // On every step with cards (type, role, resume, answers), a card is a choice: Return on
    // the focused card chooses it, then does what Return does on the step, Next; a button
    // inside a card ("Edit") presses itself only; signed out, Next stays off and Return only
    // chooses.
    void returnOnACard_data() {
        QTest::addColumn<S>("step");
        QTest::addColumn<S>("next");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("type") << S::type << S::role << true;
        QTest::newRow("role") << S::role << S::resume << true;
        QTest::newRow("resume") << S::resume << S::style << true;
        QTest::newRow("answers") << S::style << S::context << true;
        QTest::newRow("answers, signed out") << S::style << S::style << false;
    }
    void returnOnACard() {
        QFETCH(S, step);
        QFETCH(S, next);
        QFETCH(bool, signedIn);
        runTask(fx->library().refresh());
        runTask(fx->library().saveRole(std::nullopt, QStringLiteral("Fabrikam"),
                                       QStringLiteral("Data Engineer"), QString()));
        runTask(fx->library().saveResume(std::nullopt, QStringLiteral("Data resume"), QStringLiteral("SQL")));
        const QList<JobRole> roles = fx->library().activeRoles();
        const QList<Resume> resumes = fx->library().resumes();
        QVERIFY(roles.size() >= 2 && resumes.size() >= 2);
        SessionSetup setup;
        setup.roleId = roles.first().id;
        setup.resumeId = resumes.first().id;
        setup.structure = SessionSetup::Structure::points;
        WizardDrafts::saveDraft(setup, step);
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        wizard->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(wizard.get()));
        if (!signedIn) {
            Account::shared().signOut();
            QVERIFY(!button(wizard.get(), QStringLiteral("Next"))->isEnabled());
        }

        // The card to press, one not chosen where the step lets Tab reach one, and whether
        // the setup then holds its choice.
        Card* card = nullptr;
        std::function<bool()> chosen;
        // The step on show: the one it replaced goes at the next turn of the event loop.
        const auto libraryRow = [&](int index) -> LibraryRow* {
            const auto shown = [&] {
                const QList<LibraryStep*> steps = wizard->findChildren<LibraryStep*>();
                return steps.size() == 1 && steps.first()->isVisible() &&
                       steps.first()->list()->rows().size() > index;
            };
            if (!QTest::qWaitFor(shown))
                return nullptr;
            return wizard->findChild<LibraryStep*>()->list()->rows().at(index);
        };
        switch (step) {
        case S::type:
            card = wizard->findChild<TypeStep*>()->liveCard();
            chosen = [&] { return wizard->flow().value().kind == SessionSetup::Kind::live; };
            break;
        case S::role: {
            LibraryRow* row = libraryRow(1);
            QVERIFY(row && !row->isSelected());
            card = row;
            chosen = [&, name = row->accessibleName()] {
                const auto id = wizard->flow().value().roleId;
                return std::any_of(roles.begin(), roles.end(),
                                   [&](const JobRole& r) { return r.id == id && r.displayName() == name; });
            };
            break;
        }
        case S::resume: {
            LibraryRow* row = libraryRow(1);
            QVERIFY(row && !row->isSelected());
            card = row;
            chosen = [&, name = row->accessibleName()] {
                const auto id = wizard->flow().value().resumeId;
                return std::any_of(resumes.begin(), resumes.end(),
                                   [&](const Resume& r) { return r.id == id && r.name == name; });
            };
            break;
        }
        default: {
            for (StyleCard* styleCard : wizard->findChildren<StyleCard*>())
                if (styleCard->structure() == SessionSetup::Structure::star)
                    card = styleCard;
            chosen = [&] { return wizard->flow().value().structure == SessionSetup::Structure::star; };
            break;
        }
        }
        QVERIFY(card);
        card->setFocus(Qt::TabFocusReason);
        QVERIFY(card->hasFocus());
        QTest::keyClick(card, Qt::Key_Return);
        QVERIFY(chosen());
        QCOMPARE(wizard->flow().step(), next);

        if (step == S::role && signedIn) {
            // Back on the role step, Return on a row's "Edit" opens the editor and stays.
            ViewTest::click(button(wizard.get(), QStringLiteral("Back")));
            QCOMPARE(wizard->flow().step(), S::role);
            LibraryRow* first = libraryRow(0);
            QVERIFY(first);
            auto* edit = first->findChild<QPushButton*>();
            QVERIFY(edit);
            QCOMPARE(edit->text(), QStringLiteral("Edit"));
            QTRY_VERIFY(edit->isVisible());
            edit->setFocus(Qt::TabFocusReason);
            QTest::keyClick(edit, Qt::Key_Return);
            QCOMPARE(wizard->flow().step(), S::role);
            QTRY_VERIFY(wizard->findChild<LibraryEditor*>() &&
                        wizard->findChild<LibraryEditor*>()->isVisible());
        }
    }

    // The session note opens inside the view of the full sheet, not below its fold.
    void noteOpensInView() {
        SessionSetup setup;
        setup.roleId = fx->library().roles().first().id;
        setup.resumeId = fx->library().resumes().first().id;
        WizardDrafts::saveDraft(setup, S::context);
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        auto* material = wizard->findChild<MaterialStep*>();
        QTRY_VERIFY(material->summary().has_value());
        settleLayouts();
        auto* scroll = wizard->findChild<QScrollArea*>();
        ViewTest::click(
            ViewTest::find<PlainButton>(wizard.get(), QStringLiteral("Add a note for this session only")));
        auto* note = material->findChild<BigTextEditor*>();
        QVERIFY(note->isVisible());
        QTRY_VERIFY2(scroll->viewport()->rect().contains(inViewport(note, scroll)),
                     qPrintable(QStringLiteral("note at %1, view %2 high")
                                    .arg(inViewport(note, scroll).bottom())
                                    .arg(scroll->viewport()->height())));
    }

    // A stored draft whose question list was over the limits says what was left out.
    void storedListOverTheLimitsSaysSo() {
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::mock;
        setup.roleId = fx->library().roles().first().id;
        setup.questionSource = SessionSetup::QuestionSource::list;
        setup.questionsText =
            QStringLiteral("Why us?\n").repeated(SessionSetup::maximumQuestions + 10).chopped(1);
        WizardDrafts::saveDraft(setup, S::questions);
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        QCOMPARE(wizard->flow().value().questionList().size(), SessionSetup::maximumQuestions);
        const QString note = QStringLiteral(
            "Left out 10 questions: a list holds at most 50 questions of up to 500 characters.");
        QTRY_VERIFY(ViewTest::visibleTexts(wizard.get()).contains(note));
        // The next edit of the list is of what is shown: the note goes.
        ViewTest::click(ViewTest::find<PlainButton>(wizard->findChild<QuestionList*>()->rows().first(),
                                                    QStringLiteral("Remove")));
        QVERIFY(!ViewTest::visibleTexts(wizard.get()).contains(note));
    }

    // A mock interview checks only the microphone; a live one also the call audio. A refused
    // permission shows the engine's text in amber with "Try again", which starts the check
    // once granted.
    void soundCheck() {
        fx->platform().granted[Permissions::Kind::microphone] = false;
        fx->platform().grantedOnRequest[Permissions::Kind::microphone] = false;
        auto wizard = wizardAtCheck(SessionSetup::Kind::mock);
        QVERIFY(wizard);
        QVERIFY(ViewTest::find<LevelRow>(wizard.get(), QStringLiteral("Your microphone")));
        QVERIFY(!ViewTest::find<LevelRow>(wizard.get(), QStringLiteral("Call audio")));
        QTRY_VERIFY(button(wizard.get(), QStringLiteral("Try again")));
        const QString refusal = fx->session().status();
        auto* status = ViewTest::find<TextLabel>(wizard.get(), refusal);
        QVERIFY(status && status->isVisible());
        QCOMPARE(status->palette().color(QPalette::WindowText), Palette::amber());

        // Return on the focused "Try again" retries the check; it never starts the session.
        fx->platform().granted[Permissions::Kind::microphone] = true;
        button(wizard.get(), QStringLiteral("Try again"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(fx->session().isChecking());
        QVERIFY(start->calls.isEmpty());
        QVERIFY(!button(wizard.get(), QStringLiteral("Try again")));
        QVERIFY(ViewTest::visibleTexts(wizard.get())
                    .contains(QStringLiteral(
                        "When you press Start, the panel appears and asks the first question.")));

        wizard->flow().move(-1);
        QTRY_VERIFY(!fx->session().isChecking());
        wizard->flow().setup().edit([](SessionSetup& s) { s.kind = SessionSetup::Kind::live; });
        wizard->flow().move(1);
        QVERIFY(ViewTest::find<LevelRow>(wizard.get(), QStringLiteral("Call audio")));
    }

    // While a check or the session is starting, its progress is no failure: the secondary
    // colour and no "Try again"; a failed start then offers it again.
    void startsUnderWayShowNoFailure() {
        fx->platform().granted[Permissions::Kind::microphone] = false;
        fx->platform().grantedOnRequest[Permissions::Kind::microphone] = true;
        fx->platform().holdRequests = true;
        auto wizard = wizardAtCheck(SessionSetup::Kind::mock);
        QVERIFY(wizard);
        QTRY_VERIFY(fx->platform().isRequestWaiting());
        QVERIFY(fx->session().isCheckStarting());
        auto* status = ViewTest::find<TextLabel>(wizard.get(), fx->session().status());
        QVERIFY(status && status->isVisible());
        QCOMPARE(status->palette().color(QPalette::WindowText), Palette::textSecondary());
        QVERIFY(!button(wizard.get(), QStringLiteral("Try again")));
        fx->platform().finishRequest();
        QTRY_VERIFY(fx->session().isChecking());
        QVERIFY(!fx->session().isCheckStarting());

        ViewTest::click(button(wizard.get(), QStringLiteral("Start session")));
        QCOMPARE(start->calls.size(), 1);
        runTask(fx->session().stopSoundCheck());
        QVERIFY(!button(wizard.get(), QStringLiteral("Try again")));
        start->finish(false);
        QTRY_VERIFY(button(wizard.get(), QStringLiteral("Try again")));
    }

    void checkStatusLook_data() {
        QTest::addColumn<bool>("underWay");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("amber");
        QTest::addColumn<bool>("retry");
        QTest::newRow("checking permissions") << true << "Checking permissions…" << false << false;
        QTest::newRow("starting, ready") << true << "Ready" << false << false;
        QTest::newRow("stopped") << false << "Ready" << false << true;
        QTest::newRow("failed") << false << "Microphone failed to start: busy" << true << true;
    }
    void checkStatusLook() {
        QFETCH(bool, underWay);
        QFETCH(QString, status);
        QFETCH(bool, amber);
        QFETCH(bool, retry);
        QCOMPARE(CheckStep::statusLook(underWay, status), (CheckStep::StatusLook{amber, retry}));
    }

    // The kit's look in the sheet: buttons with room around their label, a check box with a
    // visible outline on the dark background, and the slim scroll bar in the step area.
    void kitLook() {
        for (const auto& [text, symbol] : {std::pair{QStringLiteral("Start session"), QString()},
                                           std::pair{QStringLiteral("Add role"), QStringLiteral("plus")}}) {
            WizardButton button(text);
            if (!symbol.isEmpty())
                button.setIcon(Icons::tintedIcon(symbol, Palette::text()));
            const int label = button.fontMetrics().horizontalAdvance(text) +
                              (symbol.isEmpty() ? 0 : button.iconSize().width() + 4);
            QVERIFY2(button.sizeHint().width() - label >= 2 * 12, qPrintable(text));
        }

        SessionSetup setup;
        setup.kind = SessionSetup::Kind::mock;
        setup.questionSource = SessionSetup::QuestionSource::list;
        setup.followUps = false;
        WizardDrafts::saveDraft(setup, S::questions);
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        auto* box = ViewTest::find<QCheckBox>(wizard.get(), QStringLiteral("Follow-up questions"));
        QVERIFY(box && !box->isChecked());
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage picture = wizard->grab().toImage();
        const QPoint edge = box->mapTo(wizard.get(), QPoint(indicator.left(), indicator.center().y()));
        const int lightness = QColor(picture.pixel(edge)).lightness();
        QVERIFY2(lightness - Palette::background().lightness() > 40, qPrintable(QString::number(lightness)));

        QVERIFY(wizard->findChild<QScrollArea*>()->verticalScrollBar()->sizeHint().width() <= 8);
    }

    // "+ Add role": the symbol keeps the kit's space from its label, as drawn.
    void symbolKeepsItsSpaceFromTheLabel() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* add = new WizardButton(QStringLiteral("Add role"));
        add->setIcon(Icons::tintedIcon(QStringLiteral("plus"), Palette::text()));
        column->addWidget(add, 0, Qt::AlignLeading);
        QVERIFY(ViewTest::showAndWait(&window));
        const QImage image = add->grab().toImage();
        // Columns with ink of the label's light colour, in the middle band of the button.
        QList<bool> ink;
        for (int x = 0; x < image.width(); ++x) {
            bool any = false;
            for (int y = image.height() / 4; y < image.height() * 3 / 4 && !any; ++y)
                any = image.pixelColor(x, y).lightness() > 160;
            ink.append(any);
        }
        const qsizetype symbolStart = ink.indexOf(true);
        QVERIFY(symbolStart >= 0);
        const qsizetype symbolEnd = ink.indexOf(false, symbolStart);
        const qsizetype labelStart = ink.indexOf(true, symbolEnd);
        QVERIFY(labelStart > symbolEnd);
        QVERIFY2(labelStart - symbolEnd >= 5, qPrintable(QString::number(labelStart - symbolEnd)));
    }

    void levelBar_data() {
        QTest::addColumn<float>("level");
        QTest::addColumn<bool>("working");
        QTest::addColumn<qreal>("width");
        QTest::newRow("silent") << 0.0f << false << qreal(4);
        QTest::newRow("below zero") << -0.5f << false << qreal(4);
        QTest::newRow("threshold") << 0.08f << false << qreal(16);
        QTest::newRow("above threshold") << 0.081f << true << qreal(0.081f * 200);
        QTest::newRow("over full") << 1.5f << true << qreal(200);
    }
    void levelBar() {
        QFETCH(float, level);
        QFETCH(bool, working);
        QFETCH(qreal, width);
        QCOMPARE(LevelRow::isWorking(level), working);
        QVERIFY(qAbs(LevelRow::fillWidth(level, 200) - width) < 0.001);
        LevelRow row(QStringLiteral("Your microphone"), QStringLiteral("Say something"));
        row.resize(300, 40);
        QVERIFY(ViewTest::showAndWait(&row));
        row.setLevel(level);
        QCOMPARE(ViewTest::visibleTexts(&row).contains(QStringLiteral("Working")), working);
    }

    // The answers step writes every choice into the setup and follows it in place: the
    // length caption follows style and length, and exactly one card is selected.
    void answerStyle() {
        WizardDrafts::saveDraft({}, S::style);
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        ViewTest::click(ViewTest::find<StyleCard>(wizard.get(), QStringLiteral("Step by step")));
        QCOMPARE(wizard->flow().value().structure, SessionSetup::Structure::steps);
        QStringList captions;
        for (const QString& length :
             {QStringLiteral("Short"), QStringLiteral("Medium"), QStringLiteral("Long")}) {
            ViewTest::click(ViewTest::find(wizard.get(), length));
            captions << ViewTest::find<TextLabel>(
                            wizard.get(), SessionSetup::lengthDescription(SessionSetup::Structure::steps,
                                                                          wizard->flow().value().length))
                            ->text();
        }
        QCOMPARE(captions, (QStringList{"3 steps", "4 or 5 steps", "6 or 7 steps"}));
        int selected = 0;
        for (StyleCard* card : wizard->findChildren<StyleCard*>())
            selected += card->isSelected();
        QCOMPARE(selected, 1);
        ViewTest::click(ViewTest::find(wizard.get(), QStringLiteral("Large")));
        QCOMPARE(wizard->flow().value().textSize, SessionSetup::TextSize::large);
        QCOMPARE(WizardDrafts::loadDraft()->textSize, SessionSetup::TextSize::large);
    }

    // A language the machine does not list stays shown first and selected; refilling the
    // menu never writes into the setup.
    void languageMenuKeepsTheSetupsChoice() {
        using E = SessionSetup::English;
        QCOMPARE(StyleStep::languageChoices({E::australian, E::british}, E::german),
                 (QList<E>{E::german, E::australian, E::british}));
        QCOMPARE(StyleStep::languageChoices({E::australian, E::british}, E::british),
                 (QList<E>{E::australian, E::british}));

        SessionSetup setup;
        setup.english = E::german;
        WizardDrafts::saveDraft(setup, S::style);
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        auto* menu = ViewTest::find<QComboBox>(wizard.get(), QStringLiteral("Language"));
        QTRY_VERIFY(languages->loaded());
        QCOMPARE(menu->itemText(0), displayName(E::german));
        QCOMPARE(menu->currentIndex(), 0);
        QCOMPARE(wizard->flow().value().english, E::german);
        menu->setCurrentIndex(1);
        Q_EMIT menu->activated(1);
        QCOMPARE(wizard->flow().value().english, E::australian);
        QCOMPARE(menu->itemText(0), displayName(E::australian));
    }

    // Without models only the default line shows; once models arrive, the picker.
    void modelSectionFollowsTheLibrary() {
        const QString noModels = QStringLiteral("The server's default model is used.");
        fx->service().on("GET", QStringLiteral("/api/profile"),
                         FakeReply::json(200, QJsonObject{{QStringLiteral("models"), QJsonObject{}},
                                                          {QStringLiteral("available"), QJsonArray{}}}));
        runTask(fx->library().refreshModels());
        QVERIFY(fx->library().models().isEmpty());
        WizardDrafts::saveDraft({}, S::style);
        auto wizard = makeWizard();
        QVERIFY(ViewTest::showAndWait(wizard.get()));
        QVERIFY(ViewTest::visibleTexts(wizard.get()).contains(noModels));
        QVERIFY(!wizard->findChild<ModelPicker*>()->isVisible());

        fx->service().clearReplies();
        runTask(fx->library().refreshModels());
        QVERIFY(!fx->library().models().isEmpty());
        QVERIFY(
            ViewTest::find<QWidget>(
                wizard.get(),
                QStringLiteral("Default is the one that won our answer test. Others are here to compare."))
                ->isVisible());
        QVERIFY(wizard->findChild<ModelPicker*>()->isVisible());
        QVERIFY(!ViewTest::visibleTexts(wizard.get()).contains(noModels));
    }
};

KESTROVA_VIEW_TEST_MAIN(TestWizard)
#include "tst_wizard.moc"
