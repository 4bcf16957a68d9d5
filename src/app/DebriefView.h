#pragma once

#include "model/SavedSession.h"

#include <QList>
#include <QWidget>

class GradientPanel;
class QPushButton;
class QVBoxLayout;
class QuestionCard;
class RatingChip;
class SessionStore;
class TextLabel;
class PlainButton;
class Card;

// The debrief of one saved session, inside its review: a panel that invites the user to ask
// for feedback, shows that it is being prepared, says why it failed, or gives the overall
// verdict; under it one QuestionCard per rated question. Whether a debrief runs and why one
// failed come from the store, which every button asks to run the debrief (analyse).
//
// setSession() draws a new state of the session in place: cards keep whether their
// suggested answer is open, and nothing is rebuilt that a click is being handled in.
class DebriefView : public QWidget {
    Q_OBJECT
public:
    DebriefView(SessionStore& store, const SavedSession& session, QWidget* parent = nullptr);

    void setSession(const SavedSession& session);
    const QList<QuestionCard*>& cards() const { return m_cards; }

private:
    void updateSection();
    void updateCards();
    void analyse();

    SessionStore& m_store;
    SavedSession m_session;

    Card* m_analysing;
    Card* m_invite;
    TextLabel* m_inviteText;
    QPushButton* m_inviteButton;
    GradientPanel* m_result;
    TextLabel* m_resultTitle;
    RatingChip* m_overallRating;
    PlainButton* m_again;
    TextLabel* m_summary;
    TextLabel* m_focusHeading;
    QWidget* m_focus;
    QStringList m_focusShown;
    QVBoxLayout* m_cardsColumn;
    QList<QuestionCard*> m_cards;
};
