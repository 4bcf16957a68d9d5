#pragma once

#include "store/SessionSummary.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <optional>

class QSplitter;
class QStackedWidget;
class QVBoxLayout;
class SessionList;
class SessionReview;
class SessionSelection;
class SessionStore;

// The saved sessions in the home window: a sidebar with the list of the signed-in account's
// sessions (SessionList), and a detail column with the review of the selected session
// (SessionReview), or the home window's welcome panel while no listed session is selected.
//
//   auto* pane = new SessionsPane(SessionStore::shared(), parent);
//   pane->setSidebarHeader(newSessionButton);   // above the list
//   pane->setWelcome(welcomePanel);             // the detail while nothing is selected
//   pane->select(id);                           // the home window's own choices
//
// The pane owns the selection, kept by id. It follows the store's last saved session by
// itself, only when that id really changes (not at every save of the same session, not for
// the value found when the pane is made, never to a null id). A session that leaves the
// list (moved to the Trash, another account signed in) stays selected but is not shown: the
// detail shows the welcome panel until it returns or another session is chosen. The review
// follows its session: a debrief saved into it shows in place, scroll and open answers kept.
// The store keeps only summaries: the review's session is read from its file on a worker
// thread, so the review (or its newer state) shows a moment after the choice; a long review
// shows once the part in view is made (SessionReview::filled), the previous one standing
// until then.
//
// A session being saved (setSaving) is listed and can be selected before the store lists
// it; while it is selected and not yet listed, the detail says it is being saved rather
// than welcome the user. Main thread only.
class SessionsPane : public QWidget {
    Q_OBJECT
public:
    explicit SessionsPane(SessionStore& store, QWidget* parent = nullptr);
    ~SessionsPane() override;

    // Places a widget above the list (the "New session" button); the pane takes it.
    void setSidebarHeader(QWidget* header);
    // The detail while no listed session is selected; the pane takes it.
    void setWelcome(QWidget* welcome);

    // The selected session's id; null for none.
    QUuid selection() const;
    void select(const QUuid& id);
    // The session being saved, or none (SessionList::setSaving).
    void setSaving(const std::optional<SessionSummary>& session);

    SessionList* list() const { return m_list; }
    // The review on show; nullptr while the welcome panel shows.
    SessionReview* review() const { return m_review; }

Q_SIGNALS:
    void selectionChanged(const QUuid& id);

private:
    void showDetail();
    // Reads the session and shows it, unless another choice or change came meanwhile.
    QCoro::Task<void> showSession(SessionSummary summary);
    void showWelcome();
    // The detail while the selected session is being saved and not listed yet.
    void showSaving();
    // Shows a page of the detail column that is no review.
    void showPage(QWidget* page);
    // Puts the review being made in the detail column, still hidden from view, and lets the
    // reviews it replaces go.
    void place();
    // place(), over two turns of the event loop when a review shows now.
    void placeInTurns();
    // Takes off every review in the detail column but m_review (all of them while it is null).
    void retireOthers();
    // Deletes the reviews taken off, once m_review is whole: taken apart meanwhile, each turn
    // of the event loop had a card of the old review to delete besides the new one's slice.
    void takeApartRetired();
    // Lets the detail column paint again, once the review it shows is filled or gone.
    void reveal();

    SessionStore& m_store;
    SessionSelection* m_selection;
    QSplitter* m_split;
    QVBoxLayout* m_sidebar;
    SessionList* m_list;
    QStackedWidget* m_detail;
    QWidget* m_welcome;
    QWidget* m_savingPage;
    std::optional<SessionSummary> m_saving;
    SessionReview* m_review = nullptr;
    QTimer m_placing;
    // The state of the selected session the review shows or is being read for.
    std::optional<SessionSummary> m_shown;
};
