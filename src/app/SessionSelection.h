#pragma once

#include "store/SessionSummary.h"

#include <QObject>
#include <QSet>
#include <QUuid>

class SessionStore;

// Which saved session the home window shows, by id (a null id: none). It stays on its session
// while rows come and go around it, and it is not cleared when its session leaves the list:
// the session simply is not listed (session() is null) until it is back or another is chosen.
//
// It follows the store's last saved session only for a session that the save has just added
// to the list (a session that has just ended). A save of a session already listed (its
// debrief landing 90 s later, a rating) never pulls the selection to it, whichever session was
// saved before. A null last-saved id counts as none. The value found at construction is not
// acted on. Main thread only.
class SessionSelection : public QObject {
    Q_OBJECT
public:
    explicit SessionSelection(const SessionStore& store, QObject* parent = nullptr);

    QUuid id() const { return m_id; }
    // The selected session's summary when the store lists it; nullptr otherwise.
    const SessionSummary* session() const;
    // Selects the session of that id (a null id: none).
    void select(const QUuid& id);

Q_SIGNALS:
    void changed(const QUuid& id);

private:
    void noteInserted(int row);
    void followSaved();

    const SessionStore& m_store;
    QUuid m_id;
    // Sessions that came into the list in the current turn of the event loop: a save lists
    // its session and announces it as saved within one call.
    QSet<QUuid> m_justListed;
};
