/*
 * Lays out one row as a mark, a stretching column of two texts and a button, on a card that is
 * clickable as a whole. Clicks are passed on as signals, and the mark changes only in setSelected,
 * so it shows the selection the row is given.
 */
#include "wizard/LibraryRow.h"

#include "ui/Palette.h"
#include "ui/TextLabel.h"
#include "wizard/SymbolView.h"
#include "wizard/WizardButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

LibraryRow::LibraryRow(const QString& title, const QString& detail, QWidget* parent)
    : Card(parent)
    , m_mark(new SymbolView(QStringLiteral("circle"), 16, Palette::textSecondary(), this))
    , m_title(new TextLabel(title, 13, QFont::DemiBold, Palette::text(), this))
    , m_detail(new TextLabel(shownDetail(detail), 11, QFont::Normal, Palette::textSecondary(), this))
    , m_edit(new WizardButton(QStringLiteral("Edit"), this)) {
    setClickable(true);
    setAccessibleName(title);
    m_detail->setMaxLines(2);
    m_edit->setSmall();
    m_mark->setBox(QSize(16, 18));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    row->addWidget(m_edit, 0, Qt::AlignTop);

    connect(this, &Card::clicked, this, &LibraryRow::selectRequested);
    connect(m_edit, &QPushButton::clicked, this, &LibraryRow::editRequested);
}

// The constructor and setDetail both go through here, so an empty detail gets the same placeholder
// either way.
QString LibraryRow::shownDetail(const QString& detail) {
    return detail.isEmpty() ? QStringLiteral("No details") : detail;
}

void LibraryRow::setTitle(const QString& title) {
    m_title->setText(title);
    // The title is drawn by a child label, so the row's own accessible name has to be kept equal
    // to it by hand.
    setAccessibleName(title);
}

void LibraryRow::setDetail(const QString& detail) {
    m_detail->setText(shownDetail(detail));
}

void LibraryRow::setSelected(bool selected) {
    // The base class has a method of the same name; without the qualifier this would call itself.
    Card::setSelected(selected);
    m_mark->setSymbol(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"));
    m_mark->setColour(selected ? Palette::accent() : Palette::textSecondary());
}
