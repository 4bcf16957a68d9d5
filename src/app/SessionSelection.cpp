/*
 * Keeps the choice as an id and looks its summary up in the store on each call of session(). An
 * inserted row's id waits in m_justListed for the rest of the turn, and followSaved selects the
 * last saved id only if it finds it there. So noteInserted must run before followSaved, in the
 * same turn.
 */
#include "app/SessionSelection.h"

#include "store/SessionStore.h"

#include <QTimer>

SessionSelection::SessionSelection(const SessionStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store) {
    connect(&store, &SessionStore::sessionInserted, this, &SessionSelection::noteInserted);
    connect(&store, &SessionStore::lastSavedIDChanged, this, &SessionSelection::followSaved);
}

const SessionSummary* SessionSelection::session() const {
    if (m_id.isNull())
        return nullptr;
    for (const SessionSummary& session : m_store.sessions())
        if (session.id == m_id)
            return &session;
    return nullptr;
}

void SessionSelection::select(const QUuid& id) {
    if (id == m_id)
        return;
    m_id = id;
    Q_EMIT changed(m_id);
}

void SessionSelection::noteInserted(int row) {
    if (row < 0 || row >= m_store.sessions().size())
        return;
    if (m_justListed.isEmpty())
        // A row that arrived by a reload of its own (a sync, another file) is no new save by
        // the next turn.
        QTimer::singleShot(0, this, [this] { m_justListed.clear(); });
    m_justListed.insert(m_store.sessions().at(row).id);
}

void SessionSelection::followSaved() {
    const QUuid saved = m_store.lastSavedID();
    // remove() tests and uses up the id at once: one insertion moves the selection at most once.
    if (saved.isNull() || !m_justListed.remove(saved))
        return;
    select(saved);
}
