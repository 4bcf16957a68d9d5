/*
 * Runs the wizard as a state machine over m_step and the setup held in m_setup. An edit of the
 * setup arrives through WizardSetup::changed, is saved as a draft and is then announced with
 * footerChanged, while setStep does the same for the step and also switches the sound check.
 * Starting runs from startPressed, by way of the consent if needed, to startSession and the
 * coroutine runStart, which can outlive the wizard. m_closed is the gate that finish shuts: after
 * it, edits, moves and starts return early.
 */
#include "wizard/WizardFlow.h"

#include "engine/SessionModel.h"
#include "platform/Defaults.h"
#include "platform/Detach.h"
#include "service/Account.h"
#include "service/LibraryStore.h"
#include "wizard/OpenEditors.h"
#include "wizard/WizardDrafts.h"

namespace {
// Returns a copy of the first match. An unset id and an id that is no longer in the list give the
// same empty result, so callers treat "not chosen" and "chosen but deleted" alike.
template <typename T> std::optional<T> findById(const QList<T>& items, const std::optional<QUuid>& id) {
    if (!id)
        return std::nullopt;
    for (const T& item : items)
        if (item.id == *id)
            return item;
    return std::nullopt;
}
} // namespace

// The stored setup and editors are put in place before changed is connected; connected earlier,
// restoring them would already run setupChanged and write a draft.
WizardFlow::WizardFlow(SessionModel& session, Account& account, LibraryStore& library, StartFunction onStart,
                       QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_account(account)
    , m_library(library)
    , m_onStart(std::move(onStart))
    , m_step(WizardDrafts::initialStep())
    , m_ownRevision(std::make_shared<quint64>(WizardDrafts::claim())) {
    SessionSetup::CappedQuestions questionsCut;
    m_setup.setValue(WizardDrafts::initialSetup(&questionsCut));
    // Must follow setValue, which clears the cut whenever the question text changes.
    m_setup.setQuestionsCut(questionsCut);
    if (WizardDrafts::loadDraft()) {
        m_savedEditors = WizardDrafts::loadDraftEditors();
        OpenEditors::of(m_setup).restore(m_savedEditors);
    }
    connect(&m_setup, &WizardSetup::changed, this, &WizardFlow::setupChanged);
    // The linked resume follows the roles, and the library's first load (whatever order it
    // publishes its lists in); a resume deleted or saved later leaves a resume chosen by hand.
    connect(&m_library, &LibraryStore::rolesChanged, this, &WizardFlow::applyRoleResume);
    connect(&m_library, &LibraryStore::hasLoadedChanged, this, [this] {
        if (m_library.hasLoaded())
            applyRoleResume();
    });
    connect(&m_library, &LibraryStore::rolesChanged, this, &WizardFlow::footerChanged);
    connect(&m_library, &LibraryStore::resumesChanged, this, &WizardFlow::footerChanged);
    connect(&m_library, &LibraryStore::errorChanged, this, &WizardFlow::footerChanged);
    connect(&m_account, &Account::emailChanged, this, &WizardFlow::footerChanged);
}

WizardFlow::~WizardFlow() {
    // Covers a wizard destroyed without close(): the sound check is still stopped, but no draft is
    // written.
    finish();
}

const QList<WizardStep>& WizardFlow::steps() const {
    return wizardSteps(value().kind);
}

// With a live setup on role (index 1), type is before and resume is after. A step missing from the
// list has position -1 and so counts as before, unless the current step is missing too.
WizardFlow::ChipState WizardFlow::chipState(WizardStep step) const {
    const qsizetype current = steps().indexOf(m_step);
    const qsizetype position = steps().indexOf(step);
    if (current < 0 || position > current)
        return ChipState::after;
    return position == current ? ChipState::current : ChipState::before;
}

// A stored id is not enough: deleting the chosen role or resume from the library turns this false
// again.
bool WizardFlow::canAdvance() const {
    switch (m_step) {
    case WizardStep::role:
        return findById(m_library.roles(), value().roleId).has_value();
    case WizardStep::resume:
        return findById(m_library.resumes(), value().resumeId).has_value();
    case WizardStep::questions:
        return !value().questionList().isEmpty();
    default:
        return true;
    }
}

// m_askedAt is not reset once the choice is made; canAdvance() turning true is what ends the
// request.
bool WizardFlow::isChoiceAsked() const {
    return m_askedAt == m_step && !canAdvance();
}

bool WizardFlow::isNextEnabled() const {
    return canAdvance() && !m_account.email().isEmpty();
}

std::optional<QString> WizardFlow::footerError() const {
    if (m_account.email().isEmpty())
        return std::nullopt;
    return m_library.error();
}

void WizardFlow::open() {
    if (m_opened || m_closed)
        return;
    m_opened = true;
    detach(this, m_library.refresh());
    // setStep starts the check only on a change of step, so a wizard restored on that step needs
    // this start.
    if (m_step == WizardStep::check)
        startSoundCheck();
}

void WizardFlow::move(int offset) {
    if (m_closed)
        return;
    const QList<WizardStep>& list = steps();
    // A current step that is not in the list counts as the first. On questions after a switch to
    // live, indexOf gives -1, which becomes 0, so Next goes to role and Back does nothing.
    const qsizetype index = std::max<qsizetype>(list.indexOf(m_step), 0) + offset;
    if (index < 0 || index >= list.size())
        return;
    setStep(list[index]);
}

// On the sound check isNextEnabled is not consulted; startSession looks for missing choices
// itself.
void WizardFlow::pressReturn() {
    if (m_closed)
        return;
    if (m_step == WizardStep::check) {
        if (!m_starting)
            startPressed();
    } else if (isNextEnabled()) {
        move(1);
    }
}

void WizardFlow::startPressed() {
    if (m_closed || m_starting)
        return;
    if (value().kind == SessionSetup::Kind::live && !liveNoticeAccepted()) {
        Q_EMIT liveNoticeRequested();
        return;
    }
    startSession();
}

void WizardFlow::acceptLiveNotice() {
    if (m_closed || m_starting)
        return;
    // Stored before the start, so a start that fails does not bring the notice back.
    Defaults::setValue(liveNoticeKey, true);
    startSession();
}

bool WizardFlow::liveNoticeAccepted() {
    return Defaults::boolean(liveNoticeKey);
}

void WizardFlow::cancel() {
    if (m_closed)
        return;
    WizardDrafts::removeDraft();
    finish();
    Q_EMIT dismissRequested();
}

void WizardFlow::close() {
    // What was typed in an open editor since the last change is kept with the draft, while
    // the draft is still this wizard's.
    if (!m_closed && WizardDrafts::hasDraft() && WizardDrafts::revision() == *m_ownRevision)
        saveDraft();
    // Comes after the save, because saveDraft writes nothing once m_closed is set.
    finish();
}

// Reached from close, cancel, a successful start and the destructor; only the first call has an
// effect.
void WizardFlow::finish() {
    if (m_closed)
        return;
    m_closed = true;
    stopSoundCheck();
}

void WizardFlow::setStep(WizardStep step) {
    if (m_step == step)
        return;
    // m_step changes before saveDraft, so the draft records the step being entered, not the one
    // left.
    const WizardStep left = std::exchange(m_step, step);
    if (left == WizardStep::check)
        stopSoundCheck();
    saveDraft();
    if (step == WizardStep::check)
        startSoundCheck();
    Q_EMIT stepChanged();
    Q_EMIT footerChanged();
}

void WizardFlow::setStarting(bool starting) {
    if (m_starting == starting)
        return;
    m_starting = starting;
    Q_EMIT footerChanged();
}

void WizardFlow::setupChanged(const SessionSetup& previous) {
    if (m_closed)
        return;
    saveDraft();
    // applyRoleResume may edit the setup and so re-enter this method. The nested call sees an
    // unchanged role, which ends the recursion, and saves the draft again with the linked resume.
    if (previous.roleId != value().roleId)
        applyRoleResume();
    if (previous.kind != value().kind)
        Q_EMIT stepChanged();
    Q_EMIT footerChanged();
}

void WizardFlow::saveDraft() {
    if (m_closed)
        return;
    WizardDrafts::saveDraft(value(), m_step);
    const QJsonObject editors = OpenEditors::of(m_setup).toJson();
    // The editors are written only when their JSON differs from the last write. The revision is
    // read after both writes so that it covers them.
    if (editors != m_savedEditors) {
        WizardDrafts::saveDraftEditors(editors);
        m_savedEditors = editors;
    }
    *m_ownRevision = WizardDrafts::revision();
}

void WizardFlow::applyRoleResume() {
    if (m_closed)
        return;
    const std::optional<JobRole> role = findById(m_library.roles(), value().roleId);
    // A link to a resume the library does not hold leaves the current choice alone. During loading
    // this also covers roles that arrive before resumes.
    if (!role || !role->resumeId || !findById(m_library.resumes(), role->resumeId))
        return;
    const QUuid linked = *role->resumeId;
    m_setup.edit([linked](SessionSetup& setup) { setup.resumeId = linked; });
}

void WizardFlow::startSession() {
    // Start never does nothing silently: a choice that is missing, or that the library no
    // longer holds, is made again on its own step, which says so.
    const std::optional<JobRole> role = findById(m_library.roles(), value().roleId);
    // The role is checked first, so with both choices missing the user is sent to the role step.
    if (!role) {
        askFor(WizardStep::role);
        return;
    }
    const std::optional<Resume> resume = findById(m_library.resumes(), value().resumeId);
    if (!resume) {
        askFor(WizardStep::resume);
        return;
    }
    // This edit saves the draft through setupChanged, so m_ownRevision is current before runStart
    // compares it.
    m_setup.edit([&](SessionSetup& setup) {
        setup.roleTitle = role->displayName();
        setup.resumeName = resume->name;
    });
    WizardDrafts::saveLastSetup(value());
    setStarting(true);
    detach(this, runStart(QPointer(this), m_onStart, value(), m_ownRevision));
}

// Static, with its arguments taken by value, because the wizard may be destroyed during the
// co_await. The shared revision still shows what the wizard wrote while the start was pending.
QCoro::Task<void> WizardFlow::runStart(QPointer<WizardFlow> flow, StartFunction onStart, SessionSetup setup,
                                       std::shared_ptr<quint64> ownRevision) {
    const bool started = co_await onStart(setup);
    // The draft is removed only while it is still the one this wizard wrote last: after a
    // Cancel, or once a newer wizard has opened, it belongs to somebody else.
    if (started && WizardDrafts::revision() == *ownRevision)
        WizardDrafts::removeDraft();
    if (!flow)
        co_return;
    flow->setStarting(false);
    if (!started || flow->m_closed)
        co_return;
    // Closing first means that a close() prompted by the signal finds m_closed set and does not
    // write the removed draft again.
    flow->finish();
    Q_EMIT flow->dismissRequested();
}

// setStep emits nothing when the step is already current, yet isChoiceAsked may have changed,
// hence the extra signal.
void WizardFlow::askFor(WizardStep step) {
    m_askedAt = step;
    setStep(step);
    Q_EMIT footerChanged();
}

void WizardFlow::startSoundCheck() {
    detach(this, m_session.startSoundCheck(value().kind == SessionSetup::Kind::live));
}

void WizardFlow::stopSoundCheck() {
    // The stop outlives the wizard: it belongs to the engine.
    detach(&m_session, m_session.stopSoundCheck());
}
