/*
 * Keeps the granted kinds current through a chain of coroutines: poll() awaits refresh(), then
 * schedules its own next run. A generation number, raised by start() and stop(), ends a chain
 * whose answer comes too late. request() runs beside that chain and stores its result through the
 * same refresh(). After a co_await the object may be gone, so a QPointer is checked before members
 * are touched.
 */
#include "app/PermissionsPoll.h"

#include "engine/SessionPlatform.h"
#include "platform/Clock.h"
#include "platform/Detach.h"

#include <QPointer>

PermissionsPoll::PermissionsPoll(SessionPlatform& platform, QObject* parent)
    : QObject(parent)
    , m_platform(platform) {}

PermissionsPoll::~PermissionsPoll() {
    stop();
}

void PermissionsPoll::start() {
    stop();
    detach(this, poll(++m_generation));
}

void PermissionsPoll::stop() {
    // Raised even when no timer is set: a poll still awaiting its answer then finds its generation
    // stale and schedules nothing.
    ++m_generation;
    if (m_timer) {
        Clock::instance().cancel(m_timer);
        m_timer = 0;
    }
}

bool PermissionsPoll::canOpenSettings(Permissions::Kind kind) const {
    return m_platform.canOpenSettings(kind);
}

void PermissionsPoll::allow(Permissions::Kind kind) {
    if (m_asking)
        return;
    m_asking = kind;
    Q_EMIT changed();
    detach(this, request(kind));
}

QCoro::Task<void> PermissionsPoll::poll(quint64 generation) {
    QPointer<PermissionsPoll> self(this);
    co_await refresh();
    if (!self || generation != m_generation)
        co_return;
    m_timer = Clock::instance().schedule(intervalMs, this, [this, generation] {
        m_timer = 0;
        if (generation == m_generation)
            detach(this, poll(generation));
    });
}

QCoro::Task<void> PermissionsPoll::refresh() {
    QPointer<PermissionsPoll> self(this);
    const QList<Permissions::Kind> missing = co_await m_platform.missing();
    if (!self)
        co_return;
    QList<Permissions::Kind> granted;
    // Walking allCases gives a fixed order, so setGranted() can compare two answers as lists.
    for (Permissions::Kind kind : Permissions::allCases)
        if (!missing.contains(kind))
            granted << kind;
    setGranted(granted);
}

QCoro::Task<void> PermissionsPoll::request(Permissions::Kind kind) {
    QPointer<PermissionsPoll> self(this);
    const Permissions::Outcome outcome = co_await m_platform.request(kind);
    if (!self)
        co_return;
    if (outcome.settingsOpened && !m_settingsOpened.contains(kind))
        m_settingsOpened << kind;
    co_await refresh();
    if (!self)
        co_return;
    // Held until the refresh is in, so no second request starts before this one's result is known.
    m_asking.reset();
    Q_EMIT changed();
}

void PermissionsPoll::setGranted(const QList<Permissions::Kind>& granted) {
    // The first answer passes even if nothing is granted: the list is still empty, but m_answered
    // changes.
    if (granted == m_granted && m_answered)
        return;
    m_granted = granted;
    m_answered = true;
    Q_EMIT changed();
}
