#pragma once

#include "model/SavedSession.h"

#include <QScrollArea>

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
class SessionReview : public QScrollArea {
    Q_OBJECT
public:
    SessionReview(SessionStore& store, const SavedSession& session, QWidget* parent = nullptr);

    void setSession(const SavedSession& session);
    const SavedSession& session() const { return m_session; }
    DebriefView* debrief() const { return m_debrief; }

    // The clipboard gets the session's Markdown report; the button reads "Copied" until the
    // wait started by this press ends.
    void copyAsText();

    // How long "Copied" stays.
    static constexpr int copiedMs = 1500;

private:
    void fillSetup();
    void fillTranscript();
    void setCopied(bool copied);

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
};
