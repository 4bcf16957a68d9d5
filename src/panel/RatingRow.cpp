/*
 * Lays out the rating controls under an answer and keeps them in step with the coach, which holds
 * the rating itself. Presses go out through Coach::rate or Coach::differentExample, and what they
 * change comes back through the coach's signals to refresh, which redraws the status and thumbs
 * from scratch. A thumbs-down may first pass through askWhy and chooseReason, so a popover can
 * stand between the press and the rating. placeStatus decides, after each change of text or width,
 * which grid row the status sits in. The coach is held by reference and must outlive the row.
 */
#include "panel/RatingRow.h"

#include "engine/Coach.h"
#include "panel/RatingRules.h"
#include "ui/Divider.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/Popover.h"
#include "ui/TextLabel.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Counted twice in placeStatus, so the margins set in the constructor and the width worked out
// there must both use it.
constexpr int kPadX = 14;
constexpr int kSpacing = 6;
// The grid's columns.
enum Column { differentExample, separator, status, thumbsUp, thumbsDown, columns };

// Base names: RatingRules::thumbSymbol appends ".fill" for the chosen thumb, giving
// "hand.thumbsup.fill".
const QString thumbsUpSymbol = QStringLiteral("hand.thumbsup");
const QString thumbsDownSymbol = QStringLiteral("hand.thumbsdown");

PlainButton* makeThumb(const QString& help, QWidget* parent) {
    auto* thumb = new PlainButton(parent);
    thumb->setHelpText(help);
    thumb->setLabelFont(13);
    thumb->setSymbolSize(13);
    thumb->setPadding(QMargins(0, 0, 0, 0));
    // With a fixed size, width() reads 26 even before the first layout pass, and placeStatus
    // relies on that.
    thumb->setFixedSize(26, 22);
    return thumb;
}

PlainButton* makeReasonButton(const QString& title, qreal px, const QColor& colour, QWidget* parent) {
    auto* button = new PlainButton(parent);
    // Outside wording never, but "&" would still become a shortcut mark.
    button->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setLabelFont(px);
    button->setColour(colour);
    button->setContentAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    button->setPadding(QMargins(0, 4, 0, 4));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}
} // namespace

RatingRow::RatingRow(Coach& coach, QWidget* parent)
    : QWidget(parent)
    , m_coach(coach)
    , m_grid(new QGridLayout(this)) {
    m_grid->setContentsMargins(kPadX, 6, kPadX, 6);
    m_grid->setHorizontalSpacing(kSpacing);
    m_grid->setVerticalSpacing(2);
    m_grid->setColumnStretch(Column::status, 1);
    // Keeps the thumbs at the trailing edge while the status is on its own line.
    m_grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, Column::status);

    // This button stays visible while an answer streams; refresh hides only the rating controls.
    m_differentExample = new PlainButton(this);
    m_differentExample->setObjectName(QStringLiteral("differentExample"));
    m_differentExample->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
    m_differentExample->setText(QStringLiteral("Different example"));
    m_differentExample->setLabelFont(11, QFont::Medium);
    m_differentExample->setColour(Palette::accentSoft());
    m_differentExample->setPadding(QMargins(0, 2, 0, 2));
    m_differentExample->setHelpText(
        QStringLiteral("Answer this question again with another project or example"));
    connect(m_differentExample, &PlainButton::clicked, this, [this] { m_coach.differentExample(); });
    m_grid->addWidget(m_differentExample, 0, Column::differentExample);

    m_separator = new TextLabel(QStringLiteral("·"), 11, QFont::Normal, Palette::textSecondary(), this);
    m_grid->addWidget(m_separator, 0, Column::separator);
    m_status = new TextLabel(QString(), 11, QFont::Normal, Palette::textSecondary(), this);
    m_status->setObjectName(QStringLiteral("ratingStatus"));
    // The confirmation is read whole: on a line of its own it wraps rather than end in "…",
    // should even the panel's width be too narrow for it.
    m_status->setMaxLines(3);
    // Ignored keeps a long status from demanding width of its own, which would widen the row
    // instead of wrapping. Height-for-width lets the grid ask how tall the wrapped text becomes at
    // the width it gets.
    QSizePolicy statusPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusPolicy.setHeightForWidth(true);
    m_status->setSizePolicy(statusPolicy);
    m_grid->addWidget(m_status, 0, Column::status);

    m_thumbsUp = makeThumb(QStringLiteral("Good answer: reuse what worked for similar questions"), this);
    connect(m_thumbsUp, &PlainButton::clicked, this, [this] { m_coach.rate(1, QString()); });
    m_grid->addWidget(m_thumbsUp, 0, Column::thumbsUp);
    m_thumbsDown = makeThumb(QStringLiteral("Not right: avoid this next time"), this);
    connect(m_thumbsDown, &PlainButton::clicked, this, &RatingRow::thumbsDown);
    m_grid->addWidget(m_thumbsDown, 0, Column::thumbsDown);

    // The coach may already hold a rating when the row is made, so the constructor ends with a
    // refresh of its own instead of waiting for the first signal.
    connect(&m_coach, &Coach::ratingChanged, this, &RatingRow::refresh);
    connect(&m_coach, &Coach::ratingReasonChanged, this, &RatingRow::refresh);
    connect(&m_coach, &Coach::suggestionChanged, this, &RatingRow::followSuggestion);
    refresh();
}

