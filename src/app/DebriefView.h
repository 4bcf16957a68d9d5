#pragma once

#include "app/DebriefPlan.h"
#include "model/SavedSession.h"

#include <QList>
#include <QWidget>
#include <limits>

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
//
// A long debrief can show its first cards only (cardsShown), and more as the caller asks:
// the review lets the window breathe between them.
class DebriefView : public QWidget {
    Q_OBJECT
public:
    static constexpr int allCards = std::numeric_limits<int>::max();

    DebriefView(SessionStore& store, const SavedSession& session, int cardsShown = allCards,
                QWidget* parent = nullptr);

    void setSession(const SavedSession& session);
    const QList<QuestionCard*>& cards() const { return m_cards; }
    // The cards of the session's questions, made or not.
    const QList<DebriefPlan::Card>& plannedCards() const { return m_plan; }
    // Shows at most the first count cards, making those that are missing.
    void setCardsShown(int count);
    // Makes the card that shows next without showing it, then, at the next call, lays it out
    // at the width it will show at, so that making it, laying it out and showing it fall in
    // different turns of the event loop; false when it is ready already or there is none.
    bool prepareNextCard();

private:
    void updateSection();
    // Brings the shown cards up to date with the session.
    void updateCards();
    // Makes the cards up to cardsShown that are missing, and drops those past it.
    void fitCards();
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
    QList<DebriefPlan::Card> m_plan;
    int m_cardsShown;
    QList<QuestionCard*> m_cards;
    // The next card, made but hidden.
    QuestionCard* m_prepared = nullptr;
    // Whether m_prepared is laid out.
    bool m_preparedLaidOut = false;
};
