/*
 * Stores setups as compact JSON in the preferences and reads them back, treating data that does
 * not decode as absent. The draft, its step and its open editors sit under separate keys, and the
 * last setup under another. A new wizard asks initialStep and initialSetup where to begin, while
 * the revision counter tells wizards in this process whose draft write was the latest.
 */
#include "wizard/WizardDrafts.h"

#include "model/Error.h"
#include "platform/Defaults.h"

#include <QJsonDocument>

namespace {
// Kept in memory only, so it starts from zero in each process and its values mean nothing to the
// next one.
quint64 draftRevision = 0;

QByteArray encode(const SessionSetup& setup) {
    return QJsonDocument(setup.toJson()).toJson(QJsonDocument::Compact);
}
} // namespace

bool WizardDrafts::hasDraft() {
    return Defaults::contains(draftKey);
}

void WizardDrafts::saveDraft(const SessionSetup& setup, WizardStep step) {
    Defaults::setValue(draftKey, encode(setup));
    Defaults::setValue(draftStepKey, rawValue(step));
    ++draftRevision;
}

void WizardDrafts::saveNewDraft(const SessionSetup& setup, WizardStep step) {
    saveDraft(setup, step);
    // The empty object deletes the stored editors, which saveDraft alone would leave in place.
    saveDraftEditors({});
}

void WizardDrafts::removeDraft() {
    Defaults::remove(draftKey);
    Defaults::remove(draftStepKey);
    Defaults::remove(draftEditorsKey);
    ++draftRevision;
}

std::optional<SessionSetup> WizardDrafts::decode(const QByteArray& data,
                                                 SessionSetup::CappedQuestions* questionsCut) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Bytes that are not JSON give a null document, so they leave here just as an array does.
    if (!document.isObject())
        return std::nullopt;
    try {
        return SessionSetup::fromJson(document.object(), questionsCut);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

std::optional<SessionSetup> WizardDrafts::loadDraft(SessionSetup::CappedQuestions* questionsCut) {
    const QVariant data = Defaults::value(draftKey);
    if (!data.isValid())
        return std::nullopt;
    return decode(data.toByteArray(), questionsCut);
}

// Saving editors counts no revision; only the draft itself does.
void WizardDrafts::saveDraftEditors(const QJsonObject& editors) {
    if (editors.isEmpty())
        Defaults::remove(draftEditorsKey);
    else
        Defaults::setValue(draftEditorsKey, QJsonDocument(editors).toJson(QJsonDocument::Compact));
}

QJsonObject WizardDrafts::loadDraftEditors() {
    if (!hasDraft())
        return {};
    // Missing or unreadable bytes give a null document, whose object is empty.
    return QJsonDocument::fromJson(Defaults::value(draftEditorsKey).toByteArray()).object();
}

void WizardDrafts::saveLastSetup(const SessionSetup& setup) {
    Defaults::setValue(lastSetupKey, encode(setup));
}

SessionSetup WizardDrafts::loadLastSetup(SessionSetup::CappedQuestions* questionsCut) {
    const QVariant data = Defaults::value(lastSetupKey);
    if (!data.isValid())
        return SessionSetup();
    std::optional<SessionSetup> setup = decode(data.toByteArray(), questionsCut);
    if (!setup)
        return SessionSetup();
    setup->extraContext.clear();
    // The flag is set only after a stored setup has decoded, so opening a wizard without one does
    // not use up the single switch-off.
    if (!Defaults::boolean(followUpsOffOnceKey)) {
        Defaults::setValue(followUpsOffOnceKey, true);
        setup->followUps = false;
    }
    return *setup;
}

WizardStep WizardDrafts::initialStep() {
    if (!hasDraft())
        return WizardStep::type;
    bool isNumber = false;
    const int raw = Defaults::value(draftStepKey, 0).toInt(&isNumber);
    // A failed conversion yields 0, which could pass for a stored step, so -1 is passed on
    // instead.
    return wizardStepFromRaw(isNumber ? raw : -1).value_or(WizardStep::type);
}

SessionSetup WizardDrafts::initialSetup(SessionSetup::CappedQuestions* questionsCut) {
    if (std::optional<SessionSetup> draft = loadDraft(questionsCut))
        return *draft;
    return loadLastSetup(questionsCut);
}

quint64 WizardDrafts::revision() {
    return draftRevision;
}

quint64 WizardDrafts::claim() {
    // Returns the count after the increase, so it differs from any revision an older wizard holds.
    return ++draftRevision;
}
