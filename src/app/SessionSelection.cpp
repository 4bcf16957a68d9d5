#include "app/SessionSelection.h"

#include "store/SessionStore.h"

SessionSelection::SessionSelection(const SessionStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_lastSaved(store.lastSavedID()) {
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

void SessionSelection::followSaved() {
    const QUuid saved = m_store.lastSavedID();
    if (saved == m_lastSaved)
        return;
    m_lastSaved = saved;
    if (!saved.isNull())
        select(saved);
}
