#pragma once

#include "model/SessionSetup.h"
#include "ui/Card.h"

class SymbolView;

// One answer style of the style step: its symbol on a small square, its title, a check mark
// while selected, its description and a miniature sample answer. A click anywhere on it
// emits clicked().
class StyleCard : public Card {
    Q_OBJECT
public:
    explicit StyleCard(SessionSetup::Structure structure, QWidget* parent = nullptr);

    SessionSetup::Structure structure() const { return m_structure; }
    void setSelected(bool selected);

private:
    SessionSetup::Structure m_structure;
    Card* m_square;
    SymbolView* m_symbol;
    SymbolView* m_check;
};
