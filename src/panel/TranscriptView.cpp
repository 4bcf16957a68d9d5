/*
 * Keeps a list of transcript rows in step with its model and scrolled to the newest text. Model
 * changes reach the delegate's height cache before QListView handles them, so rows are never laid
 * out with stale heights. A change to the last row goes through followNewest, which queues
 * slideToBottom while the view is visible. While it is hidden, changes only set flags, which
 * showEvent settles with one layout and a jump.
 */
#include "panel/TranscriptView.h"

#include "engine/SessionModel.h"
#include "engine/TranscriptModel.h"
#include "panel/PanelTexts.h"
#include "panel/TranscriptDelegate.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVariantAnimation>

TranscriptView::TranscriptView(SessionModel& session, QWidget* parent)
    : QListView(parent)
    , m_session(session)
    , m_model(new TranscriptModel(session, this))
    , m_delegate(new TranscriptDelegate(this))
    , m_hint(new TextLabel(QString(), 13, QFont::Normal, Palette::textSecondary()))
    , m_slide(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("transcript"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setItemDelegate(m_delegate);
    m_delegate->setWidth(viewport()->width());
    // setModel calls reset(), which uses the delegate, the slide and the hint, so all three must
    // exist by now.
    setModel(m_model);

    m_hint->setParent(viewport());
    m_hint->setObjectName(QStringLiteral("transcriptHint"));

    m_slide->setDuration(150);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });

    connect(&m_session, &SessionModel::isRunningChanged, this, &TranscriptView::showHint);
    showHint();
}

bool TranscriptView::isFollowing() const {
    return m_followQueued || m_slide->state() == QAbstractAnimation::Running;
}

void TranscriptView::showHint() {
    m_hint->setText(PanelTexts::transcriptHint(m_session.isRunning()));
    m_hint->setVisible(m_model->rowCount() == 0);
    placeHint();
}

void TranscriptView::placeHint() {
    const int side = TranscriptDelegate::sidePadding;
    // A viewport 300 wide leaves 300 - 2 * 14 = 272 for the hint; one narrower than 28 gives 0,
    // not a negative width.
    const int width = std::max(0, viewport()->width() - 2 * side);
    m_hint->setFixedWidth(width);
    m_hint->adjustSize();
    m_hint->move(side, TranscriptDelegate::edgePadding);
}

void TranscriptView::rowsInserted(const QModelIndex& parent, int start, int end) {
    m_delegate->insertRows(start, end - start + 1);
    QListView::rowsInserted(parent, start, end);
    showHint();
    // With five rows after the insertion, only an insertion ending at row 4 is new text at the
    // bottom.
    if (end == m_model->rowCount() - 1)
        followNewest();
}

// The model still counts these rows here, so showHint called directly would find a non-empty
// transcript.
void TranscriptView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    m_delegate->removeRows(start, end - start + 1);
    QListView::rowsAboutToBeRemoved(parent, start, end);
    // The hint comes back once the rows are gone.
    QTimer::singleShot(0, this, &TranscriptView::showHint);
}

void TranscriptView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    if (!isVisible()) {
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            m_delegate->forget(row);
        m_layOutWhenShown = true;
        QListView::dataChanged(topLeft, bottomRight, roles);
        if (bottomRight.row() == m_model->rowCount() - 1)
            followNewest();
        return;
    }
    bool resized = false;
    // invalidate stands before the ||, so it runs for every row even after one has already changed
    // its height.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        resized = m_delegate->invalidate(m_model->index(row)) || resized;
    // Only a row that changed its height moves the rows under it; otherwise repainting the
    // row is enough.
    if (resized)
        scheduleDelayedItemsLayout();
    QListView::dataChanged(topLeft, bottomRight, roles);
    if (bottomRight.row() == m_model->rowCount() - 1)
        followNewest();
}

void TranscriptView::reset() {
    m_delegate->clear();
    // A running slide would go on towards the bottom of the old rows.
    m_slide->stop();
    QListView::reset();
    showHint();
}

void TranscriptView::resizeEvent(QResizeEvent* event) {
    // The new width must be set before the base class lays the rows out again.
    m_delegate->setWidth(viewport()->width());
    QListView::resizeEvent(event);
    placeHint();
}

void TranscriptView::followNewest() {
    if (!isVisible()) {
        m_followWhenShown = true;
        return;
    }
    // One queued slide covers the whole burst, since it reads the bottom only when it runs.
    if (m_followQueued)
        return;
    m_followQueued = true;
    QTimer::singleShot(0, this, &TranscriptView::slideToBottom);
}

void TranscriptView::slideToBottom() {
    m_followQueued = false;
    // The rows may have gone between queuing and this call.
    if (m_model->rowCount() == 0)
        return;
    // The scroll bar's maximum counts new heights only after the pending layout has run.
    executeDelayedItemsLayout();
    QScrollBar* bar = verticalScrollBar();
    const int target = bar->maximum();
    // A slide still running may be heading for an older bottom, so it is replaced even when the
    // bar is at the target.
    if (bar->value() == target && m_slide->state() != QAbstractAnimation::Running)
        return;
    // Starting again from the bar's present value keeps the movement free of jumps.
    m_slide->stop();
    m_slide->setStartValue(bar->value());
    m_slide->setEndValue(target);
    m_slide->start();
}

void TranscriptView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    if (m_layOutWhenShown) {
        m_layOutWhenShown = false;
        scheduleDelayedItemsLayout();
    }
    if (!m_followWhenShown)
        return;
    m_followWhenShown = false;
    // A slide begun before hiding would otherwise pull the bar away from the bottom after the
    // jump.
    m_slide->stop();
    executeDelayedItemsLayout();
    scrollToBottom();
}

void TranscriptView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    QListView::keyPressEvent(event);
}

void TranscriptView::copySelection() {
    QModelIndexList rows = selectionModel()->selectedIndexes();
    if (rows.isEmpty())
        return;
    // The selection need not list its indexes in row order, so sorting puts the copied lines in
    // transcript order.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList texts;
    for (const QModelIndex& row : rows)
        texts << row.data(Qt::DisplayRole).toString();
    QGuiApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
}
