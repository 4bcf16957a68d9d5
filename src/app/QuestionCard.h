#pragma once

#include "app/DebriefPlan.h"
#include "ui/Card.h"

class Chip;
class NumberBadge;
class QToolButton;
class QVBoxLayout;
class RatingChip;
class TextLabel;

// One rated question of the debrief: its number, the question, the rating ("Not scored" for
// a question the service skipped), what the user said, and, with a debrief, what worked,
// what was missing and the tip; under them the suggested answer for the question, collapsed
// until the user opens it. Updated in place, so a debrief arriving keeps whether the
// suggested answer is open. Texts are plain and selectable.
class QuestionCard : public Card {
    Q_OBJECT
public:
    explicit QuestionCard(const DebriefPlan::Card& card, QWidget* parent = nullptr);

    void setCard(const DebriefPlan::Card& card);
    const DebriefPlan::Card& card() const { return m_card; }

    bool showsSuggested() const { return m_showSuggested; }
    void setShowSuggested(bool show);

    // The small capitals over a section ("YOU SAID", "WHAT WORKED", "MISSING").
    static TextLabel* sectionLabel(const QString& text, qreal px, const QColor& colour);

private:
    void fillFeedback();
    void fillSuggested();
    void fillSuggestedLines();

    DebriefPlan::Card m_card;
    bool m_showSuggested = false;
    bool m_suggestedFilled = false;
    NumberBadge* m_number;
    TextLabel* m_question;
    RatingChip* m_rating;
    Chip* m_notScored;
    TextLabel* m_answer;
    QWidget* m_feedback;
    QToolButton* m_disclosure;
    QWidget* m_suggested;
};
