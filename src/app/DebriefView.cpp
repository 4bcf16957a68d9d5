#include "app/DebriefView.h"

#include "app/DebriefPlan.h"
#include "app/GradientPanel.h"
#include "app/IconLine.h"
#include "app/QuestionCard.h"
#include "app/RatingChip.h"
#include "store/SessionStore.h"
#include "ui/BusySpinner.h"
#include "ui/Card.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace {

Card* sectionPanel() {
    auto* panel = new Card;
    panel->setCornerRadius(10);
    panel->setOutline(QColor());
    return panel;
}

} // namespace

DebriefView::DebriefView(SessionStore& store, const SavedSession& session, int cardsShown, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_session(session)
    , m_analysing(sectionPanel())
    , m_invite(sectionPanel())
    , m_inviteText(new TextLabel)
    , m_inviteButton(new QPushButton)
    , m_result(new GradientPanel(Palette::withOpacity(Palette::accent(), 0.18),
                                 Palette::withOpacity(Palette::violet(), 0.12),
                                 Palette::withOpacity(Palette::accent(), 0.4), 10))
    , m_resultTitle(new TextLabel(QString(), 14, QFont::DemiBold, Palette::text()))
    , m_overallRating(new RatingChip(SessionFeedback::Rating::good))
    , m_again(new PlainButton)
    , m_summary(new TextLabel(QString(), 13, QFont::Normal, Palette::text()))
    , m_focusHeading(QuestionCard::sectionLabel(QStringLiteral("Focus next time"), 11, Palette::accentSoft()))
    , m_focus(new QWidget)
    , m_cardsColumn(new QVBoxLayout)
    , m_plan(DebriefPlan::cards(session))
    , m_cardsShown(std::max(0, cardsShown)) {
    // A card added at the bottom paints what it adds, not again the verdict above it.
    setAttribute(Qt::WA_StaticContents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Being prepared.
    auto* busy = new QHBoxLayout(m_analysing);
    busy->setContentsMargins(14, 14, 14, 14);
    busy->setSpacing(10);
    busy->addWidget(new BusySpinner(14));
    busy->addWidget(new TextLabel(QStringLiteral("Analysing your answers… This takes about 10 seconds."), 13,
                                  QFont::Normal, Palette::text()),
                    1);
    column->addWidget(m_analysing);

    // The invitation, or why the last request failed.
    auto* invite = new QVBoxLayout(m_invite);
    invite->setContentsMargins(14, 14, 14, 14);
    invite->setSpacing(8);
    m_inviteText->setObjectName(QStringLiteral("debriefMessage"));
    m_inviteText->setSelectable(true);
    invite->addWidget(m_inviteText);
    m_inviteButton->setAutoDefault(false);
    connect(m_inviteButton, &QPushButton::clicked, this, &DebriefView::analyse);
    invite->addWidget(m_inviteButton, 0, Qt::AlignLeft);
    column->addWidget(m_invite);

    // The verdict.
    auto* result = new QVBoxLayout(m_result);
    result->setContentsMargins(14, 14, 14, 14);
    result->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(m_resultTitle);
    titleRow->addWidget(m_overallRating);
    titleRow->addStretch(1);
    m_again->setText(QStringLiteral("Analyse again"));
    m_again->setLabelFont(11);
    m_again->setColour(Palette::textSecondary());
    m_again->setPadding(QMargins(4, 2, 4, 2));
    connect(m_again, &QAbstractButton::clicked, this, &DebriefView::analyse);
    titleRow->addWidget(m_again);
    result->addLayout(titleRow);
    m_summary->setSelectable(true);
    result->addWidget(m_summary);
    result->addWidget(m_focusHeading);
    auto* focus = new QVBoxLayout(m_focus);
    focus->setContentsMargins(0, 0, 0, 0);
    focus->setSpacing(10);
    result->addWidget(m_focus);
    column->addWidget(m_result);

    m_cardsColumn->setSpacing(14);
    column->addLayout(m_cardsColumn);
    // Room made for a card about to show goes here, not to the cards above (see fitCards).
    column->addStretch(1);

    connect(&store, &SessionStore::analysingChanged, this, &DebriefView::updateSection);
    connect(&store, &SessionStore::feedbackErrorsChanged, this, &DebriefView::updateSection);
    updateSection();
    updateCards();
}

void DebriefView::setSession(const SavedSession& session) {
    m_session = session;
    m_plan = DebriefPlan::cards(session);
    updateSection();
    updateCards();
}

void DebriefView::setCardsShown(int count) {
    m_cardsShown = std::max(0, count);
    fitCards();
}

bool DebriefView::prepareNextCard() {
    if (m_prepared) {
        // Until the view is placed, the width it will show at is not known.
        if (m_preparedLaidOut || !isVisible())
            return false;
        // Polished and laid out while hidden: showing it then only places it. Laid out at
        // its final size, not at a hidden widget's default one first, and its texts are
        // shaped for the sizes the column asks.
        m_preparedLaidOut = true;
        m_prepared->ensurePolished();
        m_prepared->sizeHint();
        m_prepared->minimumSizeHint();
        m_prepared->resize(width(), m_prepared->heightForWidth(width()));
        m_prepared->layout()->activate();
        return true;
    }
    if (m_cards.size() >= m_plan.size())
        return false;
    m_prepared = new QuestionCard(m_plan.at(m_cards.size()));
    m_preparedLaidOut = false;
    // Hidden, it is neither polished nor laid out until it shows.
    m_prepared->hide();
    m_cardsColumn->addWidget(m_prepared);
    return true;
}

void DebriefView::analyse() {
    // The store may announce its new state at once: this view only reflects it.
    m_store.analyse(m_session);
}

void DebriefView::updateSection() {
    const bool running = m_store.analysing().contains(m_session.id);
    const auto error = m_store.feedbackErrors().constFind(m_session.id);
    const std::optional<QString> failure =
        error != m_store.feedbackErrors().constEnd() ? std::optional(*error) : std::nullopt;
    const DebriefPlan::Section section = DebriefPlan::section(m_session, running, failure);
    using S = DebriefPlan::Section;
    m_analysing->setVisible(section == S::analysing);
    m_invite->setVisible(section == S::invite || section == S::failed);
    m_result->setVisible(section == S::result);

    if (section == S::failed) {
        m_inviteText->setText(QStringLiteral("Couldn't get feedback: ") + *failure);
        m_inviteText->setLabelFont(12);
        m_inviteText->setColour(Palette::rose());
        m_inviteButton->setText(QStringLiteral("Try again"));
    } else {
        m_inviteText->setText(
            QStringLiteral("Get feedback on how you answered each question, and what to work on next time."));
        m_inviteText->setLabelFont(13);
        m_inviteText->setColour(Palette::textSecondary());
        m_inviteButton->setText(QStringLiteral("Get feedback"));
    }

    m_again->setEnabled(!running);
    if (!m_session.feedback)
        return;
    const SessionFeedback::Overall& overall = m_session.feedback->overall;
    m_resultTitle->setText(DebriefPlan::resultTitle(m_session));
    m_overallRating->setRating(overall.rating);
    m_summary->setText(overall.summary);
    m_summary->setVisible(!overall.summary.isEmpty());
    m_focusHeading->setVisible(!overall.focus.isEmpty());
    m_focus->setVisible(!overall.focus.isEmpty());
    if (overall.focus != m_focusShown) {
        m_focusShown = overall.focus;
        for (QWidget* row : m_focus->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete row;
        for (const QString& point : overall.focus)
            m_focus->layout()->addWidget(new IconLine(QStringLiteral("scope"), Palette::text(), point, 13));
    }
}

void DebriefView::updateCards() {
    for (qsizetype i = 0; i < std::min(m_cards.size(), m_plan.size()); ++i)
        m_cards.at(i)->setCard(m_plan.at(i));
    if (m_prepared && m_cards.size() < m_plan.size())
        m_prepared->setCard(m_plan.at(m_cards.size()));
    fitCards();
}

void DebriefView::fitCards() {
    const qsizetype shown = std::min(qsizetype(m_cardsShown), m_plan.size());
    while (m_cards.size() < shown) {
        QuestionCard* card = std::exchange(m_prepared, nullptr);
        if (card && m_preparedLaidOut && isVisible()) {
            // Showing a widget lays out the widgets around it from the inside out: this
            // view first, at its height before the card, which squeezed every card above to
            // make room and stretched them back when the review then made this view taller.
            // Grown by the card first, the view places the card and moves nothing.
            resize(width(), height() + m_cardsColumn->spacing() + card->height());
        }
        if (card) {
            card->show();
        } else {
            card = new QuestionCard(m_plan.at(m_cards.size()));
            m_cardsColumn->addWidget(card);
        }
        m_cards.append(card);
    }
    while (m_cards.size() > shown)
        delete m_cards.takeLast();
    // A card made for a question the session no longer has.
    if (m_prepared && m_cards.size() >= m_plan.size())
        delete std::exchange(m_prepared, nullptr);
}
