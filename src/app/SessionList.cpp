#include "app/SessionList.h"

#include "app/SessionRow.h"
#include "app/SessionSelection.h"
#include "platform/Detach.h"
#include "platform/ShowInFiles.h"
#include "store/SessionListModel.h"
#include "store/SessionStore.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QConcatenateTablesProxyModel>
#include <QDir>
#include <QGridLayout>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QVBoxLayout>

SessionList::SessionList(SessionStore& store, SessionSelection& selection, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_selection(selection)
    , m_model(new SessionListModel(store, this))
    , m_savingRow(new QStandardItemModel(this))
    , m_rows(new QConcatenateTablesProxyModel(this))
    , m_view(new QListView)
    , m_empty(new TextLabel(QStringLiteral("Your sessions appear here."), 12, QFont::Normal,
                            Palette::textSecondary()))
    , m_error(new TextLabel(QString(), 12, QFont::Normal, Palette::rose())) {
    m_view->setObjectName(QStringLiteral("sessionList"));
    m_view->setAccessibleName(QStringLiteral("Sessions"));
    // The view is set up before it has rows: some settings (the scroll mode, a style sheet)
    // lay every row out again, and thousands of rows take long to measure.
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setMouseTracking(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Before the view's own handlers: in single selection, a view moves the selection to a
    // neighbour of a selected row that leaves, which is no choice of the user's.
    m_savingRow->setColumnCount(1);
    m_rows->addSourceModel(m_savingRow);
    m_rows->addSourceModel(m_model);
    connect(m_rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_syncing = true; });
    m_delegate = new SessionRow(m_rows, m_view);
    m_view->setItemDelegate(m_delegate);
    m_view->setModel(m_rows);

    m_empty->setObjectName(QStringLiteral("emptySessions"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMaxLines(1);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_error->setObjectName(QStringLiteral("sessionListError"));
    m_error->setSelectable(true);
    m_error->hide();

    auto* stack = new QGridLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_view, 0, 0);
    stack->addWidget(m_empty, 0, 0, Qt::AlignCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(stack, 1);
    auto* errorRow = new QVBoxLayout;
    errorRow->setContentsMargins(12, 0, 12, 10);
    errorRow->addWidget(m_error);
    column->addLayout(errorRow);

    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SessionList::takeUserSelection);
    connect(&m_selection, &SessionSelection::changed, this, &SessionList::followSelection);
    // A reset (first load, another account) forgets the view's selection; rows inserted may
    // bring the selected session back.
    // The store lists the session being saved: its own row gives way.
    connect(m_model, &QAbstractItemModel::modelReset, this, &SessionList::showSaving);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &SessionList::showSaving);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &SessionList::showSaving);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &SessionList::followSelection);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &SessionList::followSelection);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, [this] {
        m_syncing = false;
        followSelection();
    });
    connect(m_rows, &QAbstractItemModel::modelReset, this, &SessionList::updateEmptyState);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &SessionList::updateEmptyState);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &SessionList::updateEmptyState);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_view->indexAt(pos);
        if (index.isValid())
            openMenu(index.row(), m_view->viewport()->mapToGlobal(pos));
    });
    updateEmptyState();
    followSelection();
}

QMenu* SessionList::openMenu(int row, const QPoint& globalPos) {
    const QUuid id = m_rows->index(row, 0).data(SessionListModel::IdRole).toUuid();
    // A session not written yet has no file to show or move.
    if (id.isNull() || storeRowOf(id) < 0)
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sessionMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Show in Files")), &QAction::triggered, this,
            [this, id] { showInFiles(id); });
    menu->addSeparator();
    // A destructive item: the desktop's trash symbol in the colour of errors.
    QAction* trashItem = menu->addAction(Icons::tintedIcon(QStringLiteral("trash"), Palette::rose()),
                                         QStringLiteral("Move to Trash"));
    trashItem->setObjectName(QStringLiteral("moveToTrash"));
    connect(trashItem, &QAction::triggered, this, [this, id] { trash(id); });
    menu->popup(globalPos);
    return menu;
}

