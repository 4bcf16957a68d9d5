/*
 * Runs the home window's refresh as a coroutine and keeps the selection it works on. request()
 * either starts run() or parks the chain in m_pending, and the end of run() starts the parked one.
 * Since the model can be hidden or destroyed during an await, run() checks both after each one
 * before it touches anything. Links and session starts use the same busy test as the refresh.
 */
#include "app/HomeModel.h"

#include "app/MockLink.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "engine/SessionPlatform.h"
#include "platform/Detach.h"
#include "platform/Log.h"
#include "service/LibraryStore.h"
#include "store/SessionStore.h"
#include "ui/Windows.h"
#include "wizard/WizardDrafts.h"

#include <QPointer>

HomeModel::HomeModel(SessionModel& session, Windows& windows, SessionStore& store, LibraryStore& library,
                     QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_windows(windows)
    , m_store(store)
    , m_library(library) {}

HomeModel::~HomeModel() = default;

void HomeModel::setSelection(const std::optional<QUuid>& id) {
    // An unchanged value ends here, so a view that reports its own selection back cannot cause a
    // loop of signals.
    if (m_selection == id)
        return;
    m_selection = id;
    Q_EMIT selectionChanged();
}

bool HomeModel::isSessionBusy() const {
    return m_session.isRunning() || m_session.isStarting();
}

void HomeModel::appear() {
    if (m_shown)
        return;
    m_shown = true;
    // Keeps a refresh from an earlier showing stale although m_shown is true again: one started at
    // generation 1 meets 2 after a hide and 3 after the next show.
    ++m_generation;
    if (!isSessionBusy())
        request(Chain::onShow);
}

void HomeModel::disappear() {
    m_shown = false;
    // The next time the content appears it starts over, as a window made afresh would.
    setSelection(std::nullopt);
    // m_running stays set while the old run waits for its answer, so a quick reappearance parks
    // its request here anew.
    m_pending.reset();
    ++m_generation;
}

void HomeModel::accountChanged() {
    if (!m_shown)
        return;
    setSelection(std::nullopt);
    request(Chain::afterAccountChange);
}

void HomeModel::request(Chain chain) {
    if (m_running) {
        // The one under way finishes first; a full refresh asked meanwhile covers a partial one.
        if (!m_pending || chain == Chain::onShow)
            m_pending = chain;
        return;
    }
    m_running = true;
    // A parked request stores no generation; it gets the one current when it starts.
    detach(this, run(chain, m_generation));
}

QCoro::Task<void> HomeModel::run(Chain chain, quint64 generation) {
    QPointer<HomeModel> self(this);
    // Ends the refresh however it ends, and starts the one asked for meanwhile.
    const auto finish = [self] {
        if (!self)
            return;
        // Cleared before request(), which would otherwise park the chain again with no run left to
        // start it.
        self->m_running = false;
        if (const std::optional<Chain> next = std::exchange(self->m_pending, std::nullopt);
            next && self->m_shown)
            self->request(*next);
    };
    if (chain == Chain::onShow) {
        m_store.reload();
        if (!m_selection) {
            // The session being saved is the one just finished, before the store lists it.
            const std::optional<SavedSession> saving = m_session.sessionBeingSaved();
            const QUuid saved = saving ? saving->id : m_store.lastSavedID();
            if (!saved.isNull())
                setSelection(saved);
            else
                selectFirstIfNone();
        }
        const QList<Permissions::Kind> missing = co_await m_session.platform().missing();
        // The order matters: isCurrent() reads members, so self is tested first. finish() copes
        // with a destroyed model.
        if (!self || !isCurrent(generation))
            co_return finish();
        // Missing permissions win over a stored draft; HomeView looks for the draft again when
        // that sheet closes.
        if (!missing.isEmpty())
            Q_EMIT permissionsWanted();
        else if (WizardDrafts::hasDraft())
            Q_EMIT wizardWanted();
    }
    co_await m_library.refresh();
    if (!self || !isCurrent(generation))
        co_return finish();
    // The first reload for afterAccountChange, which skips the block above.
    m_store.reload();
    co_await m_store.claimEarlierSessions();
    if (!self || !isCurrent(generation))
        co_return finish();
    m_store.syncAllOnce();
    m_store.pruneDeletedOnWeb();
    // Fills the selection an account change cleared; an existing one stays.
    selectFirstIfNone();
    finish();
}

void HomeModel::selectFirstIfNone() {
    if (!m_selection && !m_store.sessions().isEmpty())
        setSelection(m_store.sessions().first().id);
}

void HomeModel::openLink(const QString& link) {
    if (!m_shown || isSessionBusy()) {
        klog("link not opened while no home window is ready for it: %s",
             qPrintable(MockLink::withoutQuery(link)));
        return;
    }
    const std::optional<QUuid> role = MockLink::role(link);
    if (!role) {
        klog("ignored a link that is not a mock-interview link: %s",
             qPrintable(MockLink::withoutQuery(link)));
        return;
    }
    // Fields not overwritten below carry over from the last setup.
    SessionSetup setup = WizardDrafts::loadLastSetup();
    setup.kind = SessionSetup::Kind::mock;
    setup.roleId = role;
    setup.resumeId.reset();
    setup.questionSource = SessionSetup::QuestionSource::coach;
    setup.questionsText.clear();
    // Saved before the signal, because the fresh wizard reads its contents from the stored draft.
    WizardDrafts::saveNewDraft(setup, WizardStep::questions);
    Q_EMIT freshWizardWanted();
}

QCoro::Task<bool> HomeModel::startSession(SessionSetup setup) {
    // A start never touches a session that runs, starts or is still being saved.
    if (isSessionBusy() || m_session.isStopping())
        co_return false;
    QPointer<HomeModel> self(this);
    m_session.coach().setSetup(setup);
    m_session.clear();
    co_await m_session.start();
    if (!self)
        co_return false;
    // A failed start leaves the home window open and returns false, but the coach's setup is
    // already replaced and the session cleared.
    const bool running = m_session.isRunning();
    if (running) {
        m_windows.open(QStringLiteral("live"));
        m_windows.dismiss(QStringLiteral("home"));
    }
    co_return running;
}
