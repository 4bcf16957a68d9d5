#pragma once

#include "model/SessionSetup.h"
#include "wizard/WizardFlow.h"
#include "wizard/WizardStep.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class Account;
class Chip;
class LanguageSupport;
class LibraryStore;
class QMessageBox;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;
class SessionModel;
class Sheet;
class TextLabel;
class WizardButton;

// The sheet in which the user prepares one session step by step and starts it: a header with
// one chip per step, the current step in a scrolling area, and a footer with Cancel, Back and
// Next, or Start on the sound check. The rules live in WizardFlow; this view lays them out.
//
// The home window presents it in a Sheet, 640 by 600:
//
//   auto* sheet = new Sheet(homeWindow);
//   auto* wizard = new NewSessionWizard(session, languages, account, library, startSession, sheet);
//   (a layout of the sheet holds the wizard)  sheet->present();
//
// Inside a Sheet it closes the sheet when it is done (Cancel, Escape, a session that runs),
// and learns from the sheet when it went away otherwise (its own close box beside the title,
// Alt+F4, its window closing: the draft stays).
// Return presses Next or Start unless a text field or a button has the focus (a focused
// button presses itself); Escape cancels.
//
// One wizard serves one presentation: once closed it writes nothing any more, so the home
// window makes a new one each time it presents the sheet.
class NewSessionWizard : public QWidget {
    Q_OBJECT
public:
    using Step = WizardStep;
    using StartFunction = WizardFlow::StartFunction;

    NewSessionWizard(SessionModel& session, LanguageSupport& languages, Account& account,
                     LibraryStore& library, StartFunction onStart, QWidget* parent = nullptr);
    ~NewSessionWizard() override;

    WizardFlow& flow() { return *m_flow; }

    // The drafts, for the home window.
    static bool hasDraft();
    static void saveDraft(const SessionSetup& setup, Step step);
    static SessionSetup loadLastSetup();

    QSize sizeHint() const override { return {640, 600}; }
    // The sheet takes the size above: wrapped texts inside must not make its layout ask for
    // the height of the content at that width instead (which shrank the sheet to that of
    // the current step on a real desktop).
    bool hasHeightForWidth() const override { return false; }

Q_SIGNALS:
    // Cancelled, or the session runs: the sheet should close.
    void dismissRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showStep();
    void showChips();
    void showFooter();
    void showLiveNotice();
    void followSheet();
    QWidget* makeStepView(Step step);

    SessionModel& m_session;
    LanguageSupport& m_languages;
    Account& m_account;
    LibraryStore& m_library;
    WizardFlow* m_flow;
    QHash<Step, Chip*> m_chips;
    QHBoxLayout* m_chipRow;
    QVBoxLayout* m_stepArea;
    QScrollArea* m_scroll;
    QPointer<QWidget> m_stepView;
    std::optional<Step> m_shownStep;
    WizardButton* m_cancel;
    TextLabel* m_error;
    WizardButton* m_back;
    WizardButton* m_next;
    WizardButton* m_start;
    QPointer<QMessageBox> m_liveNotice;
    QPointer<Sheet> m_sheet;
};