bool SessionList::eventFilter(QObject* watched, QEvent* event) {
    // Rows are measured only while the list is visible (SessionRow): it lays them out again
    // as it appears, before its first paint.
    if (watched == m_view && event->type() == QEvent::Show)
        m_view->doItemsLayout();
    // The right button only opens the menu (its own event): the view would otherwise select
    // the row under it and the user's selection would be lost.
    if (watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int SessionList::storeRowOf(const QUuid& id) const {
    if (id.isNull())
        return -1;
    const QList<SessionSummary>& sessions = m_store.sessions();
    for (qsizetype row = 0; row < sessions.size(); ++row)
        if (sessions.at(row).id == id)
            return int(row);
    return -1;
}

int SessionList::rowOf(const QUuid& id) const {
    const int savingRows = m_savingRow->rowCount();
    if (savingRows > 0 && m_saving && m_saving->id == id)
        return 0;
    const int row = storeRowOf(id);
    return row < 0 ? -1 : savingRows + row;
}

void SessionList::setSaving(const std::optional<SessionSummary>& session) {
    const QUuid before = m_saving ? m_saving->id : QUuid();
    m_saving = session;
    m_delegate->setSaving(session ? session->id : QUuid());
    if (m_savingRow->rowCount() > 0 && (!session || session->id != before))
        m_savingRow->removeRows(0, m_savingRow->rowCount());
    showSaving();
    // Rows whose mark came or went are measured and drawn again.
    m_view->doItemsLayout();
    m_view->viewport()->update();
}

void SessionList::showSaving() {
    const bool wanted = m_saving && storeRowOf(m_saving->id) < 0;
    if (!wanted) {
        if (m_savingRow->rowCount() > 0)
            m_savingRow->removeRows(0, m_savingRow->rowCount());
        return;
    }
    if (QStandardItem* shown = m_savingRow->item(0)) {
        // The same session, grown by its last words.
        if (shown->data(SessionListModel::SessionRole).value<SessionSummary>() != *m_saving)
            shown->setData(QVariant::fromValue(*m_saving), SessionListModel::SessionRole);
        return;
    }
    auto* item = new QStandardItem(m_saving->title);
    item->setData(QVariant::fromValue(*m_saving), SessionListModel::SessionRole);
    item->setData(m_saving->id, SessionListModel::IdRole);
    item->setData(m_saving->startedAt, SessionListModel::StartedAtRole);
    item->setEditable(false);
    m_savingRow->appendRow(item);
}

void SessionList::followSelection() {
    const int row = rowOf(m_selection.id());
    QItemSelectionModel* chosen = m_view->selectionModel();
    const QModelIndex index = row >= 0 ? m_rows->index(row, 0) : QModelIndex();
    if (index.isValid() && chosen->isSelected(index))
        return;
    m_syncing = true;
    if (index.isValid()) {
        chosen->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_view->scrollTo(index);
    } else {
        chosen->clearSelection();
    }
    m_syncing = false;
}

void SessionList::takeUserSelection() {
    if (m_syncing)
        return;
    const QModelIndexList rows = m_view->selectionModel()->selectedIndexes();
    // A selection emptied by the model (the row left the list) is no choice of the user's.
    if (rows.isEmpty())
        return;
    m_error->hide();
    m_selection.select(rows.first().data(SessionListModel::IdRole).toUuid());
}

void SessionList::updateEmptyState() {
    m_empty->setVisible(m_rows->rowCount() == 0);
}

void SessionList::trash(const QUuid& id) {
    m_error->hide();
    const int row = storeRowOf(id);
    if (row < 0)
        return;
    // A copy: the store's list changes under the call.
    const SessionSummary session = m_store.sessions().at(row);
    detach(this, [this, session]() -> QCoro::Task<void> {
        QPointer<SessionList> self(this);
        const std::optional<QString> refusal = co_await m_store.deleteSession(session);
        if (self && refusal)
            showError(*refusal);
    });
}

void SessionList::showInFiles(const QUuid& id) {
    const int row = storeRowOf(id);
    if (row < 0)
        return;
    const SessionSummary session = m_store.sessions().at(row);
    detach(this, [this, session]() -> QCoro::Task<void> {
        QPointer<SessionList> self(this);
        const QUrl file = co_await m_store.fileURL(session);
        if (!self)
            co_return;
        ShowInFiles::show(file, this, [this, file](ShowInFiles::Outcome outcome) {
            // Nothing opened: the user still learns where the file is, in a text to copy.
            if (outcome == ShowInFiles::Outcome::nothing)
                showError(QStringLiteral("No file manager could show the session. Its file is %1")
                              .arg(QDir::toNativeSeparators(file.toLocalFile())));
        });
    });
}

void SessionList::showError(const QString& text) {
    m_error->setText(text);
    m_error->show();
}
