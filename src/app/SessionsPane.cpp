#include "app/SessionsPane.h"

#include "app/SessionList.h"
#include "app/SessionReview.h"
#include "app/SessionSelection.h"
#include "platform/Detach.h"
#include "store/SessionStore.h"
#include "ui/Palette.h"

#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

SessionsPane::SessionsPane(SessionStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_selection(new SessionSelection(store, this))
    , m_split(new QSplitter(Qt::Horizontal))
    , m_sidebar(new QVBoxLayout)
    , m_list(new SessionList(store, *m_selection))
    , m_detail(new QStackedWidget)
    , m_welcome(new QWidget) {
    setObjectName(QStringLiteral("sessionsPane"));
    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("sessionsSidebar"));
    sidebar->setMinimumWidth(220);
    sidebar->setLayout(m_sidebar);
    m_sidebar->setContentsMargins(0, 0, 0, 0);
    m_sidebar->setSpacing(0);
    m_sidebar->addWidget(m_list, 1);

    m_detail->setObjectName(QStringLiteral("sessionDetail"));
    m_detail->setAutoFillBackground(true);
    QPalette ground = m_detail->palette();
    ground.setColor(QPalette::Window, Palette::background());
    m_detail->setPalette(ground);
    m_detail->addWidget(m_welcome);

    m_split->addWidget(sidebar);
    m_split->addWidget(m_detail);
    m_split->setCollapsible(0, false);
    m_split->setCollapsible(1, false);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({250, 600});
    m_split->setHandleWidth(1);
    m_split->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(Palette::border().name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    connect(m_selection, &SessionSelection::changed, this, [this](const QUuid& id) {
        showDetail();
        Q_EMIT selectionChanged(id);
    });
    // The selected session may change, leave or come back with any change of the list.
    for (auto signal :
         {&SessionStore::sessionInserted, &SessionStore::sessionRemoved, &SessionStore::sessionChanged})
        connect(&store, signal, this, &SessionsPane::showDetail);
    connect(&store, &SessionStore::sessionsReset, this, &SessionsPane::showDetail);
    showDetail();
}

SessionsPane::~SessionsPane() = default;

void SessionsPane::setSidebarHeader(QWidget* header) {
    m_sidebar->insertWidget(0, header);
}

void SessionsPane::setWelcome(QWidget* welcome) {
    m_detail->removeWidget(m_welcome);
    delete m_welcome;
    m_welcome = welcome;
    m_detail->insertWidget(0, m_welcome);
    showDetail();
}

QUuid SessionsPane::selection() const {
    return m_selection->id();
}

void SessionsPane::select(const QUuid& id) {
    m_selection->select(id);
}

void SessionsPane::retire(SessionReview* review) {
    // Later: the review may be inside a click of its own (a debrief button) right now.
    m_detail->removeWidget(review);
    review->retire();
    reveal();
}

void SessionsPane::reveal() {
    m_detail->setUpdatesEnabled(true);
}

void SessionsPane::showDetail() {
    const SessionSummary* summary = m_selection->session();
    if (!summary) {
        showWelcome();
        return;
    }
    // Every row signal lands here; only a real change of the selected session reads it.
    if (m_shown && *m_shown == *summary)
        return;
    m_shown = *summary;
    detach(this, showSession(*summary));
}

QCoro::Task<void> SessionsPane::showSession(SessionSummary summary) {
    QPointer<SessionsPane> self(this);
    const std::optional<SavedSession> session = co_await m_store.read(summary.id);
    if (!self || m_shown != summary)
        co_return;
    if (!session) {
        // Gone from the folder since it was listed; the next reload takes it off the list.
        showWelcome();
        co_return;
    }
    if (m_review && m_review->session().id == session->id) {
        if (m_review->session() != *session)
            m_review->setSession(*session);
        co_return;
    }
    if (m_review)
        retire(m_review);
    // Made in place, at the size it shows at, so that its text is laid out once.
    m_review = new SessionReview(m_store, *session, m_detail);
    m_review->setGeometry(m_detail->contentsRect());
    m_detail->addWidget(m_review);
    if (m_review->isFilled()) {
        m_detail->setCurrentWidget(m_review);
        co_return;
    }
    // A long review makes the part in view over the next few turns of the event loop;
    // meanwhile the pane goes on showing what it showed, rather than a review growing on
    // screen. It is placed in a turn of its own: making it and laying it out take a few
    // milliseconds each.
    m_detail->setUpdatesEnabled(false);
    connect(m_review, &SessionReview::filled, this, &SessionsPane::reveal);
    QTimer::singleShot(0, m_review, [this, review = m_review] {
        if (m_review == review)
            m_detail->setCurrentWidget(review);
    });
}

void SessionsPane::showWelcome() {
    m_shown.reset();
    m_detail->setCurrentWidget(m_welcome);
    if (m_review) {
        retire(m_review);
        m_review = nullptr;
    }
}
