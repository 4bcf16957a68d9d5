#pragma once

#include "store/SessionSummary.h"

#include <QUuid>
#include <QWidget>
#include <optional>

class QConcatenateTablesProxyModel;
class QListView;
class QMenu;
class QStandardItemModel;
class SessionListModel;
class SessionRow;
class SessionSelection;
class SessionStore;
class TextLabel;

// The home window's list of saved sessions: the signed-in account's sessions, newest first,
// one SessionRow each, over SessionListModel, so a save or a debrief moves or redraws one
// row and keeps the selection and the scroll position. While the list is empty,
// "Your sessions appear here." stands over it.
//
// Choosing a row selects its session (SessionSelection); the list shows the selection it is
// given, by id. The context menu of a row offers "Show in Files" and "Move to Trash"; both
// act on the session of the row the menu was opened on, looked up by its id when the item is
// chosen, so a save that shifts the rows meanwhile cannot change the target. Where nothing
// can show the file, the path is written under the list, to copy. Opening the menu
// leaves the selection where the user had it (a right-click selects nothing), so trashing
// another row keeps the review on show. A refused move to the Trash leaves the session listed
// and shows why under the list.
//
// A session being saved (the engine's stop waits for the last words before it hands the
// session to the store) is listed from the moment the list is given it, at the top, its row
// marked "Saving…", and stays marked once the store lists it, until setSaving(nullopt). Its
// row has no menu until the store lists it.
class SessionList : public QWidget {
    Q_OBJECT
public:
    SessionList(SessionStore& store, SessionSelection& selection, QWidget* parent = nullptr);

    QListView* view() const { return m_view; }
    // Opens the context menu of the row at index; the menu deletes itself once closed.
    QMenu* openMenu(int row, const QPoint& globalPos);
    // The session being saved, or none.
    void setSaving(const std::optional<SessionSummary>& session);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followSelection();
    void takeUserSelection();
    void updateEmptyState();
    void trash(const QUuid& id);
    void showInFiles(const QUuid& id);
    void showError(const QString& text);
    // The row of the session in the view (the saving row counted), -1 when not listed.
    int rowOf(const QUuid& id) const;
    // Its row in the store's list, -1 when the store does not list it.
    int storeRowOf(const QUuid& id) const;
    // Lists the session being saved while the store does not.
    void showSaving();

    SessionStore& m_store;
    SessionSelection& m_selection;
    SessionListModel* m_model;
    // The session being saved, while the store does not list it: none or one row.
    QStandardItemModel* m_savingRow;
    // m_savingRow over m_model: what the view shows.
    QConcatenateTablesProxyModel* m_rows;
    SessionRow* m_delegate;
    std::optional<SessionSummary> m_saving;
    QListView* m_view;
    TextLabel* m_empty;
    TextLabel* m_error;
    bool m_syncing = false;
};
