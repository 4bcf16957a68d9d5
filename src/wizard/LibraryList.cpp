/*
 * Keeps a column of reusable rows in step with a list of items and turns clicks on them into
 * indexes. setItems first matches the number of rows to the number of items, then writes every
 * row's texts and selection, so a refresh keeps the widgets that are already there. Clicks leave
 * as signals; the selection shown changes only with the next setItems.
 */
#include "wizard/LibraryList.h"

#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"
#include "wizard/LibraryRow.h"
#include "wizard/WizardButton.h"

#include <QVBoxLayout>

LibraryList::LibraryList(const QString& emptyText, const QString& addText, QWidget* parent)
    : QWidget(parent)
    , m_rowBox(new QWidget(this))
    , m_empty(new TextLabel(emptyText, 12, QFont::Normal, Palette::textSecondary(), this))
    , m_add(new WizardButton(addText, this)) {
    auto* rows = new QVBoxLayout(m_rowBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    m_add->setIcon(Icons::tintedIcon(QStringLiteral("plus"), Palette::text()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_rowBox);
    column->addWidget(m_empty);
    column->addWidget(m_add, 0, Qt::AlignLeading);
    m_empty->hide();
    connect(m_add, &QPushButton::clicked, this, &LibraryList::addRequested);
}

void LibraryList::setItems(const QList<Item>& items) {
    // The cast holds because the constructor gives m_rowBox a QVBoxLayout.
    auto* rows = static_cast<QVBoxLayout*>(m_rowBox->layout());
    while (m_rows.size() < items.size()) {
        auto* row = new LibraryRow(QString(), QString(), m_rowBox);
        connect(row, &LibraryRow::selectRequested, this, [this, row] {
            // A row already taken out of m_rows gives -1 here and emits nothing.
            if (const qsizetype i = m_rows.indexOf(row); i >= 0)
                Q_EMIT selectRequested(int(i));
        });
        connect(row, &LibraryRow::editRequested, this, [this, row] {
            if (const qsizetype i = m_rows.indexOf(row); i >= 0)
                Q_EMIT editRequested(int(i));
        });
        rows->addWidget(row);
        row->show();
        m_rows.append(row);
    }
    // Surplus rows go later: one of them may be inside its own click.
    while (m_rows.size() > items.size()) {
        LibraryRow* row = m_rows.takeLast();
        rows->removeWidget(row);
        row->hide();
        // The row lives on until the event loop deletes it, so it is cut off from this list first.
        row->disconnect(this);
        row->deleteLater();
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        LibraryRow* row = m_rows.at(i);
        row->setTitle(items.at(i).title);
        row->setDetail(items.at(i).detail);
        row->setSelected(items.at(i).selected);
    }
    // Hidden when empty, as a visible box without rows would still take the column's spacing.
    m_rowBox->setVisible(!items.isEmpty());
}

void LibraryList::setEmptyTextShown(bool shown) {
    m_empty->setVisible(shown);
}
