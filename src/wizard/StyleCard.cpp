/*
 * Builds one selectable card from the answer style that belongs to a structure: a heading row, the
 * description and a sample box. The constructor lays everything out once and ends in the
 * unselected look; after that only setSelected changes the colours and the check mark. The
 * structure is kept so that an owner can compare it with the setup and decide which card is
 * selected.
 */
#include "wizard/StyleCard.h"

#include "ui/Palette.h"
#include "ui/TextLabel.h"
#include "wizard/AnswerStyles.h"
#include "wizard/PrompterSample.h"
#include "wizard/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// The square has to exist before the symbol, which takes it as its parent. Members are initialised
// in the order the header declares them, so the square must stay declared first there.
StyleCard::StyleCard(SessionSetup::Structure structure, QWidget* parent)
    : Card(parent)
    , m_structure(structure)
    , m_square(new Card(this))
    , m_symbol(new SymbolView(answerStyle(structure).symbol, 13, Palette::text(), m_square))
    , m_check(new SymbolView(QStringLiteral("checkmark"), 12, Palette::accent(), this)) {
    const AnswerStyle& style = answerStyle(structure);
    setCornerRadius(10);
    setSelectedOutlineWidth(2);
    setClickable(true);
    setAccessibleName(style.title);

    m_square->setCornerRadius(6);
    m_square->setOutline({});
    m_square->setFixedSize(26, 26);
    auto* square = new QVBoxLayout(m_square);
    square->setContentsMargins(0, 0, 0, 0);
    square->addWidget(m_symbol, 0, Qt::AlignCenter);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(m_square);
    heading->addWidget(new TextLabel(style.title, 13, QFont::DemiBold, Palette::text(), this));
    heading->addStretch();
    heading->addWidget(m_check);

    auto* sampleBox = new Card(this);
    sampleBox->setFill(Palette::backgroundDeep());
    sampleBox->setOutline({});
    sampleBox->setMinimumHeight(92);
    auto* sampleColumn = new QVBoxLayout(sampleBox);
    sampleColumn->setContentsMargins(10, 10, 10, 10);
    sampleColumn->addWidget(new PrompterSample(style.sample, sampleBox));
    sampleColumn->addStretch();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addLayout(heading);
    column->addWidget(new TextLabel(style.description, 11, QFont::Normal, Palette::textSecondary(), this));
    column->addWidget(sampleBox);
    column->addStretch();
    setSelected(false);
}

void StyleCard::setSelected(bool selected) {
    // The base class is named because a plain setSelected here would call this method again
    // without end.
    Card::setSelected(selected);
    m_square->setFill(selected ? Palette::accent() : Palette::background());
    m_symbol->setColour(selected ? Palette::white() : Palette::text());
    // The mark keeps its place, so the title never moves.
    QSizePolicy keep = m_check->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_check->setSizePolicy(keep);
    m_check->setVisible(selected);
}
