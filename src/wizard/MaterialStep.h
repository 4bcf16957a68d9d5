#pragma once

#include "wizard/MaterialSummary.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

class Account;
class BigTextEditor;
class BusySpinner;
class Card;
class PlainButton;
class QVBoxLayout;
class StepIntro;
class TextLabel;
class WizardSetup;

// The wizard's "Material" step: for the setup's role, what the suggested answers will be
// built from (read from the role's workspace on the service, GET
// "api/roles/<id>/workspace"), a link to the role's page on the dashboard, and a note for
// this one session. Without a role it shows only the note.
//
//   auto* step = new MaterialStep(setup, Account::shared());
//
// It shows the setup's role and note and follows their changes; the only thing it writes is
// the note (SessionSetup::extraContext), as the user types it. The workspace loads when the
// step is made and again whenever the role changes; a reply for an earlier role, or one that
// arrives after the step went away, changes nothing. The wizard makes the step anew each time
// it is shown, so each visit loads again.
class MaterialStep : public QWidget {
    Q_OBJECT
public:
    MaterialStep(WizardSetup& setup, Account& account, QWidget* parent = nullptr);

    // What the page shows (tests).
    std::optional<MaterialSummary> summary() const { return m_summary; }
    std::optional<QString> error() const { return m_error; }

private:
    void load();
    QCoro::Task<void> fetch(quint64 generation, QUuid roleId);
    void showState();
    void showSummary();
    void showNote();

    WizardSetup& m_setup;
    Account& m_account;
    std::optional<QUuid> m_roleId;
    std::optional<MaterialSummary> m_summary;
    std::optional<QString> m_error;
    bool m_noteAsked = false;
    quint64 m_generation = 0;

    StepIntro* m_intro;
    Card* m_card;
    QVBoxLayout* m_rows;
    TextLabel* m_errorLabel;
    Card* m_loadingCard;
    BusySpinner* m_loading;
    QWidget* m_linkRow;
    PlainButton* m_link;
    PlainButton* m_addNote;
    TextLabel* m_noteCaption;
    BigTextEditor* m_note;
};
