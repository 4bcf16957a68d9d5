#include "app/SessionReview.h"

#include "app/DebriefView.h"
#include "app/ReviewBody.h"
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
#include <QPushButton>
#include <QVBoxLayout>

namespace {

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
    , m_transcript(new ReviewTranscript) {
    setObjectName(QStringLiteral("sessionReview"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::apply(*this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reviewContent"));
    content->setAutoFillBackground(true);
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

    m_debrief = new DebriefView(store, session);
    m_column->addWidget(m_debrief);
    m_transcriptHeading->setContentsMargins(0, 8, 0, 0);
    m_column->addWidget(m_transcriptHeading);
    m_column->addWidget(m_transcript);
    m_column->addStretch(1);
    setWidget(content);

    fillSetup();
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
        fillSetup();
    if (timelineChanged)
        fillTranscript();
    const ReviewBody body = ReviewBody::of(session);
    m_debrief->setVisible(body.debrief);
    m_debrief->setSession(session);
    m_transcriptHeading->setVisible(body.transcriptHeading);
    m_transcript->setVisible(body.transcript);
}

void SessionReview::fillSetup() {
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
