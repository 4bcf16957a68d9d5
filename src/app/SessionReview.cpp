#include "app/SessionReview.h"

#include "app/DebriefView.h"
#include "app/QuestionCard.h"
#include "app/ReviewBody.h"
#include "app/ReviewPacing.h"
#include "app/ReviewTranscript.h"
#include "app/SessionText.h"
#include "platform/Clock.h"
#include "ui/Card.h"
#include "ui/Palette.h"
#include "ui/SlimScrollBar.h"
#include "ui/TextLabel.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// How tall a card stands per size, until one is laid out.
constexpr qreal kCardHeightPerSize = 0.25;

TextLabel* selectable(TextLabel* label) {
    label->setSelectable(true);
    return label;
}

} // namespace

SessionReview::SessionReview(SessionStore& store, const SavedSession& session, QWidget* parent)
    : QScrollArea(parent)
    , m_store(store)
    , m_session(session)
    , m_column(new QVBoxLayout)
    , m_title(new TextLabel(QString(), 17, QFont::DemiBold, Palette::text()))
    , m_detail(new TextLabel(QString(), 12, QFont::Normal, Palette::textSecondary()))
    , m_copy(new QPushButton(QStringLiteral("Copy as text")))
    , m_setup(new Card)
    , m_transcriptHeading(
          new TextLabel(QStringLiteral("Full transcript"), 13, QFont::DemiBold, Palette::text()))
    , m_transcript(new ReviewTranscript)
    , m_rest(new QWidget) {
    setObjectName(QStringLiteral("sessionReview"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::apply(*this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reviewContent"));
    content->setAutoFillBackground(true);
    // The review grows at its bottom while it is made: only what a new slice adds is painted.
    content->setAttribute(Qt::WA_StaticContents);
    QPalette ground = content->palette();
    ground.setColor(QPalette::Window, Palette::background());
    content->setPalette(ground);
    content->setLayout(m_column);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title->setObjectName(QStringLiteral("reviewTitle"));
    titles->addWidget(selectable(m_title));
    m_detail->setObjectName(QStringLiteral("reviewDetail"));
    titles->addWidget(selectable(m_detail));
    header->addLayout(titles, 1);
    m_copy->setObjectName(QStringLiteral("copyAsText"));
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, &SessionReview::copyAsText);
    header->addWidget(m_copy, 0, Qt::AlignTop);
    m_column->addLayout(header);

    m_setup->setObjectName(QStringLiteral("setupCard"));
    m_setup->setFill(Palette::withOpacity(Palette::surface(), 0.6));
    auto* rows = new QGridLayout(m_setup);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setHorizontalSpacing(10);
    rows->setVerticalSpacing(6);
    rows->setColumnMinimumWidth(0, 64);
    rows->setColumnStretch(1, 1);
    m_column->addWidget(m_setup);

    m_debrief = new DebriefView(store, session, 0);
    m_column->addWidget(m_debrief);
    m_transcriptHeading->setContentsMargins(0, 8, 0, 0);
    m_column->addWidget(m_transcriptHeading);
    m_column->addWidget(m_transcript);
    m_rest->setObjectName(QStringLiteral("reviewRest"));
    m_rest->hide();
    m_column->addWidget(m_rest);
    m_column->addStretch(1);
    // Sized already, it is not measured whole for a size the scroll area does not keep.
    content->resize(viewport()->size());
    setWidget(content);

    m_unfolding.setSingleShot(true);
    m_unfolding.setInterval(0);
    connect(&m_unfolding, &QTimer::timeout, this, [this] { unfold(ReviewPacing::sliceSize); });

    fillTranscript();
    setSession(session);
}

void SessionReview::setSession(const SavedSession& session) {
    const bool setupChanged = session.setup != m_session.setup;
    const bool timelineChanged = session.turns != m_session.turns || session.answers != m_session.answers;
    m_session = session;
    m_title->setText(session.title());
    m_detail->setText(SessionText::headerDetail(session));
    if (setupChanged)
        m_setupFilled = false;
    if (timelineChanged)
        fillTranscript();
    const ReviewBody body = ReviewBody::of(session);
    m_debrief->setVisible(body.debrief);
    m_debrief->setSession(session);
    m_transcriptHeading->setVisible(body.transcriptHeading);
    m_transcript->setVisible(body.transcript);

    m_cardSizes.clear();
    if (body.debrief)
        for (const DebriefPlan::Card& card : m_debrief->plannedCards())
            m_cardSizes.append(ReviewPacing::cardSize(card));
    m_entrySizes.clear();
    if (body.transcript)
        for (const SavedSession::Entry& entry : m_transcript->entries())
            m_entrySizes.append(ReviewPacing::entrySize(entry));
    // A short review is made at once; a long one a slice at a time from the next turn of the
    // event loop on, once it shows.
    if (ReviewPacing::remaining(m_cardSizes, m_debrief->cards().size(), m_entrySizes,
                                m_transcript->entriesShown()) <= ReviewPacing::atOnceSize) {
        if (!m_setupFilled)
            fillSetup();
        unfold(ReviewPacing::atOnceSize);
    } else if (isVisible()) {
        m_unfolding.start();
    }
}

void SessionReview::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Made while hidden, its first slice shared a turn with placing it.
    if (!m_retiring && !isWhole())
        m_unfolding.start();
}

bool SessionReview::isComplete() const {
    return m_debrief->cards().size() >= m_cardSizes.size() &&
           m_transcript->entriesShown() >= m_entrySizes.size();
}

void SessionReview::unfold(qsizetype budget) {
    if (m_retiring) {
        // Taken apart a card at a time, then deleted.
        if (m_debrief->cards().isEmpty()) {
            // A child going marks its place in its parent for painting, shown or not: at
            // full size, that repainted the whole review in its place.
            resize(0, 0);
            deleteLater();
            return;
        }
        m_debrief->setCardsShown(int(m_debrief->cards().size()) - 1);
        m_unfolding.start();
        return;
    }
    // Even the setup card has a turn of its own in a long review.
    if (!m_setupFilled) {
        fillSetup();
        m_unfolding.start();
        return;
    }
    // What is in view may be complete already.
    noteFilled();
    if (m_inView && !m_filled) {
        // Placed at last: its labels' text is laid out before it shows.
        if (primeTextInView()) {
            m_filled = true;
            Q_EMIT filled();
        }
        m_unfolding.start();
        return;
    }
    // A card is made in one turn, laid out in the next and shown in a third, each a few
    // milliseconds.
    if (budget == ReviewPacing::sliceSize && m_debrief->prepareNextCard()) {
        m_unfolding.start();
        return;
    }
    const ReviewPacing::Slice slice = ReviewPacing::next(m_cardSizes, m_debrief->cards().size(), m_entrySizes,
                                                         m_transcript->entriesShown(), budget);
    m_debrief->setCardsShown(int(slice.cards));
    m_transcript->setEntriesShown(slice.entries);
    sizeRest();
    noteFilled();
    // Until it is whole and what is in view has shown.
    if (isWhole()) {
        m_unfolding.stop();
        Q_EMIT completed();
    } else {
        m_unfolding.start();
    }
}

void SessionReview::retire() {
    hide();
    m_retiring = true;
    m_unfolding.stop();
}

void SessionReview::takeApart() {
    retire();
    m_unfolding.start();
}

void SessionReview::noteFilled() {
    if (m_filled || m_inView)
        return;
    if (isComplete() && !isVisible()) {
        // Made at once, before it is placed.
        m_filled = true;
        Q_EMIT filled();
        return;
    }
    // Before it is placed, the review cannot tell what is in view.
    if (!isVisible())
        return;
    if (!isComplete()) {
        QLayout* column = widget()->layout();
        // The room for the rest stands for nothing made.
        const int rest = m_rest->isHidden() ? 0 : m_rest->minimumHeight() + m_column->spacing();
        const int height = (column->hasHeightForWidth() ? column->totalHeightForWidth(viewport()->width())
                                                        : column->totalSizeHint().height()) -
                           rest;
        if (height < viewport()->height())
            return;
    }
    m_inView = true;
}

bool SessionReview::primeTextInView() {
    // A selectable label fills and lays out its document at its first paint, which made half
    // the time of the review's first paint. Painted into nothing beforehand, a few labels a
    // turn, they have it laid out already.
    constexpr int kLabelsATurn = 12;
    const QRect view(QPoint(0, verticalScrollBar()->value()), viewport()->size());
    QImage nothing(1, 1, QImage::Format_ARGB32_Premultiplied);
    int primed = 0;
    for (QLabel* label : widget()->findChildren<QLabel*>()) {
        if (m_primed.contains(label) || !label->isVisible() ||
            !(label->textInteractionFlags() & Qt::TextSelectableByMouse) ||
            !view.intersects(QRect(label->mapTo(widget(), QPoint()), label->size())))
            continue;
        if (primed == kLabelsATurn)
            return false;
        label->render(&nothing, QPoint(), QRegion(0, 0, 1, 1), {});
        m_primed.insert(label);
        ++primed;
    }
    return primed == 0;
}

void SessionReview::sizeRest() {
    const QMargins margins = m_column->contentsMargins();
    const int width = viewport()->width() - margins.left() - margins.right();
    // Cards and entries stand taller per size at a narrow width than at a wide one: what is
    // laid out already tells.
    qreal cardsHeight = 0;
    qreal cardsSize = 0;
    const QList<QuestionCard*>& cards = m_debrief->cards();
    for (qsizetype i = 0; i < cards.size(); ++i)
        if (cards.at(i)->testAttribute(Qt::WA_Resized)) {
            cardsHeight += cards.at(i)->height() + m_column->spacing();
            cardsSize += qreal(m_cardSizes.value(i));
        }
    const qsizetype shown = m_transcript->entriesShown();
    const bool transcriptLaidOut = shown > 0 && m_transcript->testAttribute(Qt::WA_Resized);
    const qreal rest =
        ReviewPacing::heightLeft(qreal(ReviewPacing::remaining(m_cardSizes, cards.size(), {}, 0)),
                                 cardsHeight, cardsSize, kCardHeightPerSize) +
        ReviewPacing::heightLeft(m_transcript->estimatedHeight(shown, m_entrySizes.size(), width),
                                 transcriptLaidOut ? m_transcript->height() : 0,
                                 transcriptLaidOut ? m_transcript->estimatedHeight(0, shown, width) : 0, 1);
    const int height = isComplete() ? 0 : int(std::lround(rest));
    if (height > 0)
        m_rest->setFixedHeight(height);
    m_rest->setVisible(height > 0);
}

void SessionReview::fillSetup() {
    m_setupFilled = true;
    auto* rows = static_cast<QGridLayout*>(m_setup->layout());
    for (QWidget* child : m_setup->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    m_setup->setVisible(m_session.setup.has_value());
    if (!m_session.setup)
        return;
    const QList<SessionText::SetupRow> setup = SessionText::setupRows(*m_session.setup);
    for (qsizetype i = 0; i < setup.size(); ++i) {
        auto* label =
            selectable(new TextLabel(setup.at(i).label, 12, QFont::Normal, Palette::textSecondary()));
        label->setFixedWidth(64);
        auto* value = selectable(new TextLabel(setup.at(i).value, 12, QFont::Normal, Palette::text()));
        value->setMaxLines(3);
        rows->addWidget(label, int(i), 0, Qt::AlignTop);
        rows->addWidget(value, int(i), 1, Qt::AlignTop);
    }
}

void SessionReview::fillTranscript() {
    m_transcript->setSession(m_session);
}

void SessionReview::copyAsText() {
    // setText replaces whatever the clipboard held.
    QGuiApplication::clipboard()->setText(m_session.markdown());
    setCopied(true);
    Clock::instance().schedule(copiedMs, this, [this] { setCopied(false); });
}

void SessionReview::setCopied(bool copied) {
    m_copy->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy as text"));
}
