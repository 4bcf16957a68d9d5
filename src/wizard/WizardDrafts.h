#pragma once

#include "model/SessionSetup.h"
#include "wizard/WizardStep.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The wizard's memory in the user's preferences: the setup being prepared as a draft with
// its step, so an unfinished wizard survives being closed and the program being quit, and
// the setup of the last start, so the next wizard opens with the previous choices.
//
// Every write and removal of the draft counts one revision in this process. A wizard that
// wants to remove its own draft later (after a slow start) compares the revision of its last
// write with the present one, so it never removes a draft that a newer wizard wrote.
class WizardDrafts {
public:
    static inline const QString draftKey = QStringLiteral("wizard.draft");
    static inline const QString draftStepKey = QStringLiteral("wizard.draftStep");
    static inline const QString draftEditorsKey = QStringLiteral("wizard.draftEditors");
    static inline const QString lastSetupKey = QStringLiteral("wizard.lastSetup");
    static inline const QString followUpsOffOnceKey = QStringLiteral("wizard.followUpsOffOnce");

    // Whether draft data is stored, whatever it is.
    static bool hasDraft();
    static void saveDraft(const SessionSetup& setup, WizardStep step);
    // A draft made outside a wizard (a link): the setup and its step, without the editors an
    // earlier wizard kept open, which belong to the draft it replaces.
    static void saveNewDraft(const SessionSetup& setup, WizardStep step);
    // Removes the draft with its step and its editors.
    static void removeDraft();
    // The stored draft; none when there is none or it does not decode.
    static std::optional<SessionSetup> loadDraft(SessionSetup::CappedQuestions* questionsCut = nullptr);
    // The role and resume editors the draft's user left open (OpenEditors::toJson); an empty
    // object removes them. saveDraft leaves them as they are.
    static void saveDraftEditors(const QJsonObject& editors);
    // The draft's open editors; empty without a draft or when they do not read.
    static QJsonObject loadDraftEditors();

    static void saveLastSetup(const SessionSetup& setup);
    // The setup of the last start without its one-session note; the defaults when there is
    // none or it does not decode. The first setup read this way comes back with follow-up
    // questions off; later ones keep the stored choice.
    static SessionSetup loadLastSetup(SessionSetup::CappedQuestions* questionsCut = nullptr);

    // Where a new wizard opens: the draft's step when a draft is stored (the type step for a
    // step that is not one), else the type step.
    static WizardStep initialStep();
    // The draft when it decodes, else the last setup. questionsCut, when given, learns what
    // the limits of a question list left out of the stored one.
    static SessionSetup initialSetup(SessionSetup::CappedQuestions* questionsCut = nullptr);

    // The number of draft writes and removals so far in this process.
    static quint64 revision();
    // A newly opened wizard takes the stored draft over: counts one revision and returns it,
    // so an older wizard's late start leaves the draft alone.
    static quint64 claim();

private:
    static std::optional<SessionSetup> decode(const QByteArray& data,
                                              SessionSetup::CappedQuestions* questionsCut);
};
