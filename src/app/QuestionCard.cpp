/*
 * Shows one debrief question with its answer, feedback and suggested answer. The constructor
 * builds the fixed frame once, and setCard() then updates it in place, rebuilding the feedback and
 * suggested containers only when their data changed. The suggested answer is built lazily:
 * fillSuggested() empties its container, and the lines are made there if it is open, otherwise by
 * setShowSuggested() on the next opening. m_showSuggested holds the open state and
 * m_suggestedFilled tells whether the lines for the current card have been made.
 */
#include "app/QuestionCard.h"

#include "app/IconLine.h"
#include "app/RatingChip.h"
#include "ui/AppStyle.h"
#include "ui/Chip.h"
#include "ui/NumberBadge.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Empties a container made by this card; its children emit nothing that leads back here.
void clear(QWidget* container) {
    // Direct children only: deleting one also deletes its own descendants, so a deep list would
    // hold pointers already freed. A deleted widget leaves its layout by itself, and the layout
    // stays for the next fill.
    const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
}

// The callers check that the list is not empty; otherwise the title would stand alone.
QWidget* listBlock(const QString& title, const QStringList& points, const QString& symbol,
                   const QColor& colour) {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(QuestionCard::sectionLabel(title, 10, Palette::textSecondary()));
    for (const QString& point : points)
        column->addWidget(new IconLine(symbol, colour, point, 12));
    return block;
}

} // namespace

// The widgets start without a parent and come to belong to the card through the layouts below. The
// rating given here is a placeholder: setCard() sets the real one or hides the chip.
QuestionCard::QuestionCard(const DebriefPlan::Card& card, QWidget* parent)
    : Card(parent)
    , m_number(new NumberBadge)
    , m_question(new TextLabel(QString(), 14, QFont::DemiBold, Palette::text()))
    , m_rating(new RatingChip(SessionFeedback::Rating::good))
    , m_notScored(new Chip(QStringLiteral("Not scored")))
    , m_answer(new TextLabel(QString(), 13, QFont::Normal, Palette::text()))
    , m_feedback(new QWidget)
    , m_disclosure(new QToolButton)
    , m_suggested(new QWidget) {
    setCornerRadius(10);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    m_number->setObjectName(QStringLiteral("questionNumber"));
    m_question->setSelectable(true);
    m_notScored->setLabelFont(11, QFont::DemiBold);
    m_notScored->setPadding(8, 3);
    m_notScored->setTint(Palette::textSecondary(), 0.15);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(m_number, 0, Qt::AlignTop);
    top->addWidget(m_question, 1, Qt::AlignTop);
    top->addSpacing(8);
    // The two chips share this place; setCard() shows at most one of them.
    top->addWidget(m_rating, 0, Qt::AlignTop);
    top->addWidget(m_notScored, 0, Qt::AlignTop);
    column->addLayout(top);

    auto* said = new QVBoxLayout;
    said->setSpacing(3);
    said->addWidget(sectionLabel(QStringLiteral("You said"), 10, Palette::textSecondary()));
    m_answer->setSelectable(true);
    said->addWidget(m_answer);
    column->addLayout(said);

    auto* feedback = new QVBoxLayout(m_feedback);
    feedback->setContentsMargins(0, 0, 0, 0);
    feedback->setSpacing(10);
    column->addWidget(m_feedback);

    m_disclosure->setObjectName(QStringLiteral("suggestedDisclosure"));
    m_disclosure->setText(QStringLiteral("Suggested answer"));
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setFont(AppStyle::font(12, QFont::DemiBold));
    QPalette amber = m_disclosure->palette();
    amber.setColor(QPalette::ButtonText, Palette::amber());
    m_disclosure->setPalette(amber);
    // The button is not checkable, so the open state is kept in m_showSuggested and flipped here.
    connect(m_disclosure, &QToolButton::clicked, this, [this] { setShowSuggested(!m_showSuggested); });
    column->addWidget(m_disclosure, 0, Qt::AlignLeft);

    auto* lines = new QVBoxLayout(m_suggested);
    lines->setContentsMargins(0, 6, 0, 0);
    lines->setSpacing(3);
    m_suggested->hide();
    column->addWidget(m_suggested);

    // Comes last because it fills m_feedback and m_suggested through the layouts set above.
    setCard(card);
}

TextLabel* QuestionCard::sectionLabel(const QString& text, qreal px, const QColor& colour) {
    auto* label = new TextLabel(text.toUpper(), px, QFont::Bold, colour);
    label->setFont(AppStyle::font(px, QFont::Bold, 0.5));
    return label;
}

