#pragma once

#include "model/SavedSession.h"

#include <QScrollArea>
#include <QSet>
#include <QTimer>

class Card;
class DebriefView;
class QPushButton;
class QVBoxLayout;
class SessionStore;
class TextLabel;
class ReviewTranscript;

// The review of one saved session, filling the home window's detail column: a header with
// the title, the start and duration and "Copy as text"; a card summing up the setup; then the
// debrief, the transcript, or both (ReviewBody). Everything in it can be selected and copied.
//
// "Copy as text" puts the session's Markdown report on the clipboard and reads "Copied" for
// 1.5 s; the wait belongs to this review and ends with it.
//
// setSession() shows a newer state of the same session (its debrief arriving) in place,
// keeping the scroll position and which suggested answers are open.
//
// A short review is made whole in the constructor. A long one is made a slice at a time
// (ReviewPacing) once it shows, each turn of the event loop adding the next slice, so that
// the window keeps answering; filled() says when the part in view is complete, its text laid
// out, and the review can show. Meanwhile room below the made part stands for the rest,
// about as tall as it will be, so that the scroll bar spans the whole review from the first
// show.
class SessionReview : public QScrollArea {
    Q_OBJECT
public:
    SessionReview(SessionStore& store, const SavedSession& session, QWidget* parent = nullptr);

    void setSession(const SavedSession& session);
    const SavedSession& session() const { return m_session; }
    DebriefView* debrief() const { return m_debrief; }

    // Whether every card and entry of the session shows.
    bool isComplete() const;
    // Hides the review and stops making it.
    void retire();
    // Retires the review and deletes it over the next turns of the event loop, a card at a
    // time: deleting a long review's thousand widgets at once held the window.
    void takeApart();
    // Whether the part in view is complete, or the whole review.
    bool isFilled() const { return m_filled; }
    // Whether nothing is left to make: complete, and its part in view filled.
    bool isWhole() const { return isComplete() && m_filled; }

    // The clipboard gets the session's Markdown report; the button reads "Copied" until the
    // wait started by this press ends.
    void copyAsText();

    // How long "Copied" stays.
    static constexpr int copiedMs = 1500;

Q_SIGNALS:
    // Once, when the part in view is complete (at the latest with the whole review).
    void filled();
    // When the review becomes whole (isWhole), and again after each change of the session that
    // made more.
    void completed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillSetup();
    void fillTranscript();
    void setCopied(bool copied);
    // Adds the next slice, up to budget; the next turn of the event loop adds the one after.
    void unfold(qsizetype budget);
    // Says when the part in view is complete: made and placed (m_inView), then its text laid
    // out (m_filled).
    void noteFilled();
    // Lays out the text of some labels in view; true when all of them were already, so that
    // the turn that finds the part in view filled does nothing else.
    bool primeTextInView();
    // Sizes the room for what is not made yet.
    void sizeRest();

    // Sizes of what the body shows, for the pacing.
    QList<qsizetype> m_cardSizes;
    QList<qsizetype> m_entrySizes;
    QTimer m_unfolding;
    bool m_inView = false;
    bool m_filled = false;
    // Labels whose text primeTextInView laid out; only compared, never followed.
    QSet<const QObject*> m_primed;
    bool m_retiring = false;
    // Whether the setup card shows the session's setup.
    bool m_setupFilled = false;

    SessionStore& m_store;
    SavedSession m_session;
    QVBoxLayout* m_column;
    TextLabel* m_title;
    TextLabel* m_detail;
    QPushButton* m_copy;
    Card* m_setup;
    DebriefView* m_debrief = nullptr;
    TextLabel* m_transcriptHeading;
    ReviewTranscript* m_transcript;
    QWidget* m_rest;
};
