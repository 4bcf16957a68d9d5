/*
 * Lays out a tinted symbol beside a title and a detail, and keeps these parts in step with the
 * card's state. The selection itself is passed to Card, while the symbol's colour is set here.
 */
#include "wizard/OptionCard.h"

#include "ui/Palette.h"
#include "ui/TextLabel.h"
#include "wizard/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

OptionCard::OptionCard(const QString& title, const QString& detail, const QString& symbol, QWidget* parent)
    : Card(parent)
    , m_symbol(new SymbolView(symbol, 18, Palette::textSecondary(), this))
    , m_title(new TextLabel(title, 14, QFont::DemiBold, Palette::text(), this))
    , m_detail(new TextLabel(detail, 12, QFont::Normal, Palette::textSecondary(), this)) {
    setCornerRadius(10);
    setSelectedOutlineWidth(2);
    setClickable(true);
    setAccessibleName(title);
    m_symbol->setBox(QSize(24, 22));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    // Stretch 1 against the symbol's 0 hands the spare width to the texts.
    row->addLayout(texts, 1);
}

void OptionCard::setSelected(bool selected) {
    Card::setSelected(selected);
    m_symbol->setColour(selected ? Palette::accent() : Palette::textSecondary());
}

void OptionCard::setTitle(const QString& title) {
    m_title->setText(title);
    // The constructor took the accessible name from the title, so it has to follow here; otherwise
    // a screen reader would go on announcing the old title.
    setAccessibleName(title);
}

void OptionCard::setDetail(const QString& detail) {
    m_detail->setText(detail);
}