void QuestionCard::setCard(const DebriefPlan::Card& card) {
    // Number 0 is taken to mean that no card has been shown yet; both parts are then built even if
    // their data equals what m_card starts with.
    const bool first = m_card.number == 0;
    // Both comparisons need the old card, so they come before m_card is overwritten. A part that
    // did not change keeps its widgets, and with them the reader's text selection.
    const bool feedbackChanged = first || card.feedback != m_card.feedback;
    const bool suggestedChanged = first || card.suggested != m_card.suggested;
    m_card = card;

    m_number->setNumber(card.number);
    m_question->setText(card.question);
    // Without feedback neither chip shows. With it, skipped set to true shows "Not scored", while
    // false or absent shows the rating.
    m_rating->setVisible(card.feedback && !card.feedback->skipped.value_or(false));
    m_notScored->setVisible(card.feedback && card.feedback->skipped.value_or(false));
    if (card.feedback)
        m_rating->setRating(card.feedback->rating);
    if (card.answer.isEmpty()) {
        m_answer->setText(QStringLiteral("Nothing was said."));
        // The label is reused, so both branches set the colour; otherwise the grey of an empty
        // answer would stay on a later real one.
        m_answer->setColour(Palette::textSecondary());
    } else {
        m_answer->setText(card.answer);
        m_answer->setColour(Palette::withOpacity(Palette::text(), 0.85));
    }
    if (feedbackChanged)
        fillFeedback();
    if (suggestedChanged)
        fillSuggested();
}

void QuestionCard::fillFeedback() {
    clear(m_feedback);
    const std::optional<SessionFeedback::Item>& item = m_card.feedback;
    // Stays false without feedback or when its three parts are empty. The container is then
    // hidden, so the column leaves no gap for it.
    bool any = false;
    if (item && !item->strengths.isEmpty()) {
        m_feedback->layout()->addWidget(listBlock(QStringLiteral("What worked"), item->strengths,
                                                  QStringLiteral("checkmark.circle.fill"), strengthGreen()));
        any = true;
    }
    if (item && !item->missing.isEmpty()) {
        m_feedback->layout()->addWidget(listBlock(QStringLiteral("Missing"), item->missing,
                                                  QStringLiteral("exclamationmark.circle.fill"),
                                                  Palette::amber()));
        any = true;
    }
    if (item && !item->tip.isEmpty()) {
        auto* tip = new Card;
        tip->setFill(Palette::withOpacity(Palette::accent(), 0.12));
        tip->setOutline(QColor());
        auto* padding = new QVBoxLayout(tip);
        padding->setContentsMargins(10, 10, 10, 10);
        padding->addWidget(new IconLine(QStringLiteral("lightbulb.fill"), Palette::accentSoft(), item->tip,
                                        12, QFont::Medium));
        m_feedback->layout()->addWidget(tip);
        any = true;
    }
    m_feedback->setVisible(any);
}

void QuestionCard::fillSuggested() {
    // The old lines belong to the previous answer and go even when the new card has none.
    clear(m_suggested);
    // Most answers stay closed: their lines are made when first opened.
    m_suggestedFilled = false;
    // An open card is refilled at once, since no click will come to do it.
    if (m_showSuggested)
        fillSuggestedLines();
    const bool offered = m_card.suggested && !m_card.suggested->isEmpty();
    m_disclosure->setVisible(offered);
    // m_showSuggested is left as it was: if a card without a suggested answer comes between two
    // that have one, the later one appears open again.
    m_suggested->setVisible(offered && m_showSuggested);
}

void QuestionCard::fillSuggestedLines() {
    // Set before the early return, so an answer that yields no lines is not worked through again
    // at each opening.
    m_suggestedFilled = true;
    if (!m_card.suggested || DebriefPlan::suggestedLines(*m_card.suggested).isEmpty())
        return;
    // One document, so that the answer is selected and copied as a whole, as the rest of the
    // review is.
    auto* answer = new QLabel;
    answer->setObjectName(QStringLiteral("suggestedAnswer"));
    answer->setTextFormat(Qt::RichText);
    answer->setWordWrap(true);
    answer->setFont(AppStyle::font(12));
    QPalette colours = answer->palette();
    colours.setColor(QPalette::WindowText, Palette::text());
    answer->setPalette(colours);
    answer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    answer->setText(DebriefPlan::suggestedHtml(*m_card.suggested, 12));
    m_suggested->layout()->addWidget(answer);
}

void QuestionCard::setShowSuggested(bool show) {
    m_showSuggested = show;
    // Runs on the first opening after a new suggested answer; closing and reopening reuses the
    // lines.
    if (show && !m_suggestedFilled)
        fillSuggestedLines();
    m_disclosure->setArrowType(show ? Qt::DownArrow : Qt::RightArrow);
    // The button's visibility stands for "there is an answer to offer", as set in fillSuggested().
    // isVisibleTo() answers this even while the card itself is not on screen, where isVisible()
    // would be false.
    m_suggested->setVisible(show && m_disclosure->isVisibleTo(this));
}