// A change in either direction closes the popover, since the answer it asked about is being
// replaced or has just been completed.
void RatingRow::setStreaming(bool streaming) {
    if (streaming == m_streaming)
        return;
    m_streaming = streaming;
    if (m_reasons)
        m_reasons->close();
    refresh();
}

void RatingRow::refresh() {
    // An empty optional equals neither 1 nor -1, so without a rating both thumbs are drawn
    // unselected.
    const std::optional<int> rating = m_coach.rating();
    const bool rateable = !m_streaming;
    m_separator->setVisible(rateable);
    m_status->setVisible(rateable);
    m_thumbsUp->setVisible(rateable);
    m_thumbsDown->setVisible(rateable);
    // The text is set before placeStatus, which measures it. The separator's visibility set above
    // is provisional too: placeStatus hides it again when the status goes below.
    m_status->setText(RatingRules::statusText(rating, m_coach.ratingReason()));
    placeStatus();

    const bool up = rating == 1;
    m_thumbsUp->setSymbol(RatingRules::thumbSymbol(thumbsUpSymbol, up));
    m_thumbsUp->setColour(up ? Palette::accentSoft() : Palette::textSecondary());
    m_thumbsUp->setFill(up ? std::optional(Palette::surface()) : std::nullopt);
    const bool down = rating == -1;
    m_thumbsDown->setSymbol(RatingRules::thumbSymbol(thumbsDownSymbol, down));
    m_thumbsDown->setColour(down ? Palette::rose() : Palette::textSecondary());
    m_thumbsDown->setFill(down ? std::optional(Palette::surface()) : std::nullopt);
}

void RatingRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeStatus();
}

void RatingRow::placeStatus() {
    // The width the top line needs with the status on it, whole and on one line.
    const int textWidth = int(std::ceil(QFontMetricsF(m_status->font()).horizontalAdvance(m_status->text())));
    // The fixed parts come to 104: 28 of padding, 52 for the thumbs and 24 for the four gaps
    // between five columns. With a button of 120, a separator of 4 and a text of 200, the row
    // needs 428, so at 427 the status moves below. The separator is counted even while hidden, so
    // the result does not depend on where the status is now and cannot flip back and forth.
    const int needed = 2 * kPadX + m_differentExample->sizeHint().width() + m_separator->sizeHint().width() +
                       textWidth + m_thumbsUp->width() + m_thumbsDown->width() + 4 * kSpacing;
    const bool below = width() < needed;
    // Comes before the early return because streaming can change while the position of the status
    // does not.
    m_separator->setVisible(!m_streaming && !below);
    if (below == m_statusBelow)
        return;
    m_statusBelow = below;
    // Only the status leaves its cell; the constructor's spacer stays there and goes on holding
    // the thumbs apart from the button.
    m_grid->removeWidget(m_status);
    if (below)
        m_grid->addWidget(m_status, 1, 0, 1, Column::columns);
    else
        m_grid->addWidget(m_status, 0, Column::status);
}

void RatingRow::thumbsDown() {
    switch (RatingRules::thumbsDown(m_coach.rating())) {
    case RatingRules::ThumbsDown::withdraw:
        // The stored reason goes back unchanged, since the coach takes only the same rating with
        // the same reason as a withdrawal.
        m_coach.rate(-1, m_coach.ratingReason());
        break;
    case RatingRules::ThumbsDown::askWhy:
        askWhy();
        break;
    }
}

void RatingRow::askWhy() {
    const auto suggestion = m_coach.suggestion();
    if (!suggestion)
        return;
    // Built on the first press and reused after that. m_reasons is a QPointer, so it turns null if
    // the popover is destroyed, and the next press builds a new one.
    if (!m_reasons) {
        auto* popover = new Popover(m_thumbsDown, Popover::Placement::above);
        popover->setObjectName(QStringLiteral("whatWasWrong"));
        popover->setFixedWidth(220);
        auto* column = new QVBoxLayout(popover);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(2);
        column->addWidget(
            new TextLabel(QStringLiteral("What was wrong?"), 12, QFont::DemiBold, Palette::text()));
        column->addSpacing(4);
        for (const QString& reason : RatingRules::reasons()) {
            auto* button = makeReasonButton(reason, 13, Palette::text(), popover);
            // Captures the reason as listed, not the button's text, in which "&" has been doubled.
            connect(button, &PlainButton::clicked, this, [this, reason] { chooseReason(reason); });
            column->addWidget(button);
        }
        column->addSpacing(2);
        column->addWidget(new Divider(Qt::Horizontal, popover));
        column->addSpacing(2);
        auto* skip = makeReasonButton(QStringLiteral("Skip"), 12, Palette::textSecondary(), popover);
        connect(skip, &PlainButton::clicked, this, [this] { chooseReason(QString()); });
        column->addWidget(skip);
        m_reasons = popover;
    }
    // Updated at each opening because the popover is reused; followSuggestion compares against it.
    m_askedFor = suggestion->question;
    m_reasons->open();
}

// An empty reason, from "Skip", still rates the answer -1; the status then reads "Noted: not
// right".
void RatingRow::chooseReason(const QString& reason) {
    if (m_reasons)
        m_reasons->close();
    m_coach.rate(-1, reason);
}

void RatingRow::followSuggestion() {
    if (!m_reasons || !m_reasons->isOpen())
        return;
    const auto suggestion = m_coach.suggestion();
    // The question alone is not enough: a different example can stream in for the same question.
    if (!suggestion || suggestion->question != m_askedFor || suggestion->isStreaming)
        m_reasons->close();
}
