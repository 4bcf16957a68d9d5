#include "app/SessionsPane.h"

#include "app/SessionList.h"
#include "app/SessionReview.h"
#include "app/SessionSelection.h"
#include "platform/Detach.h"
#include "store/SessionStore.h"
#include "ui/BusySpinner.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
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
    , m_welcome(new QWidget)
    , m_savingPage(new QWidget) {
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
    m_savingPage->setObjectName(QStringLiteral("savingSession"));
    auto* savingColumn = new QVBoxLayout(m_savingPage);
    savingColumn->setContentsMargins(40, 40, 40, 40);
    savingColumn->addStretch();
    auto* savingRow = new QHBoxLayout;
    savingRow->setSpacing(10);
    savingRow->addStretch();
    savingRow->addWidget(new BusySpinner(14));
    savingRow->addWidget(
        new TextLabel(QStringLiteral("Saving this session…"), 13, QFont::Normal, Palette::textSecondary()));
    savingRow->addStretch();
    savingColumn->addLayout(savingRow);
    savingColumn->addStretch();
    m_detail->addWidget(m_savingPage);

    m_split->addWidget(sidebar);
    m_split->addWidget(m_detail);
    m_split->setCollapsible(0, false);
    m_split->setCollapsible(1, false);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({250, 600});
    m_split->setHandleWidth(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    connect(m_selection, &SessionSelection::changed, this, [this](const QUuid& id) {
        showDetail();
        Q_EMIT selectionChanged(id);
    });
    // A timer, not a queued call: a queued call runs in the turn that posted it.
    m_placing.setSingleShot(true);
    m_placing.setInterval(0);
    connect(&m_placing, &QTimer::timeout, this, &SessionsPane::placeInTurns);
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

void SessionsPane::setSaving(const std::optional<SessionSummary>& session) {
    m_saving = session;
    m_list->setSaving(session);
    showDetail();
}

void SessionsPane::retireOthers() {
    for (int i = m_detail->count() - 1; i >= 0; --i) {
        auto* review = qobject_cast<SessionReview*>(m_detail->widget(i));
        if (!review || review == m_review)
            continue;
        // Later: the review may be inside a click of its own (a debrief button) right now.
        m_detail->removeWidget(review);
        review->retire();
    }
    if (!m_review || m_review->isWhole())
        takeApartRetired();
}

void SessionsPane::takeApartRetired() {
    for (auto* review : m_detail->findChildren<SessionReview*>(Qt::FindDirectChildrenOnly))
        if (m_detail->indexOf(review) < 0)
            review->takeApart();
}

void SessionsPane::place() {
    if (!m_review || m_detail->currentWidget() == m_review)
        return;
    m_detail->setCurrentWidget(m_review);
    retireOthers();
}

void SessionsPane::placeInTurns() {
    // Hiding a long review's widgets takes as long as showing the new one's: the review on
    // show is hidden in a turn of its own, while the column goes on showing what it showed.
    auto* shown = qobject_cast<SessionReview*>(m_detail->currentWidget());
    if (m_review && shown && shown != m_review && shown->isVisible()) {
        shown->hide();
        m_placing.start();
        return;
    }
    place();
}

void SessionsPane::reveal() {
    m_detail->setUpdatesEnabled(true);
}

void SessionsPane::showDetail() {
    const SessionSummary* summary = m_selection->session();
    if (!summary) {
        if (m_saving && m_saving->id == m_selection->id())
            showSaving();
        else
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
    // Made in place, at the size it shows at, so that its text is laid out once. The review
    // on show stays until the new one is placed; the column goes on showing what it showed,
    // without painting it again, until the new one is filled.
    m_detail->setUpdatesEnabled(false);
    m_review = new SessionReview(m_store, *session, m_detail);
    m_review->setGeometry(m_detail->contentsRect());
    m_detail->addWidget(m_review);
    if (m_review->isFilled()) {
        place();
        reveal();
        co_return;
    }
    // A long review makes the part in view over the next few turns of the event loop;
    // meanwhile the pane goes on showing what it showed, rather than a review growing on
    // screen. It is placed in turns of its own (placeInTurns): making it, hiding the review
    // on show and showing the new one take a few milliseconds each.
    connect(m_review, &SessionReview::filled, this, [this, review = m_review] {
        if (m_review != review)
            return;
        reveal();
        // Now, in a turn that does nothing else: posted, the paint shared a turn with the
        // review's next slice.
        m_detail->repaint();
    });
    connect(m_review, &SessionReview::completed, this, [this, review = m_review] {
        if (m_review == review)
            takeApartRetired();
    });
    m_placing.start();
}

void SessionsPane::showWelcome() {
    showPage(m_welcome);
}

void SessionsPane::showSaving() {
    showPage(m_savingPage);
}

void SessionsPane::showPage(QWidget* page) {
    m_shown.reset();
    m_review = nullptr;
    m_detail->setCurrentWidget(page);
    retireOthers();
    reveal();
}
